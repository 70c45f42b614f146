// The XM loader, the player's heap it allocates from, and loading and unloading the one song.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32_types.h"
#include "song/source.h"

// The player's private heap while a song is loaded (LoadSong creates it, UnloadSong destroys
// it), or null.
extern HANDLE player_heap;

// Tools may watch the loader for what the song model does not keep (names, the tracker): each
// routine, where set, gets the raw bytes of a header as the loader read them. Null (the
// default) in the player. Loading thread only.
struct LoadObserver {
    void (*module_header)(void* context, const uint8_t* bytes, uint32_t size);  // 336 bytes
    // The first 33 bytes of instrument `instrument` (0-based).
    void (*instrument_header)(void* context, uint32_t instrument, const uint8_t* bytes,
                              uint32_t size);
    // Sample `sample` (0-based) of instrument `instrument`: as many bytes as its header holds.
    void (*sample_header)(void* context, uint32_t instrument, uint32_t sample, const uint8_t* bytes,
                          uint32_t size);
    void* context;
};
extern LoadObserver load_observer;

// Reads the module through the chosen source (opened here, closed by the caller) and builds
// the whole song in the player's heap. False when the module is rejected or memory runs out.
bool LoadModule();
// A zero-filled block of the player's heap; ends the load with failure when there is none.
void* AllocZeroed(size_t size);

// Creates the player's heap, chooses the source, loads the module and closes the source. False
// on any failure, with the heap already destroyed. Unloads an earlier song first. Loading
// thread only.
bool LoadSong(const void* module, uintptr_t size_or_handle, SourceKind kind);
// Destroys the heap (the whole song at once) and empties the title.
void UnloadSong();
// Bytes that the last loaded module's headers call for beyond the end of its data (read as
// zeros: the module plays, with silence where the data is missing). 0 for a whole module.
extern uint64_t song_missing_bytes;
