// The voice mixer, as the layers above use it: the song's voices added into the mix buffer a
// stretch at a time, and the buffer converted to 16-bit samples once a block. Rendering thread
// only (no allocation, no blocking, no I/O), except ResetMixer.
#pragma once

#include <atomic>
#include <cstdint>

constexpr uint32_t BLOCK_FRAMES = 1024;  // frames mixed and converted at a time

// Clears the mix buffer (BLOCK_FRAMES stereo frames of 32-bit accumulators) for a new block,
// but for the frames that the block before it mixed ahead (MixedAhead). After ConvertMixBuffer
// there is nothing left to clear.
void ClearMixBuffer();
// Adds frames first_frame .. first_frame + frame_count - 1 of every voice of the song into the
// mix buffer (first_frame + frame_count <= BLOCK_FRAMES).
void MixVoices(uint32_t first_frame, uint32_t frame_count);
// The block's last stretch, frames first_frame .. BLOCK_FRAMES - 1, and the next block's first
// `ahead` frames (1 .. BLOCK_FRAMES) in one go, where nothing changes the voices between the
// two: each voice mixes as through the two MixVoices calls, and the conversion keeps the next
// block's frames for it. Only these three may write the buffer between a clear and the
// conversion.
void MixVoicesAhead(uint32_t first_frame, uint32_t ahead);
// The frames at the start of the block being rendered that the block before it mixed ahead:
// its first stretch, not to be mixed again.
uint32_t MixedAhead();
// Forgets any frames mixed ahead (for a new song or a stop): the buffer holds 0 throughout.
void DropMixedAhead();

struct BlockLevels {
    uint32_t left_sum;  // sum of |sample| over the block's left samples, at most 1024 x 32767
    uint32_t right_sum;
};
// Converts the mix buffer into `out`, one block of interleaved 16-bit stereo: each accumulator
// divided by 16320, rounded to nearest, clipped to +-32767 and scaled by `master_volume`
// (32768 = unity), which is read at least once every sixteen samples, so that a change takes
// effect mid-block. Leaves the buffer cleared, but for the frames mixed ahead, which become the
// start of the next block (MixedAhead).
BlockLevels ConvertMixBuffer(int16_t* out, const std::atomic<uint32_t>& master_volume);

// Puts the whole layer back as the program starts: the buffer cleared, the fastest frame loop
// and processor path this machine has. For tests and benchmarks, while nothing renders.
void ResetMixer();
