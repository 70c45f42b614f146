// Handing the open offline song to the audio device (PlayOpenSong): the ring goes on from where
// the session stands, and a song played once by the tools' rule ends where its measurement
// did. A file of its own, so that a program that only plays modules (the shell) links no
// session. Relies on the device's start (device.cpp) and the session's hand-over.
#include <atomic>
#include <cstring>

#include "platform/win32_mm.h"
#include "player/player.h"
#include "player/player_internal.h"
#include "player/player_state.h"
#include "player/session.h"
#include "player/start.h"
#include "sequencer/sequencer.h"
#include "song/song.h"

bool PlayOpenSong() {
    PlayerState& p = player_state;
    OfflineSession& session = p.session;
    if (!session.open || OutputRate() != OUTPUT_RATE) return StartFailed(StartError::no_device);
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, &OUTPUT_FORMAT, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return StartFailed(StartError::no_device);
    p.start_error = static_cast<uint8_t>(StartError::none);
    p.start_system_error = 0;
    // The tools' end of a song played once goes on as a count of ticks: the set of rows played
    // would have to grow on the playback thread.
    const bool ends_at_return = session.end_at_return;
    const bool block_left = session.cursor < session.available;
    const uint32_t b = session.block;
    HandOverOfflineSession();
    p.wave_out = device;
    p.stop_device = StopDevice;

    // The ring starts with the block being handed out, when frames of it are left (played
    // again from its first frame), so that the device goes on from where the session stands.
    if (block_left) {
        if (b != 0) {
            std::memcpy(p.OutputRing, &p.OutputRing[b * BLOCK_FRAMES * 2], BLOCK_BYTES);
            StatsEntry* entries = p.PlayerStats.entries;
            entries[0].song_pos.store(entries[b].song_pos.load(std::memory_order_relaxed),
                                      std::memory_order_relaxed);
            entries[1].levels.store(
                entries[(b + 1) % RING_BLOCKS].levels.load(std::memory_order_relaxed),
                std::memory_order_relaxed);
            p.block_times[0] = p.block_times[b];
        }
        p.render_block = 1;
    } else {
        p.render_block = 0;
    }
    p.PlayerStats.stats_index.store(0, std::memory_order_relaxed);
    p.tick_limit.store(ends_at_return ? p.measure.end_ticks : 0, std::memory_order_relaxed);
    SetTickObserver(CountDeviceTick, nullptr);

    PrepareRingHeader();
    do
        RenderBlock();
    while (p.render_block != 0);
    PublishHeard(0, 0);
    return StartDevice();
}
