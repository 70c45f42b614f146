// Rendering a loaded song block by block in a test, as the playback thread would.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "player/player.h"
#include "player/player_internal.h"
#include "player/player_state.h"

namespace testkit {

// What PlayModule does for the song just loaded before it primes the ring: the start flags
// taken (played once or looping, not paused, full volume unless a level was set) and block
// rendering from block 0.
inline void StartRendering(bool play_once) {
    TakeStartFlags(play_once ? PLAY_NO_LOOP : 0);
    ResetRendering();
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
        const uint32_t block = player_state.render_block;
        const uint32_t frames = RenderBlock();
        r.ended = player_state.song_end.reached.load() != 0;
        const int16_t* b = &player_state.OutputRing[block * BLOCK_FRAMES * 2];
        r.pcm.insert(r.pcm.end(), b, b + frames * 2);
    }
    return r;
}

}  // namespace testkit
