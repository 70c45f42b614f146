// The three module sources and the common Seek. Memory and resource sources copy straight
// from the module's bytes; the file source serves small reads from one aligned 8 KB block of
// its own cache and moves every whole aligned 8 KB stretch of a large read straight from the
// file into the destination. The source's state is the song layer's (song_state.h).
#include "song/source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/win32_kernel.h"
#include "song/song_state.h"

namespace {

static_assert((READ_CACHE_SIZE & (READ_CACHE_SIZE - 1)) == 0, "block arithmetic masks");
constexpr int64_t BLOCK_MASK = ~static_cast<int64_t>(READ_CACHE_SIZE - 1);

void Nothing() {}

// Memory and resource sources. Copies what lies below source_size and zeroes the rest.
void MemoryRead(void* dest, uint32_t count) {
    SongState& s = song_state;
    const int64_t start = s.source_pos;
    s.source_pos += count;  // always the full count, also past the end
    const int64_t available =
        std::clamp<int64_t>(static_cast<int64_t>(s.source_size) - start, 0, count);
    auto* out = static_cast<uint8_t*>(dest);
    if (available > 0) std::memcpy(out, s.source_base + start, static_cast<size_t>(available));
    std::memset(out + available, 0, count - static_cast<size_t>(available));
}

void ResourceOpen() {
    SongState& s = song_state;
    const auto module = reinterpret_cast<HMODULE>(s.source_module);
    HRSRC info = FindResourceA(module, static_cast<LPCSTR>(s.source_argument), RT_RCDATA);
    s.source_size = SizeofResource(module, info);  // 0 when nothing was found
    s.source_base = static_cast<const uint8_t*>(LockResource(LoadResource(module, info)));
    if (!s.source_base) s.source_size = 0;
    s.source_pos = 0;
}

// errno as the file calls left it. The POSIX stand-ins set it; Win32's own calls report their
// failures otherwise, and the executable song, linked without the C runtime, has no errno.
#ifdef _WIN32
int FileErrno() {
    return 0;
}
void ClearFileErrno() {}
#else
int FileErrno() {
    return errno;
}
void ClearFileErrno() {
    errno = 0;
}
#endif

// The first failure of the file source in a load, with errno as the system left it (0 where the
// system reports its errors otherwise).
void NoteFileFailure() {
    SongState& s = song_state;
    if (s.source_failed) return;
    s.source_failed = true;
    s.source_errno = FileErrno();
}

void FileOpen() {
    SongState& s = song_state;
    ClearFileErrno();
    s.source_file =
        CreateFileA(static_cast<LPCSTR>(s.source_argument), GENERIC_READ, FILE_SHARE_READ, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (s.source_file == INVALID_HANDLE_VALUE) NoteFileFailure();
    s.source_size = UINT32_MAX;
    s.cache_block = -1;
}

void FileClose() {
    SongState& s = song_state;
    // A file that did not open holds INVALID_HANDLE_VALUE; none at all, null.
    if (s.source_file != nullptr && s.source_file != INVALID_HANDLE_VALUE)
        CloseHandle(s.source_file);
    s.source_file = nullptr;
    s.cache_block = -1;
}

// Reads `count` bytes at file offset `offset` into `dest`; what the file does not deliver (its
// end, or a file that did not open) is zeroed. The offset's high part is passed so that
// offsets past 2 GiB stay offsets from the beginning instead of wrapping negative.
void PositionedRead(int64_t offset, uint8_t* dest, uint32_t count) {
    SongState& s = song_state;
    DWORD got = 0;
    LONG high = static_cast<LONG>(static_cast<uint64_t>(offset) >> 32);
    // A file that did not open was noted at Open; a read that fails is noted here (the end of
    // the file is not a failure: it comes back as a short count).
    const bool opened = s.source_file != nullptr && s.source_file != INVALID_HANDLE_VALUE;
    ClearFileErrno();
    if (SetFilePointer(s.source_file, static_cast<LONG>(static_cast<uint32_t>(offset)), &high,
                       FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !ReadFile(s.source_file, dest, count, &got, nullptr)) {
        if (opened) NoteFileFailure();
    }
    if (got < count) {
        std::memset(dest + got, 0, count - got);
        if (s.file_end < 0 || offset + got < s.file_end) s.file_end = offset + got;
    }
}

// The cached file read. Blocks are the READ_CACHE_SIZE stretches at multiples of
// READ_CACHE_SIZE; positions are file offsets.
void FileRead(void* dest, uint32_t count) {
    SongState& s = song_state;
    auto* out = static_cast<uint8_t*>(dest);
    int64_t n = count;
    while (n > 0) {
        // 1. Whatever the cached block still holds from source_pos on.
        if (s.cache_block >= 0 && s.source_pos >= s.cache_block &&
            s.source_pos < s.cache_block + READ_CACHE_SIZE) {
            const int64_t k = std::min(n, s.cache_block + READ_CACHE_SIZE - s.source_pos);
            std::memcpy(out, s.read_cache + (s.source_pos - s.cache_block), static_cast<size_t>(k));
            s.source_pos += k;
            out += k;
            n -= k;
            if (n == 0) return;
        }
        // 2. Every whole block up to the last block edge before the end: straight from the file.
        const int64_t edge = (s.source_pos + n) & BLOCK_MASK;
        if (edge > s.source_pos) {
            const int64_t k = edge - s.source_pos;
            PositionedRead(s.source_pos, out, static_cast<uint32_t>(k));
            s.source_pos += k;
            out += k;
            n -= k;
        }
        // 3. The block that holds source_pos into the cache (also when the read ended exactly
        // on a block edge: the following block is loaded before returning).
        s.cache_block = s.source_pos & BLOCK_MASK;
        PositionedRead(s.cache_block, s.read_cache, READ_CACHE_SIZE);
    }
}

const ModuleSource MEMORY_SOURCE = {Nothing, MemoryRead, Nothing};
const ModuleSource FILE_SOURCE = {FileOpen, FileRead, FileClose};
const ModuleSource RESOURCE_SOURCE = {ResourceOpen, MemoryRead, Nothing};

}  // namespace

void ForgetSource() {
    SongState& s = song_state;
    FileClose();
    s.module_source = nullptr;
    s.source_size = 0;
    s.source_pos = 0;
    s.source_base = nullptr;
    s.source_argument = nullptr;
    s.source_module = 0;
    s.source_file = nullptr;
    s.cache_block = 0;
    s.file_end = 0;
    s.source_failed = false;
    s.source_errno = 0;
}

void ChooseSource(const void* module, uintptr_t size_or_handle, SourceKind kind) {
    SongState& s = song_state;
    ForgetSource();
    s.cache_block = -1;  // nothing cached yet
    s.file_end = -1;     // the file's end not known yet
    s.source_argument = module;
    s.source_module = size_or_handle;
    if (kind == SourceKind::memory) {
        s.module_source = &MEMORY_SOURCE;
        s.source_base = static_cast<const uint8_t*>(module);
        // Clamped, not cut to 32 bits: a larger block still has these bytes.
        s.source_size = static_cast<uint32_t>(std::min<uintptr_t>(size_or_handle, UINT32_MAX));
        if (!s.source_base) s.source_size = 0;
    } else if (kind == SourceKind::file) {
        s.module_source = &FILE_SOURCE;
        s.source_size = UINT32_MAX;
    } else {
        s.module_source = &RESOURCE_SOURCE;
    }
}

void Seek(int64_t offset, SeekMode mode) {
    SongState& s = song_state;
    int64_t target = offset;
    if (mode == SeekMode::relative && __builtin_add_overflow(s.source_pos, offset, &target)) return;
    if (target < 0 || target > static_cast<int64_t>(s.source_size)) return;
    s.source_pos = target;
}

bool SourceExhausted() {
    const SongState& s = song_state;
    return s.module_source != &FILE_SOURCE && s.source_pos >= static_cast<int64_t>(s.source_size);
}

void SourceSkip(uint32_t count) {
    song_state.source_pos += count;
}

bool SourceFailed(int& system_error) {
    system_error = song_state.source_errno;
    return song_state.source_failed;
}

uint64_t SourceShortfall() {
    const SongState& s = song_state;
    // The file source learns where the file ends from the first read that came up short.
    const int64_t end =
        s.module_source == &FILE_SOURCE ? s.file_end : static_cast<int64_t>(s.source_size);
    return end >= 0 && s.source_pos > end ? static_cast<uint64_t>(s.source_pos - end) : 0;
}
