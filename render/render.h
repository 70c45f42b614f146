// Rendering: the output ring, block rendering, the voice mixer, the channel-to-voice update
// and the envelopes. Everything here runs on the rendering thread (the caller of PlayModule
// while it primes the ring, then the playback thread): no allocation, no blocking, no I/O.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/song.h"

constexpr uint32_t OUTPUT_RATE = 48000;
constexpr uint32_t BLOCK_FRAMES = 1024;
constexpr uint32_t BLOCK_BYTES = 4096;
constexpr uint32_t RING_BLOCKS = 16;
constexpr uint32_t RING_BYTES = RING_BLOCKS * BLOCK_BYTES;
constexpr uint32_t POLL_INTERVAL_MS = 5;
constexpr uint32_t MIX_DIVISOR = 16320;  // 255 x 64
constexpr uint32_t LEVEL_SHIFT = 10;
constexpr uint32_t READ_CACHE_SIZE = 8192;  // the file source borrows MixBuffer while loading

// 1024 stereo frames of 32-bit accumulators, left first (8 KB).
extern int32_t MixBuffer[BLOCK_FRAMES * 2];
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

// Renders ring block `render_block` and advances it modulo 16.
void RenderBlock();
// The playback thread's procedure (its parameter is unused).
unsigned long PlaybackThread(void* unused);

// Adds frames first_frame .. first_frame + frame_count - 1 of every voice into MixBuffer.
void MixVoices(uint32_t first_frame, uint32_t frame_count);

// Turns one channel into settings of its current voice (auto-vibrato, new note, volume,
// panning, step), as update_flags ask. `sample` is never null (EMPTY_SAMPLE when none).
void UpdateChannelVoice(Channel& channel, const Sample& sample, const Instrument& instrument);

enum class Envelope { volume, panning };
// Advances one envelope of one channel by one tick and adds FLAG_VOLUME or FLAG_PANNING.
void EnvelopeStep(Channel& channel, const Instrument& instrument, Envelope which);
