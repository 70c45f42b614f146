// The starts through the audio device in a build without one (VOKZE_DEVICE=OFF): both fail
// with StartError::no_device, so that a program that only pulls samples links no device, no
// playback thread and no audio library.
#include "player/player.h"
#include "player/session.h"
#include "player/start.h"

const void* PlayModule(const void*, uintptr_t, uint32_t) {
    StopPlayback();
    StartFailed(StartError::no_device);
    return nullptr;
}

bool PlayOpenSong() {
    return StartFailed(StartError::no_device);
}
