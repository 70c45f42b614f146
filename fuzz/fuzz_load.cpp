// Loads arbitrary bytes as a module from memory and unloads it again: the loader and the
// memory source alone, nothing rendered, so that each worker runs thousands of inputs a
// second, many times the rate of loading with rendering. Whatever the bytes, the load must
// neither crash, read outside the input or the song's heap, overflow, nor hang; it may only
// succeed or fail.
#include <cstddef>
#include <cstdint>

#include "song/song.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LoadSong(data, size, SourceKind::memory);
    UnloadSong();
    return 0;
}
