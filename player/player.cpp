// The player's public operations: start, stop, pause, resume, master volume, jump, and the
// statistics, play time and title; what a start takes from its flags, and the reset. Relies on
// LoadSong (the heap, the source and the loader), RenderBlock and PlaybackThread, the teardown
// (teardown.cpp), and the platform's wave-out device and threads.
//
// Why the two teardowns never collide
//   A song can be torn down from two places: StopPlayback on the controlling thread, and
//   EndOfSongTeardown on the playback thread, once a song under no_loop has ended and the
//   device has played out the blocks rendered before the end.
//   1. The playback thread never releases its own handle. Only the controlling thread touches
//      `playback_thread`, so a thread that ended itself is still there to be joined.
//   2. StopPlayback joins any thread whose handle exists before it does anything else, and
//      PlayModule runs StopPlayback before it clears stop_requested. So when the controlling
//      thread releases the device and the heap, no other thread can be rendering, and a
//      thread that ended itself cannot miss its stop request by its being cleared early.
//   3. The release itself (ReleaseDeviceAndSong) takes `teardown_lock` and takes each handle
//      out as it frees it: it runs whole, once per song, whichever thread gets there, and a
//      second run finds nothing to free. The lock is only ever taken at a teardown, never
//      while rendering, and never held while joining (the thread may need it to end).
//   4. The playback thread returns right after its own teardown, so it never renders into
//      the freed song. While it waits for the play-out it checks stop_requested (acquire;
//      every store is release) at every poll, so a StopPlayback then ends the wait at once.
//   5. The title is emptied only inside the teardown (by UnloadSong). Other threads should
//      read it through GetTitle only while they know the song is not ending under them (the
//      terminal player copies it before it starts the song).
#include "player/player.h"

#include <cstring>

#include "mixer/mixer.h"
#include "platform/win32_kernel.h"
#include "platform/win32_mm.h"
#include "platform/win32_thread.h"
#include "player/player_internal.h"
#include "player/player_state.h"
#include "player/volume_curve.h"
#include "sequencer/sequencer.h"
#include "song/song.h"

namespace {

// PCM, 2 channels, 48000 frames a second, 16 bits a sample: 4 bytes a frame, 192000 a second.
const WAVEFORMATEX OUTPUT_FORMAT = {WAVE_FORMAT_PCM, 2, OUTPUT_RATE, OUTPUT_RATE * 4, 4, 16, 0};

constexpr DWORD ENDLESS_LOOPS = 0xFFFFFFFFu;

// CreateThread wants a routine returning DWORD; PlaybackThread returns unsigned long.
DWORD WINAPI RunPlaybackThread(LPVOID parameter) {
    return static_cast<DWORD>(PlaybackThread(parameter));
}

const void* Fail() {
    StopPlayback();
    return nullptr;
}

}  // namespace

void TakeStartFlags(uint32_t flags) {
    PlayerState& p = player_state;
    SetNoLoop((flags & PLAY_NO_LOOP) != 0);
    p.paused.store((flags & PLAY_PAUSED) ? 1 : 0, std::memory_order_relaxed);
    // A level set earlier (even before the first start) stays; 0 means never set. The
    // exchange keeps a SetMasterVolume from another thread at this moment.
    uint32_t never_set = 0;
    p.master_volume.compare_exchange_strong(never_set, FULL_VOLUME, std::memory_order_relaxed);
}

SourceKind SourceKindOf(uint32_t flags) {
    return (flags & PLAY_FROM_MEMORY) ? SourceKind::memory
           : (flags & PLAY_FROM_FILE) ? SourceKind::file
                                      : SourceKind::resource;
}

