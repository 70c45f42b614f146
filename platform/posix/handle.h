// Kernel object handles of the POSIX layer: every HANDLE that CreateFileA or CreateThread
// returns points to one of these, so that one CloseHandle serves every kind.
#pragma once

#ifndef _WIN32
struct KernelObject {
    // Releases what the object holds and frees the object itself.
    void (*close)(KernelObject* self);
};
#endif
