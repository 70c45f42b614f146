// The voice mixer's internals, for its own files, tests and benchmarks: the chunk record that
// the boundary logic hands to a frame loop, the frame loops, and the mixer's entry on voices
// and a buffer of the caller's own. MixVoices (mixer.h) runs the same entry on the song's
// voices and the mix buffer. Rendering thread only: no allocation, no blocking, no I/O.
#pragma once

#include <cstdint>

#include "mixer/cpu.h"
#include "mixer/mixer.h"
#include "song/song.h"

constexpr uint32_t RAMP_FRAMES = 128;
constexpr uint32_t VOLUME_SCALE = 128;  // current_left/right hold volume x 128
// The step that replaces a zero step: about 40 Hz at `rate`, 40 x 2^32 / rate rounded down to a
// multiple of 32 (the shifted divisor keeps it exact), integer part 0. 3579136 at 48000.
constexpr uint32_t FallbackStep(uint32_t rate) {
    return static_cast<uint32_t>((uint64_t{40} << 32) / rate) & ~uint32_t{31};
}
static_assert(FallbackStep(OUTPUT_RATE) == 3579136);
constexpr uint32_t STEP_SHIFT = 5;     // distance and step lose 5 bits before dividing
constexpr uint32_t VECTOR_FRAMES = 8;  // frames of one AVX2 block

// One run of frames that crosses no boundary, no ramp end and no buffer edge. Every read
// index of the run has been checked to lie in data[0 .. length + 2] (index -1 is handled by
// the checked loop, never by the frame loops), so a frame loop tests nothing but its counter.
struct MixChunk {
    const int16_t* data;
    int32_t* out;         // the first accumulator pair (left, right) to add into
    uint32_t frames;      // 1 .. 2 x BLOCK_FRAMES
    uint64_t position;    // 32.32 play position, two's complement (integer part signed)
    uint64_t step;        // 32.32 advance per frame, already negated when going backward
    int32_t left, right;  // current volumes x 128 for the first frame
    int32_t delta_left, delta_right;  // added after each frame (0 when settled)
    uint32_t readable;                // values in data: length + 3
    // False when no accumulator of the run can leave the int32 range, whatever the samples
    // hold: a fast loop may then add without saturating. The plain loop always saturates.
    bool may_overflow;
    // Where the run lies in its buffer: `out` is frame out_frame of buffer_frames. A loop that
    // works a block of frames at a time may touch the buffer's frames around the run, as long
    // as it leaves their values as they were.
    uint32_t out_frame;
    uint32_t buffer_frames;
};
// Mixes chunk.frames frames and leaves position, left and right as they stand after them.
// Rendering thread only: no allocation, no blocking, no I/O.
using ChunkMixer = void (*)(MixChunk& chunk);

// Both volumes 0 and no ramp: every frame of the run would add exactly 0, so a fast loop only
// moves the position (and returns true).
inline bool SkipSilentChunk(MixChunk& c) {
    if (c.left != 0 || c.right != 0 || c.delta_left != 0 || c.delta_right != 0) return false;
    c.position += uint64_t{c.frames} * c.step;
    return true;
}

// The portable fast loop: the formula of mix_frame.h frame by frame, with plain adds where
// the run cannot overflow and without volume steps where it is settled. Any frame count.
void MixChunkPortable(MixChunk& chunk);
#if VOKZE_HAVE_AVX2
// Whole blocks of eight frames with AVX2, then the last 1..7 frames as one block whose other
// lanes add nothing.
void MixChunkAvx2(MixChunk& chunk);
// OR of x ^ (x >> 31) over the values (see MagnitudeBound).
uint32_t MagnitudeOrAvx2(const int32_t* values, uint32_t count);
#endif
#if VOKZE_HAVE_AVX512
// Whole blocks of sixteen frames with AVX-512, then the last 1..15 frames as one block under
// a lane mask.
void MixChunkAvx512(MixChunk& chunk);
#endif

// The frame loops behind the mixer, one table entry each (mix_voices.cpp), all giving the same
// bytes. Ordered from the fastest, which is 0: a loop faster than the processor path in use
// allows is not taken (avx512 gives avx2 on the AVX2 path, both give portable on the generic).
enum class FrameLoop : uint8_t {
    avx512,    // sixteen frames at a time where the processor has AVX-512; silent voices only move
    avx2,      // eight frames at a time where the processor has AVX2; silent voices only move
    portable,  // the same, specialised for silent, settled and ramping runs in portable C++
    plain,     // the arithmetic exactly as written, every frame of every voice
};

// Which frame loop MixVoices uses (the fastest unless a test or benchmark picks another), and
// which processor path the mixer and the block conversion take (BestCpuPath(), or generic):
// for tests and benchmarks, while nothing renders.
void UseFrameLoop(FrameLoop loop);
void UseCpuPath(CpuPath path);

// How a voice that is silent and settled (volumes and targets 0, no ramp) moves through a
// stretch: across the loop passes whose frame counts are exact at once, by arithmetic (what
// MixVoices does), or every pass the way mixing takes it. Both leave the same voice; for tests
// and benchmarks, while nothing renders.
enum class SilentAdvance : uint8_t {
    arithmetic,
    passes,
};
void UseSilentAdvance(SilentAdvance how);

// A window of a mix buffer: frames first_frame .. first_frame + frame_count - 1 of `buffer`,
// which holds buffer_frames frames of two 32-bit accumulators, left first.
struct MixWindow {
    int32_t* buffer;
    uint32_t buffer_frames;
    uint32_t first_frame;
    uint32_t frame_count;
    // A frame inside the window where the voices' counts are taken again, as if one stretch
    // ended and the next began there (the voices mix the same as through two calls), or any
    // frame at or past the window's end.
    uint32_t cut = UINT32_MAX;
};
// Adds the window's frames of each of the `count` voices at `voices`, in order, into the
// buffer, each chunk through `loop`. What MixVoices does with the song's voices and the mix
// buffer; for tests and benchmarks. Rendering thread only.
void MixVoicesWith(FrameLoop loop, Voice* voices, uint32_t count, const MixWindow& window);

// The ping-pong bounce at a boundary: the 32.32 position p (two's complement) mirrored about
// the loop's ends ls and le (32.32, 0 <= ls < le <= 2^54) into the loop, whole periods at a
// time; `backward` is the direction before and after. Rendering thread only.
uint64_t PingPongFold(int64_t p, bool& backward, int64_t ls, int64_t le);

// An upper bound (below 2^32) on |x| over values[0 .. count - 1]: at most twice the largest
// magnitude. Rendering thread only.
uint64_t MagnitudeBound(const int32_t* values, uint32_t count);
