// The end of the song under no_loop: once the device has played out what was rendered, the
// playback thread stops the player itself. Relies on the lifecycle's ReleaseDeviceAndSong
// (player.cpp), the same teardown as a stop.
#include "player/lifecycle.h"
#include "player/player_internal.h"

// Called once by the playback thread, which then returns. The thread's handle is left alone:
// the controlling thread joins and releases it in its next StopPlayback (or PlayModule), so a
// thread that ended itself can always be waited for.
void EndOfSongTeardown() {
    // Release: pairs with the acquire load in PlaybackThread (the same thread here, but the
    // store is also read by a later PlayModule's join-and-clear).
    stop_requested.store(1, std::memory_order_release);
    ReleaseDeviceAndSong();
}
