// The composer and the song it wrote: shell/song.xm must be exactly what the composer
// writes now, it must load with its ten channels and the linear table, and one pass of its
// order list must last the shell's 117 seconds before it starts again at the top.
#include "tools/compose/compose.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sequencer/sequencer.h"
#include "song/song.h"
#include "tests/support/files.h"
#include "tests/support/song_fixture.h"
#include "tests/support/tick_stepper.h"

namespace {

constexpr uint64_t FRAMES_PER_SECOND = 48000;
constexpr uint64_t SONG_SECONDS = 117;  // the shell's progress bar is full here

using ComposeTest = testkit::SongTest;

TEST_F(ComposeTest, CommittedSongIsWhatTheComposerWrites) {
    const std::vector<uint8_t> committed = testkit::ReadBytes(VOKZE_SOURCE_DIR "/shell/song.xm");
    const std::vector<uint8_t> composed = compose::ComposeBytes();
    ASSERT_FALSE(committed.empty()) << "shell/song.xm is missing";
    // On a mismatch, regenerate: build-*/tools/compose/compose shell/song.xm
    EXPECT_EQ(committed.size(), composed.size());
    EXPECT_TRUE(committed == composed);
    EXPECT_LT(composed.size(), 100u * 1024u);
}

TEST_F(ComposeTest, SongLoadsWithItsChannelsAndLinearTable) {
    ASSERT_TRUE(testkit::LoadBytes(compose::ComposeBytes()));
    EXPECT_EQ(song.channel_count, 10u);
    EXPECT_TRUE(song.flags & SONG_LINEAR);
    EXPECT_EQ(song.instrument_count, compose::INSTRUMENT_COUNT);
    EXPECT_EQ(song.tick_length, 960u);  // 125 BPM
    EXPECT_STREQ(SongTitle(), "vok - ze");
}

// Plays the song tick by tick in the real sequencer (looping, as the shell plays it) until the
// row tick that returns to order 0, row 0 after the last order position.
TEST_F(ComposeTest, OnePassLasts117SecondsThenRestartsAtTheTop) {
    const xm::Module module = compose::ComposeSong();
    ASSERT_TRUE(testkit::LoadXm(module));
    const int32_t last_order = static_cast<int32_t>(module.orders.size()) - 1;
    uint64_t frames = 0;
    bool reached_last = false, restarted = false;
    for (uint64_t guard = 0; guard < 200 * FRAMES_PER_SECOND / 480 && !restarted; ++guard) {
        const bool row_tick = song.tick == 0;
        ASSERT_TRUE(testkit::StepTicks(1));
        if (row_tick && song.order_pos == last_order) reached_last = true;
        if (row_tick && reached_last && song.order_pos == 0 && song.row == 0) {
            restarted = true;
            break;
        }
        frames += song.tick_length;
    }
    ASSERT_TRUE(restarted);
    EXPECT_EQ(frames, SONG_SECONDS * FRAMES_PER_SECOND);
    EXPECT_EQ(compose::SongFrames(module), frames);  // what the composer prints
}

}  // namespace
