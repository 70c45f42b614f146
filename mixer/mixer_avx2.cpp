// The AVX2 frame loops of the mixer: the formula of mix_frame.h for eight frames at a time,
// with loops specialised by how the sample pairs are fetched (two loads and lane permutes for
// steps up to 1, 2 or 4, a gather above), how the volume is applied (ramping, settled, or a
// multiple of 128 or 64 that takes a 32-bit product), equal sides, and runs that cannot
// overflow. They are chosen from one flat table; the last frames of a run take one masked
// block. Compiled only for x86; each function is built for AVX2 and runs only where
// ActiveCpuPath() says the processor has it.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "mixer/mixer_internal.h"
#include "mixer/vector_plan.h"

namespace {

using namespace vector_plan;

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

template <Gain G>
AVX2_LOOP inline __m256i Contribution(__m256i v, __m256i volume, __m256i volume_odd) {
    if constexpr (G == Gain::ramp)
        return Halve(MulShift8<6>(v, volume, _mm256_srli_epi64(volume, 32)));
    if constexpr (G == Gain::settled) return Halve(MulShift8<6>(v, volume, volume_odd));
    if constexpr (G == Gain::scaled128) return _mm256_mullo_epi32(v, volume);
    if constexpr (G == Gain::scaled64) return Halve(_mm256_mullo_epi32(v, volume));
}

// How the eight lanes' sample pairs are fetched, from the lowest lane's index `base`:
//  adjacent: lane offsets 0..7; two loads of eight values (base, base + 1) and a lane permute
//            each. Reads base .. base + 8.
//  pairs:    offsets 0..14, through PairsAt. Reads base .. base + 16.
//  wide:     offsets 0..28; as pairs, with a second pair of loads 16 values on for offsets 16
//            and up. Reads base .. base + 32.
constexpr Reaches REACHES = {9, 17, 33};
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

// The 32-bit values at data + base + offset for the eight lanes. A gather merges into its
// destination under its mask, so the register it writes is one of its inputs too: left
// holding the previous block's values, it ties each block's gather to the block before
// (several times slower). Zeroed first (a zero idiom or a copy of a zero register, which wait
// for nothing), it does not. The compiler drops the merge source wherever it can see an
// all-ones mask, so the mask comes from an asm statement it cannot look into.
AVX2_LOOP inline __m256i GatherPairs(const int16_t* data, int32_t base, __m256i offset) {
    __m256i all_lanes;
    asm("vpcmpeqd %0, %0, %0" : "=x"(all_lanes));
    return _mm256_mask_i32gather_epi32(
        _mm256_setzero_si256(), reinterpret_cast<const int*>(data + base), offset, all_lanes, 2);
}

// The eight lanes' sample pairs s0 = data[i], s1 = data[i + 1] at i = base + offset.
template <Fetch F>
AVX2_LOOP inline void FetchValues(const int16_t* data, int32_t base, __m256i offset, __m256i& s0,
                                  __m256i& s1) {
    if constexpr (F == Fetch::adjacent) {
        // offset 0..7
        const __m256i lo =
            _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + base)));
        const __m256i hi = _mm256_cvtepi16_epi32(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + base + 1)));
        s0 = _mm256_permutevar8x32_epi32(lo, offset);
        s1 = _mm256_permutevar8x32_epi32(hi, offset);
    } else {
        __m256i g;
        if constexpr (F == Fetch::pairs || F == Fetch::wide) {
            const __m256i pair = _mm256_srli_epi32(offset, 1);     // vpermd reads bits 0..2
            const __m256i is_odd = _mm256_slli_epi32(offset, 31);  // sign bit = offset & 1
            g = PairsAt(data + base, pair, is_odd);
            if constexpr (F == Fetch::wide) {
                const __m256i is_high = _mm256_slli_epi32(offset, 27);  // sign = offset & 16
                g = Select(g, PairsAt(data + base + 16, pair, is_odd), is_high);
            }
        } else {
            g = GatherPairs(data, base, offset);
        }
        // The 32-bit value at data + i holds data[i] (low half) and data[i + 1].
        s0 = _mm256_srai_epi32(_mm256_slli_epi32(g, 16), 16);
        s1 = _mm256_srai_epi32(g, 16);
    }
}

