// On Windows the engine uses the system's own calls; what the tools ask of the stand-ins
// beyond them is answered from the real device here.
#include "platform/win32/waveout_extras.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After <windows.h>, which it needs; the lean <windows.h> leaves it out.
#include <mmsystem.h>

// The reason the default wave-out device does not open in the player's format, from the
// system's own message (a probe open, closed again at once); "" when it opens.
const char* WaveOutLastError() {
    static char text[MAXERRORLENGTH];
    const WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
    HWAVEOUT device = nullptr;
    const MMRESULT result = waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    if (result == MMSYSERR_NOERROR) {
        waveOutClose(device);
        return "";
    }
    if (waveOutGetErrorTextA(result, text, sizeof text) != MMSYSERR_NOERROR) text[0] = '\0';
    return text;
}
