// Song flow and global effects: the row targets of B, D and E6 and how they combine on one
// row, pattern loop counts, pattern delay lengths, speed and tempo, the one song-wide memory
// of the global volume slide, set envelope position within the stored points, and values that
// an effect keeps growing saturating instead of overflowing.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "sequencer/effects.h"
#include "song/song.h"
#include "tests/support/effects.h"

namespace {

using testkit::CellAt;
using testkit::EffectsTest;
using testkit::PlayRows;

constexpr uint8_t FX_JUMP = 0xB, FX_BREAK = 0xD, FX_EXTENDED = 0xE, FX_SPEED = 0xF, FX_GLOBAL = 16,
                  FX_GLOBAL_SLIDE = 17;

using Position = std::pair<int32_t, int32_t>;  // order_pos, row

struct Put {
    uint16_t row, channel;
    uint8_t effect, param;
};

// Three channels, order list {0, 1, 2} over three 8-row patterns at speed 1, with `cells` in
// the pattern of order `order`. Plays up to and including row `row` of that order and returns
// the position of the next row tick.
Position NextAfter(int32_t order, int32_t row, const std::vector<Put>& cells) {
    xm::Module m = testkit::SimpleModule(3, 8);
    m.speed = 1;
    m.orders = {0, 1, 2};
    m.patterns.resize(3);
    for (xm::Pattern& p : m.patterns) {
        p.rows = 8;
        p.cells.resize(8 * 3);
    }
    for (const Put& c : cells)
        CellAt(m, static_cast<size_t>(order), c.row, c.channel) = {0, 0, 0, c.effect, c.param};
    if (!testkit::LoadXm(m)) return {-1, -1};
    for (int guard = 0; guard < 100; ++guard) {
        if (!PlayRows(1)) return {-2, -2};
        if (song.order_pos == order && song.row == row) {
            if (!PlayRows(1)) return {-2, -2};
            return {song.order_pos, song.row};
        }
    }
    return {-3, -3};
}

TEST_F(EffectsTest, RowTargetsAndTheirCombinations) {
    struct Case {
        const char* name;
        int32_t order, row;
        std::vector<Put> cells;
        Position next;
    };
    const std::vector<Case> cases = {
        {"B then D", 0, 0, {{0, 0, FX_JUMP, 2}, {0, 1, FX_BREAK, 0x05}}, {2, 5}},
        {"D then B: D's row is lost", 0, 0, {{0, 0, FX_BREAK, 0x05}, {0, 1, FX_JUMP, 2}}, {2, 0}},
        {"two B: the later", 0, 0, {{0, 0, FX_JUMP, 2}, {0, 1, FX_JUMP, 1}}, {1, 0}},
        {"two D: the later row", 0, 0, {{0, 0, FX_BREAK, 0x03}, {0, 1, FX_BREAK, 0x05}}, {1, 5}},
        {"B before two D keeps B's order",
         0,
         0,
         {{0, 0, FX_JUMP, 2}, {0, 1, FX_BREAK, 0x03}, {0, 2, FX_BREAK, 0x05}},
         {2, 5}},
        {"B past the list goes to 0", 1, 0, {{0, 0, FX_JUMP, 9}}, {0, 0}},
        {"D is decimal", 0, 0, {{0, 0, FX_BREAK, 0x32}}, {1, 32}},
        {"D0A names row 10", 0, 0, {{0, 0, FX_BREAK, 0x0A}}, {1, 10}},
        {"DFF names row 165", 0, 0, {{0, 0, FX_BREAK, 0xFF}}, {1, 165}},
        {"D on the last order goes to 0", 2, 0, {{0, 0, FX_BREAK, 0x03}}, {0, 3}},
        {"B then an E6 jump: the loop row, B's order",
         0,
         3,
         {{1, 1, FX_EXTENDED, 0x60}, {3, 0, FX_JUMP, 2}, {3, 1, FX_EXTENDED, 0x61}},
         {2, 1}},
        {"an E6 jump then D: D's values",
         0,
         3,
         {{1, 0, FX_EXTENDED, 0x60}, {3, 0, FX_EXTENDED, 0x61}, {3, 1, FX_BREAK, 0x05}},
         {1, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NextAfter(c.order, c.row, c.cells), c.next);
    }
}

// The rows played, one channel at speed 1.
std::vector<int32_t> RowsPlayed(const std::vector<Put>& cells, int count) {
    xm::Module m = testkit::SimpleModule(1, 12);
    m.speed = 1;
    for (const Put& c : cells)
        CellAt(m, 0, c.row, 0) = {0, 0, 0, c.effect, c.param};
    if (!testkit::LoadXm(m)) return {};
    std::vector<int32_t> rows;
    for (int i = 0; i < count && PlayRows(1); ++i)
        rows.push_back(song.row);
    return rows;
}

TEST_F(EffectsTest, PatternLoopPlaysItsRowsCountPlusOneTimes) {
    EXPECT_EQ(RowsPlayed({{4, 0, FX_EXTENDED, 0x60}, {7, 0, FX_EXTENDED, 0x62}}, 18),
              (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(testkit::Chan(0).loop_count, 0);
    // Without any E60 the loop goes back to row 0.
    EXPECT_EQ(RowsPlayed({{2, 0, FX_EXTENDED, 0x62}}, 10),
              (std::vector<int32_t>{0, 1, 2, 0, 1, 2, 0, 1, 2, 3}));
}

TEST_F(EffectsTest, PatternDelayLengthensTheRow) {
    struct Case {
        const char* name;
        uint16_t speed;
        std::vector<std::pair<uint8_t, uint8_t>> effects;  // channels 0, 1
        int ticks;
    };
    const std::vector<Case> cases = {
        {"EE2 at speed 6", 6, {{FX_EXTENDED, 0xE2}}, 18},
        {"F00, then EE2: no delay at speed 0", 6, {{FX_SPEED, 0}, {FX_EXTENDED, 0xE2}}, 1},
        {"EE0 on a later channel cancels", 6, {{FX_EXTENDED, 0xE2}, {FX_EXTENDED, 0xE0}}, 6},
        {"EE2, then F03: old speed for the delay", 6, {{FX_EXTENDED, 0xE2}, {FX_SPEED, 3}}, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xm::Module m = testkit::SimpleModule(2, 4);
        m.speed = c.speed;
        for (size_t k = 0; k < c.effects.size(); ++k)
            CellAt(m, 0, 0, static_cast<uint16_t>(k)) = {0, 0, 0, c.effects[k].first,
                                                         c.effects[k].second};
        ASSERT_TRUE(testkit::LoadXm(m));
        int ticks = 0;
        int last_tick = 0;
        do {
            last_tick = song.tick;  // the number the effects of this tick see
            ASSERT_TRUE(testkit::StepTicks(1));
            ++ticks;
        } while (song.tick != 0);
        EXPECT_EQ(ticks, c.ticks);
        EXPECT_EQ(last_tick, c.ticks - 1);
    }
}

TEST_F(EffectsTest, SpeedTempoAndGlobalVolume) {
    ASSERT_TRUE(testkit::LoadXm(testkit::SimpleModule(1, 4)));
    Channel ch{};
    RowContext row{};
    struct Case {
        uint8_t param;
        int32_t speed;
        uint32_t tick_length;
    };
    for (const Case& c : std::vector<Case>{
             {0x00, 0, 960}, {0x1F, 31, 960}, {0x20, 31, 3750}, {0x7D, 31, 960}, {0xFF, 31, 470}}) {
        SetSpeedOrTempo(ch, c.param, row);
        EXPECT_EQ(song.speed, c.speed) << int{c.param};
        EXPECT_EQ(song.tick_length, c.tick_length) << int{c.param};
    }
    SetGlobalVolume(ch, 0x80, row);
    EXPECT_EQ(song.global_volume, 128);

    // The tempo already sizes the tick that carried it.
    xm::Module m = testkit::SimpleModule(1, 4);
    CellAt(m, 0, 0, 0) = {0, 0, 0, FX_SPEED, 0x20};
    ASSERT_TRUE(testkit::LoadXm(m));
    ASSERT_TRUE(PlayRows(1));
    EXPECT_EQ(song.tick_length, 3750u);
}

// One memory for the whole song, one slide per channel and tick: H10 at speed 6 is +5 a row.
TEST_F(EffectsTest, GlobalVolumeSlideSharesOneMemory) {
    xm::Module m = testkit::SimpleModule(2, 6);
    const std::vector<std::pair<Put, Put>> rows = {
        {{0, 0, FX_GLOBAL_SLIDE, 0x10}, {0, 1, 0, 0}},
        {{1, 0, 0, 0}, {1, 1, FX_GLOBAL_SLIDE, 0x00}},
        {{2, 0, FX_GLOBAL_SLIDE, 0x00}, {2, 1, FX_GLOBAL_SLIDE, 0x00}},
        {{3, 0, FX_GLOBAL_SLIDE, 0x01}, {3, 1, 0, 0}},
        {{4, 0, FX_GLOBAL, 0x80}, {4, 1, 0, 0}},
        {{5, 0, 0, 0}, {5, 1, FX_GLOBAL_SLIDE, 0x00}},
    };
    for (const auto& [a, b] : rows) {
        CellAt(m, 0, a.row, 0) = {0, 0, 0, a.effect, a.param};
        CellAt(m, 0, b.row, 1) = {0, 0, 0, b.effect, b.param};
    }
    ASSERT_TRUE(testkit::LoadXm(m));
    std::vector<int32_t> after_rows;
    for (int r = 0; r < 6; ++r) {
        ASSERT_TRUE(PlayRows(1));
        ASSERT_TRUE(testkit::FinishRow());
        after_rows.push_back(song.global_volume);
    }
    EXPECT_EQ(after_rows, (std::vector<int32_t>{69, 74, 84, 79, 128, 123}));
}

TEST_F(EffectsTest, SetEnvelopePositionWithinTheStoredPoints) {
    Instrument inst{};
    inst.vol_env_flags = ENV_ON;
    inst.vol_env_count = 3;
    inst.vol_env[0] = {0, 64};
    inst.vol_env[1] = {10, 32};
    inst.vol_env[2] = {20, 0};
    struct Case {
        uint8_t p;
        int32_t tick, point, slope, value, out;
        uint8_t done;
    };
    // Slope (32 - 64) x 65536 / 10 = -209715.2, truncated toward zero.
    const std::vector<Case> cases = {
        {0, 0, 1, -209715, 64 << 16, 64, 0},
        {5, 5, 1, -209715, (64 << 16) - 5 * 209715, 48, 0},
        {10, 10, 1, -209715, (64 << 16) - 10 * 209715, 32, 0},
        {15, 15, 2, -209715, (32 << 16) - 5 * 209715, 16, 0},
        {30, 99, 2, 7, 99, 0, 1},  // after the last point: tick, slope, value unchanged
    };
    for (const Case& c : cases) {
        Channel ch{};
        ch.vol_env_tick = 99;
        ch.vol_env_slope = 7;
        ch.vol_env_value = 99;
        RowContext row{};
        row.instrument = &inst;
        SetEnvelopePosition(ch, c.p, row);
        EXPECT_EQ(ch.vol_env_tick, c.tick) << int{c.p};
        EXPECT_EQ(ch.vol_env_point, c.point) << int{c.p};
        EXPECT_EQ(ch.vol_env_slope, c.slope) << int{c.p};
        EXPECT_EQ(ch.vol_env_value, c.value) << int{c.p};
        EXPECT_EQ(ch.vol_env_out, c.out) << int{c.p};
        EXPECT_EQ(ch.vol_env_done, c.done) << int{c.p};
    }

    // Envelope off: nothing changes.
    Instrument off = inst;
    off.vol_env_flags = 0;
    Channel ch{};
    ch.vol_env_out = 64;
    RowContext row{};
    row.instrument = &off;
    SetEnvelopePosition(ch, 5, row);
    EXPECT_EQ(ch.vol_env_out, 64);
    EXPECT_EQ(ch.vol_env_tick, 0);

    // A count beyond the twelve stored points: the search stops at point 11.
    Instrument many{};
    many.vol_env_flags = ENV_ON;
    many.vol_env_count = 200;
    for (uint16_t i = 0; i < MAX_ENVELOPE_POINTS; ++i)
        many.vol_env[i] = {i, i};
    row.instrument = &many;
    SetEnvelopePosition(ch, 200, row);
    EXPECT_EQ(ch.vol_env_point, 11);
    EXPECT_EQ(ch.vol_env_out, 11);
    EXPECT_EQ(ch.vol_env_done, 1);

    // The first point after tick 0: the extrapolated value stays within 0..64 << 16.
    Instrument late{};
    late.vol_env_flags = ENV_ON;
    late.vol_env_count = 2;
    late.vol_env[0] = {40, 0};
    late.vol_env[1] = {50, 64};
    row.instrument = &late;
    SetEnvelopePosition(ch, 0, row);
    EXPECT_EQ(ch.vol_env_value, 0);
    EXPECT_EQ(ch.vol_env_out, 0);
}

// A doubling retrigger, a slide down, 2FF and two channels of HFF left running at a tick of
// one frame, from values near the 32-bit limits: every stored value ends held at the limit it
// was driven past instead of overflowing.
TEST_F(EffectsTest, RunawayValuesSaturateAtThe32BitLimits) {
    xm::Module m = testkit::SimpleModule(5, 1);
    m.bpm = 65535;
    m.speed = 31;
    m.orders = {0, 1};
    m.restart = 1;  // loop on pattern 1, which has no notes to reset the period
    m.patterns.resize(2);
    m.patterns[1].rows = 1;
    m.patterns[1].cells.resize(5);
    const xm::Cell effects[5] = {{0, 0, 0, 27, 0xF1},
                                 {0, 0, 0, 2, 0xFF},
                                 {0, 0, 0, FX_GLOBAL_SLIDE, 0xF0},
                                 {0, 0, 0, FX_GLOBAL_SLIDE, 0},
                                 {0, 0, 0, 0xA, 0x0F}};
    for (uint16_t k = 0; k < 5; ++k) {
        xm::Cell first = effects[k];
        first.note = 49;
        first.instrument = 1;
        CellAt(m, 0, 0, k) = first;
        CellAt(m, 1, 0, k) = effects[k];
    }
    ASSERT_TRUE(testkit::LoadXm(m));
    EXPECT_EQ(song.tick_length, 1u);
    ASSERT_TRUE(testkit::StepTicks(1));
    testkit::Chan(1).period = INT32_MAX - 100000;
    song.global_volume = INT32_MAX - 100000;
    testkit::Chan(4).volume = INT32_MIN + 100000;
    ASSERT_TRUE(testkit::StepTicks(100000));
    EXPECT_EQ(testkit::Chan(0).volume, INT32_MAX);
    EXPECT_EQ(testkit::Chan(1).period, INT32_MAX);
    EXPECT_EQ(song.global_volume, INT32_MAX);
    EXPECT_EQ(testkit::Chan(4).volume, INT32_MIN);
}

}  // namespace
