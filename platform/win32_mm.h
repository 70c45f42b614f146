// The wave-out device and the timer of the Windows multimedia API (WINMM) that the player and
// the shell are written against. On Windows this is <mmsystem.h>; elsewhere the SDL2 wave-out
// stand-in and the POSIX timer, whose headers list each call and how it differs
// (platform/sdl_audio/waveout.h, platform/posix/timer.h).
#pragma once

#include "platform/win32_types.h"

#ifdef _WIN32
#include <mmsystem.h>
#else
#include "platform/posix/timer.h"
#include "platform/sdl_audio/waveout.h"
#endif
