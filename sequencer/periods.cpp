// Note-to-period arithmetic for both frequency tables. The Amiga table is computed, not
// stored: each base period is a power of two in double precision, with the single-precision
// constants that the note tables were historically derived with, so results match bit for bit.
// Runs on the rendering thread (note-on and arpeggio): no allocation, no blocking, no I/O.
#include "sequencer/periods.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// 1/12 held in single precision (0.0833333358168602..., slightly above 1/12). The excess is
// what makes note index 2 come out as 24404 rather than 24403.
constexpr float ONE_TWELFTH = 1.0f / 12.0f;
// Period of note index 132 before rounding: 13.375 is exact in single precision.
constexpr float AMIGA_BASE = 13.375f;
// Note index whose base period is AMIGA_BASE x 2^0.
constexpr int32_t AMIGA_NOTE_OFFSET = 132;

// Base period of note index k: 13.375 x 2^((132 - k) / 12), rounded to nearest, ties to
// even. The power is split as 2^f x 2^i with i the nearest integer (ties to even) to the
// exponent e, so f lies in -0.5..0.5. For k in -129..224 (every real note a cell can give) the
// result lies in 0..47 million and fits comfortably.
int32_t BasePeriod(int32_t k) {
    const double e = static_cast<double>(AMIGA_NOTE_OFFSET - k) * static_cast<double>(ONE_TWELFTH);
    const double i = std::nearbyint(e);  // default rounding mode: nearest, ties to even
    const double f = e - i;
    const double p =
        std::exp2(f) * std::ldexp(1.0, static_cast<int>(i)) * static_cast<double>(AMIGA_BASE);
    return static_cast<int32_t>(std::nearbyint(p));
}

}  // namespace

// 7680 - 64 n - finetune / 2 (division truncating toward zero: -3 gives -1). No limit: n is
// at most 222 and at least -128 here, so the result stays within -6528..15937.
int32_t LinearPeriod(int32_t n, int8_t finetune) {
    return 7680 - 64 * n - static_cast<int32_t>(finetune) / 2;
}

// Interpolates |finetune| / 128 of the way from note n towards note n + 1 (finetune >= 0, a
// smaller period) or n - 1 (finetune < 0). The product |finetune| x (P2 - P1) is formed in 64
// bits and divided truncating toward zero.
int32_t AmigaPeriod(int32_t n, const Sample& sample) {
    const int32_t finetune = sample.finetune;
    const int32_t d = finetune >= 0 ? 1 : -1;
    const int32_t p1 = BasePeriod(n);
    const int32_t p2 = BasePeriod(n + d);
    const int64_t offset = static_cast<int64_t>(std::abs(finetune)) * (p2 - p1) / 128;
    return p1 + static_cast<int32_t>(offset);
}
