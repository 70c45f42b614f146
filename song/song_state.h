// The song layer's state besides `song` itself: one record, defined in song_state.cpp, for the
// layer's own files and tests. Everything here belongs to the loading thread: it is written
// while a module loads (and by effect E5 for the empty sample's finetune, on the rendering
// thread, which then owns the song).
#pragma once

#include <cstdint>

#include "platform/win32_types.h"
#include "song/song.h"

// The file source's read cache: one aligned block of this many bytes.
constexpr uint32_t READ_CACHE_SIZE = 8192;

// A kept name: 22 characters at most (instrument and sample names; the tracker's 20) and the
// terminating zero.
constexpr uint32_t NAME_BYTES = 23;
// The names of one instrument: its own, then one per sample slot.
using InstrumentNames = char[1 + MAX_INSTRUMENT_SAMPLES][NAME_BYTES];

struct ModuleSource;  // source.h

struct SongState {
    // At most 20 characters, zero-terminated; empty while no song is loaded.
    char title[24];
    // Shared silent sample for notes that select no sample; its `data` reads as zeros.
    Sample EMPTY_SAMPLE;
    // The private heap that holds the whole song while one is loaded, or null.
    HANDLE player_heap;
    uint64_t song_missing_bytes;  // of the last load (SongMissingBytes)
    LoadFailure load_failure;     // of the last load (LastLoadFailure)

    // Settings for the loads that follow.
    uint32_t output_rate;   // frames per second; 0: OUTPUT_RATE
    uint64_t memory_limit;  // bytes the blocks of one song may take; 0: the heap's own bound
    bool keep_texts;        // KeepSongTexts

    // The load in progress: the bytes handed out so far, and whether the heap refused one.
    uint64_t memory_used;
    bool allocation_refused;

    // The kept texts of the loaded song (KeepSongTexts), zero otherwise. `names` lies in the
    // song's heap: `named_instruments` entries.
    char tracker[NAME_BYTES];
    uint16_t format_version;
    InstrumentNames* names;
    uint32_t named_instruments;

    // The module source of the load in progress (source.cpp): one at a time, chosen by
    // ChooseSource, used only while the loader runs.
    // Zero, with module_source null, while no source is chosen.
    const ModuleSource* module_source;  // the kind chosen for the current load
    uint32_t source_size;               // bytes the source holds; UINT32_MAX for a file (unbounded)
    // Byte offset of the next read from the module's start. 64-bit so that no sum of a
    // position and a count or a header size read from the file can wrap: a read may take it
    // past the end (it always advances by the full count), a seek never makes it negative.
    int64_t source_pos;
    const uint8_t* source_base;   // memory and resource sources: the module's first byte
    const void* source_argument;  // file path or resource name, kept for Open
    uintptr_t source_module;      // resource source: the executable-module handle
    HANDLE source_file;           // file source: the open file, or null
    int64_t cache_block;          // file source: offset of the 8 KB block in read_cache; -1 none
    // File source: where the file's data ends, once a read has come up short there; -1 unknown.
    int64_t file_end;
    // File source: the file did not open or a read failed, and errno as it was then (the first
    // failure of the load).
    bool source_failed;
    int source_errno;
    // File source: the cached block. Its own storage rather than the mixer's buffer, so that
    // the song model needs nothing of the layers above it.
    alignas(64) uint8_t read_cache[READ_CACHE_SIZE];
};
extern SongState song_state;
