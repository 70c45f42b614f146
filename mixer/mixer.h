// The voice mixer, as the layers above use it: the song's voices added into the mix buffer a
// stretch at a time, and the buffer converted to 16-bit samples once a block. Rendering thread
// only (no allocation, no blocking, no I/O), except ResetMixer.
#pragma once

#include <atomic>
#include <cstdint>

constexpr uint32_t BLOCK_FRAMES = 1024;  // frames mixed and converted at a time

// Clears the mix buffer (BLOCK_FRAMES stereo frames of 32-bit accumulators) for a new block
// (after ConvertMixBuffer there is nothing left to clear).
void ClearMixBuffer();
// Adds frames first_frame .. first_frame + frame_count - 1 of every voice of the song into the
// mix buffer (first_frame + frame_count <= BLOCK_FRAMES). Only these two may write the buffer
// between a clear and the conversion.
void MixVoices(uint32_t first_frame, uint32_t frame_count);

struct BlockLevels {
    uint32_t left_sum;  // sum of |sample| over the block's left samples, at most 1024 x 32767
    uint32_t right_sum;
};
// Converts the mix buffer into `out`, one block of interleaved 16-bit stereo: each accumulator
// divided by 16320, rounded to nearest, clipped to +-32767 and scaled by `master_volume`
// (32768 = unity), which is read at least once every sixteen samples, so that a change takes
// effect mid-block. Leaves the buffer cleared.
BlockLevels ConvertMixBuffer(int16_t* out, const std::atomic<uint32_t>& master_volume);

// Puts the whole layer back as the program starts: the buffer cleared, the fastest frame loop
// and processor path this machine has. For tests and benchmarks, while nothing renders.
void ResetMixer();
