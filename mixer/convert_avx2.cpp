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

#define AVX2 __attribute__((target("avx2")))

// Eight accumulators' rounded, clipped quotients q, exactly ConvertSample's before the master
// volume:
//  1. m = |a| (INT32_MIN stays 2^31 read as unsigned), clamped to 534749280, from where on
//     every magnitude gives 32767 anyway.
//  2. q = floor((m + 8160) / 16320), which is m / 16320 rounded half up; = floor(y / 255)
//     with y = (m + 8160) >> 6 <= 8355645 < 2^23 (nested floors).
//  3. floor(y / 255) is the product of y (exact as a float) and the float nearest 1 / 255,
//     rounded to a float and truncated, for every y up to 8355645: that float lies above
//     1 / 255, so a multiple of 255 never comes out short, and the product's rounding keeps
//     every other y below its next quotient. (Both sides are monotonic in y: the test checks
//     the two values around every quotient step.)
AVX2 inline __m256i Quotients(__m256i a) {
    const __m256i m = _mm256_min_epu32(_mm256_abs_epi32(a), _mm256_set1_epi32(CONVERT_CLAMP));
    const __m256i y =
        _mm256_srli_epi32(_mm256_add_epi32(m, _mm256_set1_epi32(HALF_DIVISOR)), QUOTIENT_SHIFT);
    return _mm256_cvttps_epi32(
        _mm256_mul_ps(_mm256_cvtepi32_ps(y), _mm256_set1_ps(RECIPROCAL_255_FLOAT)));
}

// The master volume on q (< 2^15), g = (q x volume) >> 15:
//  - unity: q itself;
//  - below: the high half of the 16-bit product q x (2 x volume) (2 x volume < 2^16, and the
//    lanes' upper halves, 0 x 0, stay 0);
//  - above: 64-bit products, clipped to 32767 as ConvertSample clips them.
enum class Scale { unity, below, above };

template <Scale SCALE>
AVX2 inline __m256i Scaled(__m256i q, __m256i volume) {
    if constexpr (SCALE == Scale::unity) return q;
    if constexpr (SCALE == Scale::below) return _mm256_mulhi_epu16(q, volume);
    const __m256i low = _mm256_srli_epi64(_mm256_mul_epu32(q, volume), 15);
    const __m256i high = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(q, 32), volume), 15);
    return _mm256_min_epu32(_mm256_blend_epi32(low, _mm256_slli_epi64(high, 32), 0xAA),
                            _mm256_set1_epi32(32767));
}

// Groups of sixteen samples from sample k on while the master volume reads `reading`; returns
// where it stopped (a new reading, or the end of the block). The sign goes back on after the
// volume (0 stays 0), and the saturating pack to 16 bits changes nothing (|g| < 2^15). CLEAR:
// the accumulators read are set to 0 in `clear`.
template <Scale SCALE, bool CLEAR>
AVX2 uint32_t ConvertGroups(const int32_t* mix, int32_t* clear, int16_t* out, uint32_t k,
                            uint32_t reading, const std::atomic<uint32_t>& volume, __m256i& sums) {
    const __m256i factor =
        _mm256_set1_epi32(static_cast<int32_t>(SCALE == Scale::below ? 2 * reading : reading));
    __m256i s = sums;  // even lanes left, odd lanes right
    for (; k < BLOCK_FRAMES * 2; k += VOLUME_GROUP) {
        // One reading serves a group: a change made during the block takes effect at the next.
        if (volume.load(std::memory_order_relaxed) != reading) break;
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mix + k));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mix + k + 8));
        if constexpr (CLEAR) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(clear + k), _mm256_setzero_si256());
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(clear + k + 8), _mm256_setzero_si256());
        }
        const __m256i ga = Scaled<SCALE>(Quotients(a), factor);
        const __m256i gb = Scaled<SCALE>(Quotients(b), factor);
        s = _mm256_add_epi32(s, _mm256_add_epi32(ga, gb));
        // packs works per 128-bit half: a0-3 b0-3 | a4-7 b4-7; the permute restores order.
        const __m256i packed =
            _mm256_packs_epi32(_mm256_sign_epi32(ga, a), _mm256_sign_epi32(gb, b));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k),
                            _mm256_permute4x64_epi64(packed, 0xD8));
    }
    sums = s;
    return k;
}

template <bool CLEAR>
AVX2 BlockLevels ConvertBlockWith(const int32_t* mix, int32_t* clear, int16_t* out,
                                  const std::atomic<uint32_t>& volume) {
    __m256i sums = _mm256_setzero_si256();
    for (uint32_t k = 0; k < BLOCK_FRAMES * 2;) {
        const uint32_t reading = volume.load(std::memory_order_relaxed);
        if (reading == FULL_VOLUME_VALUE)
            k = ConvertGroups<Scale::unity, CLEAR>(mix, clear, out, k, reading, volume, sums);
        else if (reading < FULL_VOLUME_VALUE)
            k = ConvertGroups<Scale::below, CLEAR>(mix, clear, out, k, reading, volume, sums);
        else
            k = ConvertGroups<Scale::above, CLEAR>(mix, clear, out, k, reading, volume, sums);
    }
    alignas(32) uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sums);
    return {lanes[0] + lanes[2] + lanes[4] + lanes[6], lanes[1] + lanes[3] + lanes[5] + lanes[7]};
}

}  // namespace

AVX2 BlockLevels ConvertBlockAvx2(const int32_t* mix, int32_t* clear, int16_t* out,
                                  const std::atomic<uint32_t>& volume) {
    return clear != nullptr ? ConvertBlockWith<true>(mix, clear, out, volume)
                            : ConvertBlockWith<false>(mix, nullptr, out, volume);
}
