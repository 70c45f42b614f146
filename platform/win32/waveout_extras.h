// What the tools ask of the wave-out device beyond the Win32 calls, answered on Windows from
// the system's own device (waveout_extras.cpp), through platform/stand_ins.h. The stand-in's
// counterpart is platform/sdl_audio/waveout_extras.h.
#pragma once

// Why the default wave-out device does not open in the player's format, in the system's own
// words ("" when it opens).
const char* WaveOutLastError();
