// Rendering a loaded song block by block in a test, as the playback thread would.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "player/player.h"
#include "player/player_internal.h"
#include "player/ring.h"
#include "sequencer/sequencer.h"

namespace testkit {

// The player's globals as PlayModule leaves them before priming: block 0, statistics clear,
// not paused, full volume.
inline void ResetPlayback(bool play_once) {
    ResetRendering();
    SetNoLoop(play_once);
    paused.store(0);
    master_volume.store(FULL_VOLUME);
    stop_requested.store(0);
}

struct Rendered {
    std::vector<int16_t> pcm;  // the blocks, in order, as the device would get them
    bool ended = false;        // the song ended by itself
};

// Renders up to `max_blocks` blocks; the block in which the song ends is output up to the
// end, and nothing after it.
inline Rendered RenderBlocks(uint32_t max_blocks) {
    Rendered r;
    r.pcm.reserve(size_t{max_blocks} * BLOCK_FRAMES * 2);
    for (uint32_t k = 0; k < max_blocks && !r.ended; ++k) {
        const uint32_t block = render_block;
        const uint32_t frames = RenderBlock();
        r.ended = song_end.reached.load() != 0;
        const int16_t* b = &OutputRing[block * BLOCK_FRAMES * 2];
        r.pcm.insert(r.pcm.end(), b, b + frames * 2);
    }
    return r;
}

}  // namespace testkit
