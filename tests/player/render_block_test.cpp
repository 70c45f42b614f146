// Block rendering: ticks and stretches, play time, statistics, pausing and the end of a song.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "player/player_internal.h"
#include "player/player_state.h"
#include "sequencer/sequencer.h"
#include "tests/support/render.h"
#include "tests/support/tick_stepper.h"

namespace {

// Counts sequencer ticks and, if asked, sets the tick length from inside the first tick, as a
// tempo effect on that tick would.
struct TickWatch {
    int ticks = 0;
    uint32_t first_tick_length = 0;
    TickWatch() { SetTickObserver(&TickWatch::After, this); }
    ~TickWatch() { SetTickObserver(nullptr, nullptr); }
    static bool After(void* self, bool) {
        auto* w = static_cast<TickWatch*>(self);
        if (w->ticks++ == 0 && w->first_tick_length != 0) song.tick_length = w->first_tick_length;
        return true;
    }
};

// A one-channel song that plays a note on row 0 (the sample loops, so it sounds throughout).
xm::Module NoteModule(uint16_t rows = 16) {
    xm::Module m = testkit::SimpleModule(1, rows);
    testkit::CellAt(m, 0, 0, 0) = {49, 1, 0, 0, 0};
    return m;
}

PlayerStatsRecord& Stats() {
    return player_state.PlayerStats;
}

const int16_t* RingBlock(uint32_t block) {
    return &player_state.OutputRing[block * BLOCK_FRAMES * 2];
}

class RenderBlockTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetPlayer(); }
    void TearDown() override { ResetPlayer(); }
    // Loads the module and readies rendering as PlayModule would; the ring keeps what earlier
    // songs left in it.
    void Load(const xm::Module& m, bool play_once = false) {
        ASSERT_TRUE(testkit::LoadXm(m));
        testkit::StartRendering(play_once);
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
        EXPECT_EQ(Stats().play_time_ms.load(), e.ms);
    }
    EXPECT_EQ(player_state.render_block, 3u);
}

TEST_F(RenderBlockTest, At135BpmEachStretchAddsItsOwnRoundedDownMilliseconds) {
    Load(NoteModule());
    TickWatch watch;
    song.tick_length = 120000 / 135;  // 888 frames
    song.tick_frames_left = 0;
    RenderBlock();  // 888 + 136: 18 + 2 ms
    EXPECT_EQ(Stats().play_time_ms.load(), 20u);
    EXPECT_EQ(song.tick_frames_left, 752u);
    RenderBlock();  // 752 + 272: 15 + 5 ms
    EXPECT_EQ(Stats().play_time_ms.load(), 40u);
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
        const uint32_t at = player_state.render_block;
        RenderBlock();
        EXPECT_EQ(player_state.render_block, (at + 1) % RING_BLOCKS);
        EXPECT_EQ(Stats().entries[at].song_pos.load(),
                  uint32_t(song.row) + 65536u * uint32_t(song.order_pos));
        uint32_t sums[2] = {0, 0};
        const int16_t* pcm = RingBlock(at);
        for (uint32_t k = 0; k < BLOCK_FRAMES * 2; ++k)
            sums[k % 2] += uint32_t(std::abs(pcm[k]));
        EXPECT_EQ(Stats().entries[player_state.render_block].levels.load(),
                  ((sums[0] >> LEVEL_SHIFT) << 16) | (sums[1] >> LEVEL_SHIFT));
        EXPECT_GT(sums[0], 0u) << block;  // the note sounds
    }
    EXPECT_EQ(Stats().stats_index.load(), 0u);  // the playback thread moves it, not this
    EXPECT_EQ(Stats().entries[4].song_pos.load() & 0xFFFF0000u, 0u);
    EXPECT_NE(Stats().entries[19 % 16].song_pos.load(), 0u);  // later rows were reached
}

TEST_F(RenderBlockTest, APausedBlockIsSilentAndFreezesTheSong) {
    // Once round the ring and seven blocks on (row 4 of the note, which sounds throughout), so
    // that block 7 still holds the sound and the song position of the first time round.
    Load(NoteModule());
    for (int k = 0; k < 16 + 7; ++k)
        RenderBlock();
    ASSERT_EQ(player_state.render_block, 7u);
    const int16_t* block = RingBlock(7);
    ASSERT_TRUE(std::any_of(block, block + BLOCK_FRAMES * 2, [](int16_t v) { return v != 0; }));
    TickWatch watch;
    const uint32_t ms = Stats().play_time_ms.load();
    const uint32_t frames_left = song.tick_frames_left;
    const uint32_t pos = Stats().entries[6].song_pos.load();
    const uint32_t first_time_round = Stats().entries[7].song_pos.load();
    ASSERT_NE(first_time_round, pos);
    const int32_t position = song.voices[0].position;
    PausePlayback();
    RenderBlock();
    EXPECT_EQ(watch.ticks, 0);
    EXPECT_EQ(Stats().play_time_ms.load(), ms);
    EXPECT_EQ(song.tick_frames_left, frames_left);
    EXPECT_EQ(song.voices[0].position, position);
    EXPECT_EQ(Stats().entries[6].song_pos.load(), pos);
    EXPECT_EQ(Stats().entries[7].song_pos.load(), first_time_round);  // not written while paused
    EXPECT_EQ(Stats().entries[8].levels.load(), 0u);
    EXPECT_EQ(player_state.render_block, 8u);
    for (uint32_t k = 0; k < BLOCK_FRAMES * 2; ++k)
        ASSERT_EQ(block[k], 0);
}

