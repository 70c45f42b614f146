// Arithmetic shared by the effect routines. Effects store volume, panning, global volume and
// period unclamped, so a slide left running (a doubling retrigger, a one-frame tick of 2FF or
// HFF) would eventually overflow a signed 32-bit value. Every such store goes through
// Saturate: the sum or product is formed in 64 bits and held within +-2^24, far beyond any
// value a song reaches on purpose (volumes of a few hundred, periods below 2^20), so a
// well-formed song never meets the limit. Rendering thread: no allocation, no blocking, no I/O.
#pragma once

#include <algorithm>
#include <cstdint>

constexpr int64_t EFFECT_VALUE_LIMIT = int64_t{1} << 24;  // 16777216

inline int32_t Saturate(int64_t value) {
    return static_cast<int32_t>(std::clamp(value, -EFFECT_VALUE_LIMIT, EFFECT_VALUE_LIMIT));
}