// Where each lane reads from the lowest-reading frame of its block, m x |step| on (see
// LaneDistances): the low 32 bits of m x |step| (the lane's fraction) and its high 32 bits
// (`whole`), the fraction kept with its top bit flipped, and the threshold above which low's
// fraction carries into the whole part: low + m |step| has fraction low_f + f_m (wrapping),
// and carries exactly when low_f > ~f_m (unsigned), that is when (low_f ^ 2^31) > (~f_m ^ 2^31)
// as signed values; f_m = 0 never carries.
struct LaneOffsets {
    __m256i fraction;     // f_m ^ 2^31
    __m256i carry_above;  // ~f_m ^ 2^31
    __m256i whole;        // m x |step| >> 32
};

AVX2_LOOP inline __m256i FlippedFraction(uint64_t low) {
    return _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(low) ^ 0x80000000u));
}

// Step 1 of the formula for the eight lanes of a block whose lowest-reading frame is at the
// 32.32 position `low`: each lane's fraction and index from low's integer part `base` (with
// low's fraction flipped in its top bit, the two flips of the sum cancel out, and one signed
// compare gives the carry: -1 in the lanes that carry), its sample pair, and v =
// InterpolateX64, the 48-bit product's shifted low 32 bits.
// `flipped`: low's fraction with its top bit flipped, in every lane (FlippedFraction).
// CLAMP (loads only): the loads start at most at `top` (readable - reach), the lanes' offsets
// grown by what base goes past it. A block whose reads all lie below readable then loads even
// where base + reach would pass the sample's last values: its highest read, base + offset + 1
// <= readable - 1, keeps every offset within the loads' reach - 2.
template <Fetch F, bool CLAMP = false>
AVX2_LOOP inline __m256i Interpolate8(const int16_t* data, uint64_t low, __m256i flipped,
                                      const LaneOffsets& lanes, int32_t top = 0) {
    int32_t base = static_cast<int32_t>(static_cast<uint32_t>(low >> 32));
    const __m256i pf = _mm256_add_epi32(flipped, lanes.fraction);
    __m256i offset = _mm256_sub_epi32(lanes.whole, _mm256_cmpgt_epi32(flipped, lanes.carry_above));
    if constexpr (CLAMP) {
        const int32_t past = base > top ? base - top : 0;
        base -= past;
        offset = _mm256_add_epi32(offset, _mm256_set1_epi32(past));
    }
    __m256i s0, s1;
    FetchValues<F>(data, base, offset, s0, s1);
    const __m256i half_f = _mm256_srli_epi32(pf, 1);
    const __m256i t =
        MulShift8<25>(_mm256_sub_epi32(s1, s0), half_f, _mm256_srli_epi64(half_f, 32));
    return _mm256_add_epi32(_mm256_slli_epi32(s0, 6), t);
}

// Adds the lanes' left and right contributions into the eight frames at `out`, interleaved to
// L0 R0 L1 R1 .. L7 R7 (the lanes hold the frames in the order of FRAME_OF_LANE below).
// SATURATE: an overflow (both operands of one sign, the sum of the other) becomes INT32_MAX or
// INT32_MIN by the sign of the old value; without it the caller has proven that no sum leaves
// the int32 range, where both adds agree.
template <bool SATURATE>
AVX2_LOOP inline void AddFrames8(int32_t* out, __m256i hl, __m256i hr) {
    const __m256i first = _mm256_unpacklo_epi32(hl, hr);   // L0 R0 L1 R1 | L2 R2 L3 R3
    const __m256i second = _mm256_unpackhi_epi32(hl, hr);  // L4 R4 L5 R5 | L6 R6 L7 R7
    __m256i* o = reinterpret_cast<__m256i*>(out);
    if constexpr (SATURATE) {
        _mm256_storeu_si256(o, SaturatingAdd8(_mm256_loadu_si256(o), first));
        _mm256_storeu_si256(o + 1, SaturatingAdd8(_mm256_loadu_si256(o + 1), second));
    } else {
        _mm256_storeu_si256(o, _mm256_add_epi32(_mm256_loadu_si256(o), first));
        _mm256_storeu_si256(o + 1, _mm256_add_epi32(_mm256_loadu_si256(o + 1), second));
    }
}

