// The AVX-512 frame loops of the mixer: the AVX2 loops' arithmetic (mixer_avx2.cpp) for sixteen
// frames at a time in the 512-bit registers, where the processor has AVX-512 F and BW. The
// fetches are the same four by step (up to 1, 2 or 4 values a frame, a gather above), the
// middle two through one word permute of one or two 32-value loads; the last 1..15 frames of a
// run take one block under a lane mask. Compiled only for x86-64 outside Windows; each function
// runs only where ActiveCpuPath() says the processor has AVX-512.
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "mixer/intrinsics.h"
#include "mixer/mixer_internal.h"
#include "mixer/vector_plan.h"

namespace {

using namespace vector_plan;

constexpr uint32_t FRAMES = 16;  // frames of one block

#define WIDE_LOOP __attribute__((target("avx512f,avx512bw")))

WIDE_LOOP inline __m512i SaturatingAdd16(__m512i a, __m512i b) {
    const __m512i sum = _mm512_add_epi32(a, b);
    const __mmask16 overflow = _mm512_test_epi32_mask(
        _mm512_andnot_si512(_mm512_xor_si512(a, b), _mm512_xor_si512(a, sum)),
        _mm512_set1_epi32(INT32_MIN));
    const __m512i limit = _mm512_xor_si512(_mm512_srai_epi32(a, 31), _mm512_set1_epi32(INT32_MAX));
    return _mm512_mask_blend_epi32(overflow, sum, limit);
}

// The low 32 bits of (a x b) >> shift for sixteen signed 32-bit pairs, as MulShift8.
template <int SHIFT>
WIDE_LOOP inline __m512i MulShift16(__m512i a, __m512i b, __m512i b_odd) {
    const __m512i even = _mm512_mul_epi32(a, b);
    const __m512i odd = _mm512_mul_epi32(_mm512_srli_epi64(a, 32), b_odd);
    return _mm512_mask_blend_epi32(0xAAAA, _mm512_srli_epi64(even, SHIFT),
                                   _mm512_slli_epi64(odd, 32 - SHIFT));
}

// h / 2 rounded towards zero.
WIDE_LOOP inline __m512i Halve(__m512i h) {
    return _mm512_srai_epi32(_mm512_add_epi32(h, _mm512_srli_epi32(h, 31)), 1);
}

template <Gain G>
WIDE_LOOP inline __m512i Contribution(__m512i v, __m512i volume, __m512i volume_odd) {
    if constexpr (G == Gain::ramp)
        return Halve(MulShift16<6>(v, volume, _mm512_srli_epi64(volume, 32)));
    if constexpr (G == Gain::settled) return Halve(MulShift16<6>(v, volume, volume_odd));
    if constexpr (G == Gain::scaled128) return _mm512_mullo_epi32(v, volume);
    if constexpr (G == Gain::scaled64) return Halve(_mm512_mullo_epi32(v, volume));
}

// How the sixteen lanes' sample pairs are fetched, from the lowest lane's index `base`:
//  adjacent: offsets 0..15; two loads of sixteen values (base, base + 1), each widened and
//            permuted. Reads base .. base + 16.
//  pairs:    offsets 0..30; one load of 32 values, the pairs picked by one word permute.
//            Reads base .. base + 31.
//  wide:     offsets 0..60; as pairs from two loads. Reads base .. base + 63.
constexpr Reaches REACHES = {17, 32, 64};

// The word permutes take a lane's offset o as the word pair (o, o + 1), o | (o + 1) << 16, so
// that the permuted 32-bit lane is the value pair itself; a lane's index grows by 1 in both.
template <Fetch F>
constexpr bool PERMUTES = F == Fetch::pairs || F == Fetch::wide;
template <Fetch F>
constexpr int32_t INDEX_ONE = PERMUTES<F> ? 0x10001 : 1;
template <Fetch F>
WIDE_LOOP inline __m512i IndexForm(__m512i offset) {
    if constexpr (PERMUTES<F>)
        return _mm512_add_epi32(_mm512_or_si512(offset, _mm512_slli_epi32(offset, 16)),
                                _mm512_set1_epi32(0x10000));
    return offset;
}

// The 32-bit values at data + base + offset for the sixteen lanes. As in the AVX2 loops, the
// gather writes into a zeroed register (it merges under its mask, which would otherwise tie each
// block's gather to the block before), and the all-lanes mask comes from an asm statement that
// the compiler cannot see into and so cannot drop the zero source for.
WIDE_LOOP inline __m512i GatherPairs(const int16_t* data, int32_t base, __m512i offset) {
    __mmask16 all_lanes;
    asm("kxnorw %0, %0, %0" : "=k"(all_lanes));
    // Unoptimised, GCC's header makes the gather a macro that hands the mask on as a short.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-conversion"
#endif
    return _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), all_lanes, offset, data + base, 2);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
}