// A block whose last tick goes on past its end mixes that tick's frames of the next block
// along with its own; a pause in between keeps them for the block after it. Pauses after
// several blocks (the 960-frame ticks end at every frame offset of a block by turns) leave
// the sound exactly as it plays without them.
TEST_F(RenderBlockTest, APauseBetweenBlocksResumesTheSoundWhereItLeftOff) {
    Load(NoteModule());
    const testkit::Rendered plain = testkit::RenderBlocks(16);
    UnloadSong();
    Load(NoteModule());
    std::vector<int16_t> heard;
    for (uint32_t b = 0; b < 16; ++b) {
        if (b % 3 == 1) {
            PausePlayback();
            RenderBlock();
            const int16_t* silence =
                RingBlock((player_state.render_block + RING_BLOCKS - 1) % RING_BLOCKS);
            ASSERT_TRUE(
                std::all_of(silence, silence + BLOCK_FRAMES * 2, [](int16_t v) { return v == 0; }));
            ResumePlayback();
        }
        const uint32_t at = player_state.render_block;
        RenderBlock();
        heard.insert(heard.end(), RingBlock(at), RingBlock(at) + BLOCK_FRAMES * 2);
    }
    EXPECT_EQ(heard, plain.pcm);
}

TEST_F(RenderBlockTest, TheBlockWhereASongPlayedOnceEndsKeepsItsFramesAndSilenceFollows) {
    // Two rows of six 960-frame ticks: 11520 frames, so the song ends 256 frames into block 11.
    // Looping, the same song leaves its sound in blocks 0..11 of the ring, where the song played
    // once must then leave silence after its end.
    Load(NoteModule(2), false);
    const testkit::Rendered looping = testkit::RenderBlocks(12);
    const int16_t* end_block = RingBlock(11);
    ASSERT_TRUE(std::any_of(end_block + 256 * 2, end_block + BLOCK_FRAMES * 2,
                            [](int16_t v) { return v != 0; }));
    UnloadSong();
    Load(NoteModule(2), true);
    const testkit::Rendered once = testkit::RenderBlocks(100);
    ASSERT_TRUE(once.ended);
    ASSERT_EQ(once.pcm.size(), 11520u * 2);
    EXPECT_TRUE(std::equal(once.pcm.begin(), once.pcm.end(), looping.pcm.begin()));
    EXPECT_EQ(player_state.render_block, 12u);
    EXPECT_TRUE(std::any_of(end_block, end_block + 256 * 2, [](int16_t v) { return v != 0; }));
    EXPECT_TRUE(std::all_of(end_block + 256 * 2, end_block + BLOCK_FRAMES * 2,
                            [](int16_t v) { return v == 0; }));

    // After the end every block is silence, the song and its clock stand still.
    const uint32_t ms = Stats().play_time_ms.load();
    const uint32_t position = Stats().entries[11].song_pos.load();
    EXPECT_EQ(RenderBlock(), 0u);
    EXPECT_EQ(player_state.song_end.silent_blocks, 1u);
    EXPECT_EQ(Stats().play_time_ms.load(), ms);
    EXPECT_EQ(Stats().entries[12].song_pos.load(), position);
    const int16_t* after = RingBlock(12);
    EXPECT_TRUE(std::all_of(after, after + BLOCK_FRAMES * 2, [](int16_t v) { return v == 0; }));
}

TEST_F(RenderBlockTest, ASongShorterThanABlock) {
    // One row at speed 1 and 255 BPM: one tick of 470 frames.
    xm::Module m = NoteModule(1);
    m.speed = 1;
    m.bpm = 255;
    Load(m, true);
    EXPECT_EQ(RenderBlock(), 470u);
    EXPECT_NE(player_state.song_end.reached.load(), 0);
    const int16_t* block = RingBlock(0);
    EXPECT_TRUE(std::any_of(block, block + 470 * 2, [](int16_t v) { return v != 0; }));
    EXPECT_TRUE(
        std::all_of(block + 470 * 2, block + BLOCK_FRAMES * 2, [](int16_t v) { return v == 0; }));
}

}  // namespace
