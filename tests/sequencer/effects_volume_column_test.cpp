// The volume column, tick by tick: the whole decode table on volume and panning (stored
// unclamped), the flags its zero-amount slides still set, the missing memory of the vibrato
// bytes, and the tone portamento that shares its speed with 3xx and cancels the restart.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "song/song.h"
#include "tests/support/effects.h"

namespace {

using testkit::EffectsTest;
using testkit::Rows;
using testkit::Trace;

struct Case {
    const char* name;
    uint8_t v;
    std::vector<int32_t> row1;  // the value after each tick of the row with `v`
};

// Row 0 sets volume 32 and panning 253 (speed 3); row 1 carries the byte under test.
std::vector<int32_t> RowOne(uint8_t v, int32_t Channel::*field) {
    const xm::Module m = Rows(3, {{49, 1, 0x30, 8, 0xFD}, {0, 0, v, 0, 0}});
    std::vector<int32_t> all = Trace(m, 6, [field](const Channel& ch) { return ch.*field; });
    return all.size() == 6 ? std::vector<int32_t>(all.begin() + 3, all.end()) : all;
}

TEST_F(EffectsTest, VolumeColumnVolumeBytes) {
    const std::vector<Case> cases = {
        {"0x50 sets 64", 0x50, {64, 64, 64}},
        {"0x55 does nothing", 0x55, {32, 32, 32}},
        {"0x0F does nothing", 0x0F, {32, 32, 32}},
        {"0x62 slides on every tick, tick 0 included", 0x62, {30, 28, 26}},
        {"0x72", 0x72, {34, 36, 38}},
        {"0x82 only on tick 0", 0x82, {30, 30, 30}},
        {"0x92", 0x92, {34, 34, 34}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RowOne(c.v, &Channel::volume), c.row1);
    }
}

TEST_F(EffectsTest, VolumeColumnPanningBytesStoreUnclamped) {
    const std::vector<Case> cases = {
        {"0xC0", 0xC0, {0, 0, 0}},
        {"0xCF gives 240", 0xCF, {240, 240, 240}},
        {"0xE5 goes past 255", 0xE5, {258, 263, 268}},
        {"0xD2", 0xD2, {251, 249, 247}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RowOne(c.v, &Channel::panning), c.row1);
    }
    // A slide back starts from the stored 258, not from 255.
    const xm::Module m = Rows(1, {{49, 1, 0, 8, 0xFD}, {0, 0, 0xE5, 0, 0}, {0, 0, 0xD5, 0, 0}});
    EXPECT_EQ(Trace(m, 3, [](const Channel& ch) { return ch.panning; }),
              (std::vector<int32_t>{253, 258, 253}));
}

TEST_F(EffectsTest, VolumeColumnFlagsOfEmptySlides) {
    const std::vector<std::pair<uint8_t, std::vector<int32_t>>> cases = {
        {0x60, {FLAG_VOLUME, FLAG_VOLUME, FLAG_VOLUME}},
        {0xD0, {FLAG_VOLUME | FLAG_PANNING, FLAG_PANNING, FLAG_PANNING}},
        {0x80, {FLAG_VOLUME, 0, 0}},
    };
    for (const auto& [v, flags] : cases) {
        SCOPED_TRACE(v);
        const xm::Module m = Rows(3, {{49, 1, 0x30, 0, 0}, {0, 0, v, 0, 0}});
        std::vector<int32_t> all = Trace(
            m, 6, [](const Channel& ch) { return ch.update_flags & (FLAG_VOLUME | FLAG_PANNING); });
        ASSERT_EQ(all.size(), 6u);
        EXPECT_EQ(std::vector<int32_t>(all.begin() + 3, all.end()), flags);
    }
}

// 0xA0 and 0xB0 store 0 (no memory); 0xB8 sets the depth and vibrates from tick 1 on.
TEST_F(EffectsTest, VolumeColumnVibratoHasNoMemory) {
    const xm::Module speed = Rows(2, {{49, 1, 0, 4, 0x8F}, {0, 0, 0xA0, 0, 0}, {0, 0, 0xB0, 0, 0}});
    EXPECT_EQ(Trace(speed, 6, [](const Channel& ch) { return ch.vib_speed * 100 + ch.vib_depth; }),
              (std::vector<int32_t>{815, 815, 15, 15, 0, 0}));

    const xm::Module depth = Rows(3, {{49, 1, 0xA8, 0, 0}, {0, 0, 0xB8, 0, 0}});
    EXPECT_EQ(Trace(depth, 6, [](const Channel& ch) { return ch.period_delta; }),
              (std::vector<int32_t>{0, 0, 0, 0, 0, 11}));  // positions 0, then 8: 90 x 8 / 64
}

// With a note, 0xFy jumps to it at once without a restart; 0xF0 keeps the speed; 3xx uses the
// speed the column stored; without a note 0xF1 slides 64 a tick toward the last note given.
TEST_F(EffectsTest, VolumeColumnTonePortamento) {
    const xm::Module m = Rows(3, {{49, 1, 0, 0, 0},
                                  {61, 0, 0xF2, 0, 0},
                                  {49, 0, 0xF0, 0, 0},
                                  {61, 0, 0, 3, 0x00},
                                  {0, 0, 0xF1, 0, 0}});
    EXPECT_EQ(Trace(m, 15, [](const Channel& ch) { return ch.period; }),
              (std::vector<int32_t>{4608, 4608, 4608, 3840, 3840, 3840, 4608, 4608, 4608, 4608,
                                    4480, 4352, 4352, 4288, 4224}));
    const std::vector<int32_t> triggers = Trace(
        m, 15, [](const Channel& ch) { return (ch.update_flags & FLAG_TRIGGER) != 0 ? 1 : 0; });
    EXPECT_EQ(triggers, (std::vector<int32_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
