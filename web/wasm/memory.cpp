// The WebAssembly module's memory: the C library's allocation calls, C++'s global new and
// delete, the block and string copies (plain loops and bulk memory instructions, a fraction
// of the C library's word-at-a-time ones), and the caller's buffers (vokze_alloc, vokze_free),
// which a page needs to hand the module a song's bytes and to take its frames. For the web build
// only.
//
// Blocks come in classes of powers of two from 32 bytes, each with a 16-byte header that
// holds its class, so that every block is 16-byte aligned. A freed block goes to its class's
// list and serves the next request of that class; the rest is carved from the top of the
// heap, which grows the memory in 64 KiB pages. Every call is O(1): a song's thousands of
// small blocks (the rows a measurement keeps) come and go in no time, and a song's memory
// serves the next song. Nothing here is called from more than one thread.
#include <vokze/vokze.h>

#include <cstddef>
#include <cstdint>
#include <new>

extern "C" unsigned char __heap_base;  // the linker's: the first byte above the stack and data

namespace {

constexpr size_t HEADER = 16;
constexpr unsigned SMALLEST_CLASS = 5;  // 32 bytes, the header included
constexpr unsigned CLASSES = 32;        // up to 2^31 bytes, the most that a 32-bit memory holds
constexpr size_t PAGE = 65536;

struct alignas(HEADER) Block {
    unsigned kind;  // the class: the block takes 2^kind bytes
    Block* next;    // while free: the next free block of its class
};
static_assert(sizeof(Block) == HEADER);

struct Memory {
    uintptr_t top;  // the first byte never handed out, 0 before the first call
    Block* free[CLASSES];
};
Memory memory;

// The class that holds `bytes` after the header, or CLASSES when none does.
unsigned ClassOf(size_t bytes) {
    if (bytes > (size_t{1} << (CLASSES - 1)) - HEADER) return CLASSES;
    unsigned kind = SMALLEST_CLASS;
    while ((size_t{1} << kind) < bytes + HEADER)
        ++kind;
    return kind;
}

void* Allocate(size_t bytes) {
    const unsigned kind = ClassOf(bytes);
    if (kind >= CLASSES) return nullptr;
    Block* block = memory.free[kind];
    if (block) {
        memory.free[kind] = block->next;
    } else {
        if (memory.top == 0)
            memory.top = (reinterpret_cast<uintptr_t>(&__heap_base) + 15) & ~uintptr_t{15};
        const size_t size = size_t{1} << kind;
        const uintptr_t end = __builtin_wasm_memory_size(0) * PAGE;
        if (size > UINTPTR_MAX - memory.top) return nullptr;
        if (memory.top + size > end) {
            const size_t pages = (memory.top + size - end + PAGE - 1) / PAGE;
            if (__builtin_wasm_memory_grow(0, pages) == SIZE_MAX) return nullptr;
        }
        block = reinterpret_cast<Block*>(memory.top);
        memory.top += size;
        block->kind = kind;
    }
    return block + 1;
}

void Release(void* pointer) {
    if (!pointer) return;
    Block* block = static_cast<Block*>(pointer) - 1;
    block->next = memory.free[block->kind];
    memory.free[block->kind] = block;
}

}  // namespace

extern "C" {

// Bulk memory instructions: the block copies take one instruction each.
void* memcpy(void* to, const void* from, size_t bytes) {
    __builtin_memcpy(to, from, bytes);
    return to;
}

void* memmove(void* to, const void* from, size_t bytes) {
    __builtin_memmove(to, from, bytes);
    return to;
}

void* memset(void* to, int value, size_t bytes) {
    __builtin_memset(to, value, bytes);
    return to;
}

size_t strlen(const char* text) {
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

// At most `bytes` characters of `from`, the rest of `to` zeroed, as the C library's.
char* strncpy(char* to, const char* from, size_t bytes) {
    size_t n = 0;
    for (; n < bytes && from[n]; ++n)
        to[n] = from[n];
    __builtin_memset(to + n, 0, bytes - n);
    return to;
}

void* malloc(size_t bytes) {
    return Allocate(bytes);
}

// Zeroed: a block that was freed holds what its last owner left.
void* calloc(size_t count, size_t size) {
    size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) return nullptr;
    void* block = Allocate(bytes);
    if (block) __builtin_memset(block, 0, bytes);
    return block;
}

void free(void* pointer) {
    Release(pointer);
}

// `size` bytes (at least 1), 16-byte aligned, or 0 when the memory cannot grow.
VOKZE_API void* vokze_alloc(size_t size) {
    return Allocate(size);
}

// Gives back a block of vokze_alloc. Harmless with 0.
VOKZE_API void vokze_free(void* pointer) {
    Release(pointer);
}

}  // extern "C"

// Without exceptions a failed new has nowhere to go but a trap.
void* operator new(size_t bytes) {
    void* block = Allocate(bytes);
    if (!block) __builtin_trap();
    return block;
}

void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
    return Allocate(bytes);
}

void operator delete(void* pointer) noexcept {
    Release(pointer);
}

void operator delete(void* pointer, size_t) noexcept {
    Release(pointer);
}
