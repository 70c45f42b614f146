// What the player's files share besides their state (player_state.h): block rendering, the
// song's clock, the playback thread, the start flags, the session's hand-over to the device,
// the teardown and the reset. For the player's own files and tests.
#pragma once

#include <cstdint>

#include "platform/win32_mm.h"
#include "song/song.h"

// Block rendering (render_block.cpp), one thread at a time (the caller of PlayModule while it
// primes the ring, then the playback thread): no allocation, no blocking, no I/O.
constexpr uint32_t LEVEL_SHIFT = 10;  // the per-block level sums are divided by 1024
// Readies block rendering for a song just loaded, or clears it after one: block 0, the
// statistics zero, the end not reached, and no jump pending (a JumpToOrder from before the
// start belongs to no song that plays now). Only while nothing renders.
void ResetRendering();
// Renders ring block `render_block` and advances it modulo 16. Returns the frames of the block
// that precede the song's end: BLOCK_FRAMES (paused blocks included), fewer in the block where
// the song ends (the rest is silence), 0 for the silent blocks after it.
uint32_t RenderBlock();

// The song's clock (song_time.cpp): the song's time of each ring block's frames, for the
// position heard. Rendering thread, but for the reset.
// Back to 0 for a song just loaded: the time, the ticks played, the blocks' times and the
// heard position (which a teardown leaves standing). Only while nothing renders.
void ResetSongClock();
// Called by RenderBlock: before it renders the block `render_block`; after each tick it ran,
// at the block's frame where the tick starts (a jump there sets the time anew); and once the
// block is rendered, with how many of its frames played the song.
void BeginBlockTime();
void NoteRowMove(uint32_t frame);
void EndBlockTime(uint32_t song_frames);
// The song's time of frame `frame` (0..BLOCK_FRAMES) of ring block `block`, as rendered last.
uint64_t BlockTimeAt(uint32_t block, uint32_t frame);
// Makes frame `frame` of ring block `block` the one heard (GetHeardPosition). The thread that
// renders, or the one that hands over the blocks while none renders.
void PublishHeard(uint32_t block, uint32_t frame);
// The tick observer of a song played by the device: counts the ticks, and ends the song after
// the tick limit when there is one (player_state.tick_limit).
bool CountDeviceTick(void* unused, bool row_tick);

// The playback thread's procedure (playback_thread.cpp; its parameter is unused).
unsigned long PlaybackThread(void* unused);

// The device's start (device.cpp), for PlayModule and PlayOpenSong (hand_over.cpp), on the
// controlling thread: the format the device opens with; StopPlayback's part for the device
// (joins the thread, also one that ended itself, then releases the device and the song);
// the ring handed to the device as one endlessly looping buffer; and the start of the primed
// ring and the thread, false (the player then stopped) when either refuses.
extern const WAVEFORMATEX OUTPUT_FORMAT;
void StopDevice();
void PrepareRingHeader();
bool StartDevice();

// Ends the open offline session but keeps its song and the blocks it rendered, for the device
// to play on (session.cpp). Controlling thread.
void HandOverOfflineSession();

// What a start takes from PlayModule's flags (or OpenSong's): played once or looping, paused or
// not, and full volume unless a level was set before (player.cpp). Controlling thread, before
// rendering.
void TakeStartFlags(uint32_t flags);
// The source that PlayModule's flags name: memory (bit 0), else a file (bit 1), else a
// resource.
SourceKind SourceKindOf(uint32_t flags);

// Steps 2 to 4 of a stop (teardown.cpp): the device reset, unprepared and closed, the heap
// destroyed with the title emptied, then render_block := 0 and the statistics cleared. Takes
// one lock, so it runs whole on one thread at a time, and takes each handle as it releases it,
// so a second run finds nothing left to release. Called by StopPlayback after the thread has
// been joined, and by EndOfSongTeardown on the playback thread (no allocation; it blocks only
// while SDL stops its device, which happens once per song).
void ReleaseDeviceAndSong();
// The end of a song played once, after the device has played out the last block with sound:
// called once by the playback thread, which then returns. Afterwards the song is gone and
// stop_requested is set.
void EndOfSongTeardown();

// Puts the player and every layer below it back as the program starts (player.cpp): playback
// stopped and any offline session closed, then the state of each layer reset, the master
// volume never set. For tests, from the controlling thread.
void ResetPlayer();
