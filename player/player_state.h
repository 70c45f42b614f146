// The player's state: one record, defined in player_state.cpp, for the player's own files and
// tests. Its fields keep to the threads noted beside them; the values that the controlling and
// the rendering thread share are single atomic values, taken with the weakest ordering that
// is correct (see player.cpp). All zero at program start, so that it takes no room in the
// program file.
#pragma once

#include <atomic>
#include <cstdint>

#include "mixer/mixer.h"
#include "platform/win32_kernel.h"
#include "platform/win32_mm.h"
#include "platform/win32_types.h"

constexpr uint32_t BLOCK_BYTES = BLOCK_FRAMES * 4;  // 16-bit stereo
constexpr uint32_t RING_BLOCKS = 16;
constexpr uint32_t RING_BYTES = RING_BLOCKS * BLOCK_BYTES;

struct StatsEntry {
    std::atomic<uint32_t> levels;    // left << 16 | right, mean absolute sample values
    std::atomic<uint32_t> song_pos;  // order_pos << 16 | row at the end of the block
};
struct PlayerStatsRecord {
    std::atomic<uint32_t> stats_index;  // 0..15, follows the block the device plays
    std::atomic<uint32_t> play_time_ms;
    StatsEntry entries[RING_BLOCKS];
};

// Where a song played once ended, as block rendering found it. Written by the rendering
// thread; reset by ResetRendering before any rendering. `reached` may be read from any thread.
struct SongEndRecord {
    std::atomic<uint8_t> reached;  // the sequencer has ended the song
    uint32_t silent_blocks;        // blocks rendered since, all silence
};

struct PlayedRows;  // session.cpp

// The offline session (session.cpp): the ring block being handed out, the rule that ends the
// song, and the tool's tick hook. The caller's thread only.
struct OfflineSession {
    bool open;
    bool end_at_return;  // the tools' duration rule: the first return to a played row ends it
    bool (*hook)(void* context, bool row_tick);
    void* hook_context;
    // The ring block being handed out: frames [cursor, available) are still to go.
    uint32_t block;
    uint32_t cursor;
    uint32_t available;
    PlayedRows* played_rows;  // the song-flow states of the rows played, with end_at_return
};

struct PlayerState {
    // The lifecycle (player.cpp, teardown.cpp). The open device or null: written by PlayModule
    // before the playback thread exists, cleared only inside ReleaseDeviceAndSong.
    HWAVEOUT wave_out;
    // The running (or self-ended, not yet joined) playback thread, or null. Only the
    // controlling thread reads or writes it: the playback thread never releases its own handle.
    HANDLE playback_thread;
    WAVEHDR ring_header;    // describes the whole OutputRing to the device
    SRWLOCK teardown_lock;  // makes ReleaseDeviceAndSong run whole, on one thread at a time

    // Written by the controlling thread, read by the rendering thread (and the reverse for
    // stop_requested at the end of a song).
    std::atomic<uint8_t> paused;
    std::atomic<uint32_t> master_volume;   // 0..32768; 0 = never set
    std::atomic<uint32_t> stop_requested;  // release on store, acquire on load

    // Block rendering (render_block.cpp), on the rendering thread; the lifecycle resets it
    // after the thread has been joined. render_block is the ring block that RenderBlock fills
    // next, 0..15.
    uint32_t render_block;
    // 16 blocks of 1024 frames of 16-bit stereo PCM, left first: the one buffer the device
    // loops.
    int16_t OutputRing[RING_BLOCKS * BLOCK_FRAMES * 2];
    PlayerStatsRecord PlayerStats;  // read from any thread
    SongEndRecord song_end;

    // Set by OpenSong while an offline session is open, so that StopPlayback can close it: the
    // player does not link the session's code unless a program opens one.
    void (*close_offline_session)();
    OfflineSession session;
};
extern PlayerState player_state;
