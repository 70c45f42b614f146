// The private heap of the POSIX layer: zero-filled chunks from calloc with a bump pointer,
// freed all at once by HeapDestroy. The player allocates a song into one heap at load time and
// never frees a block on its own, so there is no per-block bookkeeping.
#ifndef _WIN32
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>

#include "platform/posix/kernel.h"
#include "platform/posix/kernel_extras.h"

namespace {

constexpr SIZE_T ALIGNMENT = 16;
// Shared chunks hold many small blocks. The first is small, so that a small song costs only a
// little zeroed memory, and each next one twice the size of the last, up to CHUNK_BYTES.
constexpr SIZE_T FIRST_CHUNK_BYTES = SIZE_T{1} << 16;
constexpr SIZE_T CHUNK_BYTES = SIZE_T{1} << 20;
constexpr SIZE_T OWN_CHUNK_BYTES = CHUNK_BYTES / 4;  // blocks this big get a chunk of their own

// A 16-byte header keeps the payload that follows 16-byte aligned (calloc aligns to 16).
struct alignas(ALIGNMENT) Chunk {
    Chunk* next;
    SIZE_T size;
};
static_assert(sizeof(Chunk) == ALIGNMENT);

struct Heap {
    Chunk* chunks = nullptr;
    unsigned char* bump = nullptr;          // next free byte of the shared chunk
    SIZE_T bump_left = 0;                   // bytes left there
    SIZE_T next_chunk = FIRST_CHUNK_BYTES;  // payload of the next shared chunk
    SIZE_T used = 0;                        // bytes of blocks handed out, rounded up to ALIGNMENT
    SIZE_T limit = HEAP_LIMIT;
    bool serialize = true;
    std::mutex lock;
};

// A new chunk with `payload` zeroed bytes after its header, linked into the heap; null when
// the system refuses.
unsigned char* NewChunk(Heap& heap, SIZE_T payload) {
    void* raw = std::calloc(1, sizeof(Chunk) + payload);
    if (!raw) return nullptr;
    auto* chunk = static_cast<Chunk*>(raw);
    chunk->next = heap.chunks;
    chunk->size = payload;
    heap.chunks = chunk;
    return reinterpret_cast<unsigned char*>(chunk + 1);
}

void* Allocate(Heap& heap, SIZE_T bytes) {
    if (bytes == 0) bytes = 1;  // a distinct block, as on Win32
    // Round up to the alignment; the limit test first keeps the rounding from wrapping.
    if (bytes > heap.limit) return nullptr;
    const SIZE_T rounded = (bytes + ALIGNMENT - 1) & ~(ALIGNMENT - 1);
    if (rounded > heap.limit - heap.used) return nullptr;

    unsigned char* block;
    if (rounded >= OWN_CHUNK_BYTES) {
        block = NewChunk(heap, rounded);
    } else {
        if (rounded > heap.bump_left) {
            // Doubled until the block fits: below OWN_CHUNK_BYTES, so at most 256 KiB here.
            while (heap.next_chunk < rounded)
                heap.next_chunk *= 2;
            unsigned char* fresh = NewChunk(heap, heap.next_chunk);
            if (!fresh) return nullptr;
            heap.bump = fresh;
            heap.bump_left = heap.next_chunk;
            heap.next_chunk = std::min(heap.next_chunk * 2, CHUNK_BYTES);
        }
        block = heap.bump;
        heap.bump += rounded;
        heap.bump_left -= rounded;
    }
    if (block) heap.used += rounded;
    return block;
}

}  // namespace

HANDLE HeapCreate(DWORD options, SIZE_T, SIZE_T maximum_size) {
    auto* heap = new (std::nothrow) Heap;
    if (!heap) return nullptr;
    if (maximum_size != 0 && maximum_size < HEAP_LIMIT) heap->limit = maximum_size;
    heap->serialize = (options & HEAP_NO_SERIALIZE) == 0;
    return heap;
}

LPVOID HeapAlloc(HANDLE handle, DWORD flags, SIZE_T bytes) {
    if (!handle) return nullptr;
    Heap& heap = *static_cast<Heap*>(handle);
    if (!heap.serialize || (flags & HEAP_NO_SERIALIZE)) return Allocate(heap, bytes);
    std::lock_guard<std::mutex> guard(heap.lock);
    return Allocate(heap, bytes);
}

BOOL HeapDestroy(HANDLE handle) {
    if (!handle) return FALSE;
    auto* heap = static_cast<Heap*>(handle);
    for (Chunk* chunk = heap->chunks; chunk;) {
        Chunk* next = chunk->next;
        std::free(chunk);
        chunk = next;
    }
    delete heap;
    return TRUE;
}
#endif