// AddFrames8 for frames 0 .. frames - 1 of the eight at `out` alone: masked loads and stores
// that touch no other accumulator (the lanes hold the frames in the order of FRAME_OF_LANE,
// so element j of each interleaved half is frame j / 2 of that half).
template <bool SATURATE>
AVX2_LOOP inline void AddFramesMasked8(int32_t* out, __m256i hl, __m256i hr, uint32_t frames) {
    const __m256i first = _mm256_unpacklo_epi32(hl, hr);   // frames 0..3
    const __m256i second = _mm256_unpackhi_epi32(hl, hr);  // frames 4..7
    const __m256i count = _mm256_set1_epi32(static_cast<int32_t>(frames));
    const __m256i frame_of_element = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i in_first = _mm256_cmpgt_epi32(count, frame_of_element);
    const __m256i in_second =
        _mm256_cmpgt_epi32(count, _mm256_add_epi32(frame_of_element, _mm256_set1_epi32(4)));
    int* o = reinterpret_cast<int*>(out);
    const __m256i a = _mm256_maskload_epi32(o, in_first);
    const __m256i b = _mm256_maskload_epi32(o + 8, in_second);
    if constexpr (SATURATE) {
        _mm256_maskstore_epi32(o, in_first, SaturatingAdd8(a, first));
        _mm256_maskstore_epi32(o + 8, in_second, SaturatingAdd8(b, second));
    } else {
        _mm256_maskstore_epi32(o, in_first, _mm256_add_epi32(a, first));
        _mm256_maskstore_epi32(o + 8, in_second, _mm256_add_epi32(b, second));
    }
}

// The lanes of a run hold the next eight frames in the order 0 1 4 5 2 3 6 7: the per-half
// interleave of the left and right lanes (unpacklo, unpackhi) then gives the frames 0-3 and
// 4-7 in buffer order without a lane-crossing shuffle. Volumes are the raw x 128 values for
// ramp and settled, t or w for the scaled loops.
constexpr uint32_t FRAME_OF_LANE[VECTOR_FRAMES] = {0, 1, 4, 5, 2, 3, 6, 7};
struct Lanes {
    __m256i vl, vr;  // the lanes' volumes
    uint64_t low;    // 32.32 position of the block's frame that reads the lowest index
    int32_t* out;
};
// A lane's position is `low` plus m x |step|, m its frame's distance in frames from the
// lowest-reading frame (its frame going forward, 7 minus it going backward): the fraction
// f = low's fraction + the low 32 bits of m x |step|, and the index relative to low's integer
// part base = m x |step| >> 32, plus 1 where that fraction addition carried (LaneOffsets).
struct LaneSteps {
    LaneOffsets offsets;
    __m256i dl8, dr8;  // what eight frames add to the volumes
    uint64_t step8;    // what eight frames add to low (wrapping)
    int32_t top;       // the CLAMP loops' highest load start: readable - reach
};

