// The block conversion sixteen accumulators at a time in one 512-bit register with AVX-512,
// the AVX2 conversion's steps (convert_avx2.cpp) and so exactly ConvertSample's values. Built
// where the AVX-512 frame loops are; runs only where ActiveCpuPath() says the processor has
// AVX-512.
#include <atomic>
#include <cstdint>

#include "mixer/convert.h"
#include "mixer/intrinsics.h"
#include "mixer/mixer.h"

namespace {

constexpr uint32_t HALF_DIVISOR = MIX_DIVISOR / 2;  // 8160: remainders from here round up
constexpr uint32_t FULL_VOLUME_VALUE = 32768;       // unity master volume
static_assert(VOLUME_GROUP == 16, "one register of accumulators a volume reading");

#define WIDE __attribute__((target("avx512f,avx512bw")))

// The rounded, clipped quotients q, as the AVX2 conversion's Quotients.
WIDE inline __m512i Quotients(__m512i a) {
    const __m512i m = _mm512_min_epu32(_mm512_abs_epi32(a), _mm512_set1_epi32(CONVERT_CLAMP));
    const __m512i y =
        _mm512_srli_epi32(_mm512_add_epi32(m, _mm512_set1_epi32(HALF_DIVISOR)), QUOTIENT_SHIFT);
    return _mm512_cvttps_epi32(
        _mm512_mul_ps(_mm512_cvtepi32_ps(y), _mm512_set1_ps(RECIPROCAL_255_FLOAT)));
}

// The master volume on q, as the AVX2 conversion's Scaled.
enum class Scale { unity, below, above };

template <Scale SCALE>
WIDE inline __m512i Scaled(__m512i q, __m512i volume) {
    if constexpr (SCALE == Scale::unity) return q;
    if constexpr (SCALE == Scale::below) return _mm512_mulhi_epu16(q, volume);
    const __m512i low = _mm512_srli_epi64(_mm512_mul_epu32(q, volume), 15);
    const __m512i high = _mm512_srli_epi64(_mm512_mul_epu32(_mm512_srli_epi64(q, 32), volume), 15);
    return _mm512_min_epu32(_mm512_mask_blend_epi32(0xAAAA, low, _mm512_slli_epi64(high, 32)),
                            _mm512_set1_epi32(32767));
}

// Groups of sixteen samples from sample k on while the master volume reads `reading`, as the
// AVX2 conversion's ConvertGroups: the sign goes back on where the accumulator is negative
// (0 stays 0), and the saturating narrowing to 16 bits changes nothing (|g| < 2^15).
template <Scale SCALE, bool CLEAR>
WIDE uint32_t ConvertGroups(const int32_t* mix, int32_t* clear, int16_t* out, uint32_t k,
                            uint32_t reading, const std::atomic<uint32_t>& volume, __m512i& sums) {
    const __m512i factor =
        _mm512_set1_epi32(static_cast<int32_t>(SCALE == Scale::below ? 2 * reading : reading));
    const __m512i zero = _mm512_setzero_si512();
    __m512i s = sums;  // even lanes left, odd lanes right
    for (; k < BLOCK_FRAMES * 2; k += VOLUME_GROUP) {
        // One reading serves a group: a change made during the block takes effect at the next.
        if (volume.load(std::memory_order_relaxed) != reading) break;
        const __m512i a = _mm512_loadu_si512(mix + k);
        if constexpr (CLEAR) _mm512_storeu_si512(clear + k, zero);
        const __m512i g = Scaled<SCALE>(Quotients(a), factor);
        s = _mm512_add_epi32(s, g);
        const __m512i signed_g =
            _mm512_mask_sub_epi32(g, _mm512_cmplt_epi32_mask(a, zero), zero, g);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm512_cvtsepi32_epi16(signed_g));
    }
    sums = s;
    return k;
}

template <bool CLEAR>
WIDE BlockLevels ConvertBlockWith(const int32_t* mix, int32_t* clear, int16_t* out,
                                  const std::atomic<uint32_t>& volume) {
    __m512i sums = _mm512_setzero_si512();
    for (uint32_t k = 0; k < BLOCK_FRAMES * 2;) {
        const uint32_t reading = volume.load(std::memory_order_relaxed);
        if (reading == FULL_VOLUME_VALUE)
            k = ConvertGroups<Scale::unity, CLEAR>(mix, clear, out, k, reading, volume, sums);
        else if (reading < FULL_VOLUME_VALUE)
            k = ConvertGroups<Scale::below, CLEAR>(mix, clear, out, k, reading, volume, sums);
        else
            k = ConvertGroups<Scale::above, CLEAR>(mix, clear, out, k, reading, volume, sums);
    }
    alignas(64) uint32_t lanes[16];
    _mm512_store_si512(lanes, sums);
    BlockLevels levels = {0, 0};
    for (uint32_t i = 0; i < 16; i += 2) {
        levels.left_sum += lanes[i];
        levels.right_sum += lanes[i + 1];
    }
    return levels;
}

}  // namespace

WIDE BlockLevels ConvertBlockAvx512(const int32_t* mix, int32_t* clear, int16_t* out,
                                    const std::atomic<uint32_t>& volume) {
    return clear != nullptr ? ConvertBlockWith<true>(mix, clear, out, volume)
                            : ConvertBlockWith<false>(mix, nullptr, out, volume);
}
