// The portable fast frame loop: the plain loop's arithmetic, rearranged so that it gives the
// same bytes: a silent run only moves the position, and otherwise the formula of mix_frame.h
// runs with plain adds where no accumulator can overflow and without volume steps where the run
// is settled. Also the headroom measurement of the mix buffer, portable or with AVX2.
#include <cstdint>

#include "mixer/cpu.h"
#include "mixer/mix_frame.h"
#include "mixer/mixer_internal.h"
#include "mixer/mixer_state.h"

namespace {

template <bool SATURATE, bool RAMP>
void MixPortable(MixChunk& c) {
    int32_t* out = c.out;
    const int16_t* data = c.data;
    uint64_t position = c.position;
    int32_t left = c.left, right = c.right;
    for (uint32_t k = 0; k < c.frames; ++k, out += 2) {
        const int32_t i = static_cast<int32_t>(static_cast<uint32_t>(position >> 32));
        const int32_t v = InterpolateX64(data[i], data[i + 1], static_cast<uint32_t>(position));
        const int32_t hl = SideContribution(v, left);
        const int32_t hr = SideContribution(v, right);
        if constexpr (SATURATE) {
            out[0] = SaturatingAdd(out[0], hl);
            out[1] = SaturatingAdd(out[1], hr);
        } else {
            // The caller has proven that no sum leaves the int32 range: both adds agree.
            out[0] += hl;
            out[1] += hr;
        }
        if constexpr (RAMP) {
            left = StepVolume(left, c.delta_left);
            right = StepVolume(right, c.delta_right);
        }
        position += c.step;
    }
    c.position = position;
    c.left = left;
    c.right = right;
    c.out = out;
    c.frames = 0;
}

using ChunkLoop = void (*)(MixChunk&);
// PORTABLE_LOOPS[index]: index bit 0 RAMP (a delta is not 0), bit 1 SATURATE (may_overflow).
constexpr ChunkLoop PORTABLE_LOOPS[4] = {
    MixPortable<false, false>,
    MixPortable<false, true>,
    MixPortable<true, false>,
    MixPortable<true, true>,
};

uint32_t MagnitudeOrPortable(const int32_t* values, uint32_t count) {
    uint32_t bits = 0;
    for (uint32_t k = 0; k < count; ++k)
        bits |= static_cast<uint32_t>(values[k] ^ (values[k] >> 31));
    return bits;
}

}  // namespace

// Rendering thread only: no allocation, no blocking, no I/O.
void MixChunkPortable(MixChunk& c) {
    if (SkipSilentChunk(c)) return;
    const uint32_t ramp = (c.delta_left != 0 || c.delta_right != 0) ? 1 : 0;
    const uint32_t saturate = c.may_overflow ? 2 : 0;
    PORTABLE_LOOPS[ramp | saturate](c);
}

// OR of x ^ (x >> 31) over the values: each term is |x| or |x| - 1, so the OR plus 1 is at
// least the largest magnitude and below twice it.
uint64_t MagnitudeBound(const int32_t* values, uint32_t count) {
#if VOKZE_HAVE_AVX2
    if (ActiveCpuPath() >= CpuPath::avx2) return uint64_t{MagnitudeOrAvx2(values, count)} + 1;
#endif
    return uint64_t{MagnitudeOrPortable(values, count)} + 1;
}
