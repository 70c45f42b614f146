// The KERNEL32 subset that the player and the shell use for memory, files, resources and the
// program's own module handle, and the process end. On Windows this is <windows.h>; elsewhere
// platform/posix/ implements it (kernel_heap.cpp, kernel_file.cpp, kernel_resource.cpp,
// sync_posix.cpp, process.cpp). Included through platform/win32_kernel.h.
//
// Implemented calls, and how they differ from the real ones:
//   [x] HeapCreate      a growable private heap of chunks with a bump pointer, the first 64 KiB,
//                       each next one twice the last up to 1 MiB (so a small song costs little
//                       zeroed memory); a block of 256 KiB or more gets a chunk of its own.
//                       The initial size is ignored; a maximum of 0 means growable up to
//                       HEAP_LIMIT (1 GiB), a non-zero maximum lowers that bound.
//                       HEAP_NO_SERIALIZE drops the heap's lock; other options are ignored.
//   [x] HeapAlloc       16-byte aligned blocks, always zero-filled (as with HEAP_ZERO_MEMORY,
//                       whether asked or not); null when the block would take the heap past
//                       its bound or the system has no memory. No exceptions
//                       (HEAP_GENERATE_EXCEPTIONS is ignored).
//   [x] HeapDestroy     frees every block of the heap at once.
//   [ ] HeapFree, HeapReAlloc, HeapSize, GetProcessHeap: not provided (nothing is freed one by
//                       one).
//   [x] CreateFileA     GENERIC_READ with OPEN_EXISTING only (anything else fails); sharing,
//                       security, attributes and template are ignored. A failure returns
//                       INVALID_HANDLE_VALUE and leaves the reason in errno. The handle is a
//                       KernelObject (platform/posix/handle.h).
//   [x] SetFilePointer  FILE_BEGIN, FILE_CURRENT, FILE_END, with or without the high part;
//                       INVALID_SET_FILE_POINTER on failure.
//   [x] ReadFile        synchronous only (the overlapped structure must be null); reads until
//                       the count or the end of the file, which is not an error (TRUE with a
//                       smaller count read), as on Win32.
//   [x] CloseHandle     any KernelObject: files here, threads in thread_posix.cpp; dispatches
//                       through its `close`. Null and INVALID_HANDLE_VALUE return FALSE.
//   [x] GetModuleHandleA  null gives this program's own module handle (a fixed non-null
//                       value); any other name gives null (no other modules are loaded).
//   [x] FindResourceA   RT_RCDATA only, in this program's table of resources linked in by
//                       vokze_embed_resource (cmake/Resources.cmake); a null module or the
//                       program's own handle means that table, any other handle finds nothing.
//                       Names as on Win32: a text compared case-insensitively, or a numeric
//                       identifier (MAKEINTRESOURCEA, or the text "#123").
//   [x] SizeofResource  the size in bytes; 0 for a null resource.
//   [x] LoadResource    the address of the bytes themselves (no LockResource needed); null
//                       for a null resource.
//   [x] LockResource    returns its argument: LoadResource already gives the bytes' address.
//   [ ] FreeResource, other resource types, GetLastError: not provided.
//   [x] AcquireSRWLockExclusive, ReleaseSRWLockExclusive  over the pthread mutex the lock
//                       holds (SRWLOCK_INIT is its static initialiser); no shared mode, no
//                       TryAcquire, no InitializeSRWLock.
//   [x] ExitProcess     flushes stdio and ends the process with _exit, without running static
//                       destructors or atexit handlers (as Win32 ends a process without
//                       unwinding).
// Additions that Win32 does not have (declared in platform/posix/kernel_extras.h, for tests,
// tools and the generated resource files through platform/stand_ins.h):
//   HEAP_LIMIT             the bound on one heap's blocks when HeapCreate is given no maximum.
//   RegisterResource()     adds a ResourceEntry to the table that FindResourceA searches.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "platform/posix/kernel_calls.h"

constexpr DWORD HEAP_GENERATE_EXCEPTIONS = 0x00000004;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

[[noreturn]] void WINAPI ExitProcess(UINT exit_code);

// A slim reader/writer lock, used only exclusively: SRWLOCK_INIT, then pairs of Acquire and
// Release on one thread. Never held across a wait for another thread.
struct SRWLOCK {
    pthread_mutex_t mutex;
};
using PSRWLOCK = SRWLOCK*;
#define SRWLOCK_INIT \
    { PTHREAD_MUTEX_INITIALIZER }
void WINAPI AcquireSRWLockExclusive(PSRWLOCK lock);
void WINAPI ReleaseSRWLockExclusive(PSRWLOCK lock);
