// The output ring and block rendering: the 16 blocks the device plays in a loop, the
// statistics each block leaves, the record of where a song played once ended, and the
// playback thread that keeps the ring filled. Rendering runs on one thread at a time (the
// caller of PlayModule while it primes the ring, then the playback thread): no allocation, no
// blocking, no I/O.
#pragma once

#include <atomic>
#include <cstdint>

#include "mixer/mixer.h"

constexpr uint32_t BLOCK_BYTES = BLOCK_FRAMES * 4;  // 16-bit stereo
constexpr uint32_t RING_BLOCKS = 16;
constexpr uint32_t RING_BYTES = RING_BLOCKS * BLOCK_BYTES;
constexpr uint32_t POLL_INTERVAL_MS = 5;
constexpr uint32_t LEVEL_SHIFT = 10;

// 16 blocks of 1024 frames of 16-bit stereo PCM, left first: the one buffer the device loops.
extern int16_t OutputRing[RING_BLOCKS * BLOCK_FRAMES * 2];

struct StatsEntry {
    std::atomic<uint32_t> levels;    // left << 16 | right, mean absolute sample values
    std::atomic<uint32_t> song_pos;  // order_pos << 16 | row at the end of the block
};
struct PlayerStatsRecord {
    std::atomic<uint32_t> stats_index;  // 0..15, follows the block the device plays
    std::atomic<uint32_t> play_time_ms;
    StatsEntry entries[RING_BLOCKS];
};
extern PlayerStatsRecord PlayerStats;

// Where a song played once ended, as block rendering found it. Written by the rendering
// thread; reset by ResetRendering before any rendering. `reached` may be read from any thread.
struct SongEndRecord {
    std::atomic<uint8_t> reached;  // the sequencer has ended the song
    uint32_t silent_blocks;        // blocks rendered since, all silence
};
extern SongEndRecord song_end;

// Readies block rendering for a song just loaded, or clears it after one: block 0, the
// statistics zero, the end not reached, and no jump pending (a JumpToOrder from before the
// start belongs to no song that plays now). Only while nothing renders.
void ResetRendering();

// Renders ring block `render_block` and advances it modulo 16. Returns the frames of the block
// that precede the song's end: BLOCK_FRAMES (paused blocks included), fewer in the block where
// the song ends (the rest is silence), 0 for the silent blocks after it.
uint32_t RenderBlock();
// The playback thread's procedure (its parameter is unused).
unsigned long PlaybackThread(void* unused);
