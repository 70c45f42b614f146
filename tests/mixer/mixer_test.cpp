// The voice mixer on voices and buffers set up by hand: ramps, loops, ends, steps and
// saturation, each checked with every frame loop; then the loops against each other on random
// voices, and windows that touch nothing of their buffer outside them.
#include "mixer/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mixer/cpu.h"
#include "mixer/mixer_internal.h"
#include "mixer/mixer_state.h"
#include "tests/support/tick_stepper.h"
#include "tests/support/watchdog.h"

namespace {

// A sample as the loader leaves it: length + 3 values, the guard at the loop end, zeros after.
// The values live in a vector of exactly that size, so a sanitizer build catches any read
// outside them.
struct TestSample {
    std::vector<int16_t> values;
    Sample sample{};

    TestSample(std::vector<int16_t> v, uint32_t loop_start, uint32_t loop_length,
               uint8_t loop_type) {
        const uint32_t length = static_cast<uint32_t>(v.size());
        values = v;
        values.resize(length + 3, 0);
        if (loop_type == LOOP_NONE) {
            loop_start = 0;
            loop_length = length;
        }
        const uint32_t e = loop_start + loop_length;
        if (loop_type == LOOP_FORWARD) values[e] = values[loop_start];
        if (loop_type == LOOP_PINGPONG) values[e] = values[e - 1];
        sample.length = length;
        sample.loop_start = loop_start;
        sample.loop_length = loop_length;
        sample.loop_type = loop_type;
        sample.data = values.data();
    }
};

std::vector<int16_t> Ramp(uint32_t n, int16_t scale) {
    std::vector<int16_t> v(n);
    for (uint32_t i = 0; i < n; ++i)
        v[i] = static_cast<int16_t>(static_cast<int32_t>(i + 1) * scale);
    return v;
}

constexpr uint64_t ONE = uint64_t{1} << 32;  // 1.0 in 32.32

// `count` voices and a cleared buffer of `frames` frames of the test's own, for the mixer's
// entry to work on. The buffer is exactly that long, so a sanitizer build catches any write
// past it.
class Voices {
  public:
    explicit Voices(uint32_t count, uint32_t frames = BLOCK_FRAMES)
        : voices_(count), buffer_(size_t{frames} * 2) {}
    Voice& operator[](size_t k) { return voices_[k]; }
    // Adds buffer frames first .. first + count - 1 of every voice through `loop`.
    void Mix(FrameLoop loop, uint32_t first, uint32_t count) {
        MixVoicesWith(loop, voices_.data(), static_cast<uint32_t>(voices_.size()),
                      {buffer_.data(), static_cast<uint32_t>(buffer_.size() / 2), first, count});
    }
    std::vector<int32_t>& Buffer() { return buffer_; }
    int32_t Left(uint32_t frame) const { return buffer_[frame * 2]; }
    void Clear() { std::fill(buffer_.begin(), buffer_.end(), 0); }

