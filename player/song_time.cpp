// The song's own clock: the song's time at every frame of the ring blocks, in frames of the
// output rate, and the point heard (GetHeardPosition). The clock counts the frames that play
// the song (not the paused ones, nor the silence after the end); at a row tick that jumps
// elsewhere in the order list it takes the time at which the song played once from its start
// first reached the new position (the measurement of MeasureSong), so that a looping song's
// time stays within its duration. Relies on the sequencer's report of how each row was
// reached.
#include <atomic>

#include "player/player.h"
#include "player/player_internal.h"
#include "player/player_state.h"
#include "sequencer/sequencer.h"
#include "song/song.h"

void ResetSongClock() {
    PlayerState& p = player_state;
    p.song_time = 0;
    p.ticks_played = 0;
    for (BlockTime& b : p.block_times)
        b = {};
    p.heard.time.store(0, std::memory_order_relaxed);
    p.heard.song_pos.store(0, std::memory_order_relaxed);
    p.heard.levels.store(0, std::memory_order_relaxed);
}

// Rendering thread from here on (PublishHeard also on the thread that hands the blocks over):
// no allocation, no blocking, no I/O.

void BeginBlockTime() {
    PlayerState& p = player_state;
    p.block_times[p.render_block] = {p.song_time, 0, NO_JUMP, 0};
}

void NoteRowMove(uint32_t frame) {
    const RowMove move = LastRowMove();
    if (move != RowMove::jump && move != RowMove::request) return;
    PlayerState& p = player_state;
    // order_pos lies in the order list (0..255) once a row tick has run.
    const auto order = static_cast<uint8_t>(song.order_pos);
    if (!p.measure.reached[order]) return;  // never reached when played once: the time runs on
    BlockTime& b = p.block_times[p.render_block];
    // The last jump of a block wins: frames between two jumps in one block (ticks shorter than
    // a block at low rates and speed 1) read the block's first time running on.
    b.reset_at = frame;
    b.reset = p.measure.order_frames[order];
}

void EndBlockTime(uint32_t song_frames) {
    PlayerState& p = player_state;
    p.block_times[p.render_block].song_frames = song_frames;
    p.song_time = BlockTimeAt(p.render_block, song_frames);
}

uint64_t BlockTimeAt(uint32_t block, uint32_t frame) {
    const BlockTime& b = player_state.block_times[block % RING_BLOCKS];
    if (frame > b.song_frames) frame = b.song_frames;  // the silence after the end stands still
    return frame >= b.reset_at ? b.reset + (frame - b.reset_at) : b.first + frame;
}

void PublishHeard(uint32_t block, uint32_t frame) {
    PlayerState& p = player_state;
    block %= RING_BLOCKS;
    // Rendering block i writes its levels into entry i + 1, so the sounding block's own are
    // there (GetLevels reads entry i: the block rendered last).
    const uint32_t levels =
        p.PlayerStats.entries[(block + 1) % RING_BLOCKS].levels.load(std::memory_order_relaxed);
    p.heard.time.store(BlockTimeAt(block, frame), std::memory_order_relaxed);
    p.heard.song_pos.store(p.PlayerStats.entries[block].song_pos.load(std::memory_order_relaxed),
                           std::memory_order_relaxed);
    p.heard.levels.store(levels, std::memory_order_relaxed);
}

bool CountDeviceTick(void*, bool) {
    PlayerState& p = player_state;
    ++p.ticks_played;
    const uint32_t limit = p.tick_limit.load(std::memory_order_relaxed);
    return limit == 0 || p.ticks_played <= limit;
}

// Any thread: three atomic values, each whole; a reader may see two neighbouring updates.
HeardPosition GetHeardPosition() {
    const HeardRecord& heard = player_state.heard;
    return {heard.time.load(std::memory_order_relaxed),
            heard.song_pos.load(std::memory_order_relaxed),
            heard.levels.load(std::memory_order_relaxed)};
}
