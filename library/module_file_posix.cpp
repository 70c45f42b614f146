// Opening a module file on POSIX systems, where a path is bytes: UTF-8 as it is.
#include "library/module_file.h"

std::FILE* OpenModuleFile(const char* path) {
    return std::fopen(path, "rb");
}
