// The conversion of the 32-bit mix to 16-bit output samples: rounding to nearest, clipping
// and the master volume, sample by sample here, or sixteen at a time with AVX2
// (convert_avx2.cpp) with the same result.
#include "mixer/convert.h"

#include <algorithm>
#include <atomic>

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

BlockLevels ConvertBlockPlain(const int32_t* mix, int16_t* out,
                              const std::atomic<uint32_t>& volume) {
    BlockLevels levels = {0, 0};
    for (uint32_t k = 0; k < BLOCK_FRAMES * 2; k += 2) {
        const int16_t l = ConvertSample(mix[k], volume.load(std::memory_order_relaxed));
        const int16_t r = ConvertSample(mix[k + 1], volume.load(std::memory_order_relaxed));
        out[k] = l;
        out[k + 1] = r;
        levels.left_sum += static_cast<uint32_t>(l < 0 ? -l : l);
        levels.right_sum += static_cast<uint32_t>(r < 0 ? -r : r);
    }
    return levels;
}

}  // namespace

BlockLevels ConvertBlock(const int32_t* mix, int16_t* out, const std::atomic<uint32_t>& volume) {
#if VOKZE_HAVE_AVX2
    if (ActiveCpuPath() == CpuPath::avx2) return ConvertBlockAvx2(mix, out, volume);
#endif
    return ConvertBlockPlain(mix, out, volume);
}

BlockLevels ConvertMixBuffer(int16_t* out, const std::atomic<uint32_t>& master_volume) {
    return ConvertBlock(mixer_state.MixBuffer, out, master_volume);
}
