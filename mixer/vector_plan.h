// What the vector frame loops decide alike about a chunk, whatever the width of their blocks
// (eight frames with AVX2, sixteen with AVX-512): how the volume is applied, how the sample
// pairs are fetched at the chunk's step, whether the blocks' loads must be held back from the
// sample's end, and how the chunk moves on after some of its frames. Scalar code only, for
// mixer_avx2.cpp and mixer_avx512.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mixer/mixer_internal.h"

namespace vector_plan {

constexpr uint64_t ONE = uint64_t{1} << 32;  // 1.0 in 32.32
// Settled volumes (x 128) up to this magnitude may take the 32-bit product loops: with
// |v| <= 2^21, v x (volume / 64) and 2 v x (volume / 128) stay below 2^31, as the plain
// loop's h does.
constexpr int32_t SCALED_VOLUME_LIMIT = 65408;  // 511 x 128

// How a loop turns v into a side's contribution h / 2, h = low 32 bits of (v x volume) >> 6.
enum class Gain : uint32_t {
    ramp,       // any volumes, stepping by their deltas: the 64-bit products
    settled,    // any fixed volumes: the 64-bit products, odd lanes of the volume kept
    scaled128,  // fixed volumes 128 t, |t| <= 511: h = 2 v t exactly, so h / 2 = v t
    scaled64,   // fixed volumes 64 w, |w| <= 1022: h = v w exactly
};

// How a loop fetches its lanes' sample pairs (s0, s1) = (data[i], data[i + 1]): by loads from
// the block's lowest index `base` on, as far as |step| allows (each loop's own way), or a gather.
enum class Fetch : uint32_t {
    adjacent,  // |step| <= 1
    pairs,     // |step| <= 2
    wide,      // |step| <= 4
    gather,    // any step: one 32-bit gather at data + i per lane
};
// Values that one block's loads touch from its lowest read on, for each fetch that loads.
struct Reaches {
    uint32_t adjacent, pairs, wide;
};

inline uint32_t ReachOf(Fetch fetch, const Reaches& r) {
    return fetch == Fetch::adjacent ? r.adjacent : fetch == Fetch::pairs ? r.pairs : r.wide;
}

// The loads that a step of `magnitude` (32.32) allows, unless the sample (`readable` values)
// is shorter than their reach: then the gather.
inline Fetch FetchFor(uint64_t magnitude, uint32_t readable, const Reaches& r) {
    const Fetch fetch = magnitude <= ONE       ? Fetch::adjacent
                        : magnitude <= 2 * ONE ? Fetch::pairs
                        : magnitude <= 4 * ONE ? Fetch::wide
                                               : Fetch::gather;
    return fetch != Fetch::gather && readable < ReachOf(fetch, r) ? Fetch::gather : fetch;
}

// Every block loop in one flat table. Index bits: 0-1 the Fetch, 2-3 the Gain, 4 EQUAL (same
// volumes and deltas on both sides), 5 SATURATE, 6 CLAMP (a gather has nothing to clamp and
// takes the plain loop).
constexpr uint32_t LoopIndex(Fetch fetch, Gain gain, bool equal, bool saturate, bool clamp) {
    return static_cast<uint32_t>(fetch) | static_cast<uint32_t>(gain) << 2 | uint32_t{equal} << 4 |
           uint32_t{saturate} << 5 | uint32_t{clamp} << 6;
}
constexpr uint32_t LOOP_COUNT = 128;
constexpr Fetch FetchOf(size_t index) {
    return static_cast<Fetch>(index & 3);
}
constexpr Gain GainOf(size_t index) {
    return static_cast<Gain>((index >> 2) & 3);
}
constexpr bool EqualOf(size_t index) {
    return ((index >> 4) & 1) != 0;
}
constexpr bool SaturateOf(size_t index) {
    return ((index >> 5) & 1) != 0;
}
constexpr bool ClampOf(size_t index) {
    return ((index >> 6) & 1) != 0 && FetchOf(index) != Fetch::gather;
}

inline int32_t Wrap(uint32_t x) {
    return static_cast<int32_t>(x);
}

// The chunk after `frames` of its frames have been mixed: the position and the volumes moved on
// as the plain loop moves them (the volumes wrapping in 32 bits), the output past them.
inline void Advance(MixChunk& c, uint32_t frames) {
    c.position += uint64_t{frames} * c.step;
    c.left = Wrap(static_cast<uint32_t>(c.left) + static_cast<uint32_t>(c.delta_left) * frames);
    c.right = Wrap(static_cast<uint32_t>(c.right) + static_cast<uint32_t>(c.delta_right) * frames);
    c.out += 2 * frames;
    c.out_frame += frames;
    c.frames -= frames;
}

inline bool Backward(const MixChunk& c) {
    return (c.step >> 63) != 0;
}
inline uint64_t Magnitude(const MixChunk& c) {
    return Backward(c) ? 0 - c.step : c.step;
}

// How the `blocks` whole blocks of `width` frames at the start of a chunk are mixed.
struct BlockPlan {
    Gain gain;
    int32_t shift;  // what the scaled loops hold of the volume: t (>> 7) or w (>> 6)
    Fetch fetch;
    int32_t top;  // the highest load start of a block that stays inside the sample
    // 32.32 position of the first block's frame that reads the lowest index: its first frame
    // going forward, its last going backward.
    uint64_t low;
    uint32_t loop;  // the block loop's LoopIndex
};

inline bool Scalable(int32_t volume, int32_t unit) {
    return volume % unit == 0 && volume >= -SCALED_VOLUME_LIMIT && volume <= SCALED_VOLUME_LIMIT;
}

inline BlockPlan PlanBlocks(const MixChunk& c, uint32_t width, uint32_t blocks, const Reaches& r) {
    BlockPlan p{};
    p.gain = Gain::ramp;
    if (c.delta_left == 0 && c.delta_right == 0) {
        p.gain = Gain::settled;
        if (Scalable(c.left, 128) && Scalable(c.right, 128)) {
            p.gain = Gain::scaled128;
            p.shift = 7;
        } else if (Scalable(c.left, 64) && Scalable(c.right, 64)) {
            p.gain = Gain::scaled64;
            p.shift = 6;
        }
    }
    const bool equal = c.left == c.right && c.delta_left == c.delta_right;
    const bool backward = Backward(c);
    const uint64_t magnitude = Magnitude(c);
    // The loads that the step allows. Every read index of a chunk lies in 0 .. readable - 1
    // (MixRun checked it), and the loads of one block touch the lowest lane's index `base` up
    // to base + reach - 1: where base may pass readable - reach (the last blocks going forward,
    // the first going backward), the whole run takes the loop that holds the loads back from
    // the sample's end.
    p.fetch = FetchFor(magnitude, c.readable, r);
    const uint32_t reach = ReachOf(p.fetch, r);
    p.top = static_cast<int32_t>(c.readable - reach);
    p.low = backward ? c.position + (width - 1) * c.step : c.position;
    // The highest load start of the run's blocks: the last block's going forward, the first's
    // going backward.
    const uint64_t highest = backward ? p.low : p.low + uint64_t{blocks - 1} * (magnitude * width);
    const bool clamp = p.fetch != Fetch::gather && (highest >> 32) > uint64_t{c.readable - reach};
    p.loop = LoopIndex(p.fetch, p.gain, equal, c.may_overflow, clamp);
    return p;
}

// The fetch of a chunk's last frames, which hold their loads back from the sample's end.
inline Fetch TailFetch(const MixChunk& c, const Reaches& r) {
    return FetchFor(Magnitude(c), c.readable, r);
}

}  // namespace vector_plan
