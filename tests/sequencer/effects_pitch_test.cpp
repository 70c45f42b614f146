// Pitch effects on small modules, tick by tick: the portamento memories (1xx and 2xx shared,
// 3xx apart), the floor of 1, tone portamento stopping on its target, fine and extra-fine
// memories, arpeggio in both tables with pattern-delay tick numbering, the vibrato on tick 0
// and its waveforms (the ramp included), and E5 writing into the shared sample.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sequencer/effects.h"
#include "sequencer/waveforms.h"
#include "song/song.h"
#include "tests/support/effects.h"

namespace {

using testkit::EffectsTest;
using testkit::Rows;
using testkit::Trace;

// Linear periods of cell notes 49 (real note 48) and 50, finetune 0.
constexpr int32_t C4 = 4608;
constexpr int32_t CS4 = 4544;

constexpr uint8_t FX_PORTA_UP = 1, FX_PORTA_DOWN = 2, FX_TONE_PORTA = 3, FX_VIBRATO = 4,
                  FX_EXTENDED = 0xE, FX_XFINE = 33;

struct PeriodCase {
    const char* name;
    int speed;
    std::vector<xm::Cell> rows;
    std::vector<int32_t> periods;  // after every tick
};

TEST_F(EffectsTest, SlidesKeepTheirMemoriesAndLimits) {
    const std::vector<PeriodCase> cases = {
        {"2xx with 00 slides at the speed of the last 1xx",
         3,
         {{49, 1, 0, FX_PORTA_UP, 0x02}, {0, 0, 0, FX_PORTA_DOWN, 0x00}},
         {C4, C4 - 8, C4 - 16, C4 - 16, C4 - 8, C4}},
        {"1xx with 00 slides at the speed of the last 2xx",
         3,
         {{49, 1, 0, FX_PORTA_DOWN, 0x03}, {0, 0, 0, FX_PORTA_UP, 0x00}},
         {C4, C4 + 12, C4 + 24, C4 + 24, C4 + 12, C4}},
        {"3xx keeps its own speed through a 1xx",
         3,
         {{49, 1, 0, 0, 0},
          {61, 0, 0, FX_TONE_PORTA, 0x02},
          {0, 0, 0, FX_PORTA_UP, 0x10},
          {0, 0, 0, FX_TONE_PORTA, 0x00}},
         {C4, C4, C4, C4, C4 - 8, C4 - 16, 4592, 4528, 4464, 4464, 4456, 4448}},
        {"tone portamento stops on the target",
         6,
         {{49, 1, 0, 0, 0}, {50, 0, 0, FX_TONE_PORTA, 0x03}, {0, 0, 0, FX_TONE_PORTA, 0}},
         {C4, C4, C4, C4, C4, C4, C4, 4596, 4584, 4572, 4560, 4548, 4548, CS4, CS4, CS4, CS4, CS4}},
        {"portamento up floors at 1, down starts from there",
         3,
         {{96, 1, 0, FX_PORTA_UP, 0xFF}, {0, 0, 0, FX_PORTA_DOWN, 0}},
         {1600, 580, 1, 1, 1021, 2041}},
        {"fine and extra-fine slides keep one memory per direction",
         1,
         {{49, 1, 0, FX_EXTENDED, 0x12},
          {0, 0, 0, FX_EXTENDED, 0x23},
          {0, 0, 0, FX_EXTENDED, 0x10},
          {0, 0, 0, FX_EXTENDED, 0x20},
          {0, 0, 0, FX_XFINE, 0x15},
          {0, 0, 0, FX_XFINE, 0x27},
          {0, 0, 0, FX_XFINE, 0x10},
          {0, 0, 0, FX_XFINE, 0x20}},
         {4600, 4612, 4604, 4616, 4611, 4618, 4613, 4620}},
        {"tone portamento before any note aims at 0 and stays",
         2,
         {{0, 0, 0, FX_TONE_PORTA, 0x10}},
         {0, 0}},
    };
    for (const PeriodCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Trace(Rows(c.speed, c.rows), static_cast<int>(c.periods.size()),
                        [](const Channel& ch) { return ch.period; }),
                  c.periods);
    }
}

