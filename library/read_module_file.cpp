// Reading a module file whole: in pieces into a block that doubles as it fills, so that a file
// of unknown length (a pipe, a device) is read as far as it goes, but never past the limit.
#include <vokze/vokze.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "library/module_file.h"

namespace {

constexpr size_t FIRST_BLOCK = size_t{1} << 16;

// Closes the file without letting its close change errno.
void CloseKeepingErrno(std::FILE* file) {
    const int error = errno;
    std::fclose(file);
    errno = error;
}

}  // namespace

int ReadModuleFile(const char* path, uint64_t limit, uint8_t** bytes, size_t* size) {
    *bytes = nullptr;
    *size = 0;
    // Past 4 GiB no module is read (the loader's memory source ends there), nor past what a
    // size_t counts with one byte to spare.
    if (limit > UINT32_MAX - 1u) limit = UINT32_MAX - 1u;
    if (limit > SIZE_MAX - 1) limit = SIZE_MAX - 1;
    std::FILE* file = OpenModuleFile(path);
    if (!file) return VOKZE_ERROR_OPEN;
    uint8_t* block = nullptr;
    size_t capacity = 0, used = 0;
    for (;;) {
        if (used == capacity) {
            if (capacity > limit) {  // the byte past the limit was read: the file is longer
                std::free(block);
                CloseKeepingErrno(file);
                return VOKZE_ERROR_MEMORY;
            }
            size_t grown = capacity ? capacity * 2 : FIRST_BLOCK;
            if (grown > limit + 1) grown = static_cast<size_t>(limit + 1);  // one to find more
            auto* larger = static_cast<uint8_t*>(std::realloc(block, grown));
            if (!larger) {
                std::free(block);
                CloseKeepingErrno(file);
                return VOKZE_ERROR_MEMORY;
            }
            block = larger;
            capacity = grown;
        }
        errno = 0;
        used += std::fread(block + used, 1, capacity - used, file);
        if (std::ferror(file)) {  // a folder opens on POSIX systems, and its read fails here
            std::free(block);
            CloseKeepingErrno(file);
            return VOKZE_ERROR_OPEN;
        }
        if (std::feof(file)) break;
    }
    std::fclose(file);
    if (used > limit) {
        std::free(block);
        return VOKZE_ERROR_MEMORY;
    }
    *bytes = block;
    *size = used;
    return VOKZE_OK;
}
