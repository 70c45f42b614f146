// The three module sources and the common Seek. Memory and resource sources copy straight
// from the module's bytes; the file source serves small reads from one aligned 8 KB block of
// its own cache and moves every whole aligned 8 KB stretch of a large read straight from the
// file into the destination.
#include "song/source.h"

#include <algorithm>
#include <cstring>

#include "platform/win32_kernel.h"

uint32_t source_size;
int64_t source_pos;
const uint8_t* source_base;
int64_t cache_block = -1;
HANDLE source_file = INVALID_HANDLE_VALUE;
const ModuleSource* module_source = &MEMORY_SOURCE;
alignas(64) uint8_t read_cache[READ_CACHE_SIZE];

namespace {

static_assert((READ_CACHE_SIZE & (READ_CACHE_SIZE - 1)) == 0, "block arithmetic masks");
constexpr int64_t BLOCK_MASK = ~static_cast<int64_t>(READ_CACHE_SIZE - 1);

// The arguments of the load, kept by ChooseSource for Open.
const void* source_argument;  // file path or resource name
uintptr_t source_module;      // resource source: the executable-module handle

// File source: where the file's data ends, once a read has come up short there; -1 unknown.
int64_t file_end = -1;

void Nothing() {}

// Memory and resource sources. Copies what lies below source_size and zeroes the rest.
void MemoryRead(void* dest, uint32_t count) {
    const int64_t start = source_pos;
    source_pos += count;  // always the full count, also past the end
    const int64_t available =
        std::clamp<int64_t>(static_cast<int64_t>(source_size) - start, 0, count);
    auto* out = static_cast<uint8_t*>(dest);
    if (available > 0) std::memcpy(out, source_base + start, static_cast<size_t>(available));
    std::memset(out + available, 0, count - static_cast<size_t>(available));
}

void ResourceOpen() {
    const auto module = reinterpret_cast<HMODULE>(source_module);
    HRSRC info = FindResourceA(module, static_cast<LPCSTR>(source_argument), RT_RCDATA);
    source_size = SizeofResource(module, info);  // 0 when nothing was found
    source_base = static_cast<const uint8_t*>(LockResource(LoadResource(module, info)));
    if (!source_base) source_size = 0;
    source_pos = 0;
}

void FileOpen() {
    source_file = CreateFileA(static_cast<LPCSTR>(source_argument), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    source_size = UINT32_MAX;
    cache_block = -1;
}

void FileClose() {
    if (source_file != INVALID_HANDLE_VALUE) CloseHandle(source_file);
    source_file = INVALID_HANDLE_VALUE;
    cache_block = -1;
}

// Reads `count` bytes at file offset `offset` into `dest`; what the file does not deliver (its
// end, or a file that did not open) is zeroed. The offset's high part is passed so that
// offsets past 2 GiB stay offsets from the beginning instead of wrapping negative.
void PositionedRead(int64_t offset, uint8_t* dest, uint32_t count) {
    DWORD got = 0;
    LONG high = static_cast<LONG>(static_cast<uint64_t>(offset) >> 32);
    if (SetFilePointer(source_file, static_cast<LONG>(static_cast<uint32_t>(offset)), &high,
                       FILE_BEGIN) != INVALID_SET_FILE_POINTER)
        ReadFile(source_file, dest, count, &got, nullptr);
    if (got < count) {
        std::memset(dest + got, 0, count - got);
        if (file_end < 0 || offset + got < file_end) file_end = offset + got;
    }
}

// The cached file read. Blocks are the READ_CACHE_SIZE stretches at multiples of
// READ_CACHE_SIZE; positions are file offsets.
void FileRead(void* dest, uint32_t count) {
    auto* out = static_cast<uint8_t*>(dest);
    int64_t n = count;
    while (n > 0) {
        // 1. Whatever the cached block still holds from source_pos on.
        if (cache_block >= 0 && source_pos >= cache_block &&
            source_pos < cache_block + READ_CACHE_SIZE) {
            const int64_t k = std::min(n, cache_block + READ_CACHE_SIZE - source_pos);
            std::memcpy(out, read_cache + (source_pos - cache_block), static_cast<size_t>(k));
            source_pos += k;
            out += k;
            n -= k;
            if (n == 0) return;
        }
        // 2. Every whole block up to the last block edge before the end: straight from the file.
        const int64_t edge = (source_pos + n) & BLOCK_MASK;
        if (edge > source_pos) {
            const int64_t k = edge - source_pos;
            PositionedRead(source_pos, out, static_cast<uint32_t>(k));
            source_pos += k;
            out += k;
            n -= k;
        }
        // 3. The block that holds source_pos into the cache (also when the read ended exactly
        // on a block edge: the following block is loaded before returning).
        cache_block = source_pos & BLOCK_MASK;
        PositionedRead(cache_block, read_cache, READ_CACHE_SIZE);
    }
}

}  // namespace

const ModuleSource MEMORY_SOURCE = {Nothing, MemoryRead, Nothing};
const ModuleSource FILE_SOURCE = {FileOpen, FileRead, FileClose};
const ModuleSource RESOURCE_SOURCE = {ResourceOpen, MemoryRead, Nothing};

void ChooseSource(const void* module, uintptr_t size_or_handle, SourceKind kind) {
    source_pos = 0;
    cache_block = -1;
    file_end = -1;
    source_argument = module;
    source_module = size_or_handle;
    if (kind == SourceKind::memory) {
        module_source = &MEMORY_SOURCE;
        source_base = static_cast<const uint8_t*>(module);
        // Clamped, not cut to 32 bits: a larger block still has these bytes.
        source_size = static_cast<uint32_t>(std::min<uintptr_t>(size_or_handle, UINT32_MAX));
        if (!source_base) source_size = 0;
    } else if (kind == SourceKind::file) {
        module_source = &FILE_SOURCE;
        source_base = nullptr;
        source_size = UINT32_MAX;
    } else {
        module_source = &RESOURCE_SOURCE;
        source_base = nullptr;
        source_size = 0;
    }
}

void Seek(int64_t offset, SeekMode mode) {
    int64_t target = offset;
    if (mode == SeekMode::relative && __builtin_add_overflow(source_pos, offset, &target)) return;
    if (target < 0 || target > static_cast<int64_t>(source_size)) return;
    source_pos = target;
}

bool SourceExhausted() {
    return module_source != &FILE_SOURCE && source_pos >= static_cast<int64_t>(source_size);
}

void SourceSkip(uint32_t count) {
    source_pos += count;
}

uint64_t SourceShortfall() {
    // The file source learns where the file ends from the first read that came up short.
    const int64_t end =
        module_source == &FILE_SOURCE ? file_end : static_cast<int64_t>(source_size);
    return end >= 0 && source_pos > end ? static_cast<uint64_t>(source_pos - end) : 0;
}
