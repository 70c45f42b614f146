// The waveforms from the formulas their comments give: both sine tables recomputed, and every
// position of every vibrato, tremolo and auto-vibrato wave.
#include "sequencer/waveforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

TEST(Waveforms, SineTablesFollowTheirFormulas) {
    for (int32_t i = 0; i < 32; ++i)
        EXPECT_EQ(SINE_TABLE[i], std::lround(127 * std::sin(std::numbers::pi * i / 32)))
            << "SINE_TABLE[" << i << "]";
    for (int32_t i = 0; i <= 64; ++i)
        EXPECT_EQ(AUTOVIB_SINE[i], std::lround(64 * std::sin(std::numbers::pi * i / 128)))
            << "AUTOVIB_SINE[" << i << "]";
}

TEST(Waveforms, VibratoAndTremoloWavesOverTheirCycle) {
    for (int32_t p = 0; p < 64; ++p) {
        const auto position = static_cast<uint8_t>(p);
        EXPECT_EQ(WaveValue(position, 0), std::lround(127 * std::sin(std::numbers::pi * p / 32)))
            << "sine at " << p;
        EXPECT_EQ(WaveValue(position, 1), 127 - (254 * p) / 63) << "ramp at " << p;
        for (uint8_t square : {uint8_t{2}, uint8_t{3}})
            EXPECT_EQ(WaveValue(position, square), p < 32 ? 127 : -127) << "square at " << p;
    }
}

TEST(Waveforms, AutoVibratoWavesOverTheirCycle) {
    for (int32_t pos = 0; pos < 256; ++pos) {
        EXPECT_EQ(AutovibWave(pos, 0), std::lround(64 * std::sin(std::numbers::pi * pos / 128)))
            << "sine at " << pos;
        EXPECT_EQ(AutovibWave(pos, 1), pos < 128 ? 64 : -64) << "square at " << pos;
        // Ramps in halves of a 256-step saw: down from 0 to -64 and up again from 64, and the
        // mirror image; the halving rounds toward minus infinity.
        const int32_t down = pos < 128 ? -pos : 256 - pos;
        EXPECT_EQ(AutovibWave(pos, 2), static_cast<int32_t>(std::floor(down / 2.0)))
            << "ramp down at " << pos;
        const int32_t up = pos <= 128 ? pos : pos - 256;
        for (uint8_t type : {uint8_t{3}, uint8_t{9}})
            EXPECT_EQ(AutovibWave(pos, type), static_cast<int32_t>(std::floor(up / 2.0)))
                << "ramp up " << +type << " at " << pos;
    }
}

}  // namespace
