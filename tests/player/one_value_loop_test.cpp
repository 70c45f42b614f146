// A module that once hung the mixer: a forward loop of one value played at 6400 Hz (an Amiga
// period of 2237) leaves the voice a fraction of 2^-27 short of its loop end. It must render to
// its end played once, keep playing looped, on every frame loop and processor path, and a
// StopPlayback while the device plays it must return.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "mixer/cpu.h"
#include "mixer/mixer.h"
#include "mixer/mixer_internal.h"
#include "platform/win32_thread.h"
#include "player/player.h"
#include "tests/support/watchdog.h"
#include "tools/xmwriter/xm_writer.h"

namespace {

// Two channels, Amiga periods, one pattern of 16 rows at speed 6: the note on row 0 sounds
// for 16 x 5760 frames (1.92 s).
std::vector<uint8_t> OneValueLoopModule() {
    xm::Module m;
    m.name = "one-value loop";
    m.channels = 2;
    m.flags = 0;  // Amiga periods: note 45 at finetune -80 is period 2237, 6400 Hz
    xm::Pattern p;
    p.rows = 16;
    p.At(0, 0, 2) = {45, 1, 0, 0, 0};
    m.patterns = {p};
    xm::Sample s;
    s.format = xm::SampleFormat::pcm16;
    s.values = {12000};
    s.loop_start = 0;
    s.loop_length = 1;
    s.loop_type = 1;
    s.finetune = -80;
    m.instruments = {xm::SingleSampleInstrument(s)};
    return xm::Write(m);
}

constexpr uint32_t SONG_FRAMES = 16 * 5760;

struct Path {
    const char* name;
    FrameLoop loop;
    CpuPath cpu;
};
const Path PATHS[] = {
    {"plain", FrameLoop::plain, CpuPath::generic},
    {"portable", FrameLoop::portable, CpuPath::generic},
    {"avx2", FrameLoop::avx2, CpuPath::avx2},
    {"best", FrameLoop::avx512, CpuPath::avx512},  // the best the processor has
};

class OneValueLoop : public ::testing::TestWithParam<Path> {
  protected:
    void SetUp() override {
        UseFrameLoop(GetParam().loop);
        UseCpuPath(GetParam().cpu);
    }
    void TearDown() override {
        CloseSong();
        ResetMixer();
    }
};

TEST_P(OneValueLoop, PlayedOnceRendersToItsEnd) {
    const std::vector<uint8_t> bytes = OneValueLoopModule();
    ASSERT_TRUE(OpenSong(bytes.data(), bytes.size(), PLAY_FROM_MEMORY | PLAY_NO_LOOP));
    std::vector<int16_t> pcm(2 * (SONG_FRAMES + 4096));
    uint32_t frames = 0;
    {
        testkit::Watchdog watchdog(20,
                                   std::string("rendering the one-value loop, ") + GetParam().name);
        frames = RenderFrames(pcm.data(), SONG_FRAMES + 4096);
    }
    EXPECT_EQ(frames, SONG_FRAMES);
    // The note sounds steadily from its ramp to the end: centred, each side at 63 of 255, so
    // 12000 x 63 / 255 = 2964.7.
    EXPECT_EQ(pcm[2 * 4000], 2965);
    EXPECT_EQ(pcm[2 * (SONG_FRAMES - 1)], 2965);
}

TEST_P(OneValueLoop, LoopedKeepsPlaying) {
    const std::vector<uint8_t> bytes = OneValueLoopModule();
    ASSERT_TRUE(OpenSong(bytes.data(), bytes.size(), PLAY_FROM_MEMORY));
    constexpr uint32_t FRAMES = 10 * 48000;  // five passes of the order list
    std::vector<int16_t> pcm(2 * FRAMES);
    {
        testkit::Watchdog watchdog(
            20, std::string("rendering the one-value loop looped, ") + GetParam().name);
        ASSERT_EQ(RenderFrames(pcm.data(), FRAMES), FRAMES);
    }
    EXPECT_EQ(pcm[2 * (FRAMES - 1)], 2965);
}

INSTANTIATE_TEST_SUITE_P(Paths, OneValueLoop, ::testing::ValuesIn(PATHS),
                         [](const auto& test) { return std::string(test.param.name); });

// Through the device: the playback thread renders the module, and StopPlayback joins it.
TEST(OneValueLoopPlayback, StopPlaybackReturns) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::vector<uint8_t> bytes = OneValueLoopModule();
    testkit::Watchdog watchdog(20, "playing and stopping the one-value loop");
    ASSERT_NE(PlayModule(bytes.data(), bytes.size(), PLAY_FROM_MEMORY), nullptr);
    const uint32_t start = GetPlayTime();
    // The thread renders on: the play time grows past the primed ring.
    for (int k = 0; k < 200 && GetPlayTime() < start + 200; ++k)
        Sleep(10);
    EXPECT_GE(GetPlayTime(), start + 200);
    StopPlayback();
    EXPECT_EQ(GetPlayTime(), 0u);
}

}  // namespace
