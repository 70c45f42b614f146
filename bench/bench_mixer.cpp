// The mixer on a fixed set of voices (forward loops, ping-pong loops, voices ramping, one
// silent voice) with each frame loop: one 1024-frame block per iteration.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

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

    Fixture() {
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
            v.step = ONE / 3 + k * (ONE / 7);  // about 16 kHz to 130 kHz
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

void Mix(benchmark::State& state, FrameLoop loop) {
    Fixture f;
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
    Mix(state, FrameLoop::avx2);  // the fastest the processor path allows
}
BENCHMARK(BM_MixPlain);
BENCHMARK(BM_MixFast);

}  // namespace

BENCHMARK_MAIN();
