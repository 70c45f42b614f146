// What only the stand-ins have, beyond the Win32 calls they provide: for tests and tools, never
// for the engine or the shell (the include check says so). Each stand-in declares its own
// beside its header; this one selects them. On Windows only WaveOutLastError exists, answered
// from the real device.
#pragma once

#ifdef _WIN32
#include "platform/win32/waveout_extras.h"
#else
#include "platform/posix/kernel_extras.h"
#include "platform/sdl_audio/waveout_extras.h"
#endif
