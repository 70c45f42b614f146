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

#include "platform/posix/types.h"

constexpr DWORD HEAP_NO_SERIALIZE = 0x00000001;
constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;

#define RT_RCDATA MAKEINTRESOURCEA(10)

HANDLE WINAPI HeapCreate(DWORD options, SIZE_T initial_size, SIZE_T maximum_size);
LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
BOOL WINAPI HeapDestroy(HANDLE heap);

// `security` stands for LPSECURITY_ATTRIBUTES and `overlapped` for LPOVERLAPPED.
HANDLE WINAPI CreateFileA(LPCSTR path, DWORD access, DWORD share_mode, const void* security,
                          DWORD creation_disposition, DWORD flags_and_attributes,
                          HANDLE template_file);
DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD move_method);
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytes_to_read, LPDWORD bytes_read,
                     void* overlapped);
BOOL WINAPI CloseHandle(HANDLE handle);

HMODULE WINAPI GetModuleHandleA(LPCSTR module_name);
HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
LPVOID WINAPI LockResource(HGLOBAL resource);

// The lock of a module that runs on one thread: nothing to exclude.
struct SRWLOCK {
    int unused;
};
using PSRWLOCK = SRWLOCK*;
#define SRWLOCK_INIT \
    { 0 }
inline void WINAPI AcquireSRWLockExclusive(PSRWLOCK) {}
inline void WINAPI ReleaseSRWLockExclusive(PSRWLOCK) {}
