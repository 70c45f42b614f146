// The ping-pong bounce, shared by the chunk logic and the silent voices (boundary.h).
#include <cstdint>

#include "mixer/mixer_internal.h"

// The ping-pong bounce: mirrors the 32.32 position p about the loop end le going forward and
// about the loop start ls going back, until it lies inside the loop or has turned once
// inward; whole periods (two bounces, 2 (le - ls)) are taken out at once, so a step far larger
// than the loop costs no more than two bounces. In 64 bits, exactly for every p:
//  1. ls < le <= 2^22 x 2^32 = 2^54, so period = 2 (le - ls) < 2^55, and every value below
//     within +-2^57 fits.
//  2. Forward from p < le (one frame short of the end, or a wrapped position): one bounce
//     gives 2 le - p > le > ls, so it turns backward at once; the value can pass 2^63, and is
//     kept modulo 2^64, as the position itself is.
//  3. Forward from p >= le: p - le is in 0 .. 2^63, so its remainder by the period brings p
//     into le .. le + period; one bounce gives 2 le - p in le - period .. le; at ls or above it
//     stays there going backward, below ls a second bounce brings it into ls .. le going
//     forward (2 ls - (le - period) = le: inside).
//  4. Backward mirrors 2 and 3 about ls (p > ls - period after the reduction; the distance
//     ls - 1 - p is below 2^64 and taken unsigned).
uint64_t PingPongFold(int64_t p, bool& backward, int64_t ls, int64_t le) {
    const int64_t period = 2 * (le - ls);
    const auto u = [](int64_t x) { return static_cast<uint64_t>(x); };
    if (!backward) {
        backward = true;
        if (p < le) return 2 * u(le) - u(p);
        if (p - le >= period) p = le + (p - le) % period;
        p = 2 * le - p;
        if (p >= ls) return u(p);
        backward = false;
        return u(2 * ls - p);
    }
    backward = false;
    if (p >= ls) return 2 * u(ls) - u(p);
    if (p + period < ls)
        p = static_cast<int64_t>(u(p) + (u(ls) - u(p) - 1) / u(period) * u(period));
    p = 2 * ls - p;
    if (p < le) return u(p);
    backward = true;
    return u(2 * le - p);
}
