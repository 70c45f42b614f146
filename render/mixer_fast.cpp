// The fast frame loops of the mixer: the plain loop's arithmetic, rearranged so that it gives
// the same bytes. A silent run only moves the position; on processors with AVX2 a run
// mixes eight frames at a time (two loads and two permutes for steps up to 1, a gather above),
// with loops specialised for settled volumes, equal sides and runs that cannot overflow;
// the tail of a run goes to the plain loop. The choice of loop is made once.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "render/mixer.h"

namespace {

constexpr uint32_t VECTOR_FRAMES = 8;
constexpr uint64_t ONE = uint64_t{1} << 32;  // 1.0 in 32.32
// Settled volumes (x 128) up to this magnitude may take the 32-bit product loops: with
// |v| <= 2^21, v x (volume / 64) and 2 v x (volume / 128) stay below 2^31, as the plain
// loop's h does.
constexpr int32_t SCALED_VOLUME_LIMIT = 65408;  // 511 x 128

#define AVX2_LOOP __attribute__((target("avx2")))

AVX2_LOOP inline __m256i SaturatingAdd8(__m256i a, __m256i b) {
    const __m256i sum = _mm256_add_epi32(a, b);
    const __m256i overflow = _mm256_andnot_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(a, sum));
    const __m256i limit = _mm256_xor_si256(_mm256_srai_epi32(a, 31), _mm256_set1_epi32(INT32_MAX));
    return _mm256_castps_si256(_mm256_blendv_ps(
        _mm256_castsi256_ps(sum), _mm256_castsi256_ps(limit), _mm256_castsi256_ps(overflow)));
}

// The low 32 bits of (a x b) >> shift for eight signed 32-bit pairs, through 64-bit products
// of the even and the odd lanes (b_odd: b's odd lanes moved down, b >> 32 as 64-bit lanes).
// The low 32 bits of a shifted product are the same for an arithmetic and a logical shift, so
// the 64-bit logical shifts of AVX2 serve.
template <int SHIFT>
AVX2_LOOP inline __m256i MulShift8(__m256i a, __m256i b, __m256i b_odd) {
    const __m256i even = _mm256_mul_epi32(a, b);
    const __m256i odd = _mm256_mul_epi32(_mm256_srli_epi64(a, 32), b_odd);
    return _mm256_blend_epi32(_mm256_srli_epi64(even, SHIFT), _mm256_slli_epi64(odd, 32 - SHIFT),
                              0xAA);
}

// h / 2 rounded towards zero: (h + (h >>> 31)) >> 1.
AVX2_LOOP inline __m256i Halve(__m256i h) {
    return _mm256_srai_epi32(_mm256_add_epi32(h, _mm256_srli_epi32(h, 31)), 1);
}

// How a loop turns v into a side's contribution h / 2, h = low 32 bits of (v x volume) >> 6.
enum class Gain {
    ramp,       // any volumes, stepping by their deltas: the 64-bit products
    settled,    // any fixed volumes: the 64-bit products, odd lanes of the volume kept
    scaled128,  // fixed volumes 128 t, |t| <= 511: h = 2 v t exactly, so h / 2 = v t
    scaled64,   // fixed volumes 64 w, |w| <= 1022: h = v w exactly
};

template <Gain G>
AVX2_LOOP inline __m256i Contribution(__m256i v, __m256i volume, __m256i volume_odd) {
    if constexpr (G == Gain::ramp)
        return Halve(MulShift8<6>(v, volume, _mm256_srli_epi64(volume, 32)));
    if constexpr (G == Gain::settled) return Halve(MulShift8<6>(v, volume, volume_odd));
    if constexpr (G == Gain::scaled128) return _mm256_mullo_epi32(v, volume);
    if constexpr (G == Gain::scaled64) return Halve(_mm256_mullo_epi32(v, volume));
}

// How a loop fetches the eight lanes' sample pairs (s0, s1) = (data[i], data[i + 1]).
enum class Fetch {
    near,    // |step| <= 1: lane offsets 0..7 from the lowest lane's index `base`; two loads of
             // eight values (base, base + 1) and a lane permute each. Reads base .. base + 8.
    pairs,   // |step| <= 2: offsets 0..14, through PairsAt. Reads base .. base + 16.
    wide,    // |step| <= 4: offsets 0..28; as pairs, with a second pair of loads 16 values on
             // for offsets 16 and up. Reads base .. base + 32.
    gather,  // any step: one 32-bit gather at data + i per lane.
};
// Values that a block's loads touch from `base` on.
constexpr uint32_t NEAR_REACH = 9;
constexpr uint32_t PAIRS_REACH = 17;
constexpr uint32_t WIDE_REACH = 33;

