// What the wave-out stand-in has beyond the Win32 calls (platform/sdl_audio/waveout.h), for
// tests and tools through platform/stand_ins.h; never for the engine or the shell.
#pragma once

// The reason SDL gave for the last failed waveOutOpen ("" if none).
const char* WaveOutLastError();

// How many wave-out devices are open now.
unsigned WaveOutOpenCount();
