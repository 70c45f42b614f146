// Envelope stepping on hand-built instruments: ramps, sustain, loops, the last point, and
// counts, indexes and points that the records may hold out of range.
#include "sequencer/envelope.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace {

// An aggregate, so the case tables can brace-initialise it and leave out trailing fields. Each
// point is {tick, value}, both 16 bits wide.
struct Shape {
    std::vector<std::array<uint16_t, 2>> points;
    uint8_t flags = ENV_ON;
    uint8_t sustain = 0, loop_start = 0, loop_end = 0;
    // Signed, so that 0 can be asked for explicitly: an envelope that is switched on but has no
    // points.
    int count = -1;  // the count byte; -1: the number of points
};

Instrument VolumeInstrument(const Shape& shape) {
    // Zeroed first, so slots behind the given points hold {0, 0} and the panning envelope stays
    // off.
    Instrument inst = {};
    for (size_t i = 0; i < shape.points.size() && i < MAX_ENVELOPE_POINTS; ++i)
        inst.vol_env[i] = {shape.points[i][0], shape.points[i][1]};
    // The count is stored as given, even when it disagrees with the points copied above. With
    // count 200 and twelve points, the byte holds 200.
    inst.vol_env_count = static_cast<uint8_t>(shape.count < 0 ? shape.points.size()
                                                              : static_cast<size_t>(shape.count));
    inst.vol_env_flags = shape.flags;
    inst.vol_sustain = shape.sustain;
    inst.vol_loop_start = shape.loop_start;
    inst.vol_loop_end = shape.loop_end;
    return inst;
}

// A channel right after an instrument reset.
Channel ResetChannel() {
    Channel c = {};
    c.vol_env_out = 64;
    c.pan_env_out = 32;
    c.fadeout_vol = 65536;
    return c;
}

// vol_env_out after each of `ticks` steps; the key is released before step `release_at`.
std::vector<int32_t> Outputs(const Instrument& inst, Channel& c, int ticks, int release_at = -1) {
    std::vector<int32_t> out;
    for (int t = 0; t < ticks; ++t) {
        // key_off stays set for the remaining steps. The default of -1 matches no step, so the key
        // is then held throughout.
        if (t == release_at) c.key_off = 1;
        // Cleared before each step, so the check below sees only what this step has set.
        c.update_flags = 0;
        EnvelopeStep(c, inst, Envelope::volume);
        EXPECT_EQ(c.update_flags, FLAG_VOLUME);  // every tick, also once done
        // Tests the stored value, not just the output: a value that ran past 0 or 64 has to be
        // clamped in the channel itself.
        EXPECT_GE(c.vol_env_value, 0);
        EXPECT_LE(c.vol_env_value, 64 << 16);
        out.push_back(c.vol_env_out);
    }
    return out;
}

using V = std::vector<int32_t>;

