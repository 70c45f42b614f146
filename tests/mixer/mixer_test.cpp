// The voice mixer on voices and buffers set up by hand: ramps, loops, ends, steps and
// saturation, each checked with every frame loop; then the loops against each other on random
// voices, and windows that touch nothing of their buffer outside them.
#include "mixer/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "mixer/cpu.h"
#include "mixer/loop_passes.h"
#include "mixer/mixer_internal.h"
#include "mixer/mixer_state.h"
#include "tests/support/tick_stepper.h"
#include "tests/support/watchdog.h"

namespace {

// A sample as the loader leaves it: length + 3 values, the guard at the loop end, zeros after,
// and a short forward loop's image. The values and the image live in vectors of exactly their
// sizes, so a sanitizer build catches any read outside them by the scalar loops (the vector
// loops' loads it does not see: FencedSample below holds those to the values).
struct TestSample {
    std::vector<int16_t> values;
    std::vector<int16_t> image;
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
        sample.loop_image_loops = LoopImageLoops(loop_type, loop_length);
        image.resize(LoopImageValues(sample.loop_image_loops, loop_length));
        if (!image.empty()) {
            sample.loop_image = image.data();
            FillLoopImage(sample, sample.loop_image);
        }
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
    // Adds buffer frames first .. first + count - 1 of every voice through `loop`, the counts
    // taken again at frame `cut`.
    void Mix(FrameLoop loop, uint32_t first, uint32_t count, uint32_t cut = UINT32_MAX) {
        MixVoicesWith(
            loop, voices_.data(), static_cast<uint32_t>(voices_.size()),
            {buffer_.data(), static_cast<uint32_t>(buffer_.size() / 2), first, count, cut});
    }
    std::vector<int32_t>& Buffer() { return buffer_; }
    int32_t Left(uint32_t frame) const { return buffer_[frame * 2]; }
    void Clear() { std::fill(buffer_.begin(), buffer_.end(), 0); }

