// The mixer's one frame formula, on plain integers. The plain loop, the checked loop and the
// portable fast loop call these functions; the AVX2 loops compute the same steps eight frames
// at a time (mixer_avx2.cpp) and are tested against them.
#pragma once

#include <cstdint>

// 1. 64 x the sample value interpolated between s0 = data[i] and s1 = data[i + 1] at the
//    position's fraction f (units of 2^-32). The 17-bit difference times the 31-bit f >> 1 is
//    a 48-bit product; the shift by 25 rounds towards minus infinity and leaves 6 fraction
//    bits. The true result lies between 64 s0 and 64 s1, within +-2^21.
inline int32_t InterpolateX64(int32_t s0, int32_t s1, uint32_t f) {
    const int64_t product = int64_t{s1 - s0} * (f >> 1);
    return 64 * s0 + static_cast<int32_t>(product >> 25);
}

// 2. One side's contribution of the frame: v x volume (volume x 128) / 64, kept to its low 32
//    bits, then halved towards zero. For a settled volume t (x 128 = 128 t) and f = 0 that is
//    64 x t x s per frame.
inline int32_t SideContribution(int32_t v, int32_t volume) {
    return static_cast<int32_t>((int64_t{v} * volume) >> 6) / 2;
}

// 3. The accumulator add: many loud voices on one side stop at the int32 limits instead of
//    wrapping round to the other sign.
inline int32_t SaturatingAdd(int32_t a, int32_t b) {
    const int64_t sum = int64_t{a} + b;
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(sum);
}

// 4. The ramp steps after the frame has used the old volumes, wrapping in 32 bits (never UB).
inline int32_t StepVolume(int32_t volume, int32_t delta) {
    return static_cast<int32_t>(static_cast<uint32_t>(volume) + static_cast<uint32_t>(delta));
}
