// timeGetTime over the monotonic clock, and the timer periods that need no setting here.
#ifndef _WIN32
#include <time.h>

#include <cstdint>

#include "platform/posix/timer.h"

// Milliseconds of CLOCK_MONOTONIC, truncated to the low 32 bits: it wraps after 2^32 ms
// (49.7 days), so callers subtract readings as unsigned 32-bit values. Safe on any thread
// (no allocation, no blocking).
DWORD WINAPI timeGetTime() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u +
                  static_cast<uint64_t>(now.tv_nsec) / 1000000u;  // rounds down
    return static_cast<DWORD>(ms);
}
// Sleeps here are as fine as the system's timer already; there is no period to set.
MMRESULT WINAPI timeBeginPeriod(UINT) {
    return TIMERR_NOERROR;
}

MMRESULT WINAPI timeEndPeriod(UINT) {
    return TIMERR_NOERROR;
}
#endif
