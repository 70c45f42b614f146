// Silent voices: a voice whose volumes and targets are 0 adds exactly 0 to every frame, so a
// stretch only moves it, to where mixing would: through the same chunks, with the same frame
// counts, wraps and bounces. Where a loop goes round several times in one stretch, the passes
// whose frame counts are exact are crossed at once by arithmetic, and only a pass whose count
// may be a frame off is walked. Relies on the chunk logic's frame count and loop handling
// (boundary.h).
#include "mixer/silent_voices.h"

#include <cstdint>

#include "mixer/boundary.h"
#include "mixer/loop_passes.h"
#include "mixer/mixer_internal.h"
#include "mixer/mixer_state.h"

// The build for size (vokze_mixer_portable) walks every pass: the same voices, in less code.
#ifndef VOKZE_SILENT_LEAP
#define VOKZE_SILENT_LEAP 1
#endif

namespace {

// A silent voice on its way through a stretch, in locals; the voice is written back once.
struct SilentWalk {
    int64_t loop_start, loop_length, e, length;  // of the sample, in values (e: the loop end)
    uint8_t loop_type;                           // LOOP_NONE where the loop is empty
    uint64_t p;                                  // 32.32 play position, two's complement
    uint64_t step;
    uint8_t backward;
    uint32_t r;  // frames still to go
    bool ended;  // a sample without a loop has ended
};

// The distance d (32.32) to the boundary the voice heads for, as the chunk logic measures it;
// false where the voice lies past that boundary (it is then left alone).
bool Distance(const SilentWalk& w, uint64_t& d) {
    const int64_t sp = static_cast<int64_t>(w.p);
    if (!w.backward) {
        const int64_t b = ((sp >> 32) < w.e ? w.e : w.length) << 32;
        if (sp > b) return false;
        d = static_cast<uint64_t>(b) - w.p;
    } else {
        const int64_t b = w.loop_start << 32;
        if (sp < b) return false;
        d = w.p - static_cast<uint64_t>(b);
    }
    return true;
}

// One chunk as mixing runs it: `frames` (FramesToBoundary's count for the distance at hand)
// or the rest of the stretch, then the boundary where it arrives. False once the walk is over:
// the stretch is used up, the chunk ended short of its boundary, the sample ended, or a
// boundary handled without a frame left the voice as it was (mixing stops there too).
bool Pass(SilentWalk& w, uint64_t frames) {
    const uint64_t before = w.p;
    const uint8_t direction = w.backward;
    if (frames != 0) {
        const bool arrives = frames <= w.r;
        const uint32_t n = arrives ? static_cast<uint32_t>(frames) : w.r;
        w.p += uint64_t{n} * (w.backward ? 0 - w.step : w.step);  // wrapping, as a run's steps
        w.r -= n;
        if (!arrives) return false;  // r is 0
    }
    if (w.loop_type == LOOP_FORWARD) {
        const int32_t position =
            WrapForward(static_cast<int64_t>(w.p) >> 32, w.loop_start, w.loop_length);
        w.p = (uint64_t{static_cast<uint32_t>(position)} << 32) | static_cast<uint32_t>(w.p);
    } else if (w.loop_type == LOOP_PINGPONG) {
        w.p = Bounce(static_cast<int64_t>(w.p), w.backward, w.loop_start, w.loop_length);
    } else {
        w.ended = true;  // no loop: the voice ends here
        w.p = 0;
        return false;
    }
    return w.r != 0 && !(frames == 0 && w.p == before && w.backward == direction);
}

enum class Leap {
    done,  // the stretch is used up
    walk,  // the next pass is walked (it may count a frame off, or a leap would not pay)
};

// The passes of a loop seen from d, the distance to the boundary the voice heads for while it
// heads for one of its loop's own ends (forward below e, or backward in a ping-pong loop): the
// position is then e - d going forward and loop_start + d going backward (in 32.32). A pass of
// F frames overshoots its boundary by o = F x step - d. For 0 <= o < M (M: the loop length in
// 32.32) the forward loop's wrap goes back M and the ping-pong loop turns, both leaving the
// voice M - o short of its next boundary; a forward wrap further past folds whole loops away
// and leaves M - (o mod M) short, and so does the bounce wherever o is not a whole number of
// loops. So over `frames` frames of exact passes from d the voice passes n boundaries,
// n = floor((frames x step - d) / M) + 1 (none while frames x step < d), and ends
// M - ((frames x step - d) mod M) short of the next (d - frames x step without a boundary),
// having turned n times in a ping-pong loop.
void Cross(SilentWalk& w, uint64_t d, uint32_t frames, uint64_t loop) {
    const uint64_t travel = uint64_t{frames} * w.step;
    uint64_t left;
    if (travel < d) {
        left = d - travel;
    } else {
        const uint64_t past = travel - d;
        left = loop - past % loop;
        if (w.loop_type == LOOP_PINGPONG && (past / loop) % 2 == 0) w.backward ^= 1;  // n odd
    }
    const uint64_t loop_start = static_cast<uint64_t>(w.loop_start) << 32;
    const uint64_t e = static_cast<uint64_t>(w.e) << 32;
    w.p = w.backward ? loop_start + left : e - left;
    w.r -= frames;
}

// The passes of the stretch from distance d that count exactly, crossed at once (see Cross):
// to the end of the stretch, or to the first pass that may count a frame off, which is walked
// (ExactPassFrames).
Leap LeapAcross(SilentWalk& w, uint64_t d) {
    const uint64_t loop = static_cast<uint64_t>(w.loop_length) << 32;
    uint32_t frames = ExactPassFrames(d, w.step, loop, w.r);
    if (frames == 0) return Leap::walk;
    // A ping-pong stretch that ends on a turning point is left one frame short: which side of
    // it the bounce leaves the voice on is the walk's.
    if (frames == w.r && w.loop_type == LOOP_PINGPONG && (uint64_t{w.r} * w.step - d) % loop == 0)
        --frames;
    Cross(w, d, frames, loop);
    return w.r == 0 ? Leap::done : Leap::walk;
}

// Whether the walk heads for its loop's own end.
bool Leapable(const SilentWalk& w) {
    if (w.loop_type != LOOP_FORWARD && w.loop_type != LOOP_PINGPONG) return false;
    if (w.backward) return w.loop_type == LOOP_PINGPONG;
    return (static_cast<int64_t>(w.p) >> 32) < w.e;
}

}  // namespace

