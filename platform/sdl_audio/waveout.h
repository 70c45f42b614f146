// The wave-out subset of the Windows multimedia API (WINMM) that the player is written against,
// over an SDL2 audio device (audio_sdl.cpp; whatever driver SDL offers: PulseAudio, PipeWire,
// ALSA; `disk` and `dummy` for tests, chosen by SDL_AUDIODRIVER). Included through
// platform/win32_mm.h.
//
// Implemented calls, and how they differ from the real ones:
//   [x] waveOutOpen        WAVE_MAPPER only (any other id: MMSYSERR_BADDEVICEID). The format
//                          must be exactly PCM, 2 channels, 48000 Hz, 16-bit, 4-byte frames:
//                          SDL is asked for it with no changes allowed, nothing is converted,
//                          anything else is WAVERR_BADFORMAT. Only CALLBACK_NULL (no
//                          notifications). No device: MMSYSERR_NODRIVER, reason kept for
//                          WaveOutLastError(). The device pulls 960 frames (20 ms) at a time,
//                          a whole number of milliseconds, so that SDL's pacing stays true.
//   [x] waveOutPrepareHeader   marks the header WHDR_PREPARED; nothing is pinned or copied.
//   [x] waveOutWrite       one header at a time (a second write while one plays is
//                          MMSYSERR_ERROR; Win32 would queue it). Plays from the first byte;
//                          a header flagged WHDR_BEGINLOOP | WHDR_ENDLOOP plays dwLoops times
//                          (0 counts as 1), for good with dwLoops = 0xFFFFFFFF. The device reads
//                          the buffer while it plays: see waveOutGetPosition for when the writer's
//                          changes to it are published.
//   [x] waveOutGetPosition TIME_BYTES (also TIME_MS and TIME_SAMPLES; other types are answered
//                          in bytes, as Win32 does for a type it does not support): bytes
//                          played since waveOutWrite, growing across loops, 64-bit inside and
//                          truncated to 32 bits like Win32's. It moves in steps of one device
//                          pull (3840 bytes). Each call also publishes the caller's earlier
//                          writes into the playing buffer to the device thread (a release that
//                          the device pairs with an acquire before it reads), so call it from
//                          the thread that refills the buffer. Never blocks.
//   [x] waveOutReset       playback stops at once, the header is marked WHDR_DONE and given
//                          back; the position returns to 0.
//   [x] waveOutUnprepareHeader  clears WHDR_PREPARED (WAVERR_STILLPLAYING while queued).
//   [x] waveOutClose       closes the SDL device and frees the handle (WAVERR_STILLPLAYING
//                          while a header is queued, as Win32). SDL's audio subsystem stays
//                          initialised until the process ends, so that closing from any thread
//                          never races SDL's init counters.
//   [ ] callbacks, waveOutPause/Restart, volume, pitch and rate controls: not provided.
// Additions that Win32 does not have (declared in platform/sdl_audio/waveout_extras.h, for tests
// and tools through platform/stand_ins.h):
//   WaveOutLastError()     the reason SDL gave for the last failed waveOutOpen ("" if none).
//   WaveOutOpenCount()     how many wave-out devices are open now.
#pragma once

#include <cstdint>

#include "platform/posix/types.h"

using DWORD_PTR = std::uintptr_t;
using HWAVEOUT = struct HWAVEOUT__*;
using LPHWAVEOUT = HWAVEOUT*;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;
constexpr DWORD CALLBACK_NULL = 0;
constexpr WORD WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;  // extra format bytes; plays no part for PCM
};
using LPCWAVEFORMATEX = const WAVEFORMATEX*;

constexpr DWORD WHDR_DONE = 0x01;
constexpr DWORD WHDR_PREPARED = 0x02;
constexpr DWORD WHDR_BEGINLOOP = 0x04;
constexpr DWORD WHDR_ENDLOOP = 0x08;
constexpr DWORD WHDR_INQUEUE = 0x10;

struct WAVEHDR {
    LPSTR lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;
};
using LPWAVEHDR = WAVEHDR*;

constexpr UINT TIME_MS = 0x01;
constexpr UINT TIME_SAMPLES = 0x02;
constexpr UINT TIME_BYTES = 0x04;

struct MMTIME {
    UINT wType;
    union {
        DWORD ms;
        DWORD sample;
        DWORD cb;
        DWORD ticks;
    } u;
};
using LPMMTIME = MMTIME*;

// Control calls: from one thread at a time per device (the player's controlling thread, or the
// rendering thread inside its end-of-song teardown). waveOutGetPosition may be called from
// any thread while the device is open; it does not block.
MMRESULT WINAPI waveOutOpen(LPHWAVEOUT phwo, UINT device_id, LPCWAVEFORMATEX format,
                            DWORD_PTR callback, DWORD_PTR instance, DWORD open_flags);
MMRESULT WINAPI waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR header, UINT header_size);
MMRESULT WINAPI waveOutWrite(HWAVEOUT hwo, LPWAVEHDR header, UINT header_size);
MMRESULT WINAPI waveOutGetPosition(HWAVEOUT hwo, LPMMTIME time, UINT time_size);
MMRESULT WINAPI waveOutReset(HWAVEOUT hwo);
MMRESULT WINAPI waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR header, UINT header_size);
MMRESULT WINAPI waveOutClose(HWAVEOUT hwo);
