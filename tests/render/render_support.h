// Rendering a loaded song block by block in a test, as the playback thread would.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "player/player.h"
#include "player/player_internal.h"
#include "render/render.h"

namespace rendertest {

// The player's globals as PlayModule leaves them before priming: block 0, statistics clear,
// not paused, full volume.
inline void ResetPlayback(bool play_once) {
    render_block = 0;
    PlayerStats.stats_index.store(0);
    PlayerStats.play_time_ms.store(0);
    for (StatsEntry& e : PlayerStats.entries) {
        e.levels.store(0);
        e.song_pos.store(0);
    }
    no_loop.store(play_once ? 1 : 0);
    paused.store(0);
    master_volume.store(FULL_VOLUME);
    stop_requested.store(0);
}

struct Rendered {
    std::vector<int16_t> pcm;  // the blocks, in order, as the device would get them
    bool ended = false;        // the song ended by itself (and has been freed)
};

// Renders up to `max_blocks` blocks; a block in which the song ends is not output.
inline Rendered RenderBlocks(uint32_t max_blocks) {
    Rendered r;
    r.pcm.reserve(size_t{max_blocks} * BLOCK_FRAMES * 2);
    for (uint32_t k = 0; k < max_blocks; ++k) {
        const uint32_t block = render_block;
        RenderBlock();
        if (stop_requested.load() != 0) {
            r.ended = true;
            break;
        }
        const int16_t* b = &OutputRing[block * BLOCK_FRAMES * 2];
        r.pcm.insert(r.pcm.end(), b, b + BLOCK_FRAMES * 2);
    }
    return r;
}

}  // namespace rendertest