// `count` blocks of eight frames. Each value is the one of mix_frame.h:
//  1. v = InterpolateX64: 64 s0 + ((s1 - s0) x (f >> 1)) >> 25 (Interpolate8; the true value
//     is within +-2^21).
//  2. h / 2 = SideContribution, by the Gain: exactly "taken as 32-bit", then halved to zero.
//  3. EQUAL (same volumes and deltas on both sides): the left value serves both.
//  4. The saturating add or, where the run cannot overflow, the plain one (AddFrames8).
// CLAMP (loads only): the loads start no later than k.top, for the blocks near the sample's
// end (Interpolate8).
// Without CLAMP, the loads rely on the caller's check that base + reach - 1 is readable.
// The lanes live in registers for the whole loop (the stores into the buffer could otherwise
// alias them).
template <Fetch F, Gain G, bool EQUAL, bool SATURATE, bool CLAMP>
AVX2_LOOP void MixBlocks(Lanes& lanes, const LaneSteps& k, const int16_t* data, uint32_t count) {
    __m256i vl = lanes.vl, vr = lanes.vr;
    const __m256i vl_odd = _mm256_srli_epi64(vl, 32), vr_odd = _mm256_srli_epi64(vr, 32);
    const LaneOffsets offsets = k.offsets;
    const __m256i dl8 = k.dl8, dr8 = k.dr8;
    const uint64_t step8 = k.step8;
    const int32_t top = k.top;
    uint64_t low = lanes.low;
    // low's fraction moves on in the lanes as in `low`, both wrapping at 2^32 (the flipped
    // top bit rides along): one add instead of a broadcast from `low` each block.
    __m256i flipped = FlippedFraction(low);
    const __m256i fraction8 = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(step8)));
    int32_t* out = lanes.out;
    for (uint32_t b = 0; b < count; ++b) {
        const __m256i v = Interpolate8<F, CLAMP>(data, low, flipped, offsets, top);
        const __m256i hl = Contribution<G>(v, vl, vl_odd);
        const __m256i hr = EQUAL ? hl : Contribution<G>(v, vr, vr_odd);
        AddFrames8<SATURATE>(out, hl, hr);
        out += VECTOR_FRAMES * 2;
        if constexpr (G == Gain::ramp) {
            vl = _mm256_add_epi32(vl, dl8);
            vr = _mm256_add_epi32(vr, dr8);
        }
        low += step8;  // eight steps on, wrapping as the plain loop's 64-bit position does
        flipped = _mm256_add_epi32(flipped, fraction8);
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

// m x |step| for the eight lanes' frame distances m (0..7), in 32-bit halves (LaneOffsets).
// m x the fraction part of |step| is below 2^35; its high part is the carry into the whole
// part, m x the integer part.
AVX2_LOOP inline LaneOffsets LaneDistances(__m256i m, uint64_t magnitude) {
    const __m256i step_fraction = _mm256_set1_epi32(Wrap(static_cast<uint32_t>(magnitude)));
    const __m256i step_whole = _mm256_set1_epi32(Wrap(static_cast<uint32_t>(magnitude >> 32)));
    const __m256i even = _mm256_mul_epu32(m, step_fraction);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(m, 32), step_fraction);
    const __m256i carry = _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
    const __m256i fraction = _mm256_mullo_epi32(m, step_fraction);
    const __m256i top = _mm256_set1_epi32(INT32_MIN);
    return {_mm256_xor_si256(fraction, top),
            _mm256_xor_si256(fraction, _mm256_set1_epi32(INT32_MAX)),  // ~f ^ 2^31
            _mm256_add_epi32(_mm256_mullo_epi32(m, step_whole), carry)};
}

// The last 1..7 frames of a run (c.frames) as one block of eight whose other lanes add 0: the
// lanes hold the frames of an eight-frame window of the buffer that starts `shift` frames
// before the run, so that the window stays inside the buffer; the frames of the window outside
// the run are loaded and stored back as they are. MASKED (a buffer of fewer than eight frames,
// shift 0): the loads and stores touch the run's own frames alone. Inactive lanes read the
// values of the run's lowest-reading frame. The formula is the blocks', with the 64-bit
// products of the ramp loops (exact for any volumes); the values come through the loads that
// the step allows, started no later than `reach` values before the sample's end (CLAMP).
template <Fetch F, bool SATURATE>
AVX2_LOOP void MixTail(MixChunk& c, int32_t shift, bool masked) {
    const int32_t t = static_cast<int32_t>(c.frames);
    const __m256i frame = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(FRAME_OF_LANE));
    const __m256i q = _mm256_sub_epi32(frame, _mm256_set1_epi32(shift));  // frame of the run
    const __m256i active =
        _mm256_andnot_si256(_mm256_srai_epi32(q, 31), _mm256_cmpgt_epi32(_mm256_set1_epi32(t), q));
    const bool backward = Backward(c);
    const uint64_t magnitude = Magnitude(c);
    const uint64_t low = backward ? c.position + uint64_t(t - 1) * c.step : c.position;
    const __m256i m =
        _mm256_and_si256(backward ? _mm256_sub_epi32(_mm256_set1_epi32(t - 1), q) : q, active);
    const __m256i v = Interpolate8<F, F != Fetch::gather>(
        c.data, low, FlippedFraction(low), LaneDistances(m, magnitude),
        static_cast<int32_t>(c.readable - ReachOf(F, REACHES)));
    const __m256i vl = _mm256_add_epi32(_mm256_set1_epi32(c.left),
                                        _mm256_mullo_epi32(_mm256_set1_epi32(c.delta_left), q));
    const __m256i vr = _mm256_add_epi32(_mm256_set1_epi32(c.right),
                                        _mm256_mullo_epi32(_mm256_set1_epi32(c.delta_right), q));
    const __m256i hl = _mm256_and_si256(Contribution<Gain::ramp>(v, vl, vl), active);
    const __m256i hr = _mm256_and_si256(Contribution<Gain::ramp>(v, vr, vr), active);
    if (masked)
        AddFramesMasked8<SATURATE>(c.out, hl, hr, c.frames);
    else
        AddFrames8<SATURATE>(c.out - 2 * shift, hl, hr);
    Advance(c, c.frames);
}

}  // namespace