AVX2_LOOP inline __m256i Select(__m256i a, __m256i b, __m256i take_b_in_sign) {
    return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b),
                                                _mm256_castsi256_ps(take_b_in_sign)));
}
// Each lane's 32-bit pair (data[i], data[i + 1]) for lane offsets 0..15 from `at`: the pairs at
// even offsets come from a load at `at`, those at odd offsets from a load at at + 1, picked by
// the offset's low bit (in the sign of is_odd).
AVX2_LOOP inline __m256i PairsAt(const int16_t* at, __m256i pair, __m256i is_odd) {
    const __m256i even = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i odd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    return Select(_mm256_permutevar8x32_epi32(even, pair), _mm256_permutevar8x32_epi32(odd, pair),
                  is_odd);
}

// The lanes of a run: lane k holds frame k of the next eight. Volumes are the raw x 128
// values for ramp and settled, t or w for the scaled loops.
struct Lanes {
    __m256i pi, pf;  // integer and fraction parts of the eight lanes' positions
    __m256i vl, vr;  // the lanes' volumes
    uint64_t low;    // 32.32 position of the lane that reads the lowest index
    int32_t* out;
};
struct LaneSteps {
    __m256i si, sf, dl8, dr8;  // what eight frames add to position and volumes
    uint64_t step8;
};

// `count` blocks of eight frames. Each value is the plain loop's:
//  1. v = 64 s0 + ((s1 - s0) x (f >> 1)) >> 25, the 48-bit product's shifted low 32 bits
//     (the true value is within +-2^21).
//  2. h / 2 by the Gain, exactly the plain loop's "taken as 32-bit" then halved to zero.
//  3. EQUAL (same volumes and deltas on both sides): the left value serves both.
//  4. SATURATE: an overflow (both operands of one sign, the sum of the other) is replaced by
//     INT32_MAX or INT32_MIN by the sign of the old value. Without it the caller has proven
//     that no sum leaves the int32 range, where both adds agree.
// The near and pairs fetches rely on the caller's check that base + reach - 1 is readable.
// The lanes live in registers for the whole loop (the stores into the buffer could otherwise
// alias them).
template <Fetch F, Gain G, bool EQUAL, bool SATURATE>
AVX2_LOOP void MixBlocks(Lanes& lanes, const LaneSteps& k, const int16_t* data, uint32_t count) {
    const __m256i sign = _mm256_set1_epi32(INT32_MIN);
    __m256i pi = lanes.pi, pf = lanes.pf, vl = lanes.vl, vr = lanes.vr;
    const __m256i vl_odd = _mm256_srli_epi64(vl, 32), vr_odd = _mm256_srli_epi64(vr, 32);
    uint64_t low = lanes.low;
    int32_t* out = lanes.out;
    for (uint32_t b = 0; b < count; ++b) {
        __m256i s0, s1;
        const int32_t base = static_cast<int32_t>(static_cast<uint32_t>(low >> 32));
        if constexpr (F == Fetch::near) {
            const __m256i offset = _mm256_sub_epi32(pi, _mm256_set1_epi32(base));  // 0..7
            const __m256i lo = _mm256_cvtepi16_epi32(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + base)));
            const __m256i hi = _mm256_cvtepi16_epi32(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + base + 1)));
            s0 = _mm256_permutevar8x32_epi32(lo, offset);
            s1 = _mm256_permutevar8x32_epi32(hi, offset);
        } else {
            __m256i g;
            if constexpr (F == Fetch::pairs || F == Fetch::wide) {
                const __m256i offset = _mm256_sub_epi32(pi, _mm256_set1_epi32(base));
                const __m256i pair = _mm256_srli_epi32(offset, 1);     // vpermd reads bits 0..2
                const __m256i is_odd = _mm256_slli_epi32(offset, 31);  // sign bit = offset & 1
                g = PairsAt(data + base, pair, is_odd);
                if constexpr (F == Fetch::wide) {
                    const __m256i is_high = _mm256_slli_epi32(offset, 27);  // sign = offset & 16
                    g = Select(g, PairsAt(data + base + 16, pair, is_odd), is_high);
                }
            } else {
                g = _mm256_i32gather_epi32(reinterpret_cast<const int*>(data), pi, 2);
            }
            // The 32-bit value at data + i holds data[i] (low half) and data[i + 1].
            s0 = _mm256_srai_epi32(_mm256_slli_epi32(g, 16), 16);
            s1 = _mm256_srai_epi32(g, 16);
        }
        const __m256i half_f = _mm256_srli_epi32(pf, 1);
        const __m256i t =
            MulShift8<25>(_mm256_sub_epi32(s1, s0), half_f, _mm256_srli_epi64(half_f, 32));
        const __m256i v = _mm256_add_epi32(_mm256_slli_epi32(s0, 6), t);
        const __m256i hl = Contribution<G>(v, vl, vl_odd);
        const __m256i hr = EQUAL ? hl : Contribution<G>(v, vr, vr_odd);
        // Interleave to L0 R0 L1 R1 .. L7 R7.
        const __m256i lo = _mm256_unpacklo_epi32(hl, hr);  // L0 R0 L1 R1 | L4 R4 L5 R5
        const __m256i hi = _mm256_unpackhi_epi32(hl, hr);  // L2 R2 L3 R3 | L6 R6 L7 R7
        __m256i* o = reinterpret_cast<__m256i*>(out);
        const __m256i first = _mm256_permute2x128_si256(lo, hi, 0x20);
        const __m256i second = _mm256_permute2x128_si256(lo, hi, 0x31);
        if constexpr (SATURATE) {
            _mm256_storeu_si256(o, SaturatingAdd8(_mm256_loadu_si256(o), first));
            _mm256_storeu_si256(o + 1, SaturatingAdd8(_mm256_loadu_si256(o + 1), second));
        } else {
            _mm256_storeu_si256(o, _mm256_add_epi32(_mm256_loadu_si256(o), first));
            _mm256_storeu_si256(o + 1, _mm256_add_epi32(_mm256_loadu_si256(o + 1), second));
        }
        out += VECTOR_FRAMES * 2;
        // Eight steps on: the fraction with its carry into the integer part (wrapping, as the
        // plain loop's 64-bit position does).
        const __m256i nf = _mm256_add_epi32(pf, k.sf);
        const __m256i carry =
            _mm256_cmpgt_epi32(_mm256_xor_si256(pf, sign), _mm256_xor_si256(nf, sign));
        pi = _mm256_sub_epi32(_mm256_add_epi32(pi, k.si), carry);
        pf = nf;
        if constexpr (G == Gain::ramp) {
            vl = _mm256_add_epi32(vl, k.dl8);
            vr = _mm256_add_epi32(vr, k.dr8);
        }
        low += k.step8;
    }
    lanes.pi = pi;
    lanes.pf = pf;
    lanes.vl = vl;
    lanes.vr = vr;
    lanes.low = low;
    lanes.out = out;
}

