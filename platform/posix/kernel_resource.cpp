// The program's resources: a table of named byte blobs linked into the program (each
// registered by a file that vokze_embed_resource generates), looked up the way FindResourceA
// looks up RT_RCDATA resources in an executable. Also the program's own module handle.
#ifndef _WIN32
#include <cctype>

#include "platform/posix/kernel.h"
#include "platform/posix/kernel_extras.h"

namespace {

// Constant-initialised, so registrations from other files' static constructors are safe in
// any order.
ResourceEntry* resource_table = nullptr;

// The one module of this program; its address is the module handle.
char own_module;

HMODULE OwnModule() {
    return reinterpret_cast<HMODULE>(&own_module);
}

bool SameTextName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const int ca = std::tolower(static_cast<unsigned char>(*a));
        const int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

// "#123": a numeric identifier written as text, 1..65535. False for anything else.
bool ParseNumericName(const char* name, WORD& id) {
    if (name[0] != '#' || name[1] == 0) return false;
    uint32_t value = 0;
    for (const char* p = name + 1; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<uint32_t>(*p - '0');
        if (value > 0xFFFF) return false;
    }
    id = static_cast<WORD>(value);
    return true;
}

}  // namespace

void RegisterResource(ResourceEntry* entry) {
    entry->next = resource_table;
    resource_table = entry;
}

HMODULE GetModuleHandleA(LPCSTR module_name) {
    return module_name ? nullptr : OwnModule();
}

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    if (module && module != OwnModule()) return nullptr;
    if (!name || !IS_INTRESOURCE(type) || type != RT_RCDATA) return nullptr;
    WORD id = 0;
    const bool numeric = IS_INTRESOURCE(name) || ParseNumericName(name, id);
    if (IS_INTRESOURCE(name)) id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
    for (ResourceEntry* entry = resource_table; entry; entry = entry->next) {
        const bool match = numeric ? (!entry->name && entry->id == id)
                                   : (entry->name && SameTextName(entry->name, name));
        if (match) return reinterpret_cast<HRSRC>(entry);
    }
    return nullptr;
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
    return resource ? reinterpret_cast<const ResourceEntry*>(resource)->size : 0;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    if (!resource) return nullptr;
    // HGLOBAL is a mutable pointer by Win32's signature; the bytes are never written.
    return const_cast<unsigned char*>(reinterpret_cast<const ResourceEntry*>(resource)->data);
}
LPVOID WINAPI LockResource(HGLOBAL resource) {
    return resource;  // LoadResource gave the bytes themselves
}
#endif