  private:
    std::vector<Voice> voices_;
    std::vector<int32_t> buffer_;
};

// A voice playing `s` from `position` at `step`, its volumes already settled at `volume`.
Voice Playing(const Sample& s, uint64_t step, int32_t volume = 64, int32_t position = 0) {
    Voice v{};
    v.sample = &s;
    v.step = step;
    v.position = position;
    v.target_left = v.target_right = volume;
    v.current_left = v.current_right = volume * static_cast<int32_t>(VOLUME_SCALE);
    return v;
}

// A frame loop and the processor path it runs on.
struct Variant {
    const char* name;
    FrameLoop loop;
    CpuPath cpu;
};
const Variant VARIANTS[] = {
    {"Plain", FrameLoop::plain, CpuPath::generic},
    {"Fast", FrameLoop::avx2, CpuPath::avx2},  // the best path the processor has
    {"FastGeneric", FrameLoop::portable, CpuPath::generic},
};

class MixerTest : public ::testing::TestWithParam<Variant> {
  protected:
    void SetUp() override { UseCpuPath(GetParam().cpu); }
    void TearDown() override {
        ResetMixer();
        ResetSongState();
    }
    void Mix(Voices& v, uint32_t first, uint32_t count) { v.Mix(GetParam().loop, first, count); }
};

TEST_P(MixerTest, IdleAndEmptySampleVoicesAddNothing) {
    Voices v(2);
    v[0] = Voice{};  // idle
    v[1] = Playing(EmptySample(), ONE);
    Mix(v, 0, BLOCK_FRAMES);
    for (int32_t a : v.Buffer())
        ASSERT_EQ(a, 0);
    EXPECT_EQ(v[0].sample, nullptr);
    EXPECT_EQ(v[1].sample, nullptr);  // distance 0: reached its end at once and stopped
}

TEST_P(MixerTest, RampRisesFromZeroToTheTargetOver128Frames) {
    TestSample s(std::vector<int16_t>(64, 1000), 0, 64, LOOP_FORWARD);
    Voices v(1);
    v[0] = Playing(s.sample, ONE, 127);
    v[0].current_left = v[0].current_right = 0;
    Mix(v, 0, 100);  // the ramp runs across calls
    EXPECT_EQ(v[0].ramp_frames, 28);
    EXPECT_EQ(v[0].current_left, 100 * 127);
    Mix(v, 100, 200);
    EXPECT_EQ(v[0].ramp_frames, 0);
    EXPECT_EQ(v[0].delta_left, 0);
    EXPECT_EQ(v[0].current_left, 127 * 128);
    EXPECT_EQ(v[0].current_right, 127 * 128);
    // Frame k of the ramp: v = 64000, volume 127k -> (64000 x 127k >> 6) / 2 = 63500k; settled:
    // 64 x 127 x 1000.
    for (uint32_t k = 0; k < 128; ++k)
        ASSERT_EQ(v.Left(k), int32_t(63500 * k)) << k;
    for (uint32_t k = 128; k < 300; ++k)
        ASSERT_EQ(v.Left(k), 64 * 127 * 1000) << k;
    EXPECT_EQ(v.Buffer()[1], v.Buffer()[0]);
}

TEST_P(MixerTest, TargetsChangedMidRampRestartFromTheCurrentVolume) {
    TestSample s(std::vector<int16_t>(64, 1000), 0, 64, LOOP_FORWARD);
    Voices v(1);
    v[0] = Playing(s.sample, ONE, 127);
    v[0].current_left = v[0].current_right = 0;
    Mix(v, 0, 64);
    ASSERT_EQ(v[0].current_left, 64 * 127);  // 8128
    v[0].target_left = 100;
    Mix(v, 64, 200);
    // New ramp: (12800 - 8128) >> 7 = 36 a frame for 128 frames: 12736, 64 short of 12800.
    EXPECT_EQ(v[0].ramp_key, 100u * 65536 + 127);
    EXPECT_EQ(v[0].current_left, 8128 + 36 * 128);
    // The right side had 64 frames of its ramp left when the ramp restarted: its own new delta
    // (16256 - 8128) >> 7 = 63 ran 128 frames.
    EXPECT_EQ(v[0].current_right, 8128 + 63 * 128);
    EXPECT_EQ(v[0].ramp_frames, 0);
}

TEST_P(MixerTest, ForwardLoopKeepsItsFractionAndFoldsAStepLargerThanTheLoop) {
    // Loop 8..12 of 16 values; step 5.75 (its low 5 bits are 0, so frame counts are exact).
    TestSample s(Ramp(16, 100), 8, 4, LOOP_FORWARD);
    const uint64_t step = 5 * ONE + 3 * ONE / 4;
    Voices one(1);
    one[0] = Playing(s.sample, step);
    for (uint32_t k = 1; k <= 40; ++k) {
        Mix(one, k - 1, 1);
        // Unfolded position x = k x 5.75; once past the loop end it folds into 8..12.
        const uint64_t x = k * step;
        uint64_t expected = x;
        if (x >= 12 * ONE) expected = 8 * ONE + (x - 8 * ONE) % (4 * ONE);
        ASSERT_EQ(uint64_t(one[0].position) * ONE + one[0].position_frac, expected) << k;
    }
    std::vector<int32_t> by_frame(one.Buffer().begin(), one.Buffer().begin() + 80);
    const Voice after_frames = one[0];

    Voices all(1);  // the same 40 frames in one call: same bytes, same voice
    all[0] = Playing(s.sample, step);
    Mix(all, 0, 40);
    EXPECT_EQ(std::vector<int32_t>(all.Buffer().begin(), all.Buffer().begin() + 80), by_frame);
    EXPECT_EQ(all[0].position, after_frames.position);
    EXPECT_EQ(all[0].position_frac, after_frames.position_frac);
    // The frame before the first wrap (x = 11.5) blends towards the guard, data[12] = data[8]:
    // s0 = 1200, s1 = 900 -> v = 64 x 1050; at volume 64 the frame adds 64 v.
    EXPECT_EQ(by_frame[4], 64 * 64 * 1050);
}

TEST_P(MixerTest, PingPongBouncesAtSampleZeroAndOverLoopsShorterThanAStep) {
    struct Case {
        uint32_t length, loop_start, loop_length;
        uint64_t step;
        int32_t start;
    };
    // Integer steps from a half-way start: positions never land on a turning point, so the
    // unfolded position gives the expected one and its direction exactly.
    const Case cases[] = {
        {8, 0, 4, 3 * ONE, 1},  // backward passes end below 0 and bounce back
        {8, 4, 2, 5 * ONE, 3},  // several bounces in one boundary
        {16, 5, 3, 7 * ONE, 0},
    };
    for (const Case& c : cases) {
        TestSample s(Ramp(c.length, 50), c.loop_start, c.loop_length, LOOP_PINGPONG);
        Voices v(1);
        v[0] = Playing(s.sample, c.step, 64, c.start);
        v[0].position_frac = uint32_t{1} << 31;
        const int64_t ls = c.loop_start * int64_t(ONE), ll = c.loop_length * int64_t(ONE);
        for (uint32_t k = 1; k <= 60; ++k) {
            Mix(v, k - 1, 1);
            const int64_t x = c.start * int64_t(ONE) + int64_t(ONE / 2) + int64_t(k * c.step);
            int64_t expected = x;
            bool backward = false;
            if (x >= ls + ll) {
                const int64_t phase = (x - ls) % (2 * ll);
                backward = phase > ll;
                expected = backward ? ls + 2 * ll - phase : ls + phase;
            }
            const int64_t got = int64_t(v[0].position) * int64_t(ONE) + v[0].position_frac;
            ASSERT_EQ(got, expected)
                << "loop " << c.loop_start << "+" << c.loop_length << " frame " << k;
            ASSERT_EQ(v[0].backward, backward ? 1 : 0) << k;
            ASSERT_NE(v[0].sample, nullptr);
        }
    }
}

TEST_P(MixerTest, ABackwardPassThatEndsOneFramePastZeroReadsIndexMinusOneAsSilence) {
    // Step 2^30 + 31 and a distance of 2^31 + 61 above the loop start 0: shifted, both lose
    // their low bits and the count comes out 3 where 2 frames reach the start, so the third
    // frame is mixed at -1 + (1 - 2^-32).
    TestSample s(Ramp(8, 1000), 0, 4, LOOP_PINGPONG);
    Voices v(1);
    v[0] = Playing(s.sample, (ONE >> 2) + 31);
    v[0].backward = 1;
    v[0].position_frac = (uint32_t{1} << 31) + 61;
    Mix(v, 0, 4);
    // Frame 2 reads data[-1] (as 0) and data[0] = 1000 with f = 1 - 2^-32: v = 63999.
    EXPECT_EQ(v.Left(2), 64 * 63999);
    EXPECT_EQ(v[0].backward, 0);
    EXPECT_NE(v[0].sample, nullptr);
}

// A forward loop of one value at 0, the voice less than 2^-27 of a value short of its end: the
// shifted distance is 0. One frame takes it across, and the wrap brings it back into the loop
// (handling the boundary at once would wrap 0 to 0 again, for ever).
TEST_P(MixerTest, AVoiceAFractionShortOfItsBoundaryMixesOneFrameAndWraps) {
    TestSample s({1000}, 0, 1, LOOP_FORWARD);
    const uint64_t step = 572662306;  // 6400 Hz
    Voices v(1);
    v[0] = Playing(s.sample, step);
    v[0].position_frac = 0xFFFFFFFA;  // 6 units short of 1.0
    {
        testkit::Watchdog watchdog(10, "mixing a voice 6 units short of its loop end");
        Mix(v, 0, 1);
        EXPECT_EQ(v[0].position, 0);
        EXPECT_EQ(v[0].position_frac, static_cast<uint32_t>(0xFFFFFFFA + step));
        Mix(v, 1, BLOCK_FRAMES - 1);
    }
    // Guard and value are 1000: every frame adds 64 x 64 x 1000.
    for (uint32_t k = 0; k < BLOCK_FRAMES; ++k)
        ASSERT_EQ(v.Left(k), 64 * 64 * 1000) << k;
}

// Degenerate loops of one and two values, forward and ping-pong, both directions, from
// positions a frame and a fraction short of the end, at it and past it, at steps below, at and
// above one value a frame: every call returns, a looping voice keeps playing, and its position
// stays within a step of the loop.
TEST_P(MixerTest, DegenerateLoopsAlwaysReturnAndKeepPlaying) {
    struct Loop {
        uint32_t length, loop_start, loop_length;
    };
    const Loop loops[] = {{1, 0, 1}, {2, 0, 2}, {2, 1, 1}, {3, 1, 2}, {4, 2, 1}};
    const uint64_t steps[] = {
        0, 6, ONE / 3, ONE - 1, ONE, ONE + 1, 3 * ONE / 2, 2 * ONE + 572662306, 37 * ONE + 12345};
    // Offsets from the loop end e, in 32.32: a frame (one step) short, a fraction short, at it,
    // a fraction past, a frame past.
    enum Start { FRAME_SHORT, FRACTION_SHORT, AT_END, FRACTION_PAST, FRAME_PAST };
    std::vector<int16_t> values(4, 1000);
    for (const Loop& loop : loops)
        for (uint8_t type : {LOOP_FORWARD, LOOP_PINGPONG})
            for (uint64_t step : steps)
                for (int start = FRAME_SHORT; start <= FRAME_PAST; ++start)
                    for (uint8_t backward : {uint8_t{0}, uint8_t{1}}) {
                        TestSample s(
                            std::vector<int16_t>(values.begin(), values.begin() + loop.length),
                            loop.loop_start, loop.loop_length, type);
                        const int64_t e = int64_t{loop.loop_start + loop.loop_length} << 32;
                        const int64_t offsets[] = {-static_cast<int64_t>(step), -6, 0, 6,
                                                   static_cast<int64_t>(step)};
                        // Backward from the loop start's side: the same offsets above it.
                        const int64_t ls = int64_t{loop.loop_start} << 32;
                        const int64_t p = backward ? ls - offsets[start] : e + offsets[start];
                        Voices v(1);
                        v[0] = Playing(s.sample, step);
                        v[0].position = static_cast<int32_t>(p >> 32);
                        v[0].position_frac = static_cast<uint32_t>(p);
                        v[0].backward = backward;
                        const std::string what =
                            "mixing loop " + std::to_string(loop.loop_start) + "+" +
                            std::to_string(loop.loop_length) + " type " + std::to_string(type) +
                            " step " + std::to_string(step) + " start " + std::to_string(start) +
                            " backward " + std::to_string(backward);
                        testkit::Watchdog watchdog(10, what);
                        for (uint32_t n : {1u, 7u, 1u, 300u, 1u, 715u}) {
                            v.Clear();
                            Mix(v, 0, n);
                            if (v[0].sample == nullptr) break;  // left its sample behind
                        }
                        // A voice that starts past the end it heads for is left alone until
                        // something moves it, and a forward loop has no backward pass: those
                        // only have to return. Any other keeps sounding (only a read at index -1
                        // can give a silent frame) within a step of its loop.
                        if (start >= FRACTION_PAST || (backward && type == LOOP_FORWARD)) continue;
                        EXPECT_NE(v[0].sample, nullptr) << what;
                        uint32_t sounding = 0;
                        for (uint32_t k = 0; k < 715; ++k)
                            sounding += v.Left(k) != 0 ? 1u : 0u;
                        EXPECT_GT(sounding, 715u / 2) << what;
                        const int64_t at = (int64_t{v[0].position} << 32) + v[0].position_frac;
                        const int64_t reach =
                            static_cast<int64_t>(std::max<uint64_t>(v[0].step, uint64_t{1} << 32));
                        EXPECT_GE(at, ls - reach - (int64_t{1} << 32)) << what;
                        EXPECT_LE(at, e + reach) << what;
                    }
}

TEST_P(MixerTest, NonLoopingEndsAndLoopType3StopAtTheirEnd) {
    // Type 3 keeps its loop points and stops at the loop end (8), not at the sample end (16).
    for (uint8_t type : {uint8_t{LOOP_NONE}, uint8_t{3}}) {
        TestSample s(std::vector<int16_t>(16, 1000), 4, 4, type);
        const uint32_t end = type == 3 ? 8 : 16;
        Voices v(1);
        v[0] = Playing(s.sample, ONE);
        Mix(v, 0, end);  // a stretch that ends exactly at the boundary handles it in the same call
        EXPECT_EQ(v[0].sample, nullptr) << int(type);
        EXPECT_EQ(v[0].position, 0);
        EXPECT_EQ(v[0].position_frac, 0u);
        Mix(v, 0, 100);
        EXPECT_NE(v.Left(end - 1), 0);
        for (uint32_t k = end; k < 100; ++k)
            ASSERT_EQ(v.Left(k), 0) << k;
    }
}

TEST_P(MixerTest, AZeroStepPlaysAtTheFallbackStepAndKeepsIt) {
    TestSample s(Ramp(4000, 1), 0, 4000, LOOP_FORWARD);
    Voices v(1);
    v[0] = Playing(s.sample, 0);
    Mix(v, 0, 10);
    EXPECT_EQ(v[0].step, FALLBACK_STEP);
    EXPECT_EQ(v[0].position, 0);
    EXPECT_EQ(v[0].position_frac, 10u * FALLBACK_STEP);
}

TEST_P(MixerTest, LargeStepsGetAnExactFrameCount) {
    // Integer parts of 32 and more: the shifted step no longer describes them. Each voice must
    // stop after exactly ceil(3000 / step) frames with its step untouched.
    const uint64_t steps[] = {31 * ONE + ONE / 2, 32 * ONE, 298 * ONE, 1000 * ONE + 3 * ONE / 4,
                              (uint64_t{1} << 63) + 12345};
    for (uint64_t step : steps) {
        TestSample s(std::vector<int16_t>(3000, 1000), 0, 0, LOOP_NONE);
        Voices v(1);
        v[0] = Playing(s.sample, step);
        Mix(v, 0, BLOCK_FRAMES);
        const uint64_t frames = (3000 * ONE + step - 1) / step;
        EXPECT_EQ(v[0].sample, nullptr) << step;
        EXPECT_EQ(v[0].step, step);
        for (uint32_t k = 0; k < 20; ++k)
            ASSERT_EQ(v.Left(k) != 0, k < frames) << step << " frame " << k;
    }
}

TEST_P(MixerTest, FrameCountsBeyond32BitsSaturate) {
    // A 32-unit step (s = 1) at 32 values from the end: the quotient is exactly 2^32. Cut to
    // 32 bits it would be 0 and end the voice at once.
    TestSample s(std::vector<int16_t>(64, 1000), 0, 0, LOOP_NONE);
    Voices v(1);
    v[0] = Playing(s.sample, 32, 64, 32);
    Mix(v, 0, BLOCK_FRAMES);
    EXPECT_NE(v[0].sample, nullptr);
    EXPECT_EQ(v[0].position, 32);
    EXPECT_EQ(v[0].position_frac, 32u * BLOCK_FRAMES);
    EXPECT_EQ(v.Left(BLOCK_FRAMES - 1), 64 * 64 * 1000);
}

TEST_P(MixerTest, AddsIntoTheBufferAndSaturatesInsteadOfWrapping) {
    TestSample s(std::vector<int16_t>(64, 32767), 0, 64, LOOP_FORWARD);
    Voices v(16);  // 16 voices at volume 127 add 64 x 127 x 32767 each: far beyond 2^31
    for (size_t k = 0; k < 16; ++k)
        v[k] = Playing(s.sample, ONE, 127);
    v.Buffer()[0] = 5;
    v.Buffer()[2] = -(64 * 127 * 32767);  // one voice's worth below zero
    Mix(v, 0, 2);
    EXPECT_EQ(v.Buffer()[0], INT32_MAX);
    EXPECT_EQ(v.Buffer()[1], INT32_MAX);
    EXPECT_EQ(v.Buffer()[2], INT32_MAX);
    EXPECT_EQ(v.Buffer()[4], 0);  // frame 2 is outside the stretch

    Voices one(1);
    one[0] = Playing(s.sample, ONE, 127);
    one.Buffer()[6] = 1000;
    Mix(one, 3, 1);
    EXPECT_EQ(one.Buffer()[6], 1000 + 64 * 127 * 32767);  // mixing adds, never clears

    // One voice alone overflows an accumulator that was already near the limit: the headroom
    // must count what the buffer held before the call, on either side.
    Voices near_limit(1);
    near_limit[0] = Playing(s.sample, ONE, 127);
    for (uint32_t k = 0; k < 64; ++k) {
        near_limit.Buffer()[2 * k] = INT32_MAX - 1000;
        near_limit.Buffer()[2 * k + 1] = INT32_MIN + 1000;
    }
    near_limit[0].current_right = -127 * 128;  // a negative volume pushes the right side down
    near_limit[0].target_right = -127;
    Mix(near_limit, 0, 64);
    for (uint32_t k = 0; k < 64; ++k) {
        ASSERT_EQ(near_limit.Buffer()[2 * k], INT32_MAX) << k;
        ASSERT_EQ(near_limit.Buffer()[2 * k + 1], INT32_MIN) << k;
    }
}

TEST_P(MixerTest, AClearedBlockIsTakenAsZeroOnlyWhereNoStretchHasBeenYet) {
    // MixVoices skips measuring the frames that no stretch has reached since ClearMixBuffer.
    // Four loud voices never overflow a zero buffer, so a stretch taken as zero may add without
    // saturating: taking a stretch mixed before as zero would wrap it. The voices are those of
    // a loaded song of eight channels, set up by hand.
    TestSample s(std::vector<int16_t>(64, 32767), 0, 64, LOOP_FORWARD);
    const int32_t one = 64 * 127 * 32767;  // what one voice adds to a frame
    ASSERT_TRUE(testkit::LoadXm(testkit::SimpleModule(8, 4)));
    ASSERT_EQ(song.channel_count, 8u);
    UseFrameLoop(GetParam().loop);
    for (int k = 0; k < 16; ++k)
        song.voices[k] = Playing(s.sample, ONE, 127);
    ClearMixBuffer();
    MixVoices(0, 32);  // 16 voices: saturated
    for (int k = 4; k < 16; ++k)
        song.voices[k] = Voice{};
    MixVoices(0, 32);   // the same frames again: still saturated
    MixVoices(32, 32);  // not reached yet: four voices' worth
    const int32_t* mixed = mixer_state.MixBuffer;
    for (uint32_t k = 0; k < 32; ++k)
        ASSERT_EQ(mixed[2 * k], INT32_MAX) << k;
    for (uint32_t k = 32; k < 64; ++k)
        ASSERT_EQ(mixed[2 * k], 4 * one) << k;
}

INSTANTIATE_TEST_SUITE_P(Variants, MixerTest, ::testing::ValuesIn(VARIANTS),
                         [](const auto& test) { return std::string(test.param.name); });

// Random voices, sane and wild, through the plain loop and the fast one on every processor
// path: identical buffers and identical voices. Wild states (positions outside the sample,
// huge steps, odd volumes) must also stay inside the samples' values, which a sanitizer build
// checks.
TEST(MixerVariants, FastLoopMatchesThePlainLoopOnRandomVoices) {
    for (const CpuPath cpu : {CpuPath::avx2, CpuPath::generic})
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            UseCpuPath(cpu);
            SCOPED_TRACE(CpuPathName(ActiveCpuPath()));
            std::mt19937_64 rng(seed);
            auto pick = [&](uint64_t n) { return rng() % n; };
            std::vector<TestSample> samples;
            samples.reserve(10);
            for (int k = 0; k < 8; ++k) {
                const uint32_t length = 1 + static_cast<uint32_t>(pick(k < 4 ? 40 : 5000));
                std::vector<int16_t> values(length);
                for (auto& x : values)
                    x = static_cast<int16_t>(rng());
                const uint32_t ls = static_cast<uint32_t>(pick(length));
                const uint32_t ll = 1 + static_cast<uint32_t>(pick(length - ls));
                samples.emplace_back(values, ls, ll, static_cast<uint8_t>(pick(4)));
            }
            const bool wild = seed % 4 == 0;
            std::vector<Voice> start(24);
            for (Voice& v : start) {
                const Sample& s = samples[pick(samples.size())].sample;
                v = Voice{};
                if (pick(8) == 0) continue;  // idle
                v.sample = &s;
                const uint64_t steps[] = {pick(ONE), pick(4 * ONE), pick(40 * ONE), 0, pick(64)};
                v.step = wild ? rng() >> pick(64) : steps[pick(5)];
                v.position = wild ? static_cast<int32_t>(rng()) >> pick(32)
                                  : static_cast<int32_t>(pick(s.length));
                v.position_frac = static_cast<uint32_t>(rng());
                v.backward = s.loop_type == LOOP_PINGPONG ? static_cast<uint8_t>(pick(2)) : 0;
                v.target_left = static_cast<int32_t>(pick(128));
                v.target_right = static_cast<int32_t>(pick(128));
                v.current_left = static_cast<int32_t>(pick(128 * 128));
                v.current_right = pick(3) == 0 ? 0 : static_cast<int32_t>(pick(128 * 128));
                if (wild && pick(3) == 0) v.current_left = static_cast<int32_t>(rng());
                if (!wild && pick(3) == 0) {
                    // Settled on the target (x 128) or half a step below it (x 64, too small to
                    // ramp), often the same on both sides: the fast loop's settled cases.
                    v.current_left = v.target_left * 128 - (pick(2) ? 64 : 0);
                    if (pick(2)) v.target_right = v.target_left;
                    v.current_right = v.target_right * 128 - (v.current_left % 128 != 0 ? 64 : 0);
                }
            }
            // Silent voices on short loops of both kinds, many loop passes a stretch: some silent
            // from the start, some ramping down to silence within the call, some going silent
            // only once a later stretch retargets them to 0 (the fast variant stops building runs
            // for them). Their own generator leaves the draws above as they were.
            std::mt19937_64 quiet(seed * 7919);
            auto pick_quiet = [&](uint64_t n) { return quiet() % n; };
            for (uint8_t type : {uint8_t{LOOP_FORWARD}, uint8_t{LOOP_PINGPONG}}) {
                const uint32_t length = 2 + static_cast<uint32_t>(pick_quiet(60));
                std::vector<int16_t> values(length);
                for (auto& x : values)
                    x = static_cast<int16_t>(quiet());
                const uint32_t ls = static_cast<uint32_t>(pick_quiet(length));
                const uint32_t ll = 1 + static_cast<uint32_t>(pick_quiet(length - ls));
                samples.emplace_back(values, ls, ll, type);
            }
            for (size_t k = 0; k < 8; ++k) {
                const Sample& s = samples[8 + k % 2].sample;
                Voice v{};
                v.sample = &s;
                const uint64_t steps[] = {pick_quiet(ONE),      pick_quiet(8 * ONE),
                                          pick_quiet(40 * ONE), 0,
                                          pick_quiet(64),       pick_quiet(uint64_t{1} << 42)};
                v.step = steps[pick_quiet(6)];
                v.position = static_cast<int32_t>(pick_quiet(s.length));
                v.position_frac = static_cast<uint32_t>(quiet());
                v.backward = s.loop_type == LOOP_PINGPONG ? static_cast<uint8_t>(pick_quiet(2)) : 0;
                const size_t kind = k / 2 % 4;  // 0, 1: silent; 2: fading out; 3: audible
                if (kind == 2) {
                    v.current_left = static_cast<int32_t>(pick_quiet(128 * 128));
                    v.current_right = static_cast<int32_t>(pick_quiet(3)) - 1;  // -1, 0 or 1
                } else if (kind == 3) {
                    v.target_left = v.target_right = static_cast<int32_t>(1 + pick_quiet(127));
                    v.current_left = v.current_right = v.target_left * 128;
                }
                start.push_back(v);
            }
            std::vector<uint32_t> stretches;
            for (uint32_t left = 3 * BLOCK_FRAMES; left != 0;) {
                const uint32_t n =
                    std::min<uint32_t>(left, 1 + static_cast<uint32_t>(pick(BLOCK_FRAMES)));
                stretches.push_back(n);
                left -= n;
            }
            std::vector<int32_t> out[2];
            std::vector<Voice> end[2];
            const FrameLoop loops[2] = {FrameLoop::plain, FrameLoop::avx2};
            for (int variant = 0; variant < 2; ++variant) {
                Voices v(static_cast<uint32_t>(start.size()));
                for (size_t k = 0; k < start.size(); ++k)
                    v[k] = start[k];
                for (uint32_t n : stretches) {
                    // Retarget some voices between stretches, as the update does between ticks.
                    std::mt19937 retarget(n);
                    for (size_t k = 0; k < start.size(); k += 1 + retarget() % 4)
                        v[k].target_left = static_cast<int32_t>(retarget() % 128);
                    // ... and silence some of the short-loop voices, others sound again.
                    std::mt19937 hush(n * 13 + seed);
                    for (size_t k = 24; k < start.size(); ++k)
                        if (hush() % 3 == 0) v[k].target_left = v[k].target_right = 0;

                    // Some stretches start on a loud buffer, so that the fast loop's choice
                    // between saturating and plain adds is tested at both ends.
                    std::mt19937 fill(n * 7 + seed);
                    for (int32_t& a : v.Buffer())
                        a = seed % 3 == 0 ? static_cast<int32_t>(fill()) >> (fill() % 4) : 0;
                    v.Mix(loops[variant], BLOCK_FRAMES - n, n);
                    out[variant].insert(out[variant].end(), v.Buffer().begin(), v.Buffer().end());
                }
                for (size_t k = 0; k < start.size(); ++k)
                    end[variant].push_back(v[k]);
            }
            ASSERT_EQ(out[0], out[1]) << "seed " << seed;
            for (size_t k = 0; k < start.size(); ++k) {
                const Voice &a = end[0][k], &b = end[1][k];
                ASSERT_TRUE(a.sample == b.sample && a.position == b.position &&
                            a.position_frac == b.position_frac && a.step == b.step &&
                            a.current_left == b.current_left &&
                            a.current_right == b.current_right && a.delta_left == b.delta_left &&
                            a.delta_right == b.delta_right && a.ramp_frames == b.ramp_frames &&
                            a.ramp_key == b.ramp_key && a.backward == b.backward)
                    << "seed " << seed << " voice " << k;
            }
        }
    ResetMixer();
}