using BlockLoop = void (*)(Lanes&, const LaneSteps&, const int16_t*, uint32_t);

template <Fetch S, Gain G, bool E>
BlockLoop PickSaturate(bool saturate) {
    return saturate ? MixBlocks<S, G, E, true> : MixBlocks<S, G, E, false>;
}
template <Fetch S, Gain G>
BlockLoop PickEqual(bool equal, bool saturate) {
    return equal ? PickSaturate<S, G, true>(saturate) : PickSaturate<S, G, false>(saturate);
}
template <Fetch S>
BlockLoop PickGain(Gain g, bool equal, bool saturate) {
    switch (g) {
        case Gain::ramp:
            return PickEqual<S, Gain::ramp>(equal, saturate);
        case Gain::settled:
            return PickEqual<S, Gain::settled>(equal, saturate);
        case Gain::scaled128:
            return PickEqual<S, Gain::scaled128>(equal, saturate);
        case Gain::scaled64:
            break;
    }
    return PickEqual<S, Gain::scaled64>(equal, saturate);
}

int32_t Wrap(uint32_t x) {
    return static_cast<int32_t>(x);
}

bool Scalable(int32_t volume, int32_t unit) {
    return volume % unit == 0 && volume >= -SCALED_VOLUME_LIMIT && volume <= SCALED_VOLUME_LIMIT;
}

