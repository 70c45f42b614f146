// Module sources: where the loader's bytes come from. One source at a time, in globals: a
// block of memory, an RT_RCDATA resource of an executable module, or a file read through an
// 8 KB cache. The kind is a small table of routines chosen once per load; `Seek` is common.
// Used only by the thread that loads, before any playback thread exists.
//
// Reads never report a short count: bytes a source cannot deliver (past the end of a memory
// block or a resource, past the end of a file, from a file that did not open) read as zero.
#pragma once

#include <cstdint>

#include "platform/win32_types.h"

// The file source's read cache: one aligned block of this many bytes.
constexpr uint32_t READ_CACHE_SIZE = 8192;

// What a load works with: the source globals and, below, the player's heap.
extern uint32_t source_size;  // bytes the source holds; UINT32_MAX for a file (unbounded)
// Byte offset of the next read from the module's start. 64-bit so that no sum of a position
// and a count or a header size read from the file can wrap: a read may take it past the end
// (it always advances by the full count), a seek never makes it negative.
extern int64_t source_pos;
extern const uint8_t* source_base;  // memory and resource sources: the module's first byte
extern int64_t cache_block;         // file source: offset of the 8 KB block in the cache; -1 none
extern HANDLE source_file;          // file source: the open file, or INVALID_HANDLE_VALUE
// File source: the cached block. Its own storage rather than the mixer's buffer, so that the
// song model needs nothing of the layers above it.
extern uint8_t read_cache[READ_CACHE_SIZE];

struct ModuleSource {
    void (*Open)();  // takes the arguments that ChooseSource kept
    // Copies `count` bytes from source_pos on into `dest` and advances source_pos by `count`.
    // Bytes the source does not hold are written as zero.
    void (*Read)(void* dest, uint32_t count);
    void (*Close)();
};
extern const ModuleSource MEMORY_SOURCE;
extern const ModuleSource FILE_SOURCE;
extern const ModuleSource RESOURCE_SOURCE;
extern const ModuleSource* module_source;  // the kind chosen for the current load

enum class SourceKind : uint8_t { memory, file, resource };
// Chooses the kind, keeps the two arguments for Open and sets source_pos to 0. For memory,
// `module` is the address and `size_or_handle` the length (sizes past 4 GiB count as
// 4 GiB - 1); for a file the path; for a resource its name and the module handle (0 = this
// program).
void ChooseSource(const void* module, uintptr_t size_or_handle, SourceKind kind);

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
// How far the position stands past the end of the source's data: after a load, the bytes the
// module's headers call for that the source does not hold (read as zeros). Over-reads that a
// seek took back (a short instrument header) do not count.
uint64_t SourceShortfall();
