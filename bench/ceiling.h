// The bare loop: the least work a mixer with linear interpolation does for one voice-frame,
// written straight for AVX2 with nothing around it. Each voice reads two adjacent values at a
// 16.16 position, interpolates with the fraction, scales by its left and right volume and adds
// into 32-bit stereo accumulators; no boundaries, ramps, saturation or loop handling. What it
// costs per voice-frame is a ceiling for the real mixers, which do all of that besides.
// For the benchmarks only.
#pragma once

#include <cstdint>
#include <vector>

namespace ceiling {

// How a block of eight frames fetches its value pairs.
enum class Fetch : uint8_t {
    adjacent,  // steps up to one value a frame: two loads of nine values and a lane permute each
    gather,    // any step: one 32-bit gather per block into a zeroed register
    // The same gather into a register that still holds the previous block's values: the
    // instruction merges into its destination, so each gather waits for the one before it.
    gather_merged,
    // As adjacent, sixteen frames a block in the 512-bit registers of AVX-512.
    adjacent_wide,
};

struct Voice {
    const int16_t* data;  // at least (position >> 16) + 8 x (step >> 16) x blocks + 16 values
    uint32_t position;    // 16.16, index into data
    uint32_t step;        // 16.16 advance per frame; at most 1.0 for Fetch::adjacent
    int32_t left, right;  // volumes, 0..255
};

// True where the processor has AVX2 (the loops run nowhere else); AVX-512 (F, BW) as well for
// Fetch::adjacent_wide.
bool Available(Fetch fetch = Fetch::adjacent);

// Adds `frames` frames (a multiple of 8, of 16 for Fetch::adjacent_wide) of each voice into
// `buffer` (frames x 2 accumulators, left first), eight frames at a time (sixteen for
// adjacent_wide); the voices' positions move on.
void Mix(Fetch fetch, Voice* voices, uint32_t count, int32_t* buffer, uint32_t frames);

// `count` voices on one sample of 64K random values with steps of 0.3 .. 1.0 values a frame for
// Fetch::adjacent and adjacent_wide and 4.2 .. 6 for the gathers, and a buffer of 1024 frames.
// Mixing `start` again for each block keeps every voice inside the sample.
struct Workload {
    std::vector<int16_t> data;
    std::vector<Voice> start, voices;
    std::vector<int32_t> buffer;
};
Workload MakeWorkload(Fetch fetch, uint32_t count);
// One block of 1024 frames of every voice of `w` from its start, into the cleared buffer.
void MixBlock(Fetch fetch, Workload& w);

// The loop's cost on this core: ns per voice-frame of `voices` voices mixing blocks of 1024
// frames, for `seconds` of CPU time, the best of `runs` runs (0 where AVX2 is missing).
double NsPerVoiceFrame(Fetch fetch, uint32_t voices, double seconds, uint32_t runs);

}  // namespace ceiling
