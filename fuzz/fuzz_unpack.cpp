// Unpacks arbitrary bytes with the program's decoder of the packed song, into buffers of the
// size the bytes state (at most 64 KiB, room for the embedded song, so that each input stays
// quick). Whatever the bytes, the decoder must neither crash, read outside the input, write
// outside its two buffers, overflow, nor hang; it may only accept or refuse them. Seeds:
// fuzz/seeds-unpack, the packed forms of fuzz/seeds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "shell/unpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto packed_size = static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX));
    const uint32_t capacity = std::min<uint32_t>(UnpackedSize(data, packed_size), 1u << 16);
    // Not cleared: the decoder reads only what it has written (a sanitizer still sees any byte
    // outside the blocks).
    const std::unique_ptr<uint8_t[]> out(new uint8_t[capacity]);
    const std::unique_ptr<uint8_t[]> scratch(new uint8_t[capacity]);
    Unpack(data, packed_size, out.get(), scratch.get(), capacity);
    return 0;
}