AVX2_LOOP void MixChunkAvx2(MixChunk& c) {
    if (SkipSilentChunk(c)) return;
    const uint32_t blocks = c.frames / VECTOR_FRAMES;
    if (blocks != 0) {
        const BlockPlan p = PlanBlocks(c, VECTOR_FRAMES, blocks, REACHES);
        LaneSteps s;
        const __m256i forward_m =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(FRAME_OF_LANE));
        s.offsets = LaneDistances(
            Backward(c) ? _mm256_sub_epi32(_mm256_set1_epi32(VECTOR_FRAMES - 1), forward_m)
                        : forward_m,
            Magnitude(c));
        Lanes l;
        if (p.gain == Gain::ramp) {
            // Each lane: the volume after its frame's count of steps, wrapping in 32 bits as
            // the plain loop's adds.
            l.vl = _mm256_add_epi32(_mm256_set1_epi32(c.left),
                                    _mm256_mullo_epi32(_mm256_set1_epi32(c.delta_left), forward_m));
            l.vr =
                _mm256_add_epi32(_mm256_set1_epi32(c.right),
                                 _mm256_mullo_epi32(_mm256_set1_epi32(c.delta_right), forward_m));
        } else {
            // Exact: the volumes are multiples of 1 << shift.
            l.vl = _mm256_set1_epi32(c.left >> p.shift);
            l.vr = _mm256_set1_epi32(c.right >> p.shift);
        }
        l.out = c.out;
        l.low = p.low;
        s.step8 = c.step * VECTOR_FRAMES;
        s.dl8 = _mm256_set1_epi32(Wrap(static_cast<uint32_t>(c.delta_left) * VECTOR_FRAMES));
        s.dr8 = _mm256_set1_epi32(Wrap(static_cast<uint32_t>(c.delta_right) * VECTOR_FRAMES));
        s.top = p.top;
        BLOCK_LOOPS[p.loop](l, s, c.data, blocks);
        Advance(c, blocks * VECTOR_FRAMES);  // the output as far as l.out
    }
    if (c.frames == 0) return;
    // The tail as one block, its window moved back to end with the run where it would reach
    // past the buffer's end; masked where the buffer is too short for that.
    const bool past_end = c.buffer_frames - c.out_frame < VECTOR_FRAMES;
    int32_t shift = past_end ? static_cast<int32_t>(VECTOR_FRAMES - c.frames) : 0;
    const bool masked = past_end && static_cast<uint32_t>(shift) > c.out_frame;
    if (masked) shift = 0;
    static constexpr void (*TAILS[8])(MixChunk&, int32_t, bool) = {
        MixTail<Fetch::adjacent, false>, MixTail<Fetch::adjacent, true>,
        MixTail<Fetch::pairs, false>,    MixTail<Fetch::pairs, true>,
        MixTail<Fetch::wide, false>,     MixTail<Fetch::wide, true>,
        MixTail<Fetch::gather, false>,   MixTail<Fetch::gather, true>};
    TAILS[static_cast<uint32_t>(TailFetch(c, REACHES)) * 2 + (c.may_overflow ? 1 : 0)](c, shift,
                                                                                       masked);
}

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