TEST(Envelope, Shapes) {
    struct Case {
        const char* name;
        Shape shape;
        int ticks;
        int release_at;
        V expected;
    };
    // In the first case the slope is -6.4 a tick and the output drops the fraction: 57.6 gives 57,
    // 51.2 gives 51. In the sustain case the release comes before step 7, which still gives 32; 40
    // follows one step later. When a loop ends at tick 4, that step already gives the loop start's
    // value, so the end point's 0 is not heard. In the fifth case the released loop spans ticks 2
    // to 4 and alternates 16 and 32.
    const Case cases[] = {
        {"two-point ramp, then frozen at the last point",
         {{{0, 64}, {10, 0}}},
         14,
         -1,
         {64, 57, 51, 44, 38, 32, 25, 19, 12, 6, 0, 0, 0, 0}},
        {"sustain in the middle holds until the release",
         {{{0, 0}, {4, 32}, {8, 64}}, ENV_ON | ENV_SUSTAIN, 1},
         12,
         7,
         {0, 8, 16, 24, 32, 32, 32, 32, 40, 48, 56, 64}},
        {"sustain flag off: no hold",
         {{{0, 0}, {4, 32}, {8, 64}}, ENV_ON, 1},
         9,
         -1,
         {0, 8, 16, 24, 32, 40, 48, 56, 64}},
        {"loop end on the sustain point: the jump comes first, so it never holds",
         {{{0, 64}, {2, 32}, {4, 0}}, ENV_ON | ENV_SUSTAIN | ENV_LOOP, 2, 0, 2},
         10,
         -1,
         {64, 48, 32, 16, 64, 48, 32, 16, 64, 48}},
        {"loop start on the sustain point: holds there while the key is down",
         {{{0, 64}, {2, 32}, {4, 0}}, ENV_ON | ENV_SUSTAIN | ENV_LOOP, 1, 1, 2},
         10,
         5,
         {64, 48, 32, 32, 32, 32, 16, 32, 16, 32}},
        {"equal ticks: the flat first segment never reaches the second point",
         {{{0, 10}, {0, 50}, {5, 0}}},
         6,
         -1,
         {10, 10, 10, 10, 10, 10}},
        {"a point behind the clock: the value stops at 0 instead of running on",
         {{{0, 64}, {10, 0}, {5, 64}}},
         40,
         -1,
         {64, 57, 51, 44, 38, 32, 25, 19, 12, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a point behind the clock upwards: held at 64",
         {{{0, 0}, {4, 64}, {2, 0}}},
         8,
         -1,
         {0, 16, 32, 48, 64, 64, 64, 64}},
        {"count above 12: only the stored points, done on the twelfth",
         {{{0, 0},
           {1, 4},
           {2, 8},
           {3, 12},
           {4, 16},
           {5, 20},
           {6, 24},
           {7, 28},
           {8, 32},
           {9, 36},
           {10, 40},
           {11, 44}},
          ENV_ON,
          0,
          0,
          0,
          200},
         14,
         -1,
         {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 44, 44}},
        {"loop start past the count switches the loop off",
         {{{0, 64}, {2, 0}}, ENV_ON | ENV_LOOP, 0, 7, 1},
         4,
         -1,
         {64, 32, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Instrument inst = VolumeInstrument(c.shape);
        // A new channel for each case, since clock, point index and done flag would otherwise
        // carry over.
        Channel ch = ResetChannel();
        EXPECT_EQ(Outputs(inst, ch, c.ticks, c.release_at), c.expected);
    }
}

TEST(Envelope, RampSlopeAndDoneState) {
    const Instrument inst = VolumeInstrument({{{0, 64}, {10, 0}}});
    Channel c = ResetChannel();
    Outputs(inst, c, 2);
    EXPECT_EQ(c.vol_env_slope, -419430);  // (-64 << 16) / 10, truncated toward zero
    // Nine more steps make eleven, for ticks 0 to 10; the eleventh lands on the last point.
    Outputs(inst, c, 9);
    EXPECT_EQ(c.vol_env_done, 1);
    EXPECT_EQ(c.vol_env_point, 1);
    const int32_t tick = c.vol_env_tick;
    Outputs(inst, c, 3);
    EXPECT_EQ(c.vol_env_tick, tick);  // frozen
}

TEST(Envelope, LeftoverValueBeforeALateFirstPoint) {
    // The value is not reset with the instrument: until the first point, it repeats.
    const Instrument inst = VolumeInstrument({{{3, 64}, {6, 0}}});
    Channel c = ResetChannel();
    c.vol_env_value = 20 << 16;
    // Ticks 0 to 2 repeat the 20. Tick 3 loads 64, and the slope of -64 / 3 then gives 42.67,
    // output as 42.
    EXPECT_EQ(Outputs(inst, c, 5), (V{20, 20, 20, 64, 42}));
}

TEST(Envelope, IndexesAndValuesOutsideTheRecords) {
    const Instrument inst = VolumeInstrument({{{0, 64}, {10, 0}}});
    // A point index past the count (or negative) reads no point: the value is held, clamped.
    for (int32_t point : {2, 12, 1000, -1}) {
        Channel c = ResetChannel();
        c.vol_env_point = point;
        c.vol_env_value = 99 << 16;
        EXPECT_EQ(Outputs(inst, c, 2), (V{64, 64})) << point;
    }
    // A switched-on envelope without points does the same.
    const Instrument empty = VolumeInstrument({{}, ENV_ON, 0, 0, 0, 0});
    Channel c = ResetChannel();
    c.vol_env_value = -5 << 16;
    EXPECT_EQ(Outputs(empty, c, 2), (V{0, 0}));
    // The clock stops counting once past every possible point tick.
    Channel far = ResetChannel();
    // Point 1 lies at tick 10, long passed, so no step can match it and the clock alone moves. It
    // stops at 65536, one above the highest 16-bit point tick.
    far.vol_env_point = 1;
    far.vol_env_tick = 65535;
    Outputs(inst, far, 5);
    EXPECT_EQ(far.vol_env_tick, 65536);
}

TEST(Envelope, PanningUsesItsOwnFields) {
    Instrument inst = {};
    inst.pan_env[0] = {0, 0};
    inst.pan_env[1] = {4, 64};
    inst.pan_env_count = 2;
    inst.pan_env_flags = ENV_ON;
    inst.vol_env_count = 0;
    Channel c = ResetChannel();
    std::vector<int32_t> out;
    // Stepped by hand, because Outputs drives the volume envelope and expects FLAG_VOLUME.
    for (int t = 0; t < 6; ++t) {
        c.update_flags = 0;
        EnvelopeStep(c, inst, Envelope::panning);
        EXPECT_EQ(c.update_flags, FLAG_PANNING);
        out.push_back(c.pan_env_out);
    }
    EXPECT_EQ(out, (V{0, 16, 32, 48, 64, 64}));
    EXPECT_EQ(c.pan_env_done, 1);
    // Still the 64 from ResetChannel, with the volume clock at 0: stepping one envelope must not
    // advance the other.
    EXPECT_EQ(c.vol_env_out, 64);  // the volume envelope is untouched
    EXPECT_EQ(c.vol_env_tick, 0);
}

}  // namespace
