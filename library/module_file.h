// Reading a module file whole, for vokze_open_file: the file's bytes into one block of memory,
// with errno left as the system set it when the file does not open or read. One source per
// system (module_file_posix.cpp, module_file_win32.cpp) opens the file from its UTF-8 path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The file at `path` (UTF-8) opened for reading in binary, or null with errno set.
std::FILE* OpenModuleFile(const char* path);

// Reads the file at `path` whole into a block from malloc (*bytes, *size; the caller frees
// it): VOKZE_OK, VOKZE_ERROR_OPEN (errno as the system left it), or VOKZE_ERROR_MEMORY when
// the file holds more than `limit` bytes or no memory is left.
int ReadModuleFile(const char* path, uint64_t limit, uint8_t** bytes, size_t* size);
