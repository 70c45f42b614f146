// The offline session: loads the one song like PlayModule, then hands out the ring blocks that
// RenderBlock fills, frame by frame, cut at the song's end. The tools' duration rule (the end
// at the first return to a played row) lives here, on the sequencer's tick observer, and so
// does the measurement that the song's clock and the device's end of a song played once use.
// Relies on LoadSong/UnloadSong, RenderBlock, the starts (start.cpp) and StopPlayback.
// Caller's thread only.
#include "player/session.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "player/player.h"
#include "player/player_internal.h"
#include "player/player_state.h"
#include "player/start.h"
#include "sequencer/sequencer.h"
#include "song/song.h"

// The song-flow states of the rows played, kept while a session with the duration rule is
// open: each key once, its length byte and its bytes one after another in `bytes`, and an
// open-addressed table (linear probing, at most half full) of where each key starts.
struct PlayedRows {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> slots;  // offset into bytes + 1; 0 is an empty slot
    uint32_t count = 0;
    // The key of the row just played (scratch): 2 + 4 bytes and 2 a looping channel.
    uint8_t key[2 + 4 + 2 * MAX_CHANNELS];
    uint32_t key_size = 0;
};

namespace {

uint32_t KeyHash(const uint8_t* key, uint32_t size) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (uint32_t i = 0; i < size; ++i)
        h = (h ^ key[i]) * 16777619u;
    return h;
}

// Puts the key stored at bytes[at] (its length byte) into the first free slot of its chain.
void PlaceKey(PlayedRows& rows, uint32_t at) {
    const uint32_t mask = static_cast<uint32_t>(rows.slots.size()) - 1;
    uint32_t i = KeyHash(&rows.bytes[at + 1], rows.bytes[at]) & mask;
    while (rows.slots[i] != 0)
        i = (i + 1) & mask;
    rows.slots[i] = at + 1;
}

void ForgetRows(PlayedRows& rows) {
    rows.bytes.clear();
    std::fill(rows.slots.begin(), rows.slots.end(), 0u);
    rows.count = 0;
}

// Adds the scratch key; false when it was there already.
bool InsertKey(PlayedRows& rows) {
    if ((rows.count + 1) * 2 > rows.slots.size()) {
        std::vector<uint32_t> old = std::move(rows.slots);
        rows.slots.assign(std::max<size_t>(64, old.size() * 2), 0u);
        for (const uint32_t slot : old)
            if (slot != 0) PlaceKey(rows, slot - 1);
    }
    const uint32_t mask = static_cast<uint32_t>(rows.slots.size()) - 1;
    for (uint32_t i = KeyHash(rows.key, rows.key_size) & mask;; i = (i + 1) & mask) {
        const uint32_t slot = rows.slots[i];
        if (slot == 0) break;
        if (rows.bytes[slot - 1] == rows.key_size &&
            std::memcmp(&rows.bytes[slot], rows.key, rows.key_size) == 0)
            return false;
    }
    const auto at = static_cast<uint32_t>(rows.bytes.size());
    rows.bytes.push_back(static_cast<uint8_t>(rows.key_size));
    rows.bytes.insert(rows.bytes.end(), rows.key, rows.key + rows.key_size);
    PlaceKey(rows, at);
    ++rows.count;
    return true;
}

// The song-flow state after a row tick: the row just played (order_pos and row name it), and
// the pattern-loop counters as its E6 left them. Only non-zero counters are written, so the
// key of an ordinary row is six bytes. loop_row is left out on purpose: a loop start marked on
// the first pass would otherwise make the second pass of every such song look new, and the
// song would be measured twice.
bool IsReturn(PlayedRows& rows) {
    rows.key_size = 0;
    const auto put = [&rows](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            rows.key[rows.key_size++] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(static_cast<uint32_t>(song.order_pos), 2);
    put(static_cast<uint32_t>(song.row), 4);
    for (uint32_t k = 0; k < song.channel_count; ++k) {
        const uint8_t count = song.channels[k].loop_count;
        if (count == 0) continue;
        put(k, 1);
        put(count, 1);
    }
    return !InsertKey(rows);
}

// True once the song has ended (never for a looping song).
bool SongEnded() {
    return player_state.song_end.reached.load(std::memory_order_relaxed) != 0;
}

bool AfterTick(void*, bool row_tick) {
    PlayerState& p = player_state;
    OfflineSession& session = p.session;
    ++p.ticks_played;
    if (session.end_at_return && row_tick) {
        // A JumpToOrder starts the rule afresh: the rows played before it do not end the song.
        if (LastRowMove() == RowMove::request) ForgetRows(*session.played_rows);
        PlayedRows& rows = *session.played_rows;
        if (IsReturn(rows)) {
            if (++session.returns >= session.passes) return false;
            // Another pass begins here: its rows count afresh, this one first.
            ForgetRows(rows);
            InsertKey(rows);
        }
    }
    return session.hook == nullptr || session.hook(session.hook_context, row_tick);
}

// Ends the session's own bookkeeping; the song is the caller's to keep or unload.
void EndSession() {
    PlayerState& p = player_state;
    OfflineSession& session = p.session;
    session.open = false;
    p.close_offline_session = nullptr;
    session.hook = nullptr;
    session.hook_context = nullptr;
    delete session.played_rows;
    session.played_rows = nullptr;
    SetTickObserver(nullptr, nullptr);
}

}  // namespace

