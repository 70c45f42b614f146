// Which loop passes count their frames exactly (loop_passes.h), and the search behind it.
#include "mixer/loop_passes.h"

#include <cstdint>

#include "mixer/boundary.h"
#include "mixer/mixer_internal.h"

namespace {

constexpr uint64_t NONE = UINT64_MAX;  // no x of FirstInWindow

// The least x in 0 .. limit with (a x) mod m in low .. high (0 <= a < m, low <= high < m,
// a x limit < 2^63), or NONE. Below the first multiple of a from low on, the values a x
// climb without wrapping; past it, a x lands in low .. high + y m for y wraps exactly when
// some multiple of a lies in y m + low .. y m + high, that is when (m y) mod a lies in
// (-high) mod a .. (-low) mod a (one interval: low .. high holds no multiple of a there). The
// least such y is the same question for (m mod a, a), so the moduli shrink as in Euclid's
// algorithm; the least x for it is ceil((y m + low) / a), which grows with y.
uint64_t FirstHit(uint64_t a, uint64_t m, uint64_t low, uint64_t high, uint64_t limit) {
    if (low == 0) return 0;
    if (a == 0) return NONE;
    const uint64_t k = (low + a - 1) / a;
    if (k > limit) return NONE;
    if (a * k <= high) return k;
    if (a * limit < m + low) return NONE;  // even the first wrap lands beyond the limit
    const uint64_t y =
        FirstHit(m % a, a, (a - high % a) % a, (a - low % a) % a, (a * limit - low) / m);
    if (y == NONE) return NONE;
    const uint64_t x = (m * y + low + a - 1) / a;  // m y <= a x limit: no overflow
    return x <= limit ? x : NONE;
}

// The walk's frame counts against the exact count ceil(d / step): for d = m step + rho
// (0 <= rho < step), q = d >> 5 and s = step >> 5, with step = 32 s + a and d = 32 q + b
// (a, b < 32), q / s = d / step + (q a - b s) / (s step), so FramesToBoundary's count
//  1. is a frame more only where rho = 0 or rho > step - (q a - b s) / s, which needs
//     rho > step - width, width = floor((q x 31) / s) + 1;
//  2. is a frame less only where 0 < rho <= (b s - q a) / s <= b, so rho < 32;
//  3. is never off for d <= step (q <= s: the count is 1, or 0 for d = 0), nor for steps of
//     LARGE_STEP and more (an exact division);
//  4. is off by more than one frame only where width >= step - 32, which the leap leaves to
//     the walk.
// A pass whose rho lies outside both windows therefore counts exactly.
constexpr uint64_t SHORT_WINDOW = uint64_t{1} << STEP_SHIFT;  // 32: rho below may count short
uint64_t SuspectWidth(uint64_t d, uint64_t step) {
    return ((d >> STEP_SHIFT) * 31) / (step >> STEP_SHIFT) + 1;  // d < 2^57: no overflow
}

// A leap is taken only from a distance and at a step where its sums stay far inside 64 bits.
constexpr uint64_t LEAP_DISTANCE_LIMIT = uint64_t{1} << 56;
constexpr uint64_t LEAP_STEP_LIMIT = uint64_t{1} << 48;

}  // namespace

uint64_t FirstInWindow(uint64_t a, uint64_t b, uint64_t m, uint64_t low, uint64_t length,
                       uint64_t limit) {
    // (b + a x) mod m in the window exactly when (a x) mod m lies in the window moved down by b.
    const uint64_t from = (low + m - b) % m;
    const uint64_t to = from + length - 1;
    if (to < m) return FirstHit(a, m, from, to, limit);
    return 0;  // the moved window wraps past m - 1 to 0, and holds 0: x = 0
}

// The passes after the first start M - o short of their boundaries (M: the loop length, o: how
// far the pass before went past its boundary, below M), so their rho are (d + (k - 1) M) mod
// step for the k-th: a sequence that FirstInWindow searches.
uint32_t ExactPassFrames(uint64_t d, uint64_t step, uint64_t loop, uint32_t r) {
    if (d > LEAP_DISTANCE_LIMIT || step >= LEAP_STEP_LIMIT) return 0;
    const uint64_t travel = uint64_t{r} * step;  // < 2^58
    if (travel < d + 2 * loop) return 0;
    const bool exact = step >= LARGE_STEP;
    if (!exact && d > step) {
        const uint64_t width = SuspectWidth(d, step);
        const uint64_t rho = d % step;
        if (width + SHORT_WINDOW > step || rho < SHORT_WINDOW || rho + width > step) return 0;
    }
    // Only in a loop longer than a step can a later pass start more than a step short.
    if (!exact && loop > step) {
        const uint64_t width = SuspectWidth(loop, step);
        if (width + SHORT_WINDOW > step) return 0;        // (a step far below the loop's)
        const uint64_t passes = (travel - d) / loop + 1;  // boundaries within the stretch
        // Passes 2 .. passes + 1 (the last ends beyond the stretch, but may count short).
        const uint64_t x = FirstInWindow(loop % step, (d + loop) % step, step, step - width + 1,
                                         width + SHORT_WINDOW - 1, passes - 1);
        // Passes 1 .. x + 1 end within the stretch, the last of them at the frames returned.
        if (x != NONE) return static_cast<uint32_t>((d + x * loop + step - 1) / step);
    }
    return r;
}
