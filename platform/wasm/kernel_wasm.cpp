// The WebAssembly module's KERNEL32 subset (platform/wasm/kernel.h lists the calls): a heap
// over the C library's allocator, and files and resources that are never found.
#include <cerrno>
#include <cstdlib>

#include "platform/wasm/kernel.h"

namespace {

// A block's header, 16 bytes so that the payload after it stays 16-byte aligned.
struct alignas(16) Block {
    Block* next;
};

struct Heap {
    Block* blocks;
};

}  // namespace

HANDLE WINAPI HeapCreate(DWORD, SIZE_T, SIZE_T) {
    return std::calloc(1, sizeof(Heap));
}

LPVOID WINAPI HeapAlloc(HANDLE handle, DWORD, SIZE_T bytes) {
    if (!handle || bytes > SIZE_MAX - sizeof(Block)) return nullptr;
    auto* block = static_cast<Block*>(std::calloc(1, sizeof(Block) + bytes));  // 16-byte aligned
    if (!block) return nullptr;
    auto* heap = static_cast<Heap*>(handle);
    block->next = heap->blocks;
    heap->blocks = block;
    return block + 1;
}

BOOL WINAPI HeapDestroy(HANDLE handle) {
    if (!handle) return FALSE;
    auto* heap = static_cast<Heap*>(handle);
    for (Block* block = heap->blocks; block;) {
        Block* next = block->next;
        std::free(block);
        block = next;
    }
    std::free(heap);
    return TRUE;
}

HANDLE WINAPI CreateFileA(LPCSTR, DWORD, DWORD, const void*, DWORD, DWORD, HANDLE) {
    errno = ENOENT;
    return INVALID_HANDLE_VALUE;
}

DWORD WINAPI SetFilePointer(HANDLE, LONG, LONG*, DWORD) {
    return INVALID_SET_FILE_POINTER;
}

BOOL WINAPI ReadFile(HANDLE, LPVOID, DWORD, LPDWORD bytes_read, void*) {
    if (bytes_read) *bytes_read = 0;
    return FALSE;
}

BOOL WINAPI CloseHandle(HANDLE) {
    return FALSE;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR) {
    return nullptr;
}

HRSRC WINAPI FindResourceA(HMODULE, LPCSTR, LPCSTR) {
    return nullptr;
}

DWORD WINAPI SizeofResource(HMODULE, HRSRC) {
    return 0;
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC) {
    return nullptr;
}

LPVOID WINAPI LockResource(HGLOBAL resource) {
    return resource;
}
