// Block rendering: ticks and stretches, play time, statistics, pausing and the end of a song.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/render.h"
#include "sequencer/sequencer.h"
#include "tests/fixtures/tick_stepper.h"
#include "tests/render/render_support.h"

namespace {

// Counts sequencer ticks and, if asked, sets the tick length from inside the first tick, as a
// tempo effect on that tick would.
struct TickWatch {
    int ticks = 0;
    uint32_t first_tick_length = 0;
    TickWatch() { tick_observer = {&TickWatch::After, this}; }
    ~TickWatch() { tick_observer = {}; }
    static void After(void* self, bool) {
        auto* w = static_cast<TickWatch*>(self);
        if (w->ticks++ == 0 && w->first_tick_length != 0) song.tick_length = w->first_tick_length;
    }
};

// A one-channel song that plays a note on row 0 (the sample loops, so it sounds throughout).
xm::Module NoteModule(uint16_t rows = 16) {
    xm::Module m = testkit::SimpleModule(1, rows);
    testkit::CellAt(m, 0, 0, 0) = {49, 1, 0, 0, 0};
    return m;
}

class RenderBlockTest : public ::testing::Test {
  protected:
    void Load(const xm::Module& m, bool play_once = false) {
        ASSERT_TRUE(testkit::LoadModule(m));
        rendertest::ResetPlayback(play_once);
    }
    void TearDown() override {
        if (stop_requested.load() == 0) UnloadSong();
        rendertest::ResetPlayback(false);
    }
};

TEST_F(RenderBlockTest, ATickLongerThanABlockCarriesIntoTheNextBlocks) {
    Load(NoteModule());
    TickWatch watch;
    song.tick_length = 2500;
    song.tick_frames_left = 0;
    struct Expect {
        int ticks;
        uint32_t frames_left;
        uint32_t ms;
    };
    // Blocks: 1024 of tick 1; 1024 of tick 1; 452 of tick 1 + 572 of tick 2.
    // Milliseconds per stretch, rounded down: 21, 21, 9 + 11.
    const Expect expect[] = {{1, 1476, 21}, {1, 452, 42}, {2, 1928, 62}};
    for (const Expect& e : expect) {
        RenderBlock();
        EXPECT_EQ(watch.ticks, e.ticks);
        EXPECT_EQ(song.tick_frames_left, e.frames_left);
        EXPECT_EQ(PlayerStats.play_time_ms.load(), e.ms);
    }
    EXPECT_EQ(render_block, 3u);
}

TEST_F(RenderBlockTest, At135BpmEachStretchAddsItsOwnRoundedDownMilliseconds) {
    Load(NoteModule());
    TickWatch watch;
    song.tick_length = 120000 / 135;  // 888 frames
    song.tick_frames_left = 0;
    RenderBlock();  // 888 + 136: 18 + 2 ms
    EXPECT_EQ(PlayerStats.play_time_ms.load(), 20u);
    EXPECT_EQ(song.tick_frames_left, 752u);
    RenderBlock();  // 752 + 272: 15 + 5 ms
    EXPECT_EQ(PlayerStats.play_time_ms.load(), 40u);
    EXPECT_EQ(song.tick_frames_left, 616u);
    EXPECT_EQ(watch.ticks, 3);
}

TEST_F(RenderBlockTest, ATempoChangeOnATickAppliesToThatTicksOwnLength) {
    Load(NoteModule());
    TickWatch watch;
    watch.first_tick_length = 800;  // set during the first tick, as F96 (150 BPM) would
    song.tick_frames_left = 0;
    RenderBlock();  // 800 + 224 frames
    EXPECT_EQ(watch.ticks, 2);
    EXPECT_EQ(song.tick_frames_left, 800u - 224u);
}

TEST_F(RenderBlockTest, StatisticsDescribeTheBlockAndTheLevelsGoToTheNextEntry) {
    Load(NoteModule(4));
    for (uint32_t block = 0; block < 20; ++block) {
        const uint32_t at = render_block;
        RenderBlock();
        EXPECT_EQ(render_block, (at + 1) % RING_BLOCKS);
        EXPECT_EQ(PlayerStats.entries[at].song_pos.load(),
                  uint32_t(song.row) + 65536u * uint32_t(song.order_pos));
        uint32_t sums[2] = {0, 0};
        const int16_t* pcm = &OutputRing[at * BLOCK_FRAMES * 2];
        for (uint32_t k = 0; k < BLOCK_FRAMES * 2; ++k)
            sums[k % 2] += uint32_t(std::abs(pcm[k]));
        EXPECT_EQ(PlayerStats.entries[render_block].levels.load(),
                  ((sums[0] >> LEVEL_SHIFT) << 16) | (sums[1] >> LEVEL_SHIFT));
        EXPECT_GT(sums[0], 0u) << block;  // the note sounds
    }
    EXPECT_EQ(PlayerStats.stats_index.load(), 0u);  // the playback thread moves it, not this
    EXPECT_EQ(PlayerStats.entries[4].song_pos.load() & 0xFFFF0000u, 0u);
    EXPECT_NE(PlayerStats.entries[19 % 16].song_pos.load(), 0u);  // later rows were reached
}

TEST_F(RenderBlockTest, APausedBlockIsSilentAndFreezesTheSong) {
    Load(NoteModule());
    RenderBlock();
    RenderBlock();
    TickWatch watch;
    const uint32_t ms = PlayerStats.play_time_ms.load();
    const uint32_t frames_left = song.tick_frames_left;
    const uint32_t pos = PlayerStats.entries[1].song_pos.load();
    const int32_t position = song.voices[0].position;
    std::memset(&OutputRing[2 * BLOCK_FRAMES * 2], 0x55, BLOCK_BYTES);
    PlayerStats.entries[2].song_pos.store(0xDEAD);
    paused.store(1);
    RenderBlock();
    EXPECT_EQ(watch.ticks, 0);
    EXPECT_EQ(PlayerStats.play_time_ms.load(), ms);
    EXPECT_EQ(song.tick_frames_left, frames_left);
    EXPECT_EQ(song.voices[0].position, position);
    EXPECT_EQ(PlayerStats.entries[1].song_pos.load(), pos);
    EXPECT_EQ(PlayerStats.entries[2].song_pos.load(), 0xDEADu);  // not written while paused
    EXPECT_EQ(PlayerStats.entries[3].levels.load(), 0u);
    EXPECT_EQ(render_block, 3u);
    for (uint32_t k = 0; k < BLOCK_FRAMES * 2; ++k)
        ASSERT_EQ(OutputRing[2 * BLOCK_FRAMES * 2 + k], 0);
}

TEST_F(RenderBlockTest, TheEndOfASongPlayedOnceStopsInsideTheBlock) {
    // Two rows at speed 6: the row tick of the last row ends the song, so 6 ticks of 960 frames
    // play and the end comes inside block 5 (frames 5120 ..).
    Load(NoteModule(2), true);
    std::vector<int16_t> marker(BLOCK_FRAMES * 2, 0x1234);
    std::memcpy(OutputRing, marker.data(), BLOCK_BYTES * 1);
    for (uint32_t k = 1; k < RING_BLOCKS; ++k)
        std::memcpy(&OutputRing[k * BLOCK_FRAMES * 2], marker.data(), BLOCK_BYTES);
    const rendertest::Rendered r = rendertest::RenderBlocks(100);
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.pcm.size(), 5u * BLOCK_FRAMES * 2);
    EXPECT_EQ(render_block, 0u);  // reset by the teardown
    // The block of the end is neither mixed further nor converted.
    EXPECT_EQ(std::memcmp(&OutputRing[5 * BLOCK_FRAMES * 2], marker.data(), BLOCK_BYTES), 0);
}

}  // namespace