// The lanes' pairs s0 = data[i], s1 = data[i + 1] at i = base + offset (`index`: the offsets
// in the fetch's IndexForm).
template <Fetch F>
WIDE_LOOP inline void FetchValues(const int16_t* data, int32_t base, __m512i index, __m512i& s0,
                                  __m512i& s1) {
    if constexpr (F == Fetch::adjacent) {
        const __m512i lo = _mm512_cvtepi16_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + base)));
        const __m512i hi = _mm512_cvtepi16_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + base + 1)));
        s0 = _mm512_permutexvar_epi32(index, lo);
        s1 = _mm512_permutexvar_epi32(index, hi);
    } else {
        __m512i g;
        if constexpr (F == Fetch::pairs) {
            g = _mm512_permutexvar_epi16(index, _mm512_loadu_si512(data + base));
        } else if constexpr (F == Fetch::wide) {
            g = _mm512_permutex2var_epi16(_mm512_loadu_si512(data + base), index,
                                          _mm512_loadu_si512(data + base + 32));
        } else {
            g = GatherPairs(data, base, index);
        }
        s0 = _mm512_srai_epi32(_mm512_slli_epi32(g, 16), 16);
        s1 = _mm512_srai_epi32(g, 16);
    }
}

// As the AVX2 loops' LaneOffsets, for sixteen lanes, with `whole` in the fetch's IndexForm.
struct LaneOffsets {
    __m512i fraction;     // f_m ^ 2^31
    __m512i carry_above;  // ~f_m ^ 2^31
    __m512i whole;        // m x |step| >> 32, in IndexForm
};

WIDE_LOOP inline __m512i FlippedFraction(uint64_t low) {
    return _mm512_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(low) ^ 0x80000000u));
}

// Step 1 of the formula for the sixteen lanes of a block whose lowest-reading frame is at the
// 32.32 position `low`, as Interpolate8: the lanes whose fraction addition carries read one
// value on (a masked add), CLAMP holds the loads' start at `top` and grows the offsets by what
// base goes past it.
template <Fetch F, bool CLAMP = false>
WIDE_LOOP inline __m512i Interpolate16(const int16_t* data, uint64_t low, __m512i flipped,
                                       const LaneOffsets& lanes, int32_t top = 0) {
    int32_t base = static_cast<int32_t>(static_cast<uint32_t>(low >> 32));
    const __m512i pf = _mm512_add_epi32(flipped, lanes.fraction);
    const __m512i one = _mm512_set1_epi32(INDEX_ONE<F>);
    __m512i index = _mm512_mask_add_epi32(
        lanes.whole, _mm512_cmpgt_epi32_mask(flipped, lanes.carry_above), lanes.whole, one);
    if constexpr (CLAMP) {
        const int32_t past = base > top ? base - top : 0;
        base -= past;
        index = _mm512_add_epi32(index, _mm512_set1_epi32(past * INDEX_ONE<F>));
    }
    __m512i s0, s1;
    FetchValues<F>(data, base, index, s0, s1);
    const __m512i half_f = _mm512_srli_epi32(pf, 1);
    const __m512i t =
        MulShift16<25>(_mm512_sub_epi32(s1, s0), half_f, _mm512_srli_epi64(half_f, 32));
    return _mm512_add_epi32(_mm512_slli_epi32(s0, 6), t);
}

