// The fast frame loops of the mixer: the plain loop's arithmetic, rearranged so that it gives
// the same bytes. A silent run only moves the position; on processors with AVX2 a run
// mixes eight frames at a time (two loads and two permutes for steps up to 1, a gather above);
// the tail of a run goes to the plain loop. The choice of loop is made once.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "render/mixer.h"

namespace {

constexpr uint32_t VECTOR_FRAMES = 8;
constexpr uint64_t ONE = uint64_t{1} << 32;  // 1.0 in 32.32

#define AVX2_LOOP __attribute__((target("avx2")))

AVX2_LOOP inline __m256i SaturatingAdd8(__m256i a, __m256i b) {
    const __m256i sum = _mm256_add_epi32(a, b);
    const __m256i overflow = _mm256_andnot_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(a, sum));
    const __m256i limit = _mm256_xor_si256(_mm256_srai_epi32(a, 31), _mm256_set1_epi32(INT32_MAX));
    return _mm256_castps_si256(_mm256_blendv_ps(
        _mm256_castsi256_ps(sum), _mm256_castsi256_ps(limit), _mm256_castsi256_ps(overflow)));
}

// The low 32 bits of (a x b) >> shift for eight signed 32-bit pairs, through 64-bit products
// of the even and the odd lanes. The low 32 bits of a shifted product are the same for an
// arithmetic and a logical shift, so the 64-bit logical shifts of AVX2 serve.
template <int SHIFT>
AVX2_LOOP inline __m256i MulShift8(__m256i a, __m256i b) {
    const __m256i even = _mm256_mul_epi32(a, b);
    const __m256i odd = _mm256_mul_epi32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32));
    return _mm256_blend_epi32(_mm256_srli_epi64(even, SHIFT), _mm256_slli_epi64(odd, 32 - SHIFT),
                              0xAA);
}

// Eight frames from their sample pairs (s0, s1), fractions and volumes, added into out. Each
// value is the plain loop's:
//  1. v = 64 s0 + ((s1 - s0) x (f >> 1)) >> 25, the 48-bit product's shifted low 32 bits
//     (the true value is within +-2^23).
//  2. h = low 32 bits of (v x volume) >> 6, exactly the plain loop's "taken as 32-bit".
//  3. h / 2 towards zero = (h + (h >>> 31)) >> 1.
//  4. Saturating accumulation: an overflow (both operands of one sign, the sum of the other)
//     is replaced by INT32_MAX or INT32_MIN by the sign of the old value.
AVX2_LOOP inline void MixEight(__m256i s0, __m256i s1, __m256i pf, __m256i vl, __m256i vr,
                               int32_t* out) {
    const __m256i t = MulShift8<25>(_mm256_sub_epi32(s1, s0), _mm256_srli_epi32(pf, 1));
    const __m256i v = _mm256_add_epi32(_mm256_slli_epi32(s0, 6), t);
    __m256i hl = MulShift8<6>(v, vl);
    __m256i hr = MulShift8<6>(v, vr);
    hl = _mm256_srai_epi32(_mm256_add_epi32(hl, _mm256_srli_epi32(hl, 31)), 1);
    hr = _mm256_srai_epi32(_mm256_add_epi32(hr, _mm256_srli_epi32(hr, 31)), 1);
    // Interleave to L0 R0 L1 R1 .. L7 R7.
    const __m256i lo = _mm256_unpacklo_epi32(hl, hr);  // L0 R0 L1 R1 | L4 R4 L5 R5
    const __m256i hi = _mm256_unpackhi_epi32(hl, hr);  // L2 R2 L3 R3 | L6 R6 L7 R7
    __m256i* o = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(
        o, SaturatingAdd8(_mm256_loadu_si256(o), _mm256_permute2x128_si256(lo, hi, 0x20)));
    _mm256_storeu_si256(
        o + 1, SaturatingAdd8(_mm256_loadu_si256(o + 1), _mm256_permute2x128_si256(lo, hi, 0x31)));
}

struct Lanes {
    __m256i pi, pf;            // integer and fraction parts of the eight lanes' positions
    __m256i vl, vr;            // the lanes' volumes
    __m256i si, sf, dl8, dr8;  // what eight frames add to each
    uint64_t low;              // 32.32 position of the lane that reads the lowest index
    uint64_t step8;
    int32_t* out;
};

// `count` blocks of eight frames. With SHORT_STEP (|step| <= 1) the eight lanes read within
// nine values from the lowest lane's index: two 8-value loads and two lane permutes replace
// the gather. The caller has checked that those nine values are readable.
template <bool SHORT_STEP>
AVX2_LOOP inline void MixBlocks(Lanes& l, const int16_t* data, uint32_t count) {
    const __m256i sign = _mm256_set1_epi32(INT32_MIN);
    for (uint32_t b = 0; b < count; ++b) {
        __m256i s0, s1;
        if constexpr (SHORT_STEP) {
            const int32_t base = static_cast<int32_t>(static_cast<uint32_t>(l.low >> 32));
            const __m256i offset = _mm256_sub_epi32(l.pi, _mm256_set1_epi32(base));  // 0..7
            const __m256i lo = _mm256_cvtepi16_epi32(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + base)));
            const __m256i hi = _mm256_cvtepi16_epi32(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + base + 1)));
            s0 = _mm256_permutevar8x32_epi32(lo, offset);
            s1 = _mm256_permutevar8x32_epi32(hi, offset);
        } else {
            // One 32-bit gather at data + i fetches data[i] (low half) and data[i + 1].
            const __m256i g = _mm256_i32gather_epi32(reinterpret_cast<const int*>(data), l.pi, 2);
            s0 = _mm256_srai_epi32(_mm256_slli_epi32(g, 16), 16);
            s1 = _mm256_srai_epi32(g, 16);
        }
        MixEight(s0, s1, l.pf, l.vl, l.vr, l.out);
        l.out += VECTOR_FRAMES * 2;
        // Eight steps on: the fraction with its carry into the integer part (wrapping, as the
        // plain loop's 64-bit position does).
        const __m256i nf = _mm256_add_epi32(l.pf, l.sf);
        const __m256i carry =
            _mm256_cmpgt_epi32(_mm256_xor_si256(l.pf, sign), _mm256_xor_si256(nf, sign));
        l.pi = _mm256_sub_epi32(_mm256_add_epi32(l.pi, l.si), carry);
        l.pf = nf;
        l.vl = _mm256_add_epi32(l.vl, l.dl8);
        l.vr = _mm256_add_epi32(l.vr, l.dr8);
        l.low += l.step8;
    }
}

