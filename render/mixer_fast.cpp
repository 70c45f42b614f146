// The fast frame loops of the mixer: the plain loop's arithmetic, rearranged so that it gives
// the same bytes. A silent run only moves the position; on processors with AVX2 a run whose
// volumes stay within +-16383 (every volume the update produces: 0..127 x 128) mixes eight
// frames at a time; anything else goes to the plain loop. The choice is made once.
#include <immintrin.h>

#include <cstdint>

#include "render/mixer.h"

namespace {

// Volumes (x 128) for which the split product of the vector loop stays inside 32 bits.
constexpr int64_t VECTOR_VOLUME_LIMIT = 16383;
constexpr uint32_t VECTOR_FRAMES = 8;

bool VolumesFit(int32_t start, int32_t delta, uint32_t frames) {
    const int64_t end = int64_t{start} + int64_t{delta} * (frames - 1);
    return start >= -VECTOR_VOLUME_LIMIT - 1 && start <= VECTOR_VOLUME_LIMIT &&
           end >= -VECTOR_VOLUME_LIMIT - 1 && end <= VECTOR_VOLUME_LIMIT;
}

#define AVX2_LOOP __attribute__((target("avx2")))

AVX2_LOOP inline __m256i SaturatingAdd8(__m256i a, __m256i b) {
    const __m256i sum = _mm256_add_epi32(a, b);
    const __m256i overflow = _mm256_andnot_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(a, sum));
    const __m256i limit = _mm256_xor_si256(_mm256_srai_epi32(a, 31), _mm256_set1_epi32(INT32_MAX));
    return _mm256_castps_si256(_mm256_blendv_ps(
        _mm256_castsi256_ps(sum), _mm256_castsi256_ps(limit), _mm256_castsi256_ps(overflow)));
}

// floor(v x vol / 64) halved towards zero, for |vol| <= 16384.
AVX2_LOOP inline __m256i Scale8(__m256i v, __m256i vol) {
    const __m256i high = _mm256_mullo_epi32(v, _mm256_srai_epi32(vol, 6));
    const __m256i low =
        _mm256_srai_epi32(_mm256_mullo_epi32(v, _mm256_and_si256(vol, _mm256_set1_epi32(63))), 6);
    const __m256i h = _mm256_add_epi32(high, low);
    return _mm256_srai_epi32(_mm256_add_epi32(h, _mm256_srli_epi32(h, 31)), 1);
}

