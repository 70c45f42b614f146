// The output ring, the statistics, the song-end record and the values the controlling and the
// rendering thread share: fixed storage, never allocated.
#include "player/ring.h"

#include "player/player_internal.h"
#include "sequencer/sequencer.h"

std::atomic<uint8_t> paused;
std::atomic<uint32_t> master_volume;
std::atomic<uint32_t> stop_requested;
uint32_t render_block;

int16_t OutputRing[RING_BLOCKS * BLOCK_FRAMES * 2];
PlayerStatsRecord PlayerStats;
SongEndRecord song_end;

void TakeStartFlags(uint32_t flags) {
    SetNoLoop((flags & PLAY_NO_LOOP) != 0);
    paused.store((flags & PLAY_PAUSED) ? 1 : 0, std::memory_order_relaxed);
    // A level set earlier (even before the first start) stays; 0 means never set. The
    // exchange keeps a SetMasterVolume from another thread at this moment.
    uint32_t never_set = 0;
    master_volume.compare_exchange_strong(never_set, FULL_VOLUME, std::memory_order_relaxed);
}

void ResetRendering() {
    render_block = 0;
    PlayerStats.stats_index.store(0, std::memory_order_relaxed);
    PlayerStats.play_time_ms.store(0, std::memory_order_relaxed);
    for (StatsEntry& entry : PlayerStats.entries) {
        entry.levels.store(0, std::memory_order_relaxed);
        entry.song_pos.store(0, std::memory_order_relaxed);
    }
    song_end.reached.store(0, std::memory_order_relaxed);
    song_end.silent_blocks = 0;
    CancelJump();
}