int32_t Wrap(uint32_t x) {
    return static_cast<int32_t>(x);
}

AVX2_LOOP void MixChunkAvx2(MixChunk& c) {
    const uint32_t blocks = c.frames / VECTOR_FRAMES;
    if (blocks != 0) {
        alignas(32) int32_t ipart[VECTOR_FRAMES];
        alignas(32) uint32_t fpart[VECTOR_FRAMES];
        alignas(32) int32_t left[VECTOR_FRAMES];
        alignas(32) int32_t right[VECTOR_FRAMES];
        for (uint32_t k = 0; k < VECTOR_FRAMES; ++k) {
            const uint64_t p = c.position + uint64_t{k} * c.step;
            ipart[k] = Wrap(static_cast<uint32_t>(p >> 32));
            fpart[k] = static_cast<uint32_t>(p);
            // Ramps wrap in 32 bits exactly as the plain loop's additions do.
            left[k] = Wrap(static_cast<uint32_t>(c.left) + static_cast<uint32_t>(c.delta_left) * k);
            right[k] =
                Wrap(static_cast<uint32_t>(c.right) + static_cast<uint32_t>(c.delta_right) * k);
        }
        Lanes l;
        l.pi = _mm256_load_si256(reinterpret_cast<const __m256i*>(ipart));
        l.pf = _mm256_load_si256(reinterpret_cast<const __m256i*>(fpart));
        l.vl = _mm256_load_si256(reinterpret_cast<const __m256i*>(left));
        l.vr = _mm256_load_si256(reinterpret_cast<const __m256i*>(right));
        l.step8 = c.step * VECTOR_FRAMES;
        l.si = _mm256_set1_epi32(Wrap(static_cast<uint32_t>(l.step8 >> 32)));
        l.sf = _mm256_set1_epi32(Wrap(static_cast<uint32_t>(l.step8)));
        l.dl8 = _mm256_set1_epi32(Wrap(static_cast<uint32_t>(c.delta_left) * VECTOR_FRAMES));
        l.dr8 = _mm256_set1_epi32(Wrap(static_cast<uint32_t>(c.delta_right) * VECTOR_FRAMES));
        l.out = c.out;

        // Which blocks may take the short-step loads: every read index of a chunk lies in
        // 0 .. readable - 1 (MixRun checked it), and the loads of one block touch the lowest
        // lane's index `base` up to base + 8, so base must stay at or below readable - 9.
        const bool backward = c.step >> 63;
        const uint64_t magnitude = backward ? 0 - c.step : c.step;
        uint32_t gather_before = blocks, short_blocks = 0;  // forward: short first, gathers after
        if (magnitude <= ONE && c.readable >= 9) {
            const uint64_t limit = uint64_t{c.readable - 8} << 32;  // base < readable - 8
            const uint64_t mag8 = magnitude * VECTOR_FRAMES;
            if (!backward) {
                l.low = c.position;
                const uint64_t room = l.low < limit ? limit - l.low : 0;
                short_blocks = mag8 == 0 ? (room ? blocks : 0)
                                         : static_cast<uint32_t>(std::min<uint64_t>(
                                               blocks, (room + mag8 - 1) / mag8));
                gather_before = 0;
            } else {
                l.low = c.position + 7 * c.step;  // lane 7 reads lowest
                // Blocks whose base is still at or above the limit come first.
                const uint32_t unsafe = l.low < limit ? 0
                                                      : static_cast<uint32_t>(std::min<uint64_t>(
                                                            blocks, (l.low - limit) / mag8 + 1));
                gather_before = unsafe;
                short_blocks = blocks - unsafe;
            }
        } else {
            l.low = c.position;
            gather_before = blocks;
        }
        if (backward) {
            MixBlocks<false>(l, c.data, gather_before);
            MixBlocks<true>(l, c.data, short_blocks);
        } else {
            MixBlocks<true>(l, c.data, short_blocks);
            MixBlocks<false>(l, c.data, blocks - short_blocks);
        }
        const uint32_t done = blocks * VECTOR_FRAMES;
        c.position += uint64_t{done} * c.step;
        c.left = Wrap(static_cast<uint32_t>(c.left) + static_cast<uint32_t>(c.delta_left) * done);
        c.right =
            Wrap(static_cast<uint32_t>(c.right) + static_cast<uint32_t>(c.delta_right) * done);
        c.out = l.out;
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
    if (has_avx2 && c.frames >= VECTOR_FRAMES) {
        MixChunkAvx2(c);
        return;
    }
    MixChunkPlain(c);
}
