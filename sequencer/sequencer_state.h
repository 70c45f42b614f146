// The sequencer's state besides the song's own fields: one record, defined in
// sequencer_state.cpp, for the layer's own files and tests. no_loop and jump_request are
// shared with the controlling thread as single atomic values; the observer is set only while
// nothing renders.
#pragma once

#include <atomic>
#include <cstdint>

// A pending jump as one word: JUMP_VALID | order position; 0 is none. Stored from any thread;
// the row tick takes it with an exchange and checks it against the song length, so a jump is
// never half-seen.
constexpr uint32_t JUMP_VALID = 0x80000000u;

struct TickObserver {
    bool (*after_tick)(void* context, bool row_tick);  // null: nothing watches
    void* context;
};

// Frequencies met lately, as steps: every channel's pitch is updated on every tick, mostly to
// the one it had on the last. The key is the frequency table's argument x 2, plus 1 for the
// linear table; the Amiga table's argument is a period above 0, so key 0 matches nothing: the
// zeroed record starts empty and holds from song to song. The argument is hashed to its entry
// (by its low bits alone, the notes of a chord four semitones apart would share one).
// Rendering thread only.
constexpr uint32_t PITCH_MEMO_BITS = 8;
constexpr uint32_t PITCH_MEMO_ENTRIES = 1u << PITCH_MEMO_BITS;
struct PitchMemo {
    int64_t key;
    uint32_t rate;  // the output rate of `step`
    uint64_t step;  // 32.32, the frequency's at `rate`
};

struct SequencerState {
    PitchMemo pitch_memo[PITCH_MEMO_ENTRIES];
    // Non-zero: the song ends after the last row of its order list instead of going to the
    // restart position. Read once, at the end of the list.
    std::atomic<uint8_t> no_loop;
    std::atomic<uint32_t> jump_request;
    TickObserver tick_observer;
    // How the last tick reached its row: a RowMove (sequencer.h) as its number. Rendering
    // thread only.
    uint8_t last_move;
    // Bit k: channel k is muted (SetChannelMuted, any thread). `silenced`: the channels whose voice
    // the update has aimed at silence, so that unmuting aims it back once (rendering thread).
    std::atomic<uint64_t> muted;
    uint64_t silenced;
};
extern SequencerState sequencer_state;