// Controlling thread only, never at the same time as StopPlayback.
const void* PlayModule(const void* module, uintptr_t size_or_handle, uint32_t flags) {
    StopPlayback();
    if (!module) return nullptr;
    flags &= 0xFF;  // only the low byte means anything
    TakeStartFlags(flags);

    PlayerState& p = player_state;
    // The result is not looked at: a device that did not open makes waveOutWrite fail.
    waveOutOpen(&p.wave_out, WAVE_MAPPER, &OUTPUT_FORMAT, 0, 0, CALLBACK_NULL);

    // Creates the heap, loads through the chosen source and closes it; on failure the heap is
    // already gone.
    if (!LoadSong(module, size_or_handle, SourceKindOf(flags))) return Fail();
    ResetRendering();

    p.ring_header = {};
    p.ring_header.lpData = reinterpret_cast<LPSTR>(p.OutputRing);
    p.ring_header.dwBufferLength = RING_BYTES;
    p.ring_header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    p.ring_header.dwLoops = ENDLESS_LOOPS;
    waveOutPrepareHeader(p.wave_out, &p.ring_header, sizeof p.ring_header);

    // Prime all 16 blocks: render_block comes back to 0 after the last one. A song that ends
    // while priming leaves silence after its end, and the playback thread plays it out.
    for (uint32_t i = 0; i < RING_BLOCKS; ++i)
        RenderBlock();

    // No playback thread exists yet: the thread creation below publishes the store.
    p.stop_requested.store(0, std::memory_order_relaxed);
    if (waveOutWrite(p.wave_out, &p.ring_header, sizeof p.ring_header) != MMSYSERR_NOERROR)
        return Fail();

    p.playback_thread = CreateThread(nullptr, 0, &RunPlaybackThread, nullptr, 0, nullptr);
    if (!p.playback_thread) return Fail();
    // Refused for ordinary users: the thread then runs at normal priority, which the 341 ms
    // of ring ahead of the cursor covers.
    SetThreadPriority(p.playback_thread, THREAD_PRIORITY_TIME_CRITICAL);
    return &p.wave_out;
}

// Controlling thread only.
void StopPlayback() {
    PlayerState& p = player_state;
    // An offline session holds the same one song.
    if (p.close_offline_session) p.close_offline_session();
    if (p.playback_thread) {
        // Release: the thread's acquire load sees the request (and everything before it).
        p.stop_requested.store(1, std::memory_order_release);
        // Also a thread that ended itself at the end of the song: joined, then released.
        WaitForSingleObject(p.playback_thread, INFINITE);
        CloseHandle(p.playback_thread);
        p.playback_thread = nullptr;
    }
    ReleaseDeviceAndSong();
}

// Controlling thread only. StopPlayback leaves the device, the thread and the song released,
// block 0, the statistics and the end record clear and no jump pending; the rest goes back here.
void ResetPlayer() {
    StopPlayback();
    PlayerState& p = player_state;
    p.ring_header = {};
    p.paused.store(0, std::memory_order_relaxed);
    p.master_volume.store(0, std::memory_order_relaxed);
    p.stop_requested.store(0, std::memory_order_relaxed);
    std::memset(p.OutputRing, 0, sizeof p.OutputRing);
    p.session = {};
    ResetSequencer();
    ResetMixer();
    ResetSongState();
}

// The operations below may be called from any thread at any time: each stores or loads one
// atomic value, and the rendering thread picks it up at its next block (paused, volume) or
// row tick (the jump). Relaxed is enough: no other memory is published with them.

void PausePlayback() {
    player_state.paused.store(1, std::memory_order_relaxed);
}

void ResumePlayback() {
    player_state.paused.store(0, std::memory_order_relaxed);
}

void SetMasterVolume(uint32_t level) {
    if (level > MAX_VOLUME_LEVEL) level = MAX_VOLUME_LEVEL;  // the curve ends at full volume
    player_state.master_volume.store(VOLUME_CURVE[level], std::memory_order_relaxed);
}

void JumpToOrder(uint32_t order_pos) {
    RequestJump(order_pos);  // the low 16 bits, checked against the song length when taken
}

uint32_t GetLevels() {
    const PlayerStatsRecord& stats = player_state.PlayerStats;
    uint32_t index = stats.stats_index.load(std::memory_order_relaxed) % RING_BLOCKS;
    return stats.entries[index].levels.load(std::memory_order_relaxed);
}

uint32_t GetSongPosition() {
    const PlayerStatsRecord& stats = player_state.PlayerStats;
    uint32_t index = stats.stats_index.load(std::memory_order_relaxed) % RING_BLOCKS;
    return stats.entries[index].song_pos.load(std::memory_order_relaxed);
}

uint32_t GetPlayTime() {
    return player_state.PlayerStats.play_time_ms.load(std::memory_order_relaxed);
}

const char* GetTitle() {
    return SongTitle();
}
