// What the KERNEL32 stand-in has beyond the Win32 calls (platform/posix/kernel.h): the heap's
// bound and the program's table of resources. For tests, tools and the generated resource
// files, through platform/stand_ins.h; never for the engine or the shell.
#pragma once

#include "platform/posix/types.h"

// The bound on the bytes of the blocks of one heap (HeapCreate with a maximum of 0).
constexpr SIZE_T HEAP_LIMIT = SIZE_T{1} << 30;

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
