// The teardown of a song: the release of the device and the song that a stop and the end of a
// song played once share, and that end itself, which the playback thread runs once the device
// has played out what was rendered. Why the two never collide is told in player.cpp.
#include <atomic>
#include <utility>

#include "platform/win32_kernel.h"
#include "platform/win32_mm.h"
#include "player/player_internal.h"
#include "player/player_state.h"
#include "song/song.h"

void ReleaseDeviceAndSong() {
    PlayerState& p = player_state;
    AcquireSRWLockExclusive(&p.teardown_lock);
    if (HWAVEOUT device = std::exchange(p.wave_out, nullptr)) {
        waveOutReset(device);  // stops at once and gives the ring back
        waveOutUnprepareHeader(device, &p.ring_header, sizeof p.ring_header);
        waveOutClose(device);
    }
    // Destroys the heap if there is one (the whole song at once) and empties the title; then
    // render_block 0 and the statistics cleared.
    UnloadSong();
    ResetRendering();
    ReleaseSRWLockExclusive(&p.teardown_lock);
}

// Called once by the playback thread, which then returns. The thread's handle is left alone:
// the controlling thread joins and releases it in its next StopPlayback (or PlayModule), so a
// thread that ended itself can always be waited for.
void EndOfSongTeardown() {
    // Release: pairs with the acquire load in PlaybackThread (the same thread here, but the
    // store is also read by a later PlayModule's join-and-clear).
    player_state.stop_requested.store(1, std::memory_order_release);
    ReleaseDeviceAndSong();
}
