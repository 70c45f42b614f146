// The conversion of the 32-bit mix to the ring's 16-bit samples, exposed so that it can be
// checked value by value.
#pragma once

#include <atomic>
#include <cstdint>

constexpr uint32_t MIX_DIVISOR = 16320;  // 255 x 64: from the mix accumulators to samples

// One accumulator to one output sample: |a| / 16320 rounded to nearest (halves up), clipped
// to 32767, scaled by master_volume (0..32768, 32768 = unity; the product is shifted right by
// 15, rounding the magnitude down), with the accumulator's sign. Range -32767..32767.
int16_t ConvertSample(int32_t accumulator, uint32_t master_volume);

struct BlockLevels {
    uint32_t left_sum;  // sum of |sample| over the block's left samples, at most 1024 x 32767
    uint32_t right_sum;
};
// Converts the 2048 accumulators of one block of the mix into `out` (one ring block), reading the
// master volume at least once every sixteen samples, so that a change takes effect mid-block.
// Rendering thread only: no allocation, no blocking, no I/O.
BlockLevels ConvertBlock(const int32_t* mix, int16_t* out, const std::atomic<uint32_t>& volume);
