// The conversion of the 32-bit mix to the ring's 16-bit samples, for the mixer's own files and
// tests: sample by sample, and a block at a time from any buffer (ConvertMixBuffer, mixer.h,
// converts the mix buffer).
#pragma once

#include <atomic>
#include <cstdint>

#include "mixer/mixer.h"

constexpr uint32_t MIX_DIVISOR = 16320;  // 255 x 64: from the mix accumulators to samples

// The block conversions' division by a multiply, the same on every processor path
// (convert_avx2.cpp shows why it is exact): the magnitude clamped to CONVERT_CLAMP, plus
// MIX_DIVISOR / 2, shifted right by QUOTIENT_SHIFT, then the high half of its product with
// RECIPROCAL_255 (the vector paths: its float product with RECIPROCAL_255_FLOAT, truncated). The
// master volume is read once every VOLUME_GROUP samples.
constexpr uint32_t CONVERT_CLAMP = 534749280;
constexpr int QUOTIENT_SHIFT = 6;
constexpr uint32_t RECIPROCAL_255 = 16843010;  // ceil(2^32 / 255)
// The vector paths' reciprocal: the float nearest 1 / 255.
constexpr float RECIPROCAL_255_FLOAT = 1.0f / 255.0f;
constexpr uint32_t VOLUME_GROUP = 16;

// One accumulator to one output sample: |a| / 16320 rounded to nearest (halves up), clipped
// to 32767, scaled by master_volume (0..32768, 32768 = unity; the product is shifted right by
// 15, rounding the magnitude down), with the accumulator's sign. Range -32767..32767.
int16_t ConvertSample(int32_t accumulator, uint32_t master_volume);

// Converts the 2048 accumulators of one block of `mix` into `out` (one ring block), on the
// processor path in use, reading the master volume at least once every VOLUME_GROUP samples.
// Rendering thread only: no allocation, no blocking, no I/O.
BlockLevels ConvertBlock(const int32_t* mix, int16_t* out, const std::atomic<uint32_t>& volume);
// ConvertBlock, leaving the accumulators 0: the mix buffer's conversion, which leaves the buffer
// cleared for the next block (in the same pass where the processor path allows).
BlockLevels ConvertAndClearBlock(int32_t* mix, int16_t* out, const std::atomic<uint32_t>& volume);

#if VOKZE_HAVE_AVX2
// ConvertBlock sixteen accumulators at a time; `clear` (mix itself, or null) gets 0 where
// `mix` has been read.
BlockLevels ConvertBlockAvx2(const int32_t* mix, int32_t* clear, int16_t* out,
                             const std::atomic<uint32_t>& volume);
#endif
#if VOKZE_HAVE_AVX512
// The same sixteen accumulators at a time in one AVX-512 register.
BlockLevels ConvertBlockAvx512(const int32_t* mix, int32_t* clear, int16_t* out,
                               const std::atomic<uint32_t>& volume);
#endif
