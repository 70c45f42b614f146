// The KERNEL32 subset of the engine in the WebAssembly module, which has a heap and nothing
// else: a module comes from memory only. Included through platform/win32_kernel.h; the calls
// are in kernel_wasm.cpp, which imports nothing from the page.
//
// Implemented calls, and how they differ from the real ones:
//   [x] HeapCreate      a list of zero-filled blocks from the C library's allocator (which
//                       grows the module's memory); the sizes and options are ignored.
//   [x] HeapAlloc       16-byte aligned blocks, always zero-filled; null when the memory
//                       cannot grow.
//   [x] HeapDestroy     frees every block of the heap at once.
//   [x] CreateFileA     always fails, errno ENOENT (there are no files).
//   [x] SetFilePointer, ReadFile, CloseHandle  fail (no file is ever open).
//   [x] GetModuleHandleA, FindResourceA, SizeofResource, LoadResource  find nothing (there are
//                       no resources); LockResource returns its argument.
//   [x] AcquireSRWLockExclusive, ReleaseSRWLockExclusive  do nothing: the module runs on one
//                       thread (SRWLOCK_INIT is the lock's initialiser).
//   [ ] ExitProcess, threads, everything else: not provided (one thread, no process).
#pragma once

#include "platform/posix/kernel_calls.h"

// The lock of a module that runs on one thread: nothing to exclude.
struct SRWLOCK {
    int unused;
};
using PSRWLOCK = SRWLOCK*;
#define SRWLOCK_INIT \
    { 0 }
inline void WINAPI AcquireSRWLockExclusive(PSRWLOCK) {}
inline void WINAPI ReleaseSRWLockExclusive(PSRWLOCK) {}
