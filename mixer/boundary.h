// What the chunk logic (mix_voices.cpp) and the silent voices (silent_voices.cpp) share: a
// voice's 32.32 play position, the frame count to its boundary, and the loops' wrap and
// bounce. For the mixer's own files. Rendering thread only: no allocation, no blocking, no I/O.
#pragma once

#include <algorithm>
#include <cstdint>

#include "mixer/mixer_internal.h"
#include "song/song.h"

// Steps from this value up (integer part 32 or more) no longer fit the shifted 32-bit
// divisor; they get an exact 64-bit count instead.
constexpr uint64_t LARGE_STEP = uint64_t{1} << (32 + STEP_SHIFT);

inline int64_t PlayPosition(const Voice& v) {
    // 32.32 with a signed integer part: position * 2^32 + position_frac, in two's complement.
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<int64_t>(v.position)) << 32) |
                                v.position_frac);
}

inline void SetPlayPosition(Voice& v, uint64_t p) {
    v.position = static_cast<int32_t>(static_cast<uint32_t>(p >> 32));
    v.position_frac = static_cast<uint32_t>(p);
}

// Frames until the boundary d (32.32, >= 0) away, rounded up, when that count is r or less;
// any larger count comes back as r + 1, which is all the caller needs of it (the chunk then
// runs the whole r frames). 0 only when d is 0: a voice short of its boundary always mixes at
// least one frame. Replaces a zero `step`.
__attribute__((always_inline)) inline uint64_t FramesToBoundary(uint64_t& step, uint64_t d,
                                                                uint32_t r) {
    if (step >= LARGE_STEP) {
        // Exact: ceil(d / step). An Amiga period of 1 steps about 298 values a frame.
        const uint64_t count = d / step + (d % step != 0 ? 1 : 0);
        return std::min<uint64_t>(count, uint64_t{r} + 1);
    }
    // Both lose their low 5 bits so that the divisor fits 32 bits; the count can then be one
    // frame off either way, which the boundary handling absorbs.
    uint64_t s = step >> STEP_SHIFT;
    if (s == 0) {
        // The fallback step at the song's output rate (a zero step is met rarely).
        const uint32_t fallback = FallbackStep(OutputRate());
        step = (step & 0xFFFFFFFF00000000u) | fallback;
        s = fallback >> STEP_SHIFT;  // 111848 at 48000
    }
    const uint64_t shifted = d >> STEP_SHIFT;
    // A boundary less than 2^-27 of a value away counts 0 frames once shifted. Handling it
    // without a frame can leave the position where it was (a forward loop that starts at 0
    // wraps 0 back to 0), and the voice would never move again: one frame takes it across.
    if (shifted == 0) return d != 0 ? 1 : 0;
    // ceil(shifted / s) <= r exactly when shifted <= r x s (below 2^42: no overflow), so the
    // division is needed only for a boundary within reach.
    if (shifted > uint64_t{r} * s) return uint64_t{r} + 1;
    return shifted / s + (shifted % s != 0 ? 1 : 0);
}

// A forward loop's wrap of the integer position `p` (at most e plus what the last step went
// past it): back by the loop length, or folded into the loop when further past. The fraction
// does not change.
inline int32_t WrapForward(int64_t p, int64_t loop_start, int64_t loop_length) {
    const int64_t e = loop_start + loop_length;
    if (p <= e)
        p = std::max<int64_t>(p - loop_length, 0);
    else
        p = loop_start + (p - e) % loop_length;
    return static_cast<int32_t>(p);  // within 0 .. e
}

// A ping-pong loop's bounce of the 32.32 play position `p` (PingPongFold, in 64 bits); each
// bounce flips `backward`.
inline uint64_t Bounce(int64_t p, uint8_t& backward, int64_t loop_start, int64_t loop_length) {
    bool back = backward != 0;
    const uint64_t q = PingPongFold(p, back, loop_start << 32, (loop_start + loop_length) << 32);
    backward = back ? 1 : 0;
    return q;
}
