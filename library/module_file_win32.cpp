// Opening a module file on Windows, where the C library takes paths in the ANSI code page: the
// UTF-8 path is turned into UTF-16 for the wide open. An invalid UTF-8 path fails as EINVAL.
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cwchar>

#include "library/module_file.h"

std::FILE* OpenModuleFile(const char* path) {
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (length <= 0) {
        errno = EINVAL;
        return nullptr;
    }
    auto* wide = static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * static_cast<size_t>(length)));
    if (!wide) {
        errno = ENOMEM;
        return nullptr;
    }
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, length);
    std::FILE* file = _wfopen(wide, L"rb");
    const int error = errno;
    std::free(wide);
    errno = error;
    return file;
}
