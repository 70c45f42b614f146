// Arithmetic shared by the effect routines. Effects store volume, panning, global volume and
// period unclamped, as 32-bit values: every value that fits 32 bits is kept exactly, and a
// slide left running (a doubling retrigger, a one-frame tick of 2FF or HFF) stops at the
// signed 32-bit limits instead of overflowing. Every such store goes through Saturate: the
// sum or product is formed in 64 bits first. What the channel-to-voice update derives from
// these values is computed wide enough for the whole 32-bit range before its own clamps.
// Rendering thread: no allocation, no blocking, no I/O.
#pragma once

#include <algorithm>
#include <cstdint>

inline int32_t Saturate(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}
