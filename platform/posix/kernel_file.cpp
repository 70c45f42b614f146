// File reading over POSIX descriptors (CreateFileA, SetFilePointer, ReadFile) and the one
// CloseHandle for every kernel object of this layer. A file handle is a KernelObject whose
// `close` is CloseFile; that pointer also tells a file handle from a thread handle.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/posix/handle.h"
#include "platform/posix/kernel.h"

namespace {

struct FileObject {
    KernelObject base;  // first, so that the handle and the object share an address
    int fd;
};

void CloseFile(KernelObject* self) {
    auto* file = reinterpret_cast<FileObject*>(self);
    ::close(file->fd);
    delete file;
}

FileObject* AsFile(HANDLE handle) {
    if (!handle || handle == INVALID_HANDLE_VALUE) return nullptr;
    auto* object = static_cast<KernelObject*>(handle);
    return object->close == CloseFile ? reinterpret_cast<FileObject*>(object) : nullptr;
}

}  // namespace

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD, const void*, DWORD creation_disposition, DWORD,
                   HANDLE) {
    if (!path || access != GENERIC_READ || creation_disposition != OPEN_EXISTING) {
        errno = EINVAL;
        return INVALID_HANDLE_VALUE;
    }
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return INVALID_HANDLE_VALUE;
    // A directory opens on POSIX but not on Win32.
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return INVALID_HANDLE_VALUE;
    }
    auto* file = new (std::nothrow) FileObject{{CloseFile}, fd};
    if (!file) {
        ::close(fd);
        errno = ENOMEM;
        return INVALID_HANDLE_VALUE;
    }
    return &file->base;
}

DWORD SetFilePointer(HANDLE handle, LONG distance, LONG* distance_high, DWORD move_method) {
    FileObject* file = AsFile(handle);
    if (!file) return INVALID_SET_FILE_POINTER;
    // Without the high part the distance is a signed 32-bit value; with it, the two words make
    // one signed 64-bit distance.
    int64_t offset = distance;
    if (distance_high)
        offset = static_cast<int64_t>(
            (static_cast<uint64_t>(static_cast<uint32_t>(*distance_high)) << 32) |
            static_cast<uint32_t>(distance));
    const int whence = move_method == FILE_BEGIN     ? SEEK_SET
                       : move_method == FILE_CURRENT ? SEEK_CUR
                       : move_method == FILE_END     ? SEEK_END
                                                     : -1;
    if (whence < 0) return INVALID_SET_FILE_POINTER;
    const off_t result = ::lseek(file->fd, static_cast<off_t>(offset), whence);
    if (result < 0) return INVALID_SET_FILE_POINTER;
    const auto position = static_cast<uint64_t>(result);
    if (distance_high) *distance_high = static_cast<LONG>(position >> 32);
    return static_cast<DWORD>(position);
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytes_to_read, LPDWORD bytes_read,
              void* overlapped) {
    if (bytes_read) *bytes_read = 0;
    FileObject* file = AsFile(handle);
    if (!file || overlapped || (!buffer && bytes_to_read)) return FALSE;
    auto* out = static_cast<unsigned char*>(buffer);
    DWORD done = 0;
    while (done < bytes_to_read) {
        const ssize_t n = ::read(file->fd, out + done, bytes_to_read - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (bytes_read) *bytes_read = done;
            return FALSE;
        }
        if (n == 0) break;  // end of file: a short read, not an error
        done += static_cast<DWORD>(n);
    }
    if (bytes_read) *bytes_read = done;
    return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
    if (!handle || handle == INVALID_HANDLE_VALUE) return FALSE;
    auto* object = static_cast<KernelObject*>(handle);
    object->close(object);
    return TRUE;
}
#endif