// Channel 0 plays the arpeggio at speed 4; channel 1 adds one row's worth of delay ticks, so
// the tick counter runs 0..7 and the offsets go on cycling through the delay.
TEST_F(EffectsTest, ArpeggioFollowsTheTickCounterInBothTables) {
    struct Case {
        const char* name;
        uint16_t flags;
        uint8_t param;
        std::vector<int32_t> deltas;
    };
    // Amiga: base periods 1712 (real note 48), 1616 (49) and 856 (60).
    const std::vector<Case> cases = {
        {"linear", SONG_LINEAR, 0x37, {0, 192, 448, 0, 192, 448, 0, 192}},
        {"linear, y = 0", SONG_LINEAR, 0x30, {0, 192, 0, 0, 192, 0, 0, 192}},
        {"parameter 00", SONG_LINEAR, 0x00, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"amiga", 0, 0xC1, {0, -856, -96, 0, -856, -96, 0, -856}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xm::Module m = Rows(4, {{49, 1, 0, 0, c.param}}, 2);
        m.flags = c.flags;
        testkit::CellAt(m, 0, 0, 1) = {0, 0, 0, FX_EXTENDED, 0xE1};
        EXPECT_EQ(Trace(m, 8, [](const Channel& ch) { return ch.period_delta; }), c.deltas);
    }
}

TEST_F(EffectsTest, WaveStepScalesRoundsDownAndAdvances) {
    struct Case {
        uint8_t waveform;
        uint8_t position;
        int8_t depth;
        int32_t value;
    };
    const std::vector<Case> cases = {
        {0, 8, 15, 42},    // 90 x 15 / 32 = 42.2
        {0, 40, 15, -43},  // -42.2 rounds toward minus infinity
        {0, 33, 1, -1},    // -12 / 32
        {0, 48, 32, -127}, {2, 31, 15, 59},  {3, 32, 15, -60}, {1, 0, 15, 59},  // ramp: 127 at 0
        {1, 32, 15, -1},   {1, 63, 15, -60},
    };
    for (const Case& c : cases) {
        uint8_t position = c.position;
        EXPECT_EQ(WaveStep(position, 30, c.depth, c.waveform), c.value)
            << "waveform " << int{c.waveform} << " position " << int{c.position};
        EXPECT_EQ(position, (c.position + 30) % 64);
    }
}

// The ramp falls over the whole cycle on the sine's scale: 127 down to -127.
TEST_F(EffectsTest, RampFallsFromPlusToMinus127) {
    std::vector<int32_t> ramp;
    for (int p = 0; p < 64; ++p) {
        uint8_t position = static_cast<uint8_t>(p);
        ramp.push_back(WaveStep(position, 0, 32, 1));  // depth 32: the raw value itself
    }
    EXPECT_EQ(ramp.front(), 127);
    EXPECT_EQ(ramp.back(), -127);
    for (size_t p = 1; p < 64; ++p)
        EXPECT_LT(ramp[p], ramp[p - 1]) << "position " << p;
}

// 48F runs on every tick, tick 0 included, and 400 keeps speed and depth. After E41 the same
// vibrato follows the ramp from where the position stood.
TEST_F(EffectsTest, VibratoRunsOnTickZeroAndFollowsItsWaveform) {
    const xm::Module m = Rows(6, {{49, 1, 0, FX_VIBRATO, 0x8F},
                                  {0, 0, 0, FX_VIBRATO, 0x00},
                                  {0, 0, 0, FX_EXTENDED, 0x41},
                                  {0, 0, 0, FX_VIBRATO, 0x00}});
    const std::vector<int32_t> expected = {
        0,   21,  29,  21,  0,  -22,  // sine, positions 0..40
        -30, -22, 0,   21,  29, 21,   // positions 48..24 (wrapping)
        0,   0,   0,   0,   0,  0,    // E41: no vibrato on this row
        -1,  -8,  -16, -23, 29, 22,   // ramp, positions 32..8
    };
    EXPECT_EQ(Trace(m, 24, [](const Channel& ch) { return ch.period_delta; }), expected);
}

// E5 changes the shared sample: not this row's note, but every later note that uses it, on
// every channel. A note that selects no sample writes the empty sample.
TEST_F(EffectsTest, SetFinetuneWritesTheSharedSample) {
    xm::Module m = Rows(
        1, {{49, 1, 0, FX_EXTENDED, 0x5F}, {49, 0, 0, 0, 0}, {61, 0, 0, FX_EXTENDED, 0x53}}, 2);
    m.instruments[0].note_samples[60] = 16;  // note 61: no sample
    testkit::CellAt(m, 0, 1, 1) = {49, 1, 0, 0, 0};
    ASSERT_TRUE(testkit::LoadXm(m));
    ASSERT_TRUE(testkit::PlayRows(1));
    EXPECT_EQ(testkit::Chan(0).period, C4);
    ASSERT_TRUE(testkit::PlayRows(1));
    EXPECT_EQ(testkit::Chan(0).period, C4 - 7);  // finetune 15 / 2, truncated
    EXPECT_EQ(testkit::Chan(1).period, C4 - 7);
    ASSERT_TRUE(testkit::PlayRows(1));
    EXPECT_EQ(EmptySample().finetune, 3);
}

}  // namespace
