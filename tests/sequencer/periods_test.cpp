// Note-to-period arithmetic of both frequency tables.
#include "sequencer/periods.h"

#include <gtest/gtest.h>

namespace {

Sample WithFinetune(int8_t finetune) {
    Sample s = {};
    s.finetune = finetune;
    return s;
}

TEST(LinearPeriod, SemitonesAndFinetune) {
    struct Case {
        int32_t n;
        int8_t finetune;
        int32_t period;
    };
    const Case cases[] = {
        {48, 0, 4608},  {48, -1, 4608},  // -1 / 2 truncates to 0
        {48, -3, 4609}, {48, 3, 4607},  {48, 127, 4545}, {48, -128, 4672},  {49, 0, 4544},
        {0, 0, 7680},   {120, 0, 0},    {-12, 0, 8448},  {222, 127, -6591},  // the highest real
                                                                             // note a cell can
                                                                             // give: no limit
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinearPeriod(c.n, c.finetune), c.period) << "n " << c.n << " ft " << +c.finetune;
}

TEST(AmigaPeriod, BasePeriods) {
    // Finetune 0: the base period of the note itself.
    const std::pair<int32_t, int32_t> cases[] = {
        {0, 27392}, {1, 25855}, {2, 24404}, {12, 13696}, {24, 6848}, {36, 3424},
        {45, 2036}, {48, 1712}, {49, 1616}, {57, 1018},  {60, 856},  {72, 428},
        {84, 214},  {95, 113},  {96, 107},  {108, 54},   {120, 27},  {132, 13},
    };
    const Sample s = WithFinetune(0);
    for (auto [n, period] : cases)
        EXPECT_EQ(AmigaPeriod(n, s), period) << "note " << n;
}

TEST(AmigaPeriod, FinetuneInterpolatesTowardsTheNeighbour) {
    struct Case {
        int32_t n;
        int8_t finetune;
        int32_t period;
    };
    const Case cases[] = {
        {48, 64, 1664},    // half way to 1616
        {48, 127, 1617},   // 1712 - 95.25, truncated toward zero
        {48, 1, 1712},     // -96 / 128 truncates to 0
        {48, -1, 1712},    // 102 / 128 truncates to 0
        {48, -128, 1814},  // a full semitone down: note 47
        {49, -64, 1664},   // half way down to 1712
    };
    for (const Case& c : cases)
        EXPECT_EQ(AmigaPeriod(c.n, WithFinetune(c.finetune)), c.period)
            << "n " << c.n << " ft " << +c.finetune;
    // Finetune -128 lands exactly on the lower note's base period.
    EXPECT_EQ(AmigaPeriod(48, WithFinetune(-128)), AmigaPeriod(47, WithFinetune(0)));
}

TEST(AmigaPeriod, RealNotesOutsideTheTableStayFinite) {
    // Real notes from -129 (note 1, relative note -128, finetune < 0) to 224 are computed
    // whole: periods grow without limit below and reach 0 far above.
    EXPECT_GT(AmigaPeriod(-129, WithFinetune(-128)), AmigaPeriod(-128, WithFinetune(0)));
    EXPECT_EQ(AmigaPeriod(223, WithFinetune(127)), 0);
}

}  // namespace