  private:
    std::vector<Voice> voices_;
    std::vector<int32_t> buffer_;
};

// `start` made to sound (settled at volume 64, or ramping up to it from 0), mixed for r frames
// by the plain loop and by the fast one on both processor paths: the same bytes and the same
// voice after them.
void ExpectSoundingLoopsMatch(Voice start, uint32_t r, bool ramping) {
    start.target_left = start.target_right = 64;
    start.current_left = start.current_right = ramping ? 0 : 64 * 128;
    const struct {
        FrameLoop loop;
        CpuPath cpu;
    } runs[] = {{FrameLoop::plain, CpuPath::generic},
                {FrameLoop::avx512, CpuPath::avx512},
                {FrameLoop::avx2, CpuPath::avx2},
                {FrameLoop::portable, CpuPath::generic}};
    std::vector<int32_t> plain;
    Voice plain_end{};
    for (const auto& run : runs) {
        UseCpuPath(run.cpu);
        Voices v(1, r);
        v[0] = start;
        v.Mix(run.loop, 0, r);
        if (run.loop == FrameLoop::plain) {
            plain = v.Buffer();
            plain_end = v[0];
            continue;
        }
        ASSERT_EQ(v.Buffer(), plain) << CpuPathName(ActiveCpuPath()) << ", " << r << " frames";
        ASSERT_TRUE(v[0].position == plain_end.position &&
                    v[0].position_frac == plain_end.position_frac &&
                    v[0].current_left == plain_end.current_left &&
                    v[0].ramp_frames == plain_end.ramp_frames)
            << CpuPathName(ActiveCpuPath()) << ", " << r << " frames";
    }
    UseCpuPath(CpuPath::avx512);
}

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

// Every processor path, from the fastest; each runs as far as the processor has it.
constexpr CpuPath CPU_PATHS[] = {CpuPath::avx512, CpuPath::avx2, CpuPath::generic};

// A frame loop and the processor path it runs on.
struct Variant {
    const char* name;
    FrameLoop loop;
    CpuPath cpu;
};
const Variant VARIANTS[] = {
    {"Plain", FrameLoop::plain, CpuPath::generic},
    // The sixteen- and the eight-frame loops, as far as the processor has them.
    {"Wide", FrameLoop::avx512, CpuPath::avx512},
    {"Fast", FrameLoop::avx2, CpuPath::avx2},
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

// A voice its channel has left ramps out and falls idle, as the plain loop's mixing it on in
// silence would sound; a voice still its channel's own keeps moving at silence, so that a
// volume later finds it in time.
TEST_P(MixerTest, AReleasedVoiceFallsIdleOnceRampedOutAndSoundsTheSame) {
    TestSample s(Ramp(300, 40), 100, 200, LOOP_FORWARD);
    Voice released = Playing(s.sample, ONE * 7 / 10, 90);
    released.target_left = released.target_right = 0;  // sent to 0: ramping out
    released.released = 1;
    Voice own = released;
    own.released = 0;
    Voices plain(2), v(2);
    plain[0] = v[0] = released;
    plain[1] = v[1] = own;
    for (Voices* w : {&plain, &v}) {
        // A stretch still ramping, then one that ends the ramp.
        w->Mix(w == &plain ? FrameLoop::plain : GetParam().loop, 0, 100);
        w->Mix(w == &plain ? FrameLoop::plain : GetParam().loop, 100, BLOCK_FRAMES - 100);
    }
    EXPECT_EQ(v.Buffer(), plain.Buffer());
    EXPECT_NE(v.Left(RAMP_FRAMES - 1), 0);
    EXPECT_EQ(v[1].sample, &s.sample);
    EXPECT_EQ(v[1].position, plain[1].position);
    EXPECT_EQ(v[1].position_frac, plain[1].position_frac);
    // The plain loop mixes every frame of every voice, a released one too.
    EXPECT_EQ(v[0].sample, GetParam().loop == FrameLoop::plain ? &s.sample : nullptr);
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
    EXPECT_EQ(v[0].step, FallbackStep(OutputRate()));
    EXPECT_EQ(v[0].position, 0);
    EXPECT_EQ(v[0].position_frac, 10u * FallbackStep(OutputRate()));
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
    const int32_t* mixed = MixBlock();
    for (uint32_t k = 0; k < 32; ++k)
        ASSERT_EQ(mixed[2 * k], INT32_MAX) << k;
    for (uint32_t k = 32; k < 64; ++k)
        ASSERT_EQ(mixed[2 * k], 4 * one) << k;
}

// Neither a clear nor a conversion leaves anything of a block in the mix buffer, wherever its
// stretches were: the next block's stretches start from 0 (a clear after a conversion has
// nothing left to do).
TEST_P(MixerTest, TheMixBufferHoldsNothingAfterAClearOrAConversion) {
    TestSample s(std::vector<int16_t>(64, 12000), 0, 64, LOOP_FORWARD);
    ASSERT_TRUE(testkit::LoadXm(testkit::SimpleModule(8, 4)));
    UseFrameLoop(GetParam().loop);
    const std::atomic<uint32_t> volume{32768};
    std::vector<int16_t> out(BLOCK_FRAMES * 2);
    const std::vector<int32_t> zero(std::size(mixer_state.MixBuffer), 0);
    const auto buffer = [] {
        return std::vector<int32_t>(mixer_state.MixBuffer,
                                    mixer_state.MixBuffer + std::size(mixer_state.MixBuffer));
    };
    for (const uint32_t first : {0u, 500u, BLOCK_FRAMES - 7}) {
        for (const bool convert : {false, true}) {
            song.voices[0] = Playing(s.sample, ONE, 100);
            ClearMixBuffer();
            MixVoices(first, 7);
            ASSERT_EQ(MixBlock()[2 * first], 64 * 100 * 12000);
            if (convert) {
                EXPECT_EQ(ConvertMixBuffer(out.data(), volume).left_sum, 7u * 4706);
            } else {
                ClearMixBuffer();
            }
            ASSERT_EQ(buffer(), zero) << first << (convert ? " converted" : " cleared");
            ClearMixBuffer();
            ASSERT_EQ(buffer(), zero);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, MixerTest, ::testing::ValuesIn(VARIANTS),
                         [](const auto& test) { return std::string(test.param.name); });

// Eight samples of random values, four up to `short_length` values long and four up to 5000,
// with random loops of every type; room for two more, so that pointers into them stay.
std::vector<TestSample> RandomSamples(std::mt19937_64& rng, uint64_t short_length) {
    auto pick = [&](uint64_t n) { return rng() % n; };
    std::vector<TestSample> samples;
    samples.reserve(10);
    for (int k = 0; k < 8; ++k) {
        const uint32_t length = 1 + static_cast<uint32_t>(pick(k < 4 ? short_length : 5000));
        std::vector<int16_t> values(length);
        for (auto& x : values)
            x = static_cast<int16_t>(rng());
        const uint32_t ls = static_cast<uint32_t>(pick(length));
        const uint32_t ll = 1 + static_cast<uint32_t>(pick(length - ls));
        samples.emplace_back(values, ls, ll, static_cast<uint8_t>(pick(4)));
    }
    return samples;
}

// The fields that mixing moves, the same in both voices.
bool SameMixerFields(const Voice& a, const Voice& b) {
    return a.sample == b.sample && a.position == b.position && a.position_frac == b.position_frac &&
           a.step == b.step && a.current_left == b.current_left &&
           a.current_right == b.current_right && a.delta_left == b.delta_left &&
           a.delta_right == b.delta_right && a.ramp_frames == b.ramp_frames &&
           a.ramp_key == b.ramp_key && a.backward == b.backward;
}

// Random voices, sane and wild, through the plain loop and the fast one on every processor
// path: identical buffers and identical voices. Wild states (positions outside the sample,
// huge steps, odd volumes) must also stay inside the samples' values, which a sanitizer build
// checks for the scalar loops (the fenced test below holds the vector loops' loads).
TEST(MixerVariants, FastLoopMatchesThePlainLoopOnRandomVoices) {
    for (const CpuPath cpu : CPU_PATHS)
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            UseCpuPath(cpu);
            SCOPED_TRACE(CpuPathName(ActiveCpuPath()));
            std::mt19937_64 rng(seed);
            auto pick = [&](uint64_t n) { return rng() % n; };
            std::vector<TestSample> samples = RandomSamples(rng, 40);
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
            const FrameLoop loops[2] = {FrameLoop::plain, FrameLoop::avx512};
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
                ASSERT_TRUE(SameMixerFields(a, b)) << "seed " << seed << " voice " << k;
            }
        }
    ResetMixer();
}

// A window with a cut mixes every voice as the two windows that end and begin there would:
// the same buffer and the same voices after it, on every frame loop and processor path. Half
// the voices head for a boundary that the cut lies just before or after (a count from either
// side can be a frame off), others ramp across it or end their ramp near it, are silent, or
// were left by their channel.
TEST(MixerVariants, AWindowWithACutMixesAsTheTwoWindowsThatMeetThere) {
    for (const CpuPath cpu : CPU_PATHS)
        for (uint32_t seed = 1; seed <= 60; ++seed) {
            UseCpuPath(cpu);
            SCOPED_TRACE(CpuPathName(ActiveCpuPath()));
            std::mt19937_64 rng(seed);
            auto pick = [&](uint64_t n) { return rng() % n; };
            const std::vector<TestSample> samples = RandomSamples(rng, 60);
            const uint32_t first = static_cast<uint32_t>(pick(BLOCK_FRAMES));
            const uint32_t cut = BLOCK_FRAMES;
            const uint32_t count = cut - first + 1 + static_cast<uint32_t>(pick(BLOCK_FRAMES));
            std::vector<Voice> start(24);
            for (size_t k = 0; k < start.size(); ++k) {
                Voice& v = start[k];
                const Sample& s = samples[pick(samples.size())].sample;
                v.sample = &s;
                const uint64_t steps[] = {pick(ONE), pick(4 * ONE), pick(40 * ONE), pick(64),
                                          (pick(ONE) & ~uint64_t{31}) | (pick(2) ? 31 : 0)};
                v.step = steps[pick(5)];
                v.backward = s.loop_type == LOOP_PINGPONG ? static_cast<uint8_t>(pick(2)) : 0;
                const int64_t e = int64_t{s.loop_start} + s.loop_length;
                int64_t p = static_cast<int64_t>(pick(uint64_t{s.length} << 32));
                if (k % 2 == 0 && !v.backward) {
                    // The loop's end (the sample's end without a loop) a few units of 2^-32
                    // either side of where the cut's frame reaches.
                    const int64_t travel = static_cast<int64_t>(uint64_t{cut - first} * v.step);
                    const int64_t aim = (e << 32) - travel + static_cast<int64_t>(pick(128)) - 64;
                    if (aim >= 0 && aim < int64_t{s.length} << 32) p = aim;
                }
                v.position = static_cast<int32_t>(p >> 32);
                v.position_frac = static_cast<uint32_t>(p);
                v.target_left = static_cast<int32_t>(pick(128));
                v.target_right = static_cast<int32_t>(pick(128));
                switch (pick(5)) {
                    case 0:  // settled
                        v.current_left = v.target_left * 128;
                        v.current_right = v.target_right * 128;
                        break;
                    case 1:  // a ramp under way, ending anywhere about the cut
                        v.current_left = static_cast<int32_t>(pick(128 * 128));
                        v.current_right = static_cast<int32_t>(pick(128 * 128));
                        v.ramp_key = static_cast<uint32_t>(v.target_left) * 65536u +
                                     static_cast<uint32_t>(v.target_right);
                        v.delta_left = (v.target_left * 128 - v.current_left) >> 7;
                        v.delta_right = (v.target_right * 128 - v.current_right) >> 7;
                        v.ramp_frames = static_cast<uint16_t>(
                            std::max<int64_t>(1, int64_t{cut - first} - 64 + int64_t(pick(128))));
                        v.ramp_frames = std::min<uint16_t>(v.ramp_frames, RAMP_FRAMES);
                        break;
                    case 2:  // silent, or ramping out and released
                        v.target_left = v.target_right = 0;
                        v.released = static_cast<uint8_t>(pick(2));
                        v.current_left = pick(2) ? 0 : static_cast<int32_t>(pick(128 * 128));
                        break;
                    default:  // about to ramp
                        v.current_left = static_cast<int32_t>(pick(128 * 128));
                        v.current_right = static_cast<int32_t>(pick(128 * 128));
                }
            }
            for (const FrameLoop loop : {FrameLoop::plain, FrameLoop::avx512}) {
                Voices one(static_cast<uint32_t>(start.size()), 2 * BLOCK_FRAMES);
                Voices two(static_cast<uint32_t>(start.size()), 2 * BLOCK_FRAMES);
                for (size_t k = 0; k < start.size(); ++k)
                    one[k] = two[k] = start[k];
                one.Mix(loop, first, count, cut);
                two.Mix(loop, first, cut - first);
                two.Mix(loop, cut, count - (cut - first));
                ASSERT_EQ(one.Buffer(), two.Buffer()) << "seed " << seed;
                for (size_t k = 0; k < start.size(); ++k) {
                    const Voice &a = one[k], &b = two[k];
                    ASSERT_TRUE(SameMixerFields(a, b)) << "seed " << seed << " voice " << k;
                }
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
    for (const CpuPath cpu : CPU_PATHS) {
        UseCpuPath(cpu);
        SCOPED_TRACE(CpuPathName(ActiveCpuPath()));
        for (uint32_t frames = 1; frames <= 20; ++frames) {
            std::vector<int32_t> plain;
            for (const FrameLoop loop :
                 {FrameLoop::plain, FrameLoop::portable, FrameLoop::avx2, FrameLoop::avx512}) {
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

#if defined(__unix__)
// A sample of `readable` values (length + 3, at most a page) in a page between two pages that
// cannot be touched, its values starting at the lower fence or ending at the upper one: a frame
// loop that loads a single value before (AT_START) or after (at the end) them faults. (A
// sanitizer build does not see the vector loops' loads, so this is what holds them to the
// sample.)
class FencedSample {
  public:
    FencedSample(uint8_t loop_type, uint32_t readable, bool at_start) {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        map_ = static_cast<char*>(
            mmap(nullptr, 3 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (map_ == MAP_FAILED || readable * sizeof(int16_t) > page_) return;
        fenced_ = mprotect(map_, page_, PROT_NONE) == 0 &&
                  mprotect(map_ + 2 * page_, page_, PROT_NONE) == 0;
        int16_t* values = reinterpret_cast<int16_t*>(at_start ? map_ + page_ : map_ + 2 * page_) -
                          (at_start ? 0 : readable);
        const uint32_t length = readable - 3;
        for (uint32_t i = 0; i < length; ++i)
            values[i] = static_cast<int16_t>(static_cast<int32_t>((i * 7919u) % 20000u) - 10000);
        values[length] = loop_type == LOOP_PINGPONG ? values[length - 1] : 0;
        values[length + 1] = values[length + 2] = 0;
        sample.length = length;
        sample.loop_start = 0;
        sample.loop_length = length;
        sample.loop_type = loop_type;
        sample.data = values;
    }
    ~FencedSample() {
        if (map_ != MAP_FAILED) munmap(map_, 3 * page_);
    }
    FencedSample(const FencedSample&) = delete;
    FencedSample& operator=(const FencedSample&) = delete;
    bool Ready() const { return fenced_; }

    Sample sample{};

  private:
    size_t page_ = 0;
    char* map_ = static_cast<char*>(MAP_FAILED);
    bool fenced_ = false;
};

// Voices of every fetch's steps (slow ones, whose blocks load far more values than they play,
// up to gathers) that reach a sample's end going forward and its start going backward, ramping
// or settled, mixed by the fastest loop of each processor path: the plain loop's bytes, and not
// one load outside the sample's values. The samples range from shorter than the widest loads
// (which must then gather or hold their start back) to a page.
TEST(MixerVariants, TheFastLoopsLoadNothingOutsideASamplesValues) {
    for (const uint32_t readable : {5u, 17u, 20u, 32u, 33u, 40u, 64u, 70u, 2048u})
        for (const bool at_start : {false, true})
            for (const uint8_t loop_type : {LOOP_NONE, LOOP_PINGPONG}) {
                SCOPED_TRACE(std::to_string(readable) + " values, loop type " +
                             std::to_string(loop_type) + (at_start ? ", at the start" : ""));
                FencedSample s(loop_type, readable, at_start);
                ASSERT_TRUE(s.Ready());
                const int32_t length = static_cast<int32_t>(s.sample.length);
                std::vector<Voice> start;
                for (const uint64_t step : {ONE / 20, ONE / 3, ONE - 1, ONE, 7 * ONE / 4, 2 * ONE,
                                            10 * ONE / 3, 4 * ONE, 13 * ONE / 2})
                    for (const int32_t before : {1, 3, 9, 17, 40}) {
                        if (before > length) continue;
                        start.push_back(Playing(s.sample, step, 90, length - before));
                        Voice back = Playing(s.sample, step, 90, before - 1);
                        back.backward = 1;
                        back.current_left = back.current_right = 0;  // ramping up
                        start.push_back(back);
                    }
                for (const CpuPath cpu : CPU_PATHS) {
                    UseCpuPath(cpu);
                    SCOPED_TRACE(CpuPathName(ActiveCpuPath()));
                    std::vector<int32_t> plain;
                    for (const FrameLoop loop : {FrameLoop::plain, FrameLoop::avx512}) {
                        Voices v(static_cast<uint32_t>(start.size()), 300);
                        for (size_t k = 0; k < start.size(); ++k)
                            v[k] = start[k];
                        v.Mix(loop, 0, 300);
                        if (loop == FrameLoop::plain) plain = v.Buffer();
                        EXPECT_EQ(v.Buffer(), plain);
                    }
                }
            }
    ResetMixer();
}
#endif

// The processor path is the best the processor and the build have, as far as VOKZE_CPU
// lowers it: the tests of each path above run the path they name wherever it exists.
TEST(MixerVariants, TheBestPathIsTheProcessorsAsFarAsTheEnvironmentLowersIt) {
    const char* forced = std::getenv("VOKZE_CPU");
    const std::string lowered = forced != nullptr ? forced : "";
    CpuPath expected = CpuPath::generic;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) expected = CpuPath::avx2;
#if VOKZE_TEST_AVX512
    if (expected == CpuPath::avx2 && __builtin_cpu_supports("avx512f") &&
        __builtin_cpu_supports("avx512bw"))
        expected = CpuPath::avx512;
#endif
#endif
    if (lowered == "generic") expected = CpuPath::generic;
    if (lowered == "avx2") expected = std::min(expected, CpuPath::avx2);
    EXPECT_EQ(CpuPathName(BestCpuPath()), std::string(CpuPathName(expected)));
    UseCpuPath(CpuPath::avx2);
    EXPECT_EQ(ActiveCpuPath(), std::min(expected, CpuPath::avx2));
    ResetMixer();
    EXPECT_EQ(ActiveCpuPath(), expected);
}

// The search for the next loop pass that may count a frame off, against trying every x:
// moduli from tiny (every residue, wrapping windows) to 2^48, multipliers 0 and 1 and ones
// near m, windows of one value up to almost all of them.
TEST(MixerTest, FirstInWindowFindsTheLeastHit) {
    std::mt19937_64 rng(29);
    for (int k = 0; k < 200000; ++k) {
        const int bits =
            k % 4 == 0 ? 1 + static_cast<int>(rng() % 6) : 1 + static_cast<int>(rng() % 48);
        const uint64_t m = 2 + rng() % ((uint64_t{1} << bits) - 1);
        uint64_t a = rng() % m;
        if (k % 7 == 0) a = k % 14 == 0 ? 0 : 1;
        if (k % 11 == 0) a = m - 1 - rng() % std::min<uint64_t>(m - 1, 3);
        const uint64_t b = rng() % m, low = rng() % m;
        const uint64_t length = 1 + rng() % (k % 3 == 0 ? m - 1 : std::min<uint64_t>(m - 1, 64));
        const uint64_t limit = rng() % 1100;
        uint64_t expected = UINT64_MAX;
        for (uint64_t x = 0; x <= limit; ++x) {
            const uint64_t value = (b + a * x) % m;  // a x < 2^59
            if ((value + m - low) % m < length) {
                expected = x;
                break;
            }
        }
        ASSERT_EQ(FirstInWindow(a, b, m, low, length, limit), expected)
            << "a " << a << " b " << b << " m " << m << " low " << low << " length " << length
            << " limit " << limit;
    }
}

// Silent voices (volumes and targets 0) moved by arithmetic against the walk pass by pass,
// which is what mixing does to them: loops of one value up to thousands, forward, ping-pong,
// none and type 3, both directions, from inside the loop, before it and past its end, at steps
// below and above one value a frame, near the loop length, large (an exact count) and huge,
// with fractions that make the shifted frame counts stray. A third of the voices start so that
// a chosen later pass of the stretch lies at the edge of a count that can be a frame off; the
// count of stretches whose walk differs from the exact counts shows that those are reached.
TEST(MixerVariants, SilentVoicesLeapWhereTheirPassesWouldTakeThem) {
    std::mt19937_64 rng(41);
    auto pick = [&](uint64_t n) { return rng() % n; };
    uint32_t strayed = 0;
    testkit::Watchdog watchdog(60, "moving silent voices");
    for (int k = 0; k < 3000; ++k) {
        const uint32_t sizes[] = {1, 2, 3, 8, 40, 300, 5000};
        const uint32_t loop_length = 1 + static_cast<uint32_t>(pick(sizes[pick(7)]));
        const uint32_t loop_start = static_cast<uint32_t>(pick(k % 2 ? 4 : 3000));
        const uint32_t length =
            loop_start + loop_length + static_cast<uint32_t>(pick(k % 5 ? 1 : 40));
        const uint8_t types[] = {LOOP_FORWARD,  LOOP_PINGPONG, LOOP_FORWARD,
                                 LOOP_PINGPONG, LOOP_NONE,     3};
        const uint8_t type = types[pick(6)];
        TestSample s(std::vector<int16_t>(length, 1000), loop_start, loop_length, type);
        const uint64_t loop = uint64_t{s.sample.loop_length} << 32;
        const uint64_t steps[] = {
            pick(ONE),                           // below one value a frame
            ONE + pick(7 * ONE),                 // above
            loop / 2 + pick(loop + 1),           // around the loop length
            (loop >> pick(2)) * (1 + pick(3)),   // whole loops or halves: turning points
            (32 + pick(300)) * ONE + pick(ONE),  // an exact count
            rng() >> pick(24),                   // huge, or anything
            pick(64),                            // 0 and tiny: the fallback
            32 + pick(uint64_t{1} << 26),        // far below a value a frame
            pick(4 * ONE) & ~uint64_t{31},       // low bits 0
        };
        uint64_t step = steps[pick(std::size(steps))];
        if (pick(4) == 0) step |= 31;  // the shifted step loses most
        Voice v{};
        v.sample = &s.sample;
        v.step = step;
        v.backward = static_cast<uint8_t>(pick(type == LOOP_PINGPONG ? 2 : 8) == 0);
        if (type == LOOP_PINGPONG) v.backward = static_cast<uint8_t>(pick(2));
        const int64_t ls = int64_t{s.sample.loop_start} << 32;
        const int64_t e = ls + static_cast<int64_t>(loop);
        int64_t p;
        uint32_t r = 1 + static_cast<uint32_t>(pick(BLOCK_FRAMES));
        const bool aimed = k % 3 == 0 && (type == LOOP_FORWARD || type == LOOP_PINGPONG) &&
                           loop > step && step >= 32 && step < (uint64_t{1} << 37);
        if (aimed) {
            if (type == LOOP_FORWARD) v.backward = 0;
            // Pass j of the stretch starts (d + (j - 1) x loop) mod step past a whole number of
            // steps from its boundary, d being the distance at the start. With a step whose low
            // 5 bits are 0, a pass from 1 .. 31 past counts a frame short; with 31 there, one
            // from a little below a whole number counts a frame more. Further on the next pass
            // makes up for the frame, so most stretches end where pass j would end with an
            // exact count (or a frame before it, where it counts short).
            const bool short_count = pick(2);
            v.step = step = short_count ? step & ~uint64_t{31} : step | 31;
            const uint64_t passes = std::max<uint64_t>(1, uint64_t{BLOCK_FRAMES} * step / loop);
            const uint64_t j = 1 + pick(passes + 1);
            const uint64_t rho =
                short_count ? 1 + pick(31) : step - 1 - pick(std::min(step - 1, 32 * loop / step));
            uint64_t shift = 0;  // (j - 1) x loop mod step
            for (uint64_t i = 1; i < j; ++i)
                shift = (shift + loop % step) % step;
            uint64_t d = (rho + step - shift) % step;
            d += step * pick(std::max<uint64_t>(1, (loop - d) / step));
            if (d == 0 || d > loop) d = loop;
            p = v.backward ? ls + static_cast<int64_t>(d) : e - static_cast<int64_t>(d);
            const uint64_t end = (d + (j - 1) * loop + step - 1) / step - (short_count ? 1 : 0);
            if (pick(4) != 0 && end >= 1 && end <= BLOCK_FRAMES) r = static_cast<uint32_t>(end);
        } else {
            switch (pick(5)) {
                case 0:
                    p = static_cast<int64_t>(rng()) >> pick(30);
                    break;  // anywhere
                case 1:
                    p = static_cast<int64_t>(pick(uint64_t{length + 2} << 32));
                    break;
                default:
                    p = ls + static_cast<int64_t>(pick(loop));
                    break;  // inside the loop
            }
        }
        if (pick(4) == 0) p &= ~int64_t{0xFFFFFFFF};  // on a whole value
        v.position = static_cast<int32_t>(p >> 32);
        v.position_frac = static_cast<uint32_t>(p);
        const Voice start = v;

        std::vector<uint32_t> stretches = {r};
        for (int n = 0; n < 4; ++n)
            stretches.push_back(1 + static_cast<uint32_t>(pick(BLOCK_FRAMES)));
        std::vector<Voice> after[2];  // the voice after each stretch
        for (int how = 0; how < 2; ++how) {
            UseSilentAdvance(how == 0 ? SilentAdvance::passes : SilentAdvance::arithmetic);
            Voices voices(1);
            voices[0] = start;
            for (uint32_t n : stretches) {
                voices.Mix(FrameLoop::avx512, 0, n);
                after[how].push_back(voices[0]);
            }
            // Nothing was added: every frame of a silent voice is 0.
            for (int32_t a : voices.Buffer())
                ASSERT_EQ(a, 0) << "voice " << k;
        }
        for (size_t n = 0; n < stretches.size(); ++n) {
            const Voice &a = after[0][n], &b = after[1][n];
            ASSERT_TRUE(a.sample == b.sample && a.position == b.position &&
                        a.position_frac == b.position_frac && a.step == b.step &&
                        a.backward == b.backward)
                << "voice " << k << ", stretch " << n << ": loop " << loop_start << "+"
                << loop_length << " type " << int(type) << " step " << step << " from "
                << start.position << "." << start.position_frac
                << (start.backward ? " backward" : "") << ": passes " << a.position << "."
                << a.position_frac << (a.backward ? " b" : " f") << ", arithmetic " << b.position
                << "." << b.position_frac << (b.backward ? " b" : " f");
        }
        if (aimed) {
            // The exact counts' end of the first stretch: M - ((r step - d) mod M) short of the
            // next boundary, or d - r step, turned once per boundary in a ping-pong loop.
            const Voice& walked = after[0][0];
            const int64_t at = static_cast<int64_t>(
                (static_cast<uint64_t>(static_cast<int64_t>(walked.position)) << 32) |
                walked.position_frac);
            const uint64_t d0 =
                v.backward ? static_cast<uint64_t>(p - ls) : static_cast<uint64_t>(e - p);
            const uint64_t travel = uint64_t{r} * walked.step;
            const uint64_t left = travel < d0 ? d0 - travel : loop - (travel - d0) % loop;
            const bool turned =
                travel >= d0 && type == LOOP_PINGPONG && ((travel - d0) / loop) % 2 == 0;
            const bool back = (v.backward != 0) != turned;
            const int64_t exact =
                back ? ls + static_cast<int64_t>(left) : e - static_cast<int64_t>(left);
            if (at != exact || walked.backward != back) ++strayed;
        }
    }
    EXPECT_GT(strayed, 50u);  // stretches whose walk strayed from the exact counts
    ResetMixer();
}

// The edges of the frame counts that can be a frame off, value by value: loops whose second
// or last pass of a stretch starts at every distance (mod step) from 0 to 40 past a whole
// number of steps, from about 33 to 26 passes' worth of 31 units below one, and just below one
// (a pass that counts a frame more or less there decides where the stretch ends), at steps
// whose low bits the shifted count loses: none, some, all. A silent voice's leap must end where
// the walk ends; a sounding voice in a forward loop, settled or ramping, which the fast loops
// run across the passes that count exactly through the loop image, must give the plain loop's
// bytes and end where it ends.
TEST(MixerVariants, LoopPassesMatchTheWalkAtTheEdgesOfAFrameCount) {
    uint32_t strayed = 0;
    for (const uint32_t loop_length : {3u, 37u, 300u})
        for (const uint32_t loop_start : {0u, 1u})  // from 0, a wrap a frame short stays off
            for (const uint8_t type : {uint8_t{LOOP_FORWARD}, uint8_t{LOOP_PINGPONG}})
                for (const uint64_t base : {ONE * 37 / 100, ONE * 23 / 10})
                    for (const uint64_t low_bits : {0u, 1u, 17u, 31u}) {
                        const uint64_t step = (base & ~uint64_t{31}) | low_bits;
                        const uint64_t loop = uint64_t{loop_length} << 32;
                        if (loop <= step) continue;
                        TestSample s(Ramp(loop_start + loop_length, 97), loop_start, loop_length,
                                     type);
                        const uint64_t pass = (loop + step - 1) / step;  // frames of a pass
                        std::vector<uint64_t> residues;
                        for (uint64_t rho = 0; rho <= 40; ++rho)
                            residues.push_back(rho);
                        for (uint64_t rho = step - 40; rho < step; ++rho)
                            residues.push_back(rho);
                        for (uint64_t k = 26 * pass; k <= 33 * pass && k < step - 40; ++k)
                            residues.push_back(step - k);
                        const int64_t ls = int64_t{loop_start} << 32;
                        const int64_t e = ls + static_cast<int64_t>(loop);
                        for (const uint64_t j : {2u, 5u, 6u})
                            for (const uint64_t rho : residues) {
                                // Pass j starts (d + (j - 1) loop) mod step past a whole number
                                // of steps: d, at most a loop, is chosen for that to be rho.
                                uint64_t shift = 0;
                                for (uint64_t i = 1; i < j; ++i)
                                    shift = (shift + loop % step) % step;
                                const uint64_t residue = (rho + step - shift) % step;
                                const uint64_t d = residue + (loop - residue) / step * step;
                                if (d == 0) continue;
                                // Where pass j ends with an exact count, or pass 6 for the first
                                // pass that a leap measures (the second of the stretch: the first
                                // is the one the chunk logic had counted).
                                const uint64_t last = j == 2 ? 6 : j;
                                const uint64_t end = (d + (last - 1) * loop + step - 1) / step;
                                for (const uint64_t r : {end - 1, end, end + 1}) {
                                    if (r == 0 || r > BLOCK_FRAMES) continue;
                                    Voice start{};
                                    start.sample = &s.sample;
                                    start.step = step;
                                    const int64_t p = e - static_cast<int64_t>(d);
                                    start.position = static_cast<int32_t>(p >> 32);
                                    start.position_frac = static_cast<uint32_t>(p);
                                    Voice end_of[2];
                                    for (int how = 0; how < 2; ++how) {
                                        UseSilentAdvance(how == 0 ? SilentAdvance::passes
                                                                  : SilentAdvance::arithmetic);
                                        Voices v(1, static_cast<uint32_t>(r));
                                        v[0] = start;
                                        v.Mix(FrameLoop::avx512, 0, static_cast<uint32_t>(r));
                                        end_of[how] = v[0];
                                    }
                                    const Voice &a = end_of[0], &b = end_of[1];
                                    ASSERT_TRUE(a.position == b.position &&
                                                a.position_frac == b.position_frac &&
                                                a.backward == b.backward)
                                        << "loop " << loop_length << " type " << int(type)
                                        << " step " << step << " pass " << j << " rho " << rho
                                        << " frames " << r << ": passes " << a.position << "."
                                        << a.position_frac << ", arithmetic " << b.position << "."
                                        << b.position_frac;
                                    // Where the exact counts would have ended.
                                    const uint64_t travel = r * step;
                                    const uint64_t left =
                                        travel < d ? d - travel : loop - (travel - d) % loop;
                                    const int64_t at = static_cast<int64_t>(
                                        (static_cast<uint64_t>(static_cast<int64_t>(a.position))
                                         << 32) |
                                        a.position_frac);
                                    if (a.backward == 0 && at != e - static_cast<int64_t>(left))
                                        ++strayed;
                                    if (type == LOOP_FORWARD)
                                        ExpectSoundingLoopsMatch(start, static_cast<uint32_t>(r),
                                                                 r % 2 == 1);
                                }
                            }
                    }
    EXPECT_GT(strayed, 1000u);  // stretches that end otherwise than the exact counts would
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
