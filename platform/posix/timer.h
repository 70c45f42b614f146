// The WINMM timer calls that the shell uses, over the monotonic clock (time_posix.cpp).
// Included through platform/win32_mm.h.
//   [x] timeGetTime      the low 32 bits of CLOCK_MONOTONIC in milliseconds; it wraps every 49.7
//                        days like the real one but does not start at the system's boot.
//   [x] timeBeginPeriod, timeEndPeriod  accept any period and do nothing (TIMERR_NOERROR): the
//                        system's sleeps are already as fine as a millisecond.
#pragma once

#include "platform/posix/types.h"

constexpr MMRESULT TIMERR_NOERROR = 0;

DWORD WINAPI timeGetTime();
MMRESULT WINAPI timeBeginPeriod(UINT period);
MMRESULT WINAPI timeEndPeriod(UINT period);
