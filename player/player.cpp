// The player's public operations besides the starts: stop, pause, resume, master volume, jump,
// muting, and the statistics, play time and title; and the reset. StopPlayback reaches the
// offline session and the device through the routines they leave in the player's state, so
// that a program links only the ways of playing it uses. The starts are PlayModule and
// PlayOpenSong (device.cpp) and OpenSong (session.cpp); why the two teardowns never collide
// is told in device.cpp.
#include "player/player.h"

#include <cstring>

#include "mixer/mixer.h"
#include "player/player_internal.h"
#include "player/player_state.h"
#include "player/volume_curve.h"
#include "sequencer/sequencer.h"
#include "song/song.h"

// Controlling thread only.
void StopPlayback() {
    PlayerState& p = player_state;
    // An offline session holds the same one song.
    if (p.close_offline_session) p.close_offline_session();
    // The device's thread is joined before anything is released.
    if (p.stop_device) p.stop_device();
    UnloadSong();
    ResetRendering();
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
    p.start_rate = 0;
    p.start_memory_limit = 0;
    p.start_error = 0;
    p.start_system_error = 0;
    p.measure = {};
    p.tick_limit.store(0, std::memory_order_relaxed);
    ResetSongClock();
    ResetSequencer();
    ResetMixer();
    ResetSongState();
}

// The operations below may be called from any thread at any time: each stores or loads one
// atomic value, and the rendering thread picks it up at its next block (paused, volume) or
// tick (the jump, the mutes). Relaxed is enough: no other memory is published with them.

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
    // After a jump the measured end no longer applies: a song played once through the device
    // ends at the end of its order list.
    player_state.tick_limit.store(0, std::memory_order_relaxed);
    RequestJump(order_pos);  // the low 16 bits, checked against the song length when taken
}

void MuteChannel(uint32_t channel, bool muted) {
    SetChannelMuted(channel, muted);
}

void UnmuteAllChannels() {
    ClearChannelMutes();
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