bool OpenSong(const void* module, uintptr_t size_or_handle, uint32_t flags) {
    StopPlayback();  // also closes an earlier session
    if (!module) return false;
    PlayerState& p = player_state;
    TakeStartFlags(flags);
    PrepareStart(p.start_rate, (flags & SONG_KEEP_TEXTS) != 0, (flags & SONG_KEEP_MEASURE) != 0);
    p.stop_requested.store(0, std::memory_order_relaxed);
    if (!LoadSong(module, size_or_handle, SourceKindOf(flags))) return LoadFailed();
    BeginRendering();
    OfflineSession& session = p.session;
    session.open = true;
    p.close_offline_session = CloseSong;
    session.end_at_return = (flags & PLAY_NO_LOOP) && (flags & SONG_END_AT_RETURN);
    session.block = session.cursor = session.available = 0;
    session.passes = 1;
    session.returns = 0;
    if (session.end_at_return) session.played_rows = new PlayedRows;
    SetTickObserver(AfterTick, nullptr);
    return true;
}

uint32_t RenderFrames(int16_t* stereo, uint32_t frames) {
    PlayerState& p = player_state;
    OfflineSession& session = p.session;
    if (!session.open) return 0;
    uint32_t done = 0;
    while (done < frames) {
        if (session.cursor == session.available) {
            if (SongEnded()) break;
            session.block = p.render_block;
            session.available = RenderBlock();
            session.cursor = 0;
            // The statistics follow the block handed out, as they follow the device's cursor.
            p.PlayerStats.stats_index.store(session.block, std::memory_order_relaxed);
            if (session.available == 0) break;
        }
        const uint32_t n = std::min(frames - done, session.available - session.cursor);
        if (stereo) {
            const int16_t* from =
                &p.OutputRing[(session.block * BLOCK_FRAMES + session.cursor) * 2];
            std::memcpy(stereo + size_t{done} * 2, from, size_t{n} * 4);
        }
        session.cursor += n;
        done += n;
    }
    // What is heard is the end of what was handed out.
    PublishHeard(session.block, session.cursor);
    return done;
}

uint64_t MeasureSong(uint64_t limit_frames) {
    PlayerState& p = player_state;
    if (!p.session.open) return 0;
    SongMeasure& measure = p.measure;
    measure = {};
    uint64_t frames = song.tick_frames_left;
    uint32_t ticks = 0;
    bool ended = false;
    // The same end rules as rendering (SequencerTick and the observer), the same frames a tick.
    while (frames < limit_frames) {
        const bool row_tick = song.tick == 0;
        if (!SequencerTick()) {
            ended = true;
            break;
        }
        ++ticks;
        const auto order = static_cast<uint8_t>(song.order_pos);
        if (row_tick && !measure.reached[order]) {
            measure.reached[order] = true;
            measure.order_frames[order] = frames;  // the tick starts here
        }
        frames += std::max<uint32_t>(song.tick_length, 1);
    }
    measure.end_ticks = ended ? ticks : 0;
    p.song_end.reached.store(1, std::memory_order_relaxed);
    return std::min(frames, limit_frames);
}

void CloseSong() {
    if (!player_state.session.open) return;
    EndSession();
    UnloadSong();
    ResetRendering();
}

void HandOverOfflineSession() {
    if (player_state.session.open) EndSession();
}

void SetStartSettings(const StartSettings& settings) {
    player_state.start_rate = settings.rate;
    player_state.start_memory_limit = settings.memory_limit;
}

void SetSongPasses(uint32_t passes) {
    OfflineSession& session = player_state.session;
    if (!session.open) return;
    session.passes = passes > 0 ? passes : 1;
    session.returns = 0;
    if (!session.end_at_return) session.played_rows = new PlayedRows;
    session.end_at_return = true;
}

void SetSongTickHook(SongTickHook hook, void* context) {
    player_state.session.hook = hook;
    player_state.session.hook_context = context;
}

uint64_t SecondsToFrames(double seconds) {
    return static_cast<uint64_t>(std::llround(seconds * OutputRate()));
}