void UseSilentAdvance(SilentAdvance how) {
    mixer_state.silent_advance = how;
}

// Rendering thread only: no allocation, no blocking, no I/O.
void AdvanceSilent(Voice& v, uint64_t frames, uint32_t r) {
    const Sample& s = *v.sample;
    SilentWalk w;
    w.loop_start = s.loop_start;
    w.loop_length = s.loop_length;
    w.e = w.loop_start + w.loop_length;
    w.length = s.length;
    w.loop_type = w.loop_length > 0 ? s.loop_type : LOOP_NONE;
    w.p = static_cast<uint64_t>(PlayPosition(v));
    w.step = v.step;
    w.backward = v.backward;
    w.r = r;
    w.ended = false;
    const bool leap = VOKZE_SILENT_LEAP && mixer_state.silent_advance == SilentAdvance::arithmetic;
    bool going = Pass(w, frames);
    while (going) {
        uint64_t d;
        if (!Distance(w, d)) break;  // past its boundary: left alone
        if (leap && Leapable(w)) {
            if (LeapAcross(w, d) == Leap::done) break;
            if (!Distance(w, d)) break;
        }
        going = Pass(w, FramesToBoundary(w.step, d, w.r));
    }
    if (w.ended) v.sample = nullptr;
    SetPlayPosition(v, w.p);
    v.step = w.step;
    v.backward = w.backward;
}
