// The two teardowns racing: a short song under no_loop ends by itself on the playback thread
// while the controlling thread starts again at once, stops, jumps and sets the volume, and a
// second thread keeps calling the any-thread operations. Run under ThreadSanitizer in CI; here
// it checks that every round ends with one device at most and the player stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "platform/stand_ins.h"
#include "platform/win32_mm.h"
#include "platform/win32_thread.h"
#include "player/player.h"
#include "tools/xmwriter/xm_writer.h"

namespace {

constexpr uint16_t CHANNELS = 2;

// 19 rows at speed 1 (960 frames a row): the last row's tick falls in frame 17280, just past
// the 16384 primed frames, so the song ends on the playback thread within its first blocks.
std::vector<uint8_t> ShortSong() {
    xm::Module m;
    m.name = "stress";
    m.channels = CHANNELS;
    m.speed = 1;
    m.bpm = 125;
    m.orders = {0};
    xm::Sample sample;
    sample.format = xm::SampleFormat::pcm16;
    for (int i = 0; i < 32; ++i)
        sample.values.push_back(static_cast<int16_t>(i * 700 - 11000));
    sample.loop_length = 32;
    sample.loop_type = 1;
    m.instruments.push_back(xm::SingleSampleInstrument(sample));
    xm::Pattern pattern;
    pattern.rows = 19;
    for (uint16_t row = 0; row < 19; row += 3)
        pattern.At(row, 0, CHANNELS) = {static_cast<uint8_t>(40 + row), 1, 0, 0, 0};
    m.patterns.push_back(pattern);
    return xm::Write(m);
}

TEST(PlayerThreads, SelfEndingSongRacesTheControllingThread) {
    // The disk driver with no pacing, into nowhere: the device runs far ahead of real time.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    const std::vector<uint8_t> module = ShortSong();

    std::atomic<bool> done{false};
    std::thread poker([&done] {
        uint32_t n = 0;
        while (!done.load(std::memory_order_relaxed)) {
            // Rare enough jumps and pauses that a song still gets to its end most rounds.
            SetMasterVolume(n % 26);
            if (n % 16 == 0) JumpToOrder(n / 16);
            if (n % 16 == 5) PausePlayback();
            if (n % 16 == 6) ResumePlayback();
            volatile uint32_t seen = GetLevels() + GetSongPosition() + GetPlayTime();
            (void)seen;
            ++n;
            Sleep(1);
        }
        ResumePlayback();
    });

    std::mt19937 random(1234);
    int started = 0, ended_by_itself = 0;
    for (int round = 0; round < 1000; ++round) {
        const void* result =
            PlayModule(module.data(), module.size(), PLAY_FROM_MEMORY | PLAY_NO_LOOP);
        if (result) ++started;
        ASSERT_LE(WaveOutOpenCount(), 1u);
        switch (random() % 4) {
            case 0:  // start again at once: may meet the teardown halfway
                break;
            case 1:
                StopPlayback();
                break;
            case 2:
                JumpToOrder(static_cast<uint32_t>(random() % 3));
                SetMasterVolume(static_cast<uint32_t>(random() % 30));
                Sleep(random() % 8);
                break;
            case 3:  // let it end by itself, unless the poker holds it paused
                for (int i = 0; i < 200 && GetPlayTime() != 0; ++i)
                    Sleep(1);
                if (GetPlayTime() == 0) ++ended_by_itself;
                break;
        }
    }
    done.store(true, std::memory_order_relaxed);
    poker.join();
    StopPlayback();

    // Every start succeeds: even a song that ended while priming plays out.
    EXPECT_EQ(started, 1000);
    EXPECT_GT(ended_by_itself, 0);
    EXPECT_EQ(WaveOutOpenCount(), 0u);
    EXPECT_EQ(GetPlayTime(), 0u);
    EXPECT_STREQ(GetTitle(), "");
}

}  // namespace