// Eight frames at a time. Each step is the plain loop's value, computed exactly in 32 bits:
//  1. One 32-bit gather at data + i fetches data[i] (low half) and data[i + 1] (high half).
//  2. floor(diff x (f >> 1) / 2^25), a 48-bit product, as three 32-bit products: with
//     F = f >> 1 = a x 2^16 + bh x 2^8 + bl (a < 2^15, bh, bl < 2^8) and |diff| < 2^17,
//     floor(diff x F / 2^25) = (diff x a + ((diff x bh + ((diff x bl) >> 8)) >> 8)) >> 9,
//     each shift an arithmetic one (nested floors). |diff x a| <= 65535 x 32767 < 2^31.
//  3. floor(v x vol / 64) = v x (vol >> 6) + ((v x (vol & 63)) >> 6) for |vol| <= 16384,
//     |v| <= 2^21: both terms and their sum stay below 2^30.
//  4. h / 2 towards zero = (h + (h >>> 31)) >> 1.
//  5. The accumulators add with saturation: an overflow (both operands of one sign, the sum
//     of the other) is replaced by INT32_MAX or INT32_MIN by the sign of the old value.
AVX2_LOOP void MixChunkAvx2(MixChunk& c) {
    const uint32_t blocks = c.frames / VECTOR_FRAMES;
    if (blocks != 0) {
        const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        // Positions of the eight lanes as integer and fraction parts.
        alignas(32) int32_t ipart[VECTOR_FRAMES];
        alignas(32) uint32_t fpart[VECTOR_FRAMES];
        for (uint32_t k = 0; k < VECTOR_FRAMES; ++k) {
            const uint64_t p = c.position + uint64_t{k} * c.step;
            ipart[k] = static_cast<int32_t>(static_cast<uint32_t>(p >> 32));
            fpart[k] = static_cast<uint32_t>(p);
        }
        __m256i pi = _mm256_load_si256(reinterpret_cast<const __m256i*>(ipart));
        __m256i pf = _mm256_load_si256(reinterpret_cast<const __m256i*>(fpart));
        const uint64_t step8 = c.step * VECTOR_FRAMES;
        const __m256i si =
            _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(step8 >> 32)));
        const __m256i sf = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(step8)));
        const __m256i sign = _mm256_set1_epi32(INT32_MIN);
        const __m256i mask8 = _mm256_set1_epi32(0xFF);
        __m256i vl = _mm256_add_epi32(_mm256_set1_epi32(c.left),
                                      _mm256_mullo_epi32(lane, _mm256_set1_epi32(c.delta_left)));
        __m256i vr = _mm256_add_epi32(_mm256_set1_epi32(c.right),
                                      _mm256_mullo_epi32(lane, _mm256_set1_epi32(c.delta_right)));
        // |delta| <= 4681 here (VolumesFit over at least 8 frames), so 8 x delta is exact.
        const __m256i dl8 = _mm256_set1_epi32(c.delta_left * static_cast<int32_t>(VECTOR_FRAMES));
        const __m256i dr8 = _mm256_set1_epi32(c.delta_right * static_cast<int32_t>(VECTOR_FRAMES));
        const int* base = reinterpret_cast<const int*>(c.data);
        int32_t* out = c.out;

        for (uint32_t b = 0; b < blocks; ++b) {
            const __m256i g = _mm256_i32gather_epi32(base, pi, 2);
            const __m256i s0 = _mm256_srai_epi32(_mm256_slli_epi32(g, 16), 16);
            const __m256i s1 = _mm256_srai_epi32(g, 16);
            const __m256i diff = _mm256_sub_epi32(s1, s0);
            const __m256i half = _mm256_srli_epi32(pf, 1);
            const __m256i a = _mm256_srli_epi32(half, 16);
            const __m256i bh = _mm256_and_si256(_mm256_srli_epi32(half, 8), mask8);
            const __m256i bl = _mm256_and_si256(half, mask8);
            __m256i t = _mm256_srai_epi32(_mm256_mullo_epi32(diff, bl), 8);
            t = _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(diff, bh), t), 8);
            t = _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(diff, a), t), 9);
            const __m256i v = _mm256_add_epi32(_mm256_slli_epi32(s0, 6), t);

            const __m256i hl = Scale8(v, vl);
            const __m256i hr = Scale8(v, vr);
            // Interleave to L0 R0 L1 R1 .. L7 R7.
            const __m256i lo = _mm256_unpacklo_epi32(hl, hr);  // L0 R0 L1 R1 | L4 R4 L5 R5
            const __m256i hi = _mm256_unpackhi_epi32(hl, hr);  // L2 R2 L3 R3 | L6 R6 L7 R7
            const __m256i first = _mm256_permute2x128_si256(lo, hi, 0x20);
            const __m256i second = _mm256_permute2x128_si256(lo, hi, 0x31);
            __m256i* o = reinterpret_cast<__m256i*>(out);
            _mm256_storeu_si256(o, SaturatingAdd8(_mm256_loadu_si256(o), first));
            _mm256_storeu_si256(o + 1, SaturatingAdd8(_mm256_loadu_si256(o + 1), second));
            out += VECTOR_FRAMES * 2;

            // Advance all lanes by 8 steps: fraction with carry into the integer part.
            const __m256i nf = _mm256_add_epi32(pf, sf);
            const __m256i carry =
                _mm256_cmpgt_epi32(_mm256_xor_si256(pf, sign), _mm256_xor_si256(nf, sign));
            pi = _mm256_sub_epi32(_mm256_add_epi32(pi, si), carry);
            pf = nf;
            vl = _mm256_add_epi32(vl, dl8);
            vr = _mm256_add_epi32(vr, dr8);
        }
        const uint32_t done = blocks * VECTOR_FRAMES;
        c.position += uint64_t{done} * c.step;
        c.left = static_cast<int32_t>(static_cast<uint32_t>(c.left) +
                                      static_cast<uint32_t>(c.delta_left) * done);
        c.right = static_cast<int32_t>(static_cast<uint32_t>(c.right) +
                                       static_cast<uint32_t>(c.delta_right) * done);
        c.out = out;
        c.frames -= done;
    }
    if (c.frames != 0) MixChunkPlain(c);
}

bool DetectAvx2() {
    __builtin_cpu_init();  // may run before the runtime's own initialisation
    return __builtin_cpu_supports("avx2");
}
// Decided once, before main: the rendering thread only reads it.
const bool has_avx2 = DetectAvx2();

}  // namespace

const char* FastMixerName() {
    return has_avx2 ? "avx2" : "scalar";
}

// Rendering thread only: no allocation, no blocking, no I/O.
void MixChunkFast(MixChunk& c) {
    // Both sides at 0 and no ramp: every frame adds exactly 0, so only the position moves.
    if (c.left == 0 && c.right == 0 && c.delta_left == 0 && c.delta_right == 0) {
        c.position += uint64_t{c.frames} * c.step;
        return;
    }
    if (has_avx2 && c.frames >= VECTOR_FRAMES && VolumesFit(c.left, c.delta_left, c.frames) &&
        VolumesFit(c.right, c.delta_right, c.frames)) {
        MixChunkAvx2(c);
        return;
    }
    MixChunkPlain(c);
}
