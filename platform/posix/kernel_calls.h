// The KERNEL32 calls that both stand-ins declare, as Win32 declares them: the heap, reading a
// file, the program's own module and its resources. Included by platform/posix/kernel.h and
// platform/wasm/kernel.h, which say how their calls differ from the real ones.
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

// `security` stands for LPSECURITY_ATTRIBUTES and `overlapped` for LPOVERLAPPED, always null.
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
