// What the mixer's and the conversion's files share: the portable fast frame loop, and the
// AVX2 entry points, which exist only where the build compiles the x86 code
// (VOKZE_HAVE_AVX2). Rendering thread only.
#pragma once

#include <atomic>
#include <cstdint>

#include "mixer/convert.h"
#include "mixer/mixer.h"

constexpr uint32_t VECTOR_FRAMES = 8;  // frames of one AVX2 block

// The portable fast loop: the formula of mix_frame.h frame by frame, with plain adds where
// the run cannot overflow and without volume steps where it is settled. Any frame count.
void MixChunkPortable(MixChunk& chunk);

#if VOKZE_HAVE_AVX2
// Whole blocks of eight frames with AVX2, then the last 1..7 frames as one masked block (or,
// for a run outside MixBuffer, through MixChunkPortable).
void MixChunkAvx2(MixChunk& chunk);
// OR of x ^ (x >> 31) over the values (see MagnitudeBound).
uint32_t MagnitudeOrAvx2(const int32_t* values, uint32_t count);
// ConvertBlock sixteen accumulators at a time.
BlockLevels ConvertBlockAvx2(const int32_t* mix, int16_t* out, const std::atomic<uint32_t>& volume);
#endif
