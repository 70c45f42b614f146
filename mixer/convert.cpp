// The conversion of the 32-bit mix to 16-bit output samples: rounding to nearest, clipping
// and the master volume, sample by sample here, or sixteen at a time with AVX2
// (convert_avx2.cpp) or AVX-512 (convert_avx512.cpp) with the same result.
#include "mixer/convert.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "mixer/cpu.h"
#include "mixer/mixer.h"
#include "mixer/mixer_state.h"

namespace {
constexpr uint32_t SAMPLE_MAX = 32767;  // -32768 is never produced
}  // namespace

int16_t ConvertSample(int32_t accumulator, uint32_t master_volume) {
    // |a| as unsigned, so that INT32_MIN has a magnitude too.
    const uint32_t m = accumulator < 0 ? 0u - static_cast<uint32_t>(accumulator)
                                       : static_cast<uint32_t>(accumulator);
    uint32_t q = m / MIX_DIVISOR + (m % MIX_DIVISOR >= MIX_DIVISOR / 2 ? 1 : 0);
    q = std::min(q, SAMPLE_MAX);  // clipping: 534749280 and beyond give 32767
    // 64-bit and clamped so that a master volume above unity cannot wrap the sample.
    const uint32_t g =
        static_cast<uint32_t>(std::min<uint64_t>((uint64_t{q} * master_volume) >> 15, SAMPLE_MAX));
    return static_cast<int16_t>(accumulator < 0 ? -static_cast<int32_t>(g)
                                                : static_cast<int32_t>(g));
}

namespace {

// ConvertSample's value by a multiply in place of the division (the steps of convert_avx2.cpp,
// one sample at a time): y = (min(|a|, 534749280) + 8160) >> 6 < 2^23, and floor(y / 255) is
// the high half of y x 16843010.
inline uint32_t Quotient(int32_t a) {
    const uint32_t m = a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a);
    const uint32_t y = (std::min<uint32_t>(m, CONVERT_CLAMP) + MIX_DIVISOR / 2) >> QUOTIENT_SHIFT;
    return static_cast<uint32_t>((uint64_t{y} * RECIPROCAL_255) >> 32);
}

BlockLevels ConvertBlockPortable(const int32_t* mix, int16_t* out,
                                 const std::atomic<uint32_t>& volume) {
    uint32_t sums[2] = {0, 0};
    for (uint32_t k = 0; k < BLOCK_FRAMES * 2; k += VOLUME_GROUP) {
        // One reading serves a group: a change made during the block takes effect at the next.
        const uint64_t v = volume.load(std::memory_order_relaxed);
        for (uint32_t i = k; i < k + VOLUME_GROUP; ++i) {
            const uint32_t g =
                static_cast<uint32_t>(std::min<uint64_t>((Quotient(mix[i]) * v) >> 15, SAMPLE_MAX));
            out[i] = static_cast<int16_t>(mix[i] < 0 ? -static_cast<int32_t>(g)
                                                     : static_cast<int32_t>(g));
            sums[i % 2] += g;
        }
    }
    return {sums[0], sums[1]};
}

// The block conversion on the processor path in use; `clear` (mix itself, or null) gets 0
// where `mix` has been read (in the same pass on the vector paths).
BlockLevels ConvertOnPath(const int32_t* mix, int32_t* clear, int16_t* out,
                          const std::atomic<uint32_t>& volume) {
#if VOKZE_HAVE_AVX2
    const CpuPath path = ActiveCpuPath();
#endif
#if VOKZE_HAVE_AVX512
    if (path == CpuPath::avx512) return ConvertBlockAvx512(mix, clear, out, volume);
#endif
#if VOKZE_HAVE_AVX2
    if (path >= CpuPath::avx2) return ConvertBlockAvx2(mix, clear, out, volume);
#endif
    const BlockLevels levels = ConvertBlockPortable(mix, out, volume);
    if (clear != nullptr) std::memset(clear, 0, BLOCK_FRAMES * 2 * sizeof *clear);
    return levels;
}

}  // namespace

BlockLevels ConvertBlock(const int32_t* mix, int16_t* out, const std::atomic<uint32_t>& volume) {
    return ConvertOnPath(mix, nullptr, out, volume);
}

BlockLevels ConvertAndClearBlock(int32_t* mix, int16_t* out, const std::atomic<uint32_t>& volume) {
    return ConvertOnPath(mix, mix, out, volume);
}

// Rendering thread only: no allocation, no blocking, no I/O.
BlockLevels ConvertMixBuffer(int16_t* out, const std::atomic<uint32_t>& master_volume) {
    MixerState& m = mixer_state;
    const BlockLevels levels = ConvertAndClearBlock(MixBlock(), out, master_volume);
    // The next block starts where this one ends, with the frames mixed ahead; every other frame
    // holds 0 again. Near the buffer's end, they move down to its start.
    m.base += BLOCK_FRAMES;
    if (m.base + 2 * BLOCK_FRAMES > MIX_BUFFER_BLOCKS * BLOCK_FRAMES) {
        std::memcpy(m.MixBuffer, MixBlock(), m.ahead * 2 * sizeof m.MixBuffer[0]);
        std::memset(MixBlock(), 0, m.ahead * 2 * sizeof m.MixBuffer[0]);
        m.base = 0;
    }
    m.carried = m.ahead;
    m.ahead = 0;
    m.zero_from = m.carried;
    return levels;
}
