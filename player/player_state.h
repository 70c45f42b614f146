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

constexpr uint32_t NO_JUMP = UINT32_MAX;

// The song's own clock for one ring block (song_time.cpp), in frames of the output rate: the
// song's time at each of the block's frames. Written by the thread that renders the block.
struct BlockTime {
    uint64_t first;        // the time of the block's first frame
    uint64_t reset;        // the time from frame reset_at on, after a jump in the block
    uint32_t reset_at;     // the frame of the block's last jump; NO_JUMP when none
    uint32_t song_frames;  // frames of the block that play the song (0 paused or after the end)
};

// What MeasureSong found of the song played once from its start: where its time stands after
// a jump, and where it ends for the device. Kept by the starts that ask for it
// (SONG_KEEP_MEASURE), cleared by the others.
struct SongMeasure {
    bool reached[256];           // the song played once reached this order position
    uint64_t order_frames[256];  // the frame at which it first did
    uint32_t end_ticks;          // the ticks it lasted; 0 when the measurement was cut short
};

// The point of the song being heard (GetHeardPosition): written by whoever hands the frames
// on (RenderFrames, the playback thread at every poll), read from any thread. Each field is
// one atomic value; a reader may see fields of two neighbouring updates.
struct HeardRecord {
    std::atomic<uint64_t> time;  // frames of the song's clock
    std::atomic<uint32_t> song_pos;
    std::atomic<uint32_t> levels;
};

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
    uint32_t passes;          // with end_at_return: the return that ends the song (SetSongPasses)
    uint32_t returns;         // the returns met so far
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
    // Set while a device plays or is being started (device.cpp), so that StopPlayback can stop
    // it: a program that only pulls samples links no device code.
    void (*stop_device)();

    // The starts (controlling thread): what the next offline one takes besides its flags
    // (SetStartSettings: the rate, 0 for 48000, and the song's memory limit, 0 for none), and
    // why the last one failed (a StartError of player.h as its number, and errno).
    uint32_t start_rate;
    uint64_t start_memory_limit;
    uint8_t start_error;
    int start_system_error;

    // The song's clock (song_time.cpp), on the rendering thread: the time of the next frame
    // rendered, the ticks run since the start, and each ring block's times.
    uint64_t song_time;
    uint32_t ticks_played;
    BlockTime block_times[RING_BLOCKS];
    SongMeasure measure;
    // With a song played once through the device: the ticks after which it ends, as measured
    // (0: none). Cleared by a JumpToOrder from any thread.
    std::atomic<uint32_t> tick_limit;
    HeardRecord heard;
};
extern PlayerState player_state;
