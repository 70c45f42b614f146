// Player globals shared by the lifecycle, block rendering and the offline session. The
// sequencer's own shared values (no_loop, the jump request) are in sequencer/sequencer.h.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/player.h"
#include "song/song.h"

// Written by the controlling thread, read by the rendering thread (and the reverse for
// stop_requested at the end of a song). Single atomic values: no lock anywhere.
extern std::atomic<uint8_t> paused;
extern std::atomic<uint32_t> master_volume;   // 0..32768; 0 = never set
extern std::atomic<uint32_t> stop_requested;  // release on store, acquire on load
// The ring block that RenderBlock fills next, 0..15. Only the rendering thread touches it
// while a song plays; the lifecycle resets it after the thread has been joined.
extern uint32_t render_block;

// What a start takes from PlayModule's flags (or OpenSong's): played once or looping, paused or
// not, and full volume unless a level was set before. Controlling thread, before rendering.
void TakeStartFlags(uint32_t flags);

// The source that PlayModule's flags name: memory (bit 0), else a file (bit 1), else a
// resource.
inline SourceKind SourceKindOf(uint32_t flags) {
    return (flags & PLAY_FROM_MEMORY) ? SourceKind::memory
           : (flags & PLAY_FROM_FILE) ? SourceKind::file
                                      : SourceKind::resource;
}

// Set by OpenSong while an offline session is open, so that StopPlayback can close it: the
// player does not link the session's code unless a program opens one.
extern void (*close_offline_session)();

// The end of a song played once, after the device has played out the last block with sound:
// called once by the playback thread, which then returns. Afterwards the song is gone and
// stop_requested is set.
void EndOfSongTeardown();
