// The mixer on a fixed set of voices (forward loops, ping-pong loops, voices ramping, one
// silent voice) with each frame loop, at steps that take the loads and at steps that take the
// gathers: one 1024-frame block per iteration. Beside it the bare loop (bench/ceiling.h) with
// each fetch, the merging gather among them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "bench/ceiling.h"
#include "mixer/convert.h"
#include "mixer/cpu.h"
#include "mixer/mixer_internal.h"
#include "mixer/mixer_state.h"

namespace {

constexpr uint64_t ONE = uint64_t{1} << 32;  // 1.0 in 32.32
constexpr uint32_t VOICES = 16;

struct Fixture {
    std::vector<int16_t> values[3];
    Sample samples[3]{};
    std::vector<Voice> voices;
    std::vector<int32_t> buffer = std::vector<int32_t>(BLOCK_FRAMES * 2);

    // Steps from `low` up by `spread` per voice (32.32).
    explicit Fixture(uint64_t low = ONE / 3, uint64_t spread = ONE / 7) {
        std::mt19937 rng(7);
        const uint32_t lengths[3] = {20000, 3000, 800};
        const uint8_t types[3] = {LOOP_FORWARD, LOOP_PINGPONG, LOOP_FORWARD};
        for (int k = 0; k < 3; ++k) {
            values[k].resize(lengths[k] + 3);
            for (uint32_t i = 0; i < lengths[k]; ++i)
                values[k][i] = static_cast<int16_t>(rng());
            Sample& s = samples[k];
            s.length = lengths[k];
            s.loop_start = lengths[k] / 4;
            s.loop_length = lengths[k] - s.loop_start;
            s.loop_type = types[k];
            s.data = values[k].data();
            values[k][s.loop_start + s.loop_length] =
                types[k] == LOOP_FORWARD ? values[k][s.loop_start] : values[k][s.length - 1];
        }
        for (uint32_t k = 0; k < VOICES; ++k) {
            Voice v{};
            v.sample = &samples[k % 3];
            v.step = low + k * spread;
            v.target_left = static_cast<int32_t>(20 + k * 6);
            v.target_right = static_cast<int32_t>(120 - k * 6);
            v.current_left = v.target_left * 128;
            v.current_right = v.target_right * 128;
            if (k % 4 == 1) v.current_left = v.current_right = 0;  // ramping up each block
            if (k == VOICES - 1)
                v.target_left = v.target_right = v.current_left = v.current_right = 0;
            voices.push_back(v);
        }
    }
};

void Mix(benchmark::State& state, FrameLoop loop, Fixture f = Fixture()) {
    for (auto _ : state) {
        // Voices that ramp start each block from 0 again; the others keep playing.
        for (uint32_t k = 1; k < VOICES; k += 4) {
            f.voices[k].current_left = f.voices[k].current_right = 0;
            f.voices[k].ramp_frames = 0;
        }
        std::fill(f.buffer.begin(), f.buffer.end(), 0);
        MixVoicesWith(loop, f.voices.data(), VOICES,
                      {f.buffer.data(), BLOCK_FRAMES, 0, BLOCK_FRAMES});
        benchmark::DoNotOptimize(f.buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * BLOCK_FRAMES * VOICES);  // voice frames
    state.SetLabel(loop == FrameLoop::plain ? "plain" : CpuPathName(ActiveCpuPath()));
}

void BM_MixPlain(benchmark::State& state) {
    Mix(state, FrameLoop::plain);
}
void BM_MixFast(benchmark::State& state) {
    Mix(state, FrameLoop::avx512);  // the fastest the processor path allows
}
// Steps of 4.3 to 6.2 values a frame: every block gathers.
void BM_MixFastGather(benchmark::State& state) {
    Mix(state, FrameLoop::avx512, Fixture(4 * ONE + ONE / 3, ONE / 8));
}
BENCHMARK(BM_MixPlain);  // steps of 0.33 to 2.5 values a frame, about 16 kHz to 120 kHz
BENCHMARK(BM_MixFast);
BENCHMARK(BM_MixFastGather);

// Silent voices (volumes and targets 0) on loops of 16 to 256 values at 0.4 to 2.2 values a
// frame, a forward and a ping-pong one in turn: each stretch of 1024 frames takes them round
// their loops 2 to 140 times. Moved pass by pass, or across the exact passes at once.
void Silent(benchmark::State& state, SilentAdvance how) {
    std::mt19937 rng(3);
    std::vector<int16_t> values(256 + 3);
    for (int16_t& x : values)
        x = static_cast<int16_t>(rng());
    Sample samples[2]{};
    std::vector<Voice> voices;
    for (uint32_t k = 0; k < VOICES; ++k) {
        Sample& s = samples[k % 2];
        s.length = 256;
        s.loop_start = 0;
        s.loop_length = 256;
        s.loop_type = k % 2 ? LOOP_PINGPONG : LOOP_FORWARD;
        s.data = values.data();
        Voice v{};
        v.sample = &s;
        v.step = ONE * 2 / 5 + k * (ONE / 8) + k * 12345;
        voices.push_back(v);
    }
    // Shorter loops for half of the voices.
    Sample short_loops[2] = {samples[0], samples[1]};
    for (Sample& s : short_loops)
        s.loop_length = s.length = 16;
    for (uint32_t k = 0; k < VOICES; k += 2)
        voices[k].sample = &short_loops[k / 2 % 2];
    std::vector<int32_t> buffer(BLOCK_FRAMES * 2);
    UseSilentAdvance(how);
    for (auto _ : state) {
        MixVoicesWith(FrameLoop::avx512, voices.data(), VOICES,
                      {buffer.data(), BLOCK_FRAMES, 0, BLOCK_FRAMES});
        benchmark::DoNotOptimize(voices.data());
    }
    UseSilentAdvance(SilentAdvance::arithmetic);
    state.SetItemsProcessed(state.iterations() * BLOCK_FRAMES * VOICES);  // voice frames
}
BENCHMARK_CAPTURE(Silent, passes, SilentAdvance::passes);
BENCHMARK_CAPTURE(Silent, arithmetic, SilentAdvance::arithmetic);

// The block conversion on each processor path, at unity and at a lower master volume, on
// accumulators of a few loud voices (most within 16 bits of output, some beyond the clip).
void Convert(benchmark::State& state, CpuPath cpu, uint32_t master_volume) {
    std::mt19937 rng(9);
    std::vector<int32_t> mix(BLOCK_FRAMES * 2);
    for (int32_t& a : mix)
        a = static_cast<int32_t>(rng()) >> (2 + rng() % 8);
    std::vector<int16_t> out(BLOCK_FRAMES * 2);
    const std::atomic<uint32_t> volume{master_volume};
    UseCpuPath(cpu);
    const char* path = CpuPathName(ActiveCpuPath());
    for (auto _ : state) {
        const BlockLevels levels = ConvertBlock(mix.data(), out.data(), volume);
        benchmark::DoNotOptimize(levels);
        benchmark::DoNotOptimize(out.data());
    }
    UseCpuPath(BestCpuPath());
    state.SetItemsProcessed(state.iterations() * BLOCK_FRAMES);  // output frames
    state.SetLabel(path);
}
BENCHMARK_CAPTURE(Convert, generic_unity, CpuPath::generic, 32768);
BENCHMARK_CAPTURE(Convert, avx2_unity, CpuPath::avx2, 32768);
BENCHMARK_CAPTURE(Convert, avx2_lower, CpuPath::avx2, 26029);
BENCHMARK_CAPTURE(Convert, wide_unity, CpuPath::avx512, 32768);
BENCHMARK_CAPTURE(Convert, wide_lower, CpuPath::avx512, 26029);

// The bare loop, 16 voices, steps up to one value a frame for the loads and above four for the
// gathers; the merging gather shows what a destination that holds the previous block costs.
void BM_Ceiling(benchmark::State& state, ceiling::Fetch fetch) {
    if (!ceiling::Available(fetch)) {
        state.SkipWithError(fetch == ceiling::Fetch::adjacent_wide ? "no AVX-512 on this processor"
                                                                   : "no AVX2 on this processor");
        return;
    }
    ceiling::Workload w = ceiling::MakeWorkload(fetch, VOICES);
    for (auto _ : state)
        ceiling::MixBlock(fetch, w);
    state.SetItemsProcessed(state.iterations() * BLOCK_FRAMES * VOICES);  // voice frames
}
BENCHMARK_CAPTURE(BM_Ceiling, adjacent, ceiling::Fetch::adjacent);
BENCHMARK_CAPTURE(BM_Ceiling, adjacent_wide, ceiling::Fetch::adjacent_wide);
BENCHMARK_CAPTURE(BM_Ceiling, gather, ceiling::Fetch::gather);
BENCHMARK_CAPTURE(BM_Ceiling, gather_merged, ceiling::Fetch::gather_merged);

}  // namespace

BENCHMARK_MAIN();
