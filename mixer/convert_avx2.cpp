// The block conversion sixteen accumulators at a time with AVX2, exactly ConvertSample's
// values. Compiled only for x86; runs only where ActiveCpuPath() says the processor has AVX2.
#include <immintrin.h>

#include <atomic>
#include <cstdint>

#include "mixer/convert.h"
#include "mixer/mixer.h"

namespace {

constexpr uint32_t HALF_DIVISOR = MIX_DIVISOR / 2;  // 8160: remainders from here round up
constexpr uint32_t FULL_VOLUME_VALUE = 32768;       // unity master volume

// Sixteen accumulators at a time, giving exactly ConvertSample's values:
//  1. m = |a| (INT32_MIN stays 2^31 read as unsigned), clamped to 534749280, from where on
//     every magnitude gives 32767 anyway.
//  2. q = floor((m + 8160) / 16320), which is m / 16320 rounded half up; = floor(y / 255)
//     with y = (m + 8160) >> 6 <= 8355645 < 2^23 (nested floors).
//  3. floor(y / 255) = (y x 8421505) >> 31, a 46-bit product: 8421505 = ceil(2^31 / 255) and
//     8421505 x 255 = 2^31 + 127, so y x 8421505 / 2^31 = y / 255 + 127 y / (255 x 2^31),
//     whose second term is below 127 / (255 x 256) < 1 / 255 for y < 2^23. y / 255 lies at
//     least 1 / 255 below the next integer, so the floor is not moved. (Both sides are
//     monotonic in y: the test checks the two values around every quotient step.)
//  4. g = (q x volume) >> 15 < 2^30 for volumes up to 32768, q itself at 32768. Beyond unity
//     the product takes 64 bits: (q x volume) >> 15 < 2^32 with q < 2^15, then clipped to
//     32767 as ConvertSample clips it.
//  5. The sign goes back on, and the saturating pack to 16 bits changes nothing (|g| < 2^15).
enum class Scale { unity, below, above };

template <Scale SCALE>
__attribute__((target("avx2"))) inline __m256i Magnitudes16(__m256i a, __m256i volume,
                                                            __m256i& sums) {
    const __m256i m = _mm256_min_epu32(_mm256_abs_epi32(a), _mm256_set1_epi32(534749280));
    const __m256i y = _mm256_srli_epi32(_mm256_add_epi32(m, _mm256_set1_epi32(HALF_DIVISOR)), 6);
    const __m256i reciprocal = _mm256_set1_epi32(8421505);
    const __m256i even = _mm256_mul_epu32(y, reciprocal);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(y, 32), reciprocal);
    const __m256i q =
        _mm256_blend_epi32(_mm256_srli_epi64(even, 31), _mm256_slli_epi64(odd, 1), 0xAA);
    __m256i g;
    if constexpr (SCALE == Scale::unity) {
        g = q;  // (q x 32768) >> 15
    } else if constexpr (SCALE == Scale::above) {
        const __m256i low = _mm256_srli_epi64(_mm256_mul_epu32(q, volume), 15);
        const __m256i high =
            _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(q, 32), volume), 15);
        g = _mm256_min_epu32(_mm256_blend_epi32(low, _mm256_slli_epi64(high, 32), 0xAA),
                             _mm256_set1_epi32(32767));
    } else {
        g = _mm256_srli_epi32(_mm256_mullo_epi32(q, volume), 15);
    }
    sums = _mm256_add_epi32(sums, g);
    return _mm256_sign_epi32(g, a);  // g is 0 where a is 0
}

}  // namespace

__attribute__((target("avx2"))) BlockLevels ConvertBlockAvx2(const int32_t* mix, int16_t* out,
                                                             const std::atomic<uint32_t>& volume) {
    constexpr uint32_t GROUP = 16;
    __m256i sums = _mm256_setzero_si256();  // even lanes left, odd lanes right
    for (uint32_t k = 0; k < BLOCK_FRAMES * 2; k += GROUP) {
        // One reading serves the group's sixteen samples: a change made during the block takes
        // effect at the next group.
        const uint32_t v0 = volume.load(std::memory_order_relaxed);
        const __m256i vol = _mm256_set1_epi32(static_cast<int32_t>(v0));
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mix + k));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mix + k + 8));
        __m256i ga, gb;
        if (v0 == FULL_VOLUME_VALUE) {
            ga = Magnitudes16<Scale::unity>(a, vol, sums);
            gb = Magnitudes16<Scale::unity>(b, vol, sums);
        } else if (v0 < FULL_VOLUME_VALUE) {
            ga = Magnitudes16<Scale::below>(a, vol, sums);
            gb = Magnitudes16<Scale::below>(b, vol, sums);
        } else {
            ga = Magnitudes16<Scale::above>(a, vol, sums);
            gb = Magnitudes16<Scale::above>(b, vol, sums);
        }
        // packs works per 128-bit half: a0-3 b0-3 | a4-7 b4-7; the permute restores order.
        const __m256i packed = _mm256_packs_epi32(ga, gb);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k),
                            _mm256_permute4x64_epi64(packed, 0xD8));
    }
    alignas(32) uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sums);
    return {lanes[0] + lanes[2] + lanes[4] + lanes[6], lanes[1] + lanes[3] + lanes[5] + lanes[7]};
}
