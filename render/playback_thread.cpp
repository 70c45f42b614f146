// The playback thread: keeps the looping ring filled ahead of the device's play cursor.
// Relies on the device's byte position (waveOutGetPosition) and RenderBlock.
#include "platform/win32_mm.h"
#include "platform/win32_thread.h"
#include "player/lifecycle.h"
#include "player/player_internal.h"
#include "render/render.h"

// Runs on the playback thread, at time-critical priority. No allocation, no I/O; it blocks
// only in Sleep between polls.
unsigned long PlaybackThread(void*) {
    uint32_t playing = 0;  // the block the cursor is in; the ring starts at block 0
    for (;;) {
        MMTIME time{};
        time.wType = TIME_BYTES;
        // A failed query leaves the old position standing.
        if (waveOutGetPosition(wave_out, &time, sizeof time) == MMSYSERR_NOERROR)
            // 4096 bytes a block, 16 blocks: bits 12..15 of the byte count.
            playing = (time.u.cb >> 12) & (RING_BLOCKS - 1);
        for (;;) {
            Sleep(POLL_INTERVAL_MS);
            // Acquire: pairs with the release store of StopPlayback or of the end of the song.
            if (stop_requested.load(std::memory_order_acquire)) return 0;
            if (render_block == playing) break;
            // The cursor has left block render_block: refill it with the music that comes
            // next, one block per poll when catching up.
            if (!paused.load(std::memory_order_relaxed)) {
                uint32_t index = PlayerStats.stats_index.load(std::memory_order_relaxed);
                PlayerStats.stats_index.store((index + 1) % RING_BLOCKS, std::memory_order_relaxed);
            }
            RenderBlock();
        }
    }
}
