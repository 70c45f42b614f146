// The end of the song under no_loop: the rendering thread stops the player itself.
// Relies on the lifecycle's ReleaseDeviceAndSong (player.cpp), the same teardown as a stop.
#include "player/lifecycle.h"
#include "player/player_internal.h"

// Called once by SequencerTick on the rendering thread: the playback thread, or the caller of
// PlayModule while it primes the ring. Afterwards RenderBlock returns at once (SequencerTick
// returned false) and the playback thread ends at its next check of stop_requested. The
// thread's handle is left alone: the controlling thread joins and releases it in its next
// StopPlayback (or PlayModule), so a thread that ended itself can always be waited for.
void EndOfSongTeardown() {
    // Release: pairs with the acquire load in PlaybackThread (the same thread here, but the
    // store is also read by a later PlayModule's join-and-clear).
    stop_requested.store(1, std::memory_order_release);
    ReleaseDeviceAndSong();
}
