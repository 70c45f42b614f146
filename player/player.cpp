// The player's public operations: start, stop, pause, resume, master volume, jump, and the
// statistics, play time and title. Relies on LoadSong (the heap, the source and the loader),
// RenderBlock and PlaybackThread (the ring), and the platform's wave-out device and threads.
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

#include <utility>

#include "platform/win32_kernel.h"
#include "platform/win32_mm.h"
#include "platform/win32_thread.h"
#include "player/lifecycle.h"
#include "player/player_internal.h"
#include "player/ring.h"
#include "player/volume_curve.h"
#include "sequencer/sequencer.h"
#include "song/song.h"

HWAVEOUT wave_out;
HANDLE playback_thread;
WAVEHDR ring_header;
void (*close_offline_session)();

namespace {

SRWLOCK teardown_lock = SRWLOCK_INIT;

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

void ReleaseDeviceAndSong() {
    AcquireSRWLockExclusive(&teardown_lock);
    if (HWAVEOUT device = std::exchange(wave_out, nullptr)) {
        waveOutReset(device);  // stops at once and gives the ring back
        waveOutUnprepareHeader(device, &ring_header, sizeof ring_header);
        waveOutClose(device);
    }
    // Destroys the heap if there is one (the whole song at once) and empties the title; then
    // render_block 0 and the statistics cleared.
    UnloadSong();
    ResetRendering();
    ReleaseSRWLockExclusive(&teardown_lock);
}

// Controlling thread only, never at the same time as StopPlayback.
const void* PlayModule(const void* module, uintptr_t size_or_handle, uint32_t flags) {
    StopPlayback();
    if (!module) return nullptr;
    flags &= 0xFF;  // only the low byte means anything
    TakeStartFlags(flags);

    // The result is not looked at: a device that did not open makes waveOutWrite fail.
    waveOutOpen(&wave_out, WAVE_MAPPER, &OUTPUT_FORMAT, 0, 0, CALLBACK_NULL);

    // Creates the heap, loads through the chosen source and closes it; on failure the heap is
    // already gone.
    if (!LoadSong(module, size_or_handle, SourceKindOf(flags))) return Fail();
    ResetRendering();

    ring_header = {};
    ring_header.lpData = reinterpret_cast<LPSTR>(OutputRing);
    ring_header.dwBufferLength = RING_BYTES;
    ring_header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    ring_header.dwLoops = ENDLESS_LOOPS;
    waveOutPrepareHeader(wave_out, &ring_header, sizeof ring_header);

    // Prime all 16 blocks: render_block comes back to 0 after the last one. A song that ends
    // while priming leaves silence after its end, and the playback thread plays it out.
    for (uint32_t i = 0; i < RING_BLOCKS; ++i)
        RenderBlock();

    // No playback thread exists yet: the thread creation below publishes the store.
    stop_requested.store(0, std::memory_order_relaxed);
    if (waveOutWrite(wave_out, &ring_header, sizeof ring_header) != MMSYSERR_NOERROR) return Fail();

    playback_thread = CreateThread(nullptr, 0, &RunPlaybackThread, nullptr, 0, nullptr);
    if (!playback_thread) return Fail();
    // Refused for ordinary users: the thread then runs at normal priority, which the 341 ms
    // of ring ahead of the cursor covers.
    SetThreadPriority(playback_thread, THREAD_PRIORITY_TIME_CRITICAL);
    return &wave_out;
}

// Controlling thread only.
void StopPlayback() {
    // An offline session holds the same one song.
    if (close_offline_session) close_offline_session();
    if (playback_thread) {
        // Release: the thread's acquire load sees the request (and everything before it).
        stop_requested.store(1, std::memory_order_release);
        // Also a thread that ended itself at the end of the song: joined, then released.
        WaitForSingleObject(playback_thread, INFINITE);
        CloseHandle(playback_thread);
        playback_thread = nullptr;
    }
    ReleaseDeviceAndSong();
}

// The operations below may be called from any thread at any time: each stores or loads one
// atomic value, and the rendering thread picks it up at its next block (paused, volume) or
// row tick (the jump). Relaxed is enough: no other memory is published with them.

void PausePlayback() {
    paused.store(1, std::memory_order_relaxed);
}

void ResumePlayback() {
    paused.store(0, std::memory_order_relaxed);
}

void SetMasterVolume(uint32_t level) {
    if (level > MAX_VOLUME_LEVEL) level = MAX_VOLUME_LEVEL;  // the curve ends at full volume
    master_volume.store(VOLUME_CURVE[level], std::memory_order_relaxed);
}

void JumpToOrder(uint32_t order_pos) {
    RequestJump(order_pos);  // the low 16 bits, checked against the song length when taken
}

uint32_t GetLevels() {
    uint32_t index = PlayerStats.stats_index.load(std::memory_order_relaxed) % RING_BLOCKS;
    return PlayerStats.entries[index].levels.load(std::memory_order_relaxed);
}

uint32_t GetSongPosition() {
    uint32_t index = PlayerStats.stats_index.load(std::memory_order_relaxed) % RING_BLOCKS;
    return PlayerStats.entries[index].song_pos.load(std::memory_order_relaxed);
}

uint32_t GetPlayTime() {
    return PlayerStats.play_time_ms.load(std::memory_order_relaxed);
}

const char* GetTitle() {
    return SongTitle();
}
