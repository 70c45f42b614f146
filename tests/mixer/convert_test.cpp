// The conversion of mix accumulators to 16-bit samples: rounding, clipping, master volume,
// and the per-block level sums.
#include "mixer/convert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "mixer/cpu.h"
#include "mixer/mixer.h"
#include "mixer/mixer_internal.h"

namespace {

TEST(Convert, RoundsHalvesUpClipsAndScalesByTheMasterVolume) {
    struct Case {
        int32_t accumulator;
        uint32_t volume;
        int16_t sample;
    };
    const Case cases[] = {
        {0, 32768, 0},
        {8159, 32768, 0},
        {8160, 32768, 1},  // half way rounds up
        {-8160, 32768, -1},
        {-8159, 32768, 0},
        {16320 * 1000 + 8159, 32768, 1000},
        {534749279, 32768, 32766},
        {534749280, 32768, 32767},  // 32767 x 16320 - 8160: the first value that gives 32767
        {INT32_MAX, 32768, 32767},
        {-534749280, 32768, -32767},
        {INT32_MIN, 32768, -32767},  // -32768 is never produced
        {16320 * 3, 16384, 1},       // 3 / 2 rounds the magnitude down
        {-16320 * 3, 16384, -1},
        {534749280, 16384, 16383},
        {16320 * 1000, 1, 0},  // level 0 of the curve mutes
        {534749280, 1, 0},
        {INT32_MAX, 0, 0},
        {INT32_MIN, 0, 0},
        {16320 * 1000, 26029, 794},  // 1000 x 26029 / 32768 = 794.3
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertSample(c.accumulator, c.volume), c.sample)
            << c.accumulator << " at volume " << c.volume;
}

TEST(Convert, ABlockConvertsInBufferOrderAndSumsEachSide) {
    std::vector<int32_t> mix(BLOCK_FRAMES * 2);
    for (uint32_t k = 0; k < BLOCK_FRAMES; ++k) {
        mix[2 * k] = int32_t(k % 2 ? 16320 * 100 : -16320 * 100);
        mix[2 * k + 1] = int32_t(16320 * (k % 8));
    }
    std::vector<int16_t> out(BLOCK_FRAMES * 2);
    const std::atomic<uint32_t> volume{32768};
    const BlockLevels levels = ConvertBlock(mix.data(), out.data(), volume);
    EXPECT_EQ(out[0], -100);
    EXPECT_EQ(out[2], 100);
    EXPECT_EQ(out[2 * 7 + 1], 7);
    EXPECT_EQ(levels.left_sum, 100u * BLOCK_FRAMES);
    EXPECT_EQ(levels.right_sum, 28u * BLOCK_FRAMES / 8);  // 0 + 1 + .. + 7 per 8 frames
}

// The block conversion on every processor path.
class BlockConversion : public ::testing::TestWithParam<CpuPath> {
  protected:
    void SetUp() override { UseCpuPath(GetParam()); }
    void TearDown() override { ResetMixer(); }
};
INSTANTIATE_TEST_SUITE_P(Paths, BlockConversion,
                         ::testing::Values(CpuPath::avx512, CpuPath::avx2, CpuPath::generic),
                         [](const auto& test) { return std::string(CpuPathName(test.param)); });

TEST_P(BlockConversion, MatchesTheSampleConversionEverywhere) {
    // Around every rounding edge near the clip point and zero, and random values, at volumes
    // of the curve and beyond unity (which must clamp, never wrap).
    std::mt19937 rng(3);
    std::vector<int32_t> mix(BLOCK_FRAMES * 2);
    for (uint32_t volume : {32768u, 26029u, 16384u, 130u, 1u, 0u, 40000u, UINT32_MAX}) {
        for (int round = 0; round < 64; ++round) {
            for (size_t k = 0; k < mix.size(); ++k) {
                const int32_t edges[] = {8160, 534749280, 16320 * int32_t(rng() % 32768) + 8160};
                const int32_t near = edges[rng() % 3] + int32_t(rng() % 5) - 2;
                mix[k] = round % 2 ? int32_t(rng()) : (rng() % 2 ? near : -near);
            }
            mix[0] = INT32_MIN;
            mix[1] = INT32_MAX;
            std::vector<int16_t> out(mix.size());
            const std::atomic<uint32_t> v{volume};
            const BlockLevels levels = ConvertBlock(mix.data(), out.data(), v);
            uint32_t sums[2] = {0, 0};
            for (size_t k = 0; k < mix.size(); ++k) {
                ASSERT_EQ(out[k], ConvertSample(mix[k], volume)) << mix[k] << " at " << volume;
                sums[k % 2] += uint32_t(std::abs(out[k]));
            }
            EXPECT_EQ(levels.left_sum, sums[0]);
            EXPECT_EQ(levels.right_sum, sums[1]);
            // The mix buffer's conversion: the same samples and levels, the buffer left 0.
            std::vector<int32_t> cleared = mix;
            std::vector<int16_t> again(mix.size());
            const BlockLevels same = ConvertAndClearBlock(cleared.data(), again.data(), v);
            ASSERT_EQ(again, out);
            EXPECT_EQ(same.left_sum, levels.left_sum);
            EXPECT_EQ(same.right_sum, levels.right_sum);
            ASSERT_EQ(cleared, std::vector<int32_t>(mix.size(), 0));
        }
    }
}

TEST_P(BlockConversion, IsExactAtEveryRoundingStep) {
    // The block conversion's quotient is monotonic in the magnitude, like the true one, so
    // agreeing on both sides of every step of the rounded quotient (m = 16320 q - 8160) means
    // agreeing on every magnitude from 0 to the clip point and beyond.
    std::vector<int32_t> mix;
    for (int64_t q = 0; q <= 32768; ++q) {
        for (int64_t m : {16320 * q - 8161, 16320 * q - 8160}) {
            if (m < 0) continue;
            mix.push_back(int32_t(m));
            mix.push_back(int32_t(-m));
        }
    }
    mix.push_back(INT32_MAX);
    mix.push_back(INT32_MIN);
    mix.resize((mix.size() / (BLOCK_FRAMES * 2) + 1) * BLOCK_FRAMES * 2, 0);
    std::vector<int16_t> out(BLOCK_FRAMES * 2);
    // Master volumes at, below and above unity.
    for (uint32_t volume : {32768u, 26029u, 1u, 32769u, 65535u}) {
        const std::atomic<uint32_t> v{volume};
        for (size_t block = 0; block < mix.size(); block += BLOCK_FRAMES * 2) {
            ConvertBlock(&mix[block], out.data(), v);
            for (size_t k = 0; k < out.size(); ++k)
                ASSERT_EQ(out[k], ConvertSample(mix[block + k], volume))
                    << mix[block + k] << " at " << volume;
        }
    }
}

}  // namespace
