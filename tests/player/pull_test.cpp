// The pull interface of player.h: a program with its own audio output opens a song, pulls
// frames, and reads the same statistics, title and controls as while a song plays.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "player/player.h"
#include "tests/support/tick_stepper.h"
#include "tools/xmwriter/xm_writer.h"

namespace {

// Two order positions of 8 rows at speed 6 (5760 frames a row), a note on each row.
std::vector<uint8_t> Song() {
    xm::Module m = testkit::SimpleModule(1, 8);
    m.name = "pull";
    m.orders = {0, 1};
    m.patterns.resize(2);
    for (uint16_t p = 0; p < 2; ++p) {
        m.patterns[p].rows = 8;
        m.patterns[p].cells.resize(8);
        for (uint16_t row = 0; row < 8; ++row)
            testkit::CellAt(m, p, row, 0) = {static_cast<uint8_t>(40 + p * 12 + row), 1, 0, 0, 0};
    }
    return xm::Write(m);
}

uint64_t Loudness(const std::vector<int16_t>& pcm) {
    uint64_t sum = 0;
    for (int16_t v : pcm)
        sum += static_cast<uint64_t>(std::abs(v));
    return sum;
}

// Frames are rendered a block (1024 frames) at a time, as for the device: the statistics
// describe the blocks rendered, and a volume change is heard from the next block on.
TEST(PullInterface, StatisticsTitleAndControlsWorkOnAnOpenedSong) {
    const std::vector<uint8_t> bytes = Song();
    SetMasterVolume(MAX_VOLUME_LEVEL);
    ASSERT_TRUE(OpenSong(bytes.data(), bytes.size(), PLAY_FROM_MEMORY));
    EXPECT_STREQ(GetTitle(), "pull");
    constexpr uint32_t BLOCKS = 6 * 1024;  // a little more than a row
    std::vector<int16_t> loud(2 * BLOCKS), soft(2 * BLOCKS);
    ASSERT_EQ(RenderFrames(loud.data(), BLOCKS), BLOCKS);
    EXPECT_EQ(GetPlayTime(), 124u);    // 6144 frames, each stretch rounded down to ms
    EXPECT_EQ(GetSongPosition(), 1u);  // order 0, row 1 at the end of the sixth block
    EXPECT_GT(GetLevels(), 0u);
    ASSERT_EQ(RenderFrames(nullptr, BLOCKS), BLOCKS);
    EXPECT_EQ(GetSongPosition() & 0xFFFF, 2u);

    // A jump is taken at the next row tick, as while playing.
    JumpToOrder(1);
    ASSERT_EQ(RenderFrames(nullptr, BLOCKS), BLOCKS);
    EXPECT_EQ(GetSongPosition() >> 16, 1u);

    SetMasterVolume(13);  // 2068 of 32768: about a sixteenth
    ASSERT_EQ(RenderFrames(soft.data(), BLOCKS), BLOCKS);
    EXPECT_LT(Loudness(soft) * 12, Loudness(loud));
    EXPECT_GT(Loudness(soft), 0u);
    SetMasterVolume(MAX_VOLUME_LEVEL);

    CloseSong();
    EXPECT_STREQ(GetTitle(), "");
    EXPECT_EQ(GetPlayTime(), 0u);
    EXPECT_EQ(GetSongPosition(), 0u);
    EXPECT_EQ(RenderFrames(loud.data(), 10), 0u) << "nothing is open";
}

TEST(PullInterface, PlayedOnceTheSongEndsWithFewerFramesThenNone) {
    const std::vector<uint8_t> bytes = Song();
    ASSERT_TRUE(OpenSong(bytes.data(), bytes.size(), PLAY_FROM_MEMORY | PLAY_NO_LOOP));
    std::vector<int16_t> pcm(2 * 100000);
    EXPECT_EQ(RenderFrames(pcm.data(), 100000), 16u * 5760);
    EXPECT_EQ(RenderFrames(pcm.data(), 100000), 0u);
    CloseSong();
    EXPECT_FALSE(OpenSong(bytes.data(), 60, PLAY_FROM_MEMORY)) << "a cut header is rejected";
    EXPECT_EQ(RenderFrames(pcm.data(), 10), 0u);
}

}  // namespace
