// Loads arbitrary bytes as a module from memory, renders a few blocks of it and unloads it.
// Whatever the bytes, nothing may crash, read outside the input or the song, or overflow.
#include <cstddef>
#include <cstdint>

#include "player/player.h"
#include "player/player_internal.h"
#include "render/render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!LoadSong(data, size, PLAY_FROM_MEMORY)) return 0;
    no_loop.store(0, std::memory_order_relaxed);  // loop: no end-of-song teardown mid-render
    paused.store(0, std::memory_order_relaxed);
    master_volume.store(FULL_VOLUME, std::memory_order_relaxed);
    stop_requested.store(0, std::memory_order_relaxed);
    render_block = 0;
    for (int block = 0; block < 4; ++block)
        RenderBlock();
    render_block = 0;
    UnloadSong();
    return 0;
}