// Short runs and the last frames of a run (fewer than eight): the plain loop's frame, with plain
// adds when the run cannot overflow (where both adds agree) and without the volume steps when
// settled (they would add 0).
template <bool SATURATE, bool RAMP>
void MixTail(MixChunk& c) {
    int32_t* out = c.out;
    const int16_t* data = c.data;
    uint64_t position = c.position;
    int32_t left = c.left, right = c.right;
    for (uint32_t k = 0; k < c.frames; ++k, out += 2) {
        const int32_t i = static_cast<int32_t>(static_cast<uint32_t>(position >> 32));
        const uint32_t f = static_cast<uint32_t>(position);
        const int32_t s0 = data[i];
        const int32_t s1 = data[i + 1];
        // As the plain loop: 64 x the interpolated value, the shift rounding towards minus
        // infinity; then v x volume (x 128) / 64 kept to 32 bits and halved towards zero.
        const int32_t v = 64 * s0 + static_cast<int32_t>((int64_t{s1 - s0} * (f >> 1)) >> 25);
        const int32_t hl = static_cast<int32_t>((int64_t{v} * left) >> 6) / 2;
        const int32_t hr = static_cast<int32_t>((int64_t{v} * right) >> 6) / 2;
        if constexpr (SATURATE) {
            out[0] = SaturatingAdd(out[0], hl);
            out[1] = SaturatingAdd(out[1], hr);
        } else {
            out[0] += hl;
            out[1] += hr;
        }
        if constexpr (RAMP) {
            left = Wrap(static_cast<uint32_t>(left) + static_cast<uint32_t>(c.delta_left));
            right = Wrap(static_cast<uint32_t>(right) + static_cast<uint32_t>(c.delta_right));
        }
        position += c.step;
    }
    c.position = position;
    c.left = left;
    c.right = right;
    c.out = out;
    c.frames = 0;
}

void MixTailFast(MixChunk& c) {
    const bool ramp = c.delta_left != 0 || c.delta_right != 0;
    if (c.may_overflow)
        ramp ? MixTail<true, true>(c) : MixTail<true, false>(c);
    else
        ramp ? MixTail<false, true>(c) : MixTail<false, false>(c);
}

AVX2_LOOP void MixChunkAvx2(MixChunk& c) {
    const uint32_t blocks = c.frames / VECTOR_FRAMES;
    if (blocks != 0) {
        Gain gain = Gain::ramp;
        int32_t divisor = 1;  // what the scaled loops hold of the volume: t or w
        if (c.delta_left == 0 && c.delta_right == 0) {
            gain = Gain::settled;
            if (Scalable(c.left, 128) && Scalable(c.right, 128)) {
                gain = Gain::scaled128;
                divisor = 128;
            } else if (Scalable(c.left, 64) && Scalable(c.right, 64)) {
                gain = Gain::scaled64;
                divisor = 64;
            }
        }
        const bool equal = c.left == c.right && c.delta_left == c.delta_right;

        alignas(32) int32_t ipart[VECTOR_FRAMES];
        alignas(32) uint32_t fpart[VECTOR_FRAMES];
        for (uint32_t k = 0; k < VECTOR_FRAMES; ++k) {
            const uint64_t p = c.position + uint64_t{k} * c.step;
            ipart[k] = Wrap(static_cast<uint32_t>(p >> 32));
            fpart[k] = static_cast<uint32_t>(p);
        }
        Lanes l;
        l.pi = _mm256_load_si256(reinterpret_cast<const __m256i*>(ipart));
        l.pf = _mm256_load_si256(reinterpret_cast<const __m256i*>(fpart));
        if (gain == Gain::ramp) {
            // Lane k: the volume after k frames, wrapping in 32 bits as the plain loop's adds.
            const __m256i k8 = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
            l.vl = _mm256_add_epi32(_mm256_set1_epi32(c.left),
                                    _mm256_mullo_epi32(_mm256_set1_epi32(c.delta_left), k8));
            l.vr = _mm256_add_epi32(_mm256_set1_epi32(c.right),
                                    _mm256_mullo_epi32(_mm256_set1_epi32(c.delta_right), k8));
        } else {
            l.vl = _mm256_set1_epi32(c.left / divisor);  // exact: divisor divides the volume
            l.vr = _mm256_set1_epi32(c.right / divisor);
        }
        l.out = c.out;
        LaneSteps s;
        s.step8 = c.step * VECTOR_FRAMES;
        s.si = _mm256_set1_epi32(Wrap(static_cast<uint32_t>(s.step8 >> 32)));
        s.sf = _mm256_set1_epi32(Wrap(static_cast<uint32_t>(s.step8)));
        s.dl8 = _mm256_set1_epi32(Wrap(static_cast<uint32_t>(c.delta_left) * VECTOR_FRAMES));
        s.dr8 = _mm256_set1_epi32(Wrap(static_cast<uint32_t>(c.delta_right) * VECTOR_FRAMES));

        // Which blocks may take the near or pairs loads: every read index of a chunk lies in
        // 0 .. readable - 1 (MixRun checked it), and the loads of one block touch the lowest
        // lane's index `base` up to base + reach - 1, so base must stay below
        // readable - reach + 1. The blocks beyond that (the last ones going forward, the first
        // ones going backward) gather.
        const bool backward = c.step >> 63;
        const uint64_t magnitude = backward ? 0 - c.step : c.step;
        const Fetch fetch = magnitude <= ONE       ? Fetch::near
                            : magnitude <= 2 * ONE ? Fetch::pairs
                            : magnitude <= 4 * ONE ? Fetch::wide
                                                   : Fetch::gather;
        const uint32_t reach = fetch == Fetch::near    ? NEAR_REACH
                               : fetch == Fetch::pairs ? PAIRS_REACH
                                                       : WIDE_REACH;
        uint32_t gather_before = 0, loaded = 0, gather_after = 0;
        if (fetch != Fetch::gather && c.readable >= reach) {
            const uint64_t limit = uint64_t{c.readable - reach + 1} << 32;  // base < this
            const uint64_t mag8 = magnitude * VECTOR_FRAMES;
            if (!backward) {
                l.low = c.position;
                const uint64_t room = l.low < limit ? limit - l.low : 0;
                loaded = mag8 == 0 ? (room ? blocks : 0)
                                   : static_cast<uint32_t>(
                                         std::min<uint64_t>(blocks, (room + mag8 - 1) / mag8));
                gather_after = blocks - loaded;
            } else {
                l.low = c.position + 7 * c.step;  // lane 7 reads lowest
                gather_before = l.low < limit ? 0
                                              : static_cast<uint32_t>(std::min<uint64_t>(
                                                    blocks, (l.low - limit) / mag8 + 1));
                loaded = blocks - gather_before;
            }
        } else {
            l.low = c.position;
            gather_before = blocks;
        }
        const bool sat = c.may_overflow;
        const BlockLoop gather_loop = PickGain<Fetch::gather>(gain, equal, sat);
        if (gather_before) gather_loop(l, s, c.data, gather_before);
        if (loaded) {
            const BlockLoop loop = fetch == Fetch::near ? PickGain<Fetch::near>(gain, equal, sat)
                                   : fetch == Fetch::pairs
                                       ? PickGain<Fetch::pairs>(gain, equal, sat)
                                       : PickGain<Fetch::wide>(gain, equal, sat);
            loop(l, s, c.data, loaded);
        }
        if (gather_after) gather_loop(l, s, c.data, gather_after);
        const uint32_t done = blocks * VECTOR_FRAMES;
        c.position += uint64_t{done} * c.step;
        c.left = Wrap(static_cast<uint32_t>(c.left) + static_cast<uint32_t>(c.delta_left) * done);
        c.right =
            Wrap(static_cast<uint32_t>(c.right) + static_cast<uint32_t>(c.delta_right) * done);
        c.out = l.out;
        c.frames -= done;
    }
    if (c.frames != 0) MixTailFast(c);
}

