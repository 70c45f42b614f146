// Playing through the audio device: PlayModule's whole start, what it shares with the
// hand-over of an open offline song (hand_over.cpp), and the stop of both, which StopPlayback
// reaches through player_state.stop_device. Relies on LoadSong, RenderBlock and
// PlaybackThread, the teardown (teardown.cpp), and the platform's wave-out device and threads.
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
#include <atomic>

#include "platform/win32_kernel.h"
#include "platform/win32_mm.h"
#include "platform/win32_thread.h"
#include "player/player.h"
#include "player/player_internal.h"
#include "player/player_state.h"
#include "player/start.h"
#include "sequencer/sequencer.h"
#include "song/song.h"

// PCM, 2 channels, 48000 frames a second, 16 bits a sample: 4 bytes a frame, 192000 a second.
const WAVEFORMATEX OUTPUT_FORMAT = {WAVE_FORMAT_PCM, 2, OUTPUT_RATE, OUTPUT_RATE * 4, 4, 16, 0};

namespace {

constexpr DWORD ENDLESS_LOOPS = 0xFFFFFFFFu;

// CreateThread wants a routine returning DWORD; PlaybackThread returns unsigned long.
DWORD WINAPI RunPlaybackThread(LPVOID parameter) {
    return static_cast<DWORD>(PlaybackThread(parameter));
}

}  // namespace

// StopPlayback's part for the device: joins the thread (also one that ended itself at the end
// of the song), then releases the device and the song. Controlling thread.
void StopDevice() {
    PlayerState& p = player_state;
    p.stop_device = nullptr;
    if (p.playback_thread) {
        // Release: the thread's acquire load sees the request (and everything before it).
        p.stop_requested.store(1, std::memory_order_release);
        WaitForSingleObject(p.playback_thread, INFINITE);
        CloseHandle(p.playback_thread);
        p.playback_thread = nullptr;
    }
    ReleaseDeviceAndSong();
    SetTickObserver(nullptr, nullptr);
    p.tick_limit.store(0, std::memory_order_relaxed);
}

void PrepareRingHeader() {
    PlayerState& p = player_state;
    p.ring_header = {};
    p.ring_header.lpData = reinterpret_cast<LPSTR>(p.OutputRing);
    p.ring_header.dwBufferLength = RING_BYTES;
    p.ring_header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    p.ring_header.dwLoops = ENDLESS_LOOPS;
    waveOutPrepareHeader(p.wave_out, &p.ring_header, sizeof p.ring_header);
}

bool StartDevice() {
    PlayerState& p = player_state;
    // No playback thread exists yet: the thread creation below publishes the store.
    p.stop_requested.store(0, std::memory_order_relaxed);
    if (waveOutWrite(p.wave_out, &p.ring_header, sizeof p.ring_header) != MMSYSERR_NOERROR) {
        StopPlayback();
        return StartFailed(StartError::no_device);
    }
    p.playback_thread = CreateThread(nullptr, 0, &RunPlaybackThread, nullptr, 0, nullptr);
    if (!p.playback_thread) {
        StopPlayback();
        return StartFailed(StartError::no_device);
    }
    // Refused for ordinary users: the thread then runs at normal priority, which the 341 ms
    // of ring ahead of the cursor covers.
    SetThreadPriority(p.playback_thread, THREAD_PRIORITY_TIME_CRITICAL);
    return true;
}

// Controlling thread only, never at the same time as StopPlayback.
const void* PlayModule(const void* module, uintptr_t size_or_handle, uint32_t flags) {
    StopPlayback();
    if (!module) return nullptr;
    flags &= 0xFF;  // only the low byte means anything
    TakeStartFlags(flags);
    PrepareStart(OUTPUT_RATE, false, false);

    PlayerState& p = player_state;
    p.stop_device = StopDevice;
    // The result is not looked at: a device that did not open makes waveOutWrite fail.
    waveOutOpen(&p.wave_out, WAVE_MAPPER, &OUTPUT_FORMAT, 0, 0, CALLBACK_NULL);

    // Creates the heap, loads through the chosen source and closes it; on failure the heap is
    // already gone.
    if (!LoadSong(module, size_or_handle, SourceKindOf(flags))) {
        StopPlayback();
        LoadFailed();
        return nullptr;
    }
    BeginRendering();
    PrepareRingHeader();

    // Prime all 16 blocks: render_block comes back to 0 after the last one. A song that ends
    // while priming leaves silence after its end, and the playback thread plays it out.
    for (uint32_t i = 0; i < RING_BLOCKS; ++i)
        RenderBlock();
    return StartDevice() ? &p.wave_out : nullptr;
}
