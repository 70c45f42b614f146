// The progress bar's arithmetic: the bar's right edge for whole seconds, the end rule, and
// elapsed time across a wrap of the 32-bit millisecond clock.
#include "shell/progress.h"

#include <gtest/gtest.h>

TEST(Progress, RightEdgeForWholeSeconds) {
    struct Case {
        uint32_t seconds;
        int right;
        bool ends;  // progress > 1.0: the last idle pass
    };
    const Case cases[] = {
        {0, 64, false},    {1, 66, false},    {58, 198, false},
        {116, 333, false}, {117, 336, false}, {118, 338, true},
    };
    for (const Case& c : cases) {
        float progress = SongProgress(c.seconds);
        EXPECT_EQ(BarRight(progress), c.right) << c.seconds << " s";
        EXPECT_EQ(progress > 1.0f, c.ends) << c.seconds << " s";
    }
    EXPECT_EQ(SongProgress(117), 1.0f);
}

TEST(Progress, ElapsedSecondsRoundDownAndSurviveTheClockWrap) {
    EXPECT_EQ(ElapsedSeconds(5000, 5999), 0u);
    EXPECT_EQ(ElapsedSeconds(5000, 6000), 1u);
    // Started 1000 ms before the wrap, read 1500 ms after it: 2.5 s.
    EXPECT_EQ(ElapsedSeconds(0xFFFFFC18u, 1500u), 2u);
    EXPECT_EQ(ElapsedSeconds(0xFFFFFFFFu, 117999u), 118u);
}
