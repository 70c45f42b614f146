// The KERNEL32 subset that the player and the shell use for memory, files, resources and the
// program's own module handle. On Windows this is <windows.h>; elsewhere
// platform/kernel_heap.cpp, kernel_file.cpp and kernel_resource.cpp implement it over POSIX.
//
// Implemented calls, and how they differ from the real ones:
//   [x] HeapCreate      a growable private heap of big chunks with a bump pointer; a block of
//                       256 KiB or more gets a chunk of its own. The initial size is ignored;
//                       a maximum of 0 means growable up to HEAP_LIMIT (1 GiB), a non-zero
//                       maximum lowers that bound. HEAP_NO_SERIALIZE drops the heap's lock;
//                       other options are ignored.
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
//                       KernelObject (platform/handle.h).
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
//   [ ] FreeResource, LockResource, other resource types, GetLastError: not provided.
#pragma once

#include "platform/win32_types.h"

#ifndef _WIN32
#include <cstdint>

constexpr DWORD HEAP_NO_SERIALIZE = 0x00000001;
constexpr DWORD HEAP_GENERATE_EXCEPTIONS = 0x00000004;
constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;
constexpr SIZE_T HEAP_LIMIT = SIZE_T{1} << 30;  // bytes of blocks per heap

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;

#define RT_RCDATA MAKEINTRESOURCEA(10)

HANDLE HeapCreate(DWORD options, SIZE_T initial_size, SIZE_T maximum_size);
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
BOOL HeapDestroy(HANDLE heap);

// `security` stands for LPSECURITY_ATTRIBUTES and `overlapped` for LPOVERLAPPED, always null.
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share_mode, const void* security,
                   DWORD creation_disposition, DWORD flags_and_attributes, HANDLE template_file);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD move_method);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytes_to_read, LPDWORD bytes_read,
              void* overlapped);
BOOL CloseHandle(HANDLE handle);

HMODULE GetModuleHandleA(LPCSTR module_name);
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
DWORD SizeofResource(HMODULE module, HRSRC resource);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);

// One entry of the program's resource table. vokze_embed_resource generates one per embedded
// file with a static registration; tests may register their own. `name` is the text name, or
// null for a numeric identifier `id`. Entries are never removed; the entry must outlive every
// lookup (static storage).
struct ResourceEntry {
    const char* name;
    WORD id;
    const unsigned char* data;
    DWORD size;
    ResourceEntry* next;  // set by RegisterResource
};
// Adds an entry at the front of the table: a later entry hides an earlier one of the same name.
// Not thread-safe: call during static initialisation or before any lookup runs concurrently.
void RegisterResource(ResourceEntry* entry);
#endif