bool DetectAvx2() {
    __builtin_cpu_init();  // may run before the runtime's own initialisation
    return __builtin_cpu_supports("avx2");
}
// Decided once, before main: the rendering thread only reads it.
const bool has_avx2 = DetectAvx2();

// OR of x ^ (x >> 31) over the values: each term is |x| or |x| - 1, so the OR plus 1 is at
// least the largest magnitude and below twice it.
AVX2_LOOP uint32_t MagnitudeOrAvx2(const int32_t* values, uint32_t count) {
    __m256i acc = _mm256_setzero_si256();
    uint32_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + k));
        acc = _mm256_or_si256(acc, _mm256_xor_si256(x, _mm256_srai_epi32(x, 31)));
    }
    const __m128i half =
        _mm_or_si128(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    const __m128i quarter = _mm_or_si128(half, _mm_shuffle_epi32(half, 0x4E));
    uint32_t bits = static_cast<uint32_t>(
        _mm_cvtsi128_si32(_mm_or_si128(quarter, _mm_shuffle_epi32(quarter, 0xB1))));
    for (; k < count; ++k)
        bits |= static_cast<uint32_t>(values[k] ^ (values[k] >> 31));
    return bits;
}

uint32_t MagnitudeOrScalar(const int32_t* values, uint32_t count) {
    uint32_t bits = 0;
    for (uint32_t k = 0; k < count; ++k)
        bits |= static_cast<uint32_t>(values[k] ^ (values[k] >> 31));
    return bits;
}

}  // namespace

uint64_t MagnitudeBound(const int32_t* values, uint32_t count) {
    return uint64_t{has_avx2 ? MagnitudeOrAvx2(values, count) : MagnitudeOrScalar(values, count)} +
           1;
}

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
    MixTailFast(c);
}
