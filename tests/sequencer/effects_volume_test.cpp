// Volume, panning and sample effects: slides that run below 0 and come back, C above 64, the
// one signed EA/EB memory, the panning slide's limits, tremolo (sine and ramp), tremor cycles,
// the sixteen multi-retrigger volume operations and the retrigger intervals, note cut, note
// delay with its restore and second volume-column run, and the sample offset beyond the loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sequencer/effects.h"
#include "song/song.h"
#include "tests/support/effects.h"

namespace {

using testkit::EffectsTest;
using testkit::Rows;
using testkit::Trace;

constexpr uint8_t FX_TONE_PORTA_VOL = 5, FX_TREMOLO = 7, FX_PANNING = 8, FX_OFFSET = 9,
                  FX_VOL_SLIDE = 0xA, FX_SET_VOLUME = 0xC, FX_EXTENDED = 0xE, FX_PAN_SLIDE = 25,
                  FX_TREMOR = 29;

int32_t Volume(const Channel& ch) {
    return ch.volume;
}

TEST_F(EffectsTest, VolumeSlidesStoreUnclamped) {
    const xm::Module m = Rows(7, {{49, 1, 0x14, FX_VOL_SLIDE, 0x01},
                                  {0, 0, 0, FX_VOL_SLIDE, 0x10},
                                  {0, 0, 0, FX_SET_VOLUME, 0x80},
                                  {0, 0, 0, FX_VOL_SLIDE, 0x21},
                                  {0, 0, 0, FX_TONE_PORTA_VOL, 0x00}});
    const std::vector<int32_t> expected = {
        4,   3,   2,   1,   0,   -1,  -2,   // A01 from 4 runs below 0
        -2,  -1,  0,   1,   2,   3,   4,    // A10 is audible again on its third tick
        128, 128, 128, 128, 128, 128, 128,  // C80 stores 128
        128, 130, 132, 134, 136, 138, 140,  // A21: x only
        140, 142, 144, 146, 148, 150, 152,  // 500: the memory shared with A
    };
    EXPECT_EQ(Trace(m, 35, Volume), expected);
}

TEST_F(EffectsTest, FineVolumeSlidesShareOneSignedMemory) {
    const xm::Module m = Rows(2, {{49, 1, 0x30, FX_EXTENDED, 0xA3},
                                  {0, 0, 0, FX_EXTENDED, 0xB0},
                                  {0, 0, 0, FX_EXTENDED, 0xB2},
                                  {0, 0, 0, FX_EXTENDED, 0xA0}});
    // EA3 +3; EB0 repeats it upwards; EB2 -2; EA0 repeats that downwards. Row ticks only.
    EXPECT_EQ(Trace(m, 8, Volume), (std::vector<int32_t>{35, 35, 38, 38, 36, 36, 34, 34}));
}

TEST_F(EffectsTest, PanningSlideStopsAtTheEnds) {
    const xm::Module m = Rows(4, {{49, 1, 0, FX_PANNING, 0xFA},
                                  {0, 0, 0, FX_PAN_SLIDE, 0x20},
                                  {0, 0, 0, FX_PAN_SLIDE, 0x00},
                                  {0, 0, 0, FX_EXTENDED, 0x8F},
                                  {0, 0, 0, FX_PAN_SLIDE, 0x03},
                                  {0, 0, 0, FX_PAN_SLIDE, 0x1F}});
    const std::vector<int32_t> expected = {
        250, 250, 250, 250,  // 8FA
        250, 252, 254, 255,  // P20 stops at 255
        255, 255, 255, 255,  // P00: the memory, still stopped
        240, 240, 240, 240,  // E8F gives 240, never 255
        240, 237, 234, 231,  // P03
        231, 232, 233, 234,  // P1F: x only
    };
    EXPECT_EQ(Trace(m, 24, [](const Channel& ch) { return ch.panning; }), expected);
}

// The tremolo offset, not halved, from tick 1 on; after E71 a new instrument resets the
// position and the ramp takes over.
TEST_F(EffectsTest, TremoloOffsetsTheVolumeFromTickOne) {
    const xm::Module m = Rows(4, {{49, 1, 0x30, FX_TREMOLO, 0x8F},
                                  {0, 0, 0, FX_EXTENDED, 0x71},
                                  {49, 1, 0x30, FX_TREMOLO, 0x00}});
    EXPECT_EQ(Trace(m, 12, [](const Channel& ch) { return ch.volume_delta; }),
              (std::vector<int32_t>{0, 0, 42, 59, 0, 0, 0, 0, 0, 59, 44, 29}));
}

TEST_F(EffectsTest, TremorCycles) {
    const auto heard = [](const Channel& ch) { return ch.volume + ch.volume_delta; };
    // T21: three sounding ticks, two silent; tick 0 counts; T00 keeps the cycle going.
    const xm::Module t21 = Rows(5, {{49, 1, 0x30, FX_TREMOR, 0x21}, {0, 0, 0, FX_TREMOR, 0x00}});
    EXPECT_EQ(Trace(t21, 10, heard), (std::vector<int32_t>{32, 32, 32, 0, 0, 32, 32, 32, 0, 0}));
    // T00 before any T: both memories 0, one sounding and one silent tick.
    const xm::Module t00 = Rows(5, {{49, 1, 0x30, FX_TREMOR, 0x00}});
    EXPECT_EQ(Trace(t00, 5, heard), (std::vector<int32_t>{32, 0, 32, 0, 32}));
}

TEST_F(EffectsTest, MultiRetrigVolumeOperations) {
    struct Case {
        uint8_t op;
        int32_t before;
        int32_t after;
    };
    const std::vector<Case> cases = {
        {1, 40, 39},
        {2, 40, 38},
        {3, 40, 36},
        {4, 40, 32},
        {5, 40, 24},
        {6, 40, 26},
        {6, -3, -2},
        {7, 40, 20},
        {7, -3, -2},
        {8, 40, 40},
        {9, 40, 41},
        {10, 40, 42},
        {11, 40, 44},
        {12, 40, 48},
        {13, 40, 56},
        {14, 40, 60},
        {14, 3, 4},
        {14, -3, -5},
        {15, 40, 80},
        {0, 40, 40},
        // Every 32-bit value is kept; only a doubling past the limits stops at them.
        {15, 1 << 24, 1 << 25},
        {15, 1 << 30, INT32_MAX},
        {15, INT32_MIN / 2 - 1, INT32_MIN},
        {14, INT32_MAX, INT32_MAX},
        {1, INT32_MIN, INT32_MIN},
        {9, INT32_MAX, INT32_MAX},
    };
    for (const Case& c : cases) {
        Channel ch{};
        ch.volume = c.before;
        ch.retrig_vol_op = c.op;
        ch.retrig_interval = 1;
        TickContext tick{};
        song.tick = 1;
        MultiRetrigTick(ch, 0, 0, tick);
        EXPECT_EQ(ch.volume, c.after) << "op " << int{c.op} << " on " << c.before;
        EXPECT_EQ(ch.update_flags, c.op == 0 ? FLAG_TRIGGER : FLAG_TRIGGER | FLAG_VOLUME)
            << "op " << int{c.op};
    }
}

// Values that fit 32 bits are stored exactly: nineteen doublings take 64 to 2^25, and nineteen
// halvings bring it back to 64.
TEST_F(EffectsTest, MultiRetrigDoublingAndHalvingKeepEveryValue) {
    constexpr uint8_t FX_MULTI_RETRIG = 27;
    const xm::Module m =
        Rows(20, {{49, 1, 0, FX_MULTI_RETRIG, 0xF1}, {0, 0, 0, FX_MULTI_RETRIG, 0x71}});
    const std::vector<int32_t> volumes = Trace(m, 40, Volume);
    ASSERT_EQ(volumes.size(), 40u);
    EXPECT_EQ(volumes[19], 64 << 19);
    EXPECT_EQ(volumes[39], 64);
}

// Which ticks of a row R, E9 and EC act on: the row's own tick counter, interval or y 0 never.
TEST_F(EffectsTest, RetriggerAndCutTicks) {
    struct Case {
        const char* name;
        void (*routine)(Channel&, uint8_t, uint8_t, TickContext&);
        uint8_t y;
        uint8_t flags;
        std::vector<int> ticks;  // ticks 1..7 on which the flags appear
    };
    const std::vector<Case> cases = {
        {"R03", MultiRetrigTick, 3, FLAG_TRIGGER, {3, 6}},
        {"R00 (interval 0)", MultiRetrigTick, 0, 0, {}},
        {"E92", RetriggerTick, 2, FLAG_PITCH | FLAG_VOLUME | FLAG_TRIGGER, {2, 4, 6}},
        {"E90", RetriggerTick, 0, 0, {}},
        {"EC3", NoteCutTick, 3, FLAG_VOLUME, {3}},
        {"EC0", NoteCutTick, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> acted;
        for (int t = 1; t <= 7; ++t) {
            Channel ch{};
            ch.volume = 20;
            ch.retrig_interval = c.y;
            TickContext tick{};
            song.tick = t;
            c.routine(ch, 0, c.y, tick);
            if (ch.update_flags != 0) {
                EXPECT_EQ(ch.update_flags, c.flags);
                acted.push_back(t);
            }
            if (c.routine == NoteCutTick) {
                EXPECT_EQ(ch.volume, t == c.y ? 0 : 20);
            }
        }
        EXPECT_EQ(acted, c.ticks);
    }
}

// ED2 at speed 4: the row tick puts period, volume and panning back and sends nothing to the
// voice; tick 2 starts the note with the volume column run again (0x30: 32, not the sample's
// 64); every other tick of the row is silent to the voice. ED0 never starts its note.
TEST_F(EffectsTest, NoteDelayRestoresThenStartsOnItsTick) {
    const xm::Module m = Rows(4, {{49, 1, 0x20, FX_PANNING, 0x40},
                                  {61, 1, 0x30, FX_EXTENDED, 0xD2},
                                  {50, 1, 0x40, FX_EXTENDED, 0xD0}});
    ASSERT_TRUE(testkit::LoadXm(m));
    ASSERT_TRUE(testkit::PlayRows(1));
    ASSERT_TRUE(testkit::FinishRow());
    constexpr int32_t SENT = FLAG_VOLUME | FLAG_PANNING | FLAG_TRIGGER;
    struct Seen {
        int32_t period, volume, panning, sent;
        bool restarted;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    for (int t = 0; t < 8; ++t) {
        const Voice* before = testkit::Chan(0).voice;
        ASSERT_TRUE(testkit::StepTicks(1));
        const Channel& ch = testkit::Chan(0);
        seen.push_back(
            {ch.period, ch.volume, ch.panning, ch.update_flags & SENT, ch.voice != before});
    }
    const std::vector<Seen> expected = {
        {4608, 16, 0x40, 0, false},
        {4608, 16, 0x40, 0, false},
        {3840, 32, 0x40, FLAG_VOLUME | FLAG_TRIGGER, true},
        {3840, 32, 0x40, 0, false},
        {3840, 32, 0x40, 0, false},  // ED0: back to the values before the cell
        {3840, 32, 0x40, 0, false},
        {3840, 32, 0x40, 0, false},
        {3840, 32, 0x40, 0, false},
    };
    for (size_t t = 0; t < expected.size(); ++t) {
        EXPECT_EQ(seen[t].period, expected[t].period) << "tick " << t;
        EXPECT_EQ(seen[t].volume, expected[t].volume) << "tick " << t;
        EXPECT_EQ(seen[t].panning, expected[t].panning) << "tick " << t;
        EXPECT_EQ(seen[t].sent, expected[t].sent) << "tick " << t;
        EXPECT_EQ(seen[t].restarted, expected[t].restarted) << "tick " << t;
    }
}

// A 1024-frame sample looping over its first 512 frames: 901 (256) starts inside, 903 (768)
// lies beyond the loop end, so the note does not start and the sounding voice, even one
// running backwards in a ping-pong loop, jumps to its first frame. 901 without a note waits
// on the voice for the next note.
TEST_F(EffectsTest, SampleOffsetInsideAndBeyondTheLoop) {
    xm::Module m = Rows(1, {{49, 1, 0, FX_OFFSET, 0x01},
                            {49, 0, 0, FX_OFFSET, 0x03},
                            {0, 0, 0, FX_OFFSET, 0x01},
                            {49, 0, 0, 0, 0}});
    xm::Sample& s = m.instruments[0].samples[0];
    s.values.assign(1024, 0x1000);
    s.loop_start = 0;
    s.loop_length = 512;
    s.loop_type = 2;
    ASSERT_TRUE(testkit::LoadXm(m));

    ASSERT_TRUE(testkit::PlayRows(1));
    Voice* playing = testkit::Chan(0).voice;
    EXPECT_EQ(playing->position, 256);

    playing->position = 300;
    playing->position_frac = 12345;
    playing->backward = 1;
    ASSERT_TRUE(testkit::PlayRows(1));
    EXPECT_EQ(testkit::Chan(0).voice, playing) << "the note must not start";
    EXPECT_EQ(playing->position, 0);
    EXPECT_EQ(playing->position_frac, 0u);
    EXPECT_EQ(playing->backward, 0);
    EXPECT_EQ(playing->start_offset, 0u);

    ASSERT_TRUE(testkit::PlayRows(1));
    EXPECT_EQ(testkit::Chan(0).voice->start_offset, 256u);
    ASSERT_TRUE(testkit::PlayRows(1));
    EXPECT_NE(testkit::Chan(0).voice, playing);
    EXPECT_EQ(testkit::Chan(0).voice->position, 256);
}

}  // namespace