// The lanes hold the sixteen frames in the order 0 1 8 9 2 3 10 11 4 5 12 13 6 7 14 15: the
// interleave of the left and right lanes within each 128-bit quarter (unpacklo, unpackhi)
// then gives the frames 0-7 and 8-15 in buffer order.
constexpr uint32_t FRAME_OF_LANE[FRAMES] = {0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15};

// Adds the lanes' contributions into the sixteen frames at `out` (SATURATE as AddFrames8).
template <bool SATURATE>
WIDE_LOOP inline void AddFrames16(int32_t* out, __m512i hl, __m512i hr) {
    const __m512i first = _mm512_unpacklo_epi32(hl, hr);   // frames 0..7
    const __m512i second = _mm512_unpackhi_epi32(hl, hr);  // frames 8..15
    if constexpr (SATURATE) {
        _mm512_storeu_si512(out, SaturatingAdd16(_mm512_loadu_si512(out), first));
        _mm512_storeu_si512(out + 16, SaturatingAdd16(_mm512_loadu_si512(out + 16), second));
    } else {
        _mm512_storeu_si512(out, _mm512_add_epi32(_mm512_loadu_si512(out), first));
        _mm512_storeu_si512(out + 16, _mm512_add_epi32(_mm512_loadu_si512(out + 16), second));
    }
}

// AddFrames16 for frames 0 .. frames - 1 of the sixteen at `out` alone: masked loads and stores
// that touch no other accumulator.
template <bool SATURATE>
WIDE_LOOP inline void AddFramesMasked16(int32_t* out, __m512i hl, __m512i hr, uint32_t frames) {
    const __m512i first = _mm512_unpacklo_epi32(hl, hr);
    const __m512i second = _mm512_unpackhi_epi32(hl, hr);
    // Two accumulators a frame: the first 2 x frames of the 32.
    const uint32_t values = 2 * frames;
    const __mmask16 in_first = static_cast<__mmask16>((1u << std::min(values, 16u)) - 1);
    const __mmask16 in_second =
        static_cast<__mmask16>((1u << (values - std::min(values, 16u))) - 1);
    const __m512i a = _mm512_maskz_loadu_epi32(in_first, out);
    const __m512i b = _mm512_maskz_loadu_epi32(in_second, out + 16);
    if constexpr (SATURATE) {
        _mm512_mask_storeu_epi32(out, in_first, SaturatingAdd16(a, first));
        _mm512_mask_storeu_epi32(out + 16, in_second, SaturatingAdd16(b, second));
    } else {
        _mm512_mask_storeu_epi32(out, in_first, _mm512_add_epi32(a, first));
        _mm512_mask_storeu_epi32(out + 16, in_second, _mm512_add_epi32(b, second));
    }
}

struct Lanes {
    __m512i vl, vr;  // the lanes' volumes
    uint64_t low;    // 32.32 position of the block's frame that reads the lowest index
    int32_t* out;
};
struct LaneSteps {
    LaneOffsets offsets;
    __m512i dl16, dr16;  // what sixteen frames add to the volumes
    uint64_t step16;     // what sixteen frames add to low (wrapping)
    int32_t top;         // the CLAMP loops' highest load start: readable - reach
};