// A window changes nothing of its buffer outside it, on every frame loop: windows that fill a
// buffer of their own length (where the last frames find no eight-frame block of the buffer
// around them), and the same windows inside a longer buffer whose frames around them hold
// guard values. Every loop gives the plain loop's bytes.
TEST(MixerVariants, AWindowChangesNothingOfItsBufferOutsideIt) {
    TestSample s(Ramp(300, 97), 20, 200, LOOP_PINGPONG);
    const auto voices = [&s](Voices& v) {
        v[0] = Playing(s.sample, ONE / 3, 100, 30);  // ramping up from silence
        v[0].current_left = v[0].current_right = 0;
        v[1] = Playing(s.sample, 5 * ONE / 2, 127, 150);  // settled
        v[2] = Playing(s.sample, 3 * ONE / 4, 64, 200);   // backward, settled
        v[2].backward = 1;
    };
    constexpr uint32_t GUARD = 8;  // frames on either side of the window
    for (const CpuPath cpu : {CpuPath::avx2, CpuPath::generic}) {
        UseCpuPath(cpu);
        SCOPED_TRACE(CpuPathName(ActiveCpuPath()));
        for (uint32_t frames = 1; frames <= 20; ++frames) {
            std::vector<int32_t> plain;
            for (const FrameLoop loop : {FrameLoop::plain, FrameLoop::portable, FrameLoop::avx2}) {
                Voices alone(3, frames);
                voices(alone);
                alone.Mix(loop, 0, frames);
                if (loop == FrameLoop::plain) plain = alone.Buffer();
                EXPECT_EQ(alone.Buffer(), plain) << frames << " frames";

                Voices inside(3, frames + 2 * GUARD);
                voices(inside);
                std::vector<int32_t>& buffer = inside.Buffer();
                for (size_t k = 0; k < buffer.size(); ++k)
                    buffer[k] = static_cast<int32_t>(0x5A5A0000 + k);
                std::fill(buffer.begin() + 2 * GUARD, buffer.begin() + 2 * (GUARD + frames), 0);
                const std::vector<int32_t> before = buffer;
                inside.Mix(loop, GUARD, frames);
                for (size_t k = 0; k < buffer.size(); ++k) {
                    const bool in_window = k >= 2 * GUARD && k < 2 * (GUARD + frames);
                    ASSERT_EQ(buffer[k], in_window ? plain[k - 2 * GUARD] : before[k])
                        << frames << " frames, accumulator " << k;
                }
            }
        }
    }
    ResetMixer();
}

