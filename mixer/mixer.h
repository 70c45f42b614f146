// The voice mixer's internals: the chunk record that the boundary logic hands to a frame
// loop, the plain and the fast frame loops, and the two whole-mixer variants built on them.
// MixVoices runs the variant chosen once at start-up; tests and benchmarks
// call both variants directly to prove that they produce the same bytes.
#pragma once

#include <cstdint>

#include "song/song.h"

constexpr uint32_t BLOCK_FRAMES = 1024;  // frames mixed and converted at a time

// 1024 stereo frames of 32-bit accumulators, left first (8 KB): what MixVoices adds into and
// ConvertBlock reads. Rendering thread only.
extern int32_t MixBuffer[BLOCK_FRAMES * 2];

// Clears MixBuffer for a new block. From here until the block is converted only MixVoices
// may write MixBuffer: it then knows the frames that no stretch has reached yet to hold 0 and
// need not measure their headroom. Rendering thread only: no allocation, no blocking, no I/O.
void ClearMixBuffer();
// Adds frames first_frame .. first_frame + frame_count - 1 of every voice into MixBuffer.
// Rendering thread only: no allocation, no blocking, no I/O.
void MixVoices(uint32_t first_frame, uint32_t frame_count);

constexpr uint32_t RAMP_FRAMES = 128;
constexpr uint32_t VOLUME_SCALE = 128;       // current_left/right hold volume x 128
constexpr uint32_t FALLBACK_STEP = 3579136;  // 32.32, about 40 Hz: replaces a zero step
constexpr uint32_t STEP_SHIFT = 5;           // distance and step lose 5 bits before dividing

// One run of frames that crosses no boundary, no ramp end and no buffer edge. Every read
// index of the run has been checked to lie in data[0 .. length + 2] (index -1 is handled by
// the checked loop, never by these), so a frame loop tests nothing but its counter.
struct MixChunk {
    const int16_t* data;
    int32_t* out;         // the first accumulator pair (left, right) to add into
    uint32_t frames;      // 1 .. 1024
    uint64_t position;    // 32.32 play position, two's complement (integer part signed)
    uint64_t step;        // 32.32 advance per frame, already negated when going backward
    int32_t left, right;  // current volumes x 128 for the first frame
    int32_t delta_left, delta_right;  // added after each frame (0 when settled)
    uint32_t readable;                // values in data: length + 3
    // False when no accumulator of the run can leave the int32 range, whatever the samples
    // hold: a fast loop may then add without saturating. The plain loops always saturate.
    bool may_overflow;
};
// Mixes chunk.frames frames and leaves position, left and right as they stand after them.
// Rendering thread only: no allocation, no blocking, no I/O.
using ChunkMixer = void (*)(MixChunk& chunk);

// The straightforward frame loop: the arithmetic exactly as written, one frame at a time.
void MixChunkPlain(MixChunk& chunk);
// The same arithmetic, specialised for silent, settled and ramping runs and vectorised where
// the processor allows. Produces the same bytes as MixChunkPlain for every chunk.
void MixChunkFast(MixChunk& chunk);

// Adds frames first_frame .. first_frame + frame_count - 1 of every voice of the song into
// MixBuffer, running each chunk through `mix`. Rendering thread only.
void MixVoicesWith(ChunkMixer mix, uint32_t first_frame, uint32_t frame_count);

// The ping-pong bounce at a boundary: the 32.32 position p (two's complement) mirrored about
// the loop's ends ls and le (32.32, 0 <= ls < le <= 2^54) into the loop, whole periods at a
// time; `backward` is the direction before and after. Rendering thread only.
uint64_t PingPongFold(int64_t p, bool& backward, int64_t ls, int64_t le);

// An upper bound (below 2^32) on |x| over values[0 .. count - 1]: at most twice the largest
// magnitude. Rendering thread only.
uint64_t MagnitudeBound(const int32_t* values, uint32_t count);

// Picks the frame loop behind MixVoices (MixChunkFast unless changed), so that tests and
// benchmarks can render whole songs with either. Call only while nothing renders.
void UseChunkMixer(ChunkMixer mix);