// `count` blocks of sixteen frames, the formula as in the AVX2 loops' MixBlocks.
template <Fetch F, Gain G, bool EQUAL, bool SATURATE, bool CLAMP>
WIDE_LOOP void MixBlocks(Lanes& lanes, const LaneSteps& k, const int16_t* data, uint32_t count) {
    __m512i vl = lanes.vl, vr = lanes.vr;
    const __m512i vl_odd = _mm512_srli_epi64(vl, 32), vr_odd = _mm512_srli_epi64(vr, 32);
    const LaneOffsets offsets = k.offsets;
    const __m512i dl16 = k.dl16, dr16 = k.dr16;
    const uint64_t step16 = k.step16;
    const int32_t top = k.top;
    uint64_t low = lanes.low;
    __m512i flipped = FlippedFraction(low);
    const __m512i fraction16 =
        _mm512_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(step16)));
    int32_t* out = lanes.out;
    for (uint32_t b = 0; b < count; ++b) {
        const __m512i v = Interpolate16<F, CLAMP>(data, low, flipped, offsets, top);
        const __m512i hl = Contribution<G>(v, vl, vl_odd);
        const __m512i hr = EQUAL ? hl : Contribution<G>(v, vr, vr_odd);
        AddFrames16<SATURATE>(out, hl, hr);
        out += FRAMES * 2;
        if constexpr (G == Gain::ramp) {
            vl = _mm512_add_epi32(vl, dl16);
            vr = _mm512_add_epi32(vr, dr16);
        }
        low += step16;
        flipped = _mm512_add_epi32(flipped, fraction16);
    }
    lanes.vl = vl;
    lanes.vr = vr;
    lanes.low = low;
    lanes.out = out;
}

using BlockLoop = void (*)(Lanes&, const LaneSteps&, const int16_t*, uint32_t);

// Every block loop in one flat table, by LoopIndex.
template <size_t... I>
constexpr std::array<BlockLoop, sizeof...(I)> MakeBlockLoops(std::index_sequence<I...>) {
    return {&MixBlocks<FetchOf(I), GainOf(I), EqualOf(I), SaturateOf(I), ClampOf(I)>...};
}
constexpr std::array<BlockLoop, LOOP_COUNT> BLOCK_LOOPS =
    MakeBlockLoops(std::make_index_sequence<LOOP_COUNT>{});

// m x |step| for the lanes' frame distances m (0..15), as the AVX2 loops' LaneDistances.
template <Fetch F>
WIDE_LOOP inline LaneOffsets LaneDistances(__m512i m, uint64_t magnitude) {
    const __m512i step_fraction = _mm512_set1_epi32(Wrap(static_cast<uint32_t>(magnitude)));
    const __m512i step_whole = _mm512_set1_epi32(Wrap(static_cast<uint32_t>(magnitude >> 32)));
    const __m512i even = _mm512_mul_epu32(m, step_fraction);
    const __m512i odd = _mm512_mul_epu32(_mm512_srli_epi64(m, 32), step_fraction);
    const __m512i carry = _mm512_mask_blend_epi32(0xAAAA, _mm512_srli_epi64(even, 32), odd);
    const __m512i fraction = _mm512_mullo_epi32(m, step_fraction);
    return {_mm512_xor_si512(fraction, _mm512_set1_epi32(INT32_MIN)),
            _mm512_xor_si512(fraction, _mm512_set1_epi32(INT32_MAX)),  // ~f ^ 2^31
            IndexForm<F>(_mm512_add_epi32(_mm512_mullo_epi32(m, step_whole), carry))};
}

