// Module sources: where the loader's bytes come from. One source at a time, its state in the
// song layer's record (song_state.h): a block of memory, an RT_RCDATA resource of an executable
// module, or a file read through an 8 KB cache. The kind is a small table of routines chosen
// once per load; `Seek` is common. Used only by the thread that loads, before any playback
// thread exists.
//
// Reads never report a short count: bytes a source cannot deliver (past the end of a memory
// block or a resource, past the end of a file, from a file that did not open) read as zero.
#pragma once

#include <cstdint>

#include "song/song.h"

struct ModuleSource {
    void (*Open)();  // takes the arguments that ChooseSource kept
    // Copies `count` bytes from source_pos on into `dest` and advances source_pos by `count`.
    // Bytes the source does not hold are written as zero.
    void (*Read)(void* dest, uint32_t count);
    void (*Close)();
};

// Chooses the kind (see SourceKind), keeps the two arguments for Open, sets source_pos to 0
// and empties the cache.
void ChooseSource(const void* module, uintptr_t size_or_handle, SourceKind kind);
// Closes a file that is still open and forgets the source: no kind chosen, every field of the
// source zero, as the program starts.
void ForgetSource();

enum class SeekMode { absolute, relative };
// Moves source_pos to `offset` or source_pos + `offset`; a target that is negative or above
// source_size is ignored. A target equal to source_size is accepted.
void Seek(int64_t offset, SeekMode mode);

// True when a memory or resource source has nothing left from source_pos on, so every further
// read delivers only zeros. Always false for a file (its size is not known).
bool SourceExhausted();
// Advances source_pos by `count` without reading: for a read that SourceExhausted() says would
// deliver only zeros into a destination that is already zero.
void SourceSkip(uint32_t count);
// True when the file source did not open its file or a read from it failed in this load, with
// errno as the system left it at the first such failure (0 where the system did not set it).
bool SourceFailed(int& system_error);
// How far the position stands past the end of the source's data: after a load, the bytes the
// module's headers call for that the source does not hold (read as zeros). Over-reads that a
// seek took back (a short instrument header) do not count.
uint64_t SourceShortfall();
