// The playback thread: keeps the looping ring filled ahead of the device's play cursor, and
// after the end of a song played once lets the device play out what was rendered before it
// stops the player. Relies on the device's byte position (waveOutGetPosition), RenderBlock and
// the teardown.
#include <atomic>

#include "platform/win32_mm.h"
#include "platform/win32_thread.h"
#include "player/player_internal.h"
#include "player/player_state.h"

namespace {
constexpr uint32_t POLL_INTERVAL_MS = 5;  // the pause between two looks at the play position
}  // namespace

// Runs on the playback thread, at time-critical priority. No allocation, no I/O; it blocks
// only in Sleep between polls.
unsigned long PlaybackThread(void*) {
    PlayerState& p = player_state;
    uint32_t playing = 0;  // the block the cursor is in; the ring starts at block 0
    for (;;) {
        MMTIME time{};
        time.wType = TIME_BYTES;
        // A failed query leaves the old position standing.
        if (waveOutGetPosition(p.wave_out, &time, sizeof time) == MMSYSERR_NOERROR) {
            // 4096 bytes a block, 16 blocks: bits 12..15 of the byte count; 4 bytes a frame.
            playing = (time.u.cb >> 12) & (RING_BLOCKS - 1);
            PublishHeard(playing, (time.u.cb >> 2) & (BLOCK_FRAMES - 1));
        }
        for (;;) {
            Sleep(POLL_INTERVAL_MS);
            // Acquire: pairs with the release store of StopPlayback or of the end of the song.
            if (p.stop_requested.load(std::memory_order_acquire)) return 0;
            if (p.render_block == playing) break;
            // The cursor has left block render_block. After the end of the song every block
            // rendered is silence; once a whole ring of them has been rendered and the cursor
            // has left one more, the block where the song ended and the one after it have
            // played: nothing with sound is left, and the player stops itself.
            if (p.song_end.reached.load(std::memory_order_relaxed) &&
                p.song_end.silent_blocks >= RING_BLOCKS) {
                EndOfSongTeardown();
                return 0;
            }
            // Refill the block with the music that comes next, one block per poll when
            // catching up.
            if (!p.paused.load(std::memory_order_relaxed)) {
                uint32_t index = p.PlayerStats.stats_index.load(std::memory_order_relaxed);
                p.PlayerStats.stats_index.store((index + 1) % RING_BLOCKS,
                                                std::memory_order_relaxed);
            }
            RenderBlock();
        }
    }
}