// The last 1..15 frames of a run (c.frames) as one block under a lane mask: the loads and
// stores touch the run's own frames alone, the inactive lanes read the values of the run's
// lowest-reading frame. The formula is the blocks', with the ramp loops' 64-bit products
// (exact for any volumes); the loads start no later than `reach` values before the sample's
// end (CLAMP).
template <Fetch F, bool SATURATE>
WIDE_LOOP void MixTail(MixChunk& c) {
    const int32_t t = static_cast<int32_t>(c.frames);
    const __m512i q = _mm512_loadu_si512(FRAME_OF_LANE);  // frame of the run
    const __mmask16 active = _mm512_cmpgt_epi32_mask(_mm512_set1_epi32(t), q);
    const bool backward = Backward(c);
    const uint64_t magnitude = Magnitude(c);
    const uint64_t low = backward ? c.position + uint64_t(t - 1) * c.step : c.position;
    const __m512i m = _mm512_maskz_mov_epi32(
        active, backward ? _mm512_sub_epi32(_mm512_set1_epi32(t - 1), q) : q);
    const __m512i v = Interpolate16<F, F != Fetch::gather>(
        c.data, low, FlippedFraction(low), LaneDistances<F>(m, magnitude),
        static_cast<int32_t>(c.readable - ReachOf(F, REACHES)));
    const __m512i vl = _mm512_add_epi32(_mm512_set1_epi32(c.left),
                                        _mm512_mullo_epi32(_mm512_set1_epi32(c.delta_left), q));
    const __m512i vr = _mm512_add_epi32(_mm512_set1_epi32(c.right),
                                        _mm512_mullo_epi32(_mm512_set1_epi32(c.delta_right), q));
    const __m512i hl = _mm512_maskz_mov_epi32(active, Contribution<Gain::ramp>(v, vl, vl));
    const __m512i hr = _mm512_maskz_mov_epi32(active, Contribution<Gain::ramp>(v, vr, vr));
    AddFramesMasked16<SATURATE>(c.out, hl, hr, c.frames);
    Advance(c, c.frames);
}

// LaneDistances for `fetch`: the word permutes take the offsets in their own form.
WIDE_LOOP inline LaneOffsets LaneDistancesFor(Fetch fetch, __m512i m, uint64_t magnitude) {
    return fetch == Fetch::pairs || fetch == Fetch::wide
               ? LaneDistances<Fetch::pairs>(m, magnitude)
               : LaneDistances<Fetch::adjacent>(m, magnitude);
}

}  // namespace

WIDE_LOOP void MixChunkAvx512(MixChunk& c) {
    if (SkipSilentChunk(c)) return;
    const uint32_t blocks = c.frames / FRAMES;
    if (blocks != 0) {
        const BlockPlan p = PlanBlocks(c, FRAMES, blocks, REACHES);
        LaneSteps s;
        const __m512i forward_m = _mm512_loadu_si512(FRAME_OF_LANE);
        s.offsets = LaneDistancesFor(
            p.fetch,
            Backward(c) ? _mm512_sub_epi32(_mm512_set1_epi32(FRAMES - 1), forward_m) : forward_m,
            Magnitude(c));
        Lanes l;
        if (p.gain == Gain::ramp) {
            l.vl = _mm512_add_epi32(_mm512_set1_epi32(c.left),
                                    _mm512_mullo_epi32(_mm512_set1_epi32(c.delta_left), forward_m));
            l.vr =
                _mm512_add_epi32(_mm512_set1_epi32(c.right),
                                 _mm512_mullo_epi32(_mm512_set1_epi32(c.delta_right), forward_m));
        } else {
            l.vl = _mm512_set1_epi32(c.left >> p.shift);
            l.vr = _mm512_set1_epi32(c.right >> p.shift);
        }
        l.out = c.out;
        l.low = p.low;
        s.step16 = c.step * FRAMES;
        s.dl16 = _mm512_set1_epi32(Wrap(static_cast<uint32_t>(c.delta_left) * FRAMES));
        s.dr16 = _mm512_set1_epi32(Wrap(static_cast<uint32_t>(c.delta_right) * FRAMES));
        s.top = p.top;
        BLOCK_LOOPS[p.loop](l, s, c.data, blocks);
        Advance(c, blocks * FRAMES);
    }
    if (c.frames == 0) return;
    static constexpr void (*TAILS[8])(MixChunk&) = {
        MixTail<Fetch::adjacent, false>, MixTail<Fetch::adjacent, true>,
        MixTail<Fetch::pairs, false>,    MixTail<Fetch::pairs, true>,
        MixTail<Fetch::wide, false>,     MixTail<Fetch::wide, true>,
        MixTail<Fetch::gather, false>,   MixTail<Fetch::gather, true>};
    TAILS[static_cast<uint32_t>(TailFetch(c, REACHES)) * 2 + (c.may_overflow ? 1 : 0)](c);
}
