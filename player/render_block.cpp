// Block rendering: runs the sequencer tick by tick, mixes the voices in stretches that never
// cross a tick or block edge (the block's last one mixed along with the next block's stretch of
// the same tick, where the tick goes on), converts the mix into one ring block and records the
// block's statistics. Relies on SequencerTick (which may end the song), MixVoices,
// MixVoicesAhead and ConvertMixBuffer.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "mixer/mixer.h"
#include "player/player_internal.h"
#include "player/player_state.h"
#include "sequencer/sequencer.h"
#include "song/song.h"

namespace {

// The entry of the block being rendered: row + 65536 x order position, as they stand now.
void RecordSongPosition() {
    PlayerState& p = player_state;
    p.PlayerStats.entries[p.render_block].song_pos.store(
        static_cast<uint32_t>(song.row) + 65536u * static_cast<uint32_t>(song.order_pos),
        std::memory_order_relaxed);
}
}  // namespace

void ResetRendering() {
    PlayerState& p = player_state;
    p.render_block = 0;
    p.PlayerStats.stats_index.store(0, std::memory_order_relaxed);
    p.PlayerStats.play_time_ms.store(0, std::memory_order_relaxed);
    for (StatsEntry& entry : p.PlayerStats.entries) {
        entry.levels.store(0, std::memory_order_relaxed);
        entry.song_pos.store(0, std::memory_order_relaxed);
    }
    p.song_end.reached.store(0, std::memory_order_relaxed);
    p.song_end.silent_blocks = 0;
    CancelJump();
    DropMixedAhead();
}

// Rendering thread only: no allocation, no blocking, no I/O.
uint32_t RenderBlock() {
    PlayerState& p = player_state;
    ClearMixBuffer();
    BeginBlockTime();
    uint32_t output = BLOCK_FRAMES;  // frames before the song's end
    uint32_t song_frames = 0;        // frames that played the song
    bool silent = true;              // paused, or past the end
    if (p.song_end.reached.load(std::memory_order_relaxed)) {
        // After the end nothing more of the song is rendered: the block is silence, so that
        // the device never plays an old block again while the last ones play out.
        // The position stays at the last row, so the statistics never report old blocks.
        output = 0;
        ++p.song_end.silent_blocks;
        RecordSongPosition();
    } else if (p.paused.load(std::memory_order_relaxed) == 0) {
        silent = false;
        uint32_t left = BLOCK_FRAMES;  // frames still to fill
        uint32_t f = 0;                // the next buffer frame
        uint32_t t = song.tick_frames_left;
        const uint32_t rate = OutputRate();
        // The block's first stretch, where the block before mixed it along with its own last.
        bool mixed = MixedAhead() != 0;
        do {
            if (t == 0) {
                if (!SequencerTick()) {
                    // The song has ended: the frames before stay, the rest of the block is
                    // the silence of the cleared buffer.
                    output = f;
                    p.song_end.silent_blocks = 0;
                    p.song_end.reached.store(1, std::memory_order_relaxed);
                    break;
                }
                NoteRowMove(f);
                // A tick is at least one frame (the tempo never gives 0); the guard keeps a
                // zero length from spinning here without mixing.
                t = std::max<uint32_t>(song.tick_length, 1);
            }
            const uint32_t n = std::min(left, t);
            if (mixed)
                mixed = false;  // n is what was mixed: the tick's frames up to a block
            else if (n == left && t > n)
                // The tick goes on past the block's end, and nothing changes the voices before
                // its next tick: the next block's stretch of it is mixed now, in the same runs.
                MixVoicesAhead(f, std::min(t - n, BLOCK_FRAMES));
            else
                MixVoices(f, n);
            // Each stretch adds its own rounded-down milliseconds (n x 1000 / rate: n / 48 at
            // 48000), so the clock runs a little slow (at most one ms per stretch).
            p.PlayerStats.play_time_ms.store(
                p.PlayerStats.play_time_ms.load(std::memory_order_relaxed) + n * 1000 / rate,
                std::memory_order_relaxed);
            t -= n;
            left -= n;
            f += n;
        } while (left != 0);
        song_frames = output;
        song.tick_frames_left = t;
        RecordSongPosition();
    }
    EndBlockTime(song_frames);
    int16_t* out = &p.OutputRing[p.render_block * BLOCK_FRAMES * 2];
    BlockLevels levels = {0, 0};
    if (silent)
        std::memset(out, 0, BLOCK_BYTES);  // the mix buffer keeps any frames mixed ahead
    else
        levels = ConvertMixBuffer(out, p.master_volume);
    p.render_block = (p.render_block + 1) % RING_BLOCKS;
    p.PlayerStats.entries[p.render_block].levels.store(
        ((levels.left_sum >> LEVEL_SHIFT) << 16) | (levels.right_sum >> LEVEL_SHIFT),
        std::memory_order_relaxed);
    return output;
}
