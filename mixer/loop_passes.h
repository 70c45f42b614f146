// Which passes of a loop a voice can cross at once: the chunk logic counts each pass's frames
// from shifted values (FramesToBoundary), which can be a frame off the exact count, and a pass
// that counts a frame off moves the voice elsewhere than the exact arithmetic would. For the
// silent voices' leap and the runs through a loop image (mix_voices.cpp). Rendering thread
// only: no allocation, no blocking, no I/O.
#pragma once

#include <cstdint>

// The frames of a stretch of `r` frames over which a voice `d` (32.32) short of a boundary of
// its loop (forward below the loop's end, or either way in a ping-pong loop), at `step`, with a
// loop `loop` long (32.32), crosses only passes whose frame counts are exact: r, or the frames
// to the end of the last pass before the first one that may count a frame off (a pass that
// ends beyond the stretch, but may count a frame short, is one of them). Over those frames the
// voice arrives at a boundary each time its exact travel reaches one, and ends where exact
// arithmetic puts it. 0 where the first pass may count a frame off, where d or the step are
// too large for the search's sums, or where the stretch ends within two passes (walking them
// costs no more than the search).
uint32_t ExactPassFrames(uint64_t d, uint64_t step, uint64_t loop, uint32_t r);

// The least x in 0 .. limit for which (b + a x) mod m lies in the window of `length` values
// from `low` on (past m - 1 it goes on at 0), or UINT64_MAX where there is none, in a number
// of steps that grows with the logarithm of m: ExactPassFrames' search for the next loop pass
// whose frame count may be off. 0 <= a, b, low < m, 0 < length < m, a x limit < 2^63.
uint64_t FirstInWindow(uint64_t a, uint64_t b, uint64_t m, uint64_t low, uint64_t length,
                       uint64_t limit);
