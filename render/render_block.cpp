// Block rendering: runs the sequencer tick by tick, mixes the voices in stretches that never
// cross a tick or block edge, converts the mix into one ring block and records the block's
// statistics. Relies on SequencerTick (which may end the song) and MixVoices.
#include "render/render_block.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "player/player_internal.h"
#include "render/render.h"
#include "sequencer/sequencer.h"

namespace {
constexpr uint32_t HALF_DIVISOR = MIX_DIVISOR / 2;  // 8160: remainders from here round up
constexpr uint32_t SAMPLE_MAX = 32767;              // -32768 is never produced
constexpr uint32_t FRAMES_PER_MS_NUM = 20;          // n x 20 / 960 = n / 48: ms at 48 kHz
constexpr uint32_t FRAMES_PER_MS_DEN = 960;
}  // namespace

int16_t ConvertSample(int32_t accumulator, uint32_t master_volume) {
    // |a| as unsigned, so that INT32_MIN has a magnitude too.
    const uint32_t m = accumulator < 0 ? 0u - static_cast<uint32_t>(accumulator)
                                       : static_cast<uint32_t>(accumulator);
    uint32_t q = m / MIX_DIVISOR + (m % MIX_DIVISOR >= HALF_DIVISOR ? 1 : 0);
    q = std::min(q, SAMPLE_MAX);  // clipping: 534749280 and beyond give 32767
    // 64-bit and clamped so that a master volume above unity cannot wrap the sample.
    const uint32_t g =
        static_cast<uint32_t>(std::min<uint64_t>((uint64_t{q} * master_volume) >> 15, SAMPLE_MAX));
    return static_cast<int16_t>(accumulator < 0 ? -static_cast<int32_t>(g)
                                                : static_cast<int32_t>(g));
}

BlockLevels ConvertBlock(const int32_t* mix, int16_t* out, const std::atomic<uint32_t>& volume) {
    BlockLevels levels = {0, 0};
    for (uint32_t k = 0; k < BLOCK_FRAMES * 2; k += 2) {
        const int16_t l = ConvertSample(mix[k], volume.load(std::memory_order_relaxed));
        const int16_t r = ConvertSample(mix[k + 1], volume.load(std::memory_order_relaxed));
        out[k] = l;
        out[k + 1] = r;
        levels.left_sum += static_cast<uint32_t>(l < 0 ? -l : l);
        levels.right_sum += static_cast<uint32_t>(r < 0 ? -r : r);
    }
    return levels;
}

// Rendering thread only: no allocation, no blocking, no I/O.
void RenderBlock() {
    std::memset(MixBuffer, 0, sizeof MixBuffer);
    if (paused.load(std::memory_order_relaxed) == 0) {
        uint32_t left = BLOCK_FRAMES;  // frames still to fill
        uint32_t f = 0;                // the next buffer frame
        uint32_t t = song.tick_frames_left;
        do {
            if (t == 0) {
                // The end of the song under no_loop: the song is gone; touch nothing more.
                if (!SequencerTick()) return;
                // A tick is at least one frame (SetTempo never gives 0); the guard keeps a
                // zero length from spinning here without mixing.
                t = std::max<uint32_t>(song.tick_length, 1);
            }
            const uint32_t n = std::min(left, t);
            MixVoices(f, n);
            // Each stretch adds its own rounded-down milliseconds, so the clock runs a little
            // slow (at most one ms per stretch).
            PlayerStats.play_time_ms.store(
                PlayerStats.play_time_ms.load(std::memory_order_relaxed) +
                    n * FRAMES_PER_MS_NUM / FRAMES_PER_MS_DEN,
                std::memory_order_relaxed);
            t -= n;
            left -= n;
            f += n;
        } while (left != 0);
        song.tick_frames_left = t;
        PlayerStats.entries[render_block].song_pos.store(
            static_cast<uint32_t>(song.row) + 65536u * static_cast<uint32_t>(song.order_pos),
            std::memory_order_relaxed);
    }
    const BlockLevels levels =
        ConvertBlock(MixBuffer, &OutputRing[render_block * BLOCK_FRAMES * 2], master_volume);
    render_block = (render_block + 1) % RING_BLOCKS;
    PlayerStats.entries[render_block].levels.store(
        ((levels.left_sum >> LEVEL_SHIFT) << 16) | (levels.right_sum >> LEVEL_SHIFT),
        std::memory_order_relaxed);
}