#ifdef __SIZEOF_INT128__
// The ping-pong bounce in 64 bits against the same walk in 128 bits, where no value can
// overflow: every position a voice can hold (the whole int64 range, wrapped ones included),
// loops of every size, both directions.
TEST(MixerTest, PingPongFoldMatchesTheWideWalkForEveryPosition) {
    const auto wide = [](int64_t position, bool& backward, int64_t loop_start, int64_t loop_end) {
        const __int128 ls = loop_start, le = loop_end, period = 2 * (le - ls);
        __int128 p = position;
        for (;;) {
            if (!backward) {
                if (p >= le + period) p -= ((p - le) / period) * period;
                p = 2 * le - p;
                backward = true;
                if (p >= ls) break;
            } else {
                if (p + period < ls) p += ((ls - p - 1) / period) * period;
                p = 2 * ls - p;
                backward = false;
                if (p < le) break;
            }
        }
        return static_cast<uint64_t>(p);
    };
    std::mt19937_64 rng(17);
    const int64_t FRAME = int64_t{1} << 32;
    const int64_t edges[] = {INT64_MIN, INT64_MIN + 1, -1, 0, 1, INT64_MAX, INT64_MAX - 1};
    for (int k = 0; k < 200000; ++k) {
        // Loop ends in whole frames up to the longest sample (2^22 values), or at the very end.
        const int64_t length = 1 + static_cast<int64_t>(rng() % (k % 3 ? 64 : (1 << 22)));
        const int64_t start =
            static_cast<int64_t>(rng() % static_cast<uint64_t>((int64_t{1} << 22) - length + 1));
        const int64_t ls = start * FRAME, le = (start + length) * FRAME;
        int64_t p;
        const int64_t loop = le - ls;
        switch (k % 5) {
            case 4:  // exactly on a turning point, or one unit either side
                p = (rng() % 2 ? le + static_cast<int64_t>(rng() % 4) * 2 * loop
                               : ls - static_cast<int64_t>(rng() % 4) * 2 * loop) +
                    static_cast<int64_t>(rng() % 3) * loop + static_cast<int64_t>(rng() % 3) - 1;
                break;
            case 0:  // near an end, a few frames either side
                p = (k % 8 ? le : ls) + static_cast<int64_t>(rng() % (16 * FRAME)) - 8 * FRAME;
                break;
            case 1:  // anywhere a 64-bit position can be
                p = static_cast<int64_t>(rng());
                break;
            case 2:
                p = edges[rng() % 7];
                break;
            default:  // far out on either side, by whole periods and a bit (wrapping as a
                      // position does)
                p = static_cast<int64_t>(static_cast<uint64_t>(le) +
                                         (rng() % 1000) * 2 * static_cast<uint64_t>(le - ls) *
                                             (rng() % 2 ? 1 : UINT64_MAX) +
                                         rng() % FRAME);
        }
        for (const bool direction : {false, true}) {
            bool a = direction, b = direction;
            const uint64_t got = PingPongFold(p, a, ls, le);
            ASSERT_EQ(got, wide(p, b, ls, le)) << p << " in " << ls << ".." << le;
            ASSERT_EQ(a, b) << p << " in " << ls << ".." << le;
        }
    }
}
#endif

}  // namespace
