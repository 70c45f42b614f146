// The row and tick sequencer: walks orders, rows and ticks, applies the cells, and runs the
// effects through three dispatch tables indexed by effect number. Runs on the rendering
// thread only: no allocation, no blocking, no I/O.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "song/song.h"

// Non-zero: the song ends after the last row of its order list instead of going to the
// restart position. Set by the player before a song renders; read at the end of the list.
extern std::atomic<uint8_t> no_loop;

// A pending JumpToOrder as one word: JUMP_VALID | order position. Stored from any thread; the
// row tick takes it with an exchange and checks it against the song length, so a jump is
// never half-seen.
constexpr uint32_t JUMP_VALID = 0x80000000u;
extern std::atomic<uint32_t> jump_request;

// tick_length = TickFrames(bpm): what effect F does with 32 and more.
void SetTempo(uint32_t bpm);

// Runs one tick: a row tick when song.tick is 0, else an ordinary tick. False when the song
// has ended instead: the row tick after the last row of the order list under no_loop (nothing
// is processed), or a tick that the tick observer ended. None of that tick's frames belong to
// the song, and every later call returns false too. The sequencer releases nothing: its caller
// decides what the end means.
bool SequencerTick();

// Period of real note n (may be negative or above 95) in the linear table.
int32_t LinearPeriod(int32_t n, int8_t finetune);
// Period of real note n in the Amiga table, interpolated by the sample's finetune.
int32_t AmigaPeriod(int32_t n, const Sample& sample);

// What the row-tick effect routines receive for one channel. `jump_seen` is shared by all
// channels of one row; the other fields are set for each channel in turn.
struct RowContext {
    const PatternCell* cell;
    Instrument* instrument;
    Sample* sample;  // never null: EMPTY_SAMPLE when the note selects none
    int32_t saved_period;
    int32_t saved_volume;
    int32_t saved_panning;
    bool tone_porta;  // the cell's effect is 3 or 5
    bool jump_seen;   // a position jump was handled on a lower-numbered channel of this row
};

// What the other-tick effect routines receive.
struct TickContext {
    const PatternCell* cell;
    Instrument* instrument;
    Sample* sample;
};

using RowEffect = void (*)(Channel& channel, uint8_t param, RowContext& row);
using ExtendedEffect = void (*)(Channel& channel, uint8_t y, RowContext& row);
using TickEffect = void (*)(Channel& channel, uint8_t x, uint8_t y, TickContext& tick);

constexpr uint32_t ROW_EFFECT_COUNT = 34;   // effects 0..33 (0 is not dispatched)
constexpr uint32_t TICK_EFFECT_COUNT = 30;  // effects 0..29
extern const std::array<RowEffect, ROW_EFFECT_COUNT> ROW_EFFECTS;
extern const std::array<ExtendedEffect, 16> EXTENDED_EFFECTS;  // by x of effect E
extern const std::array<TickEffect, TICK_EFFECT_COUNT> TICK_EFFECTS;
// Names for the trace tool, from the same list as the tables.
extern const std::array<const char*, ROW_EFFECT_COUNT> EFFECT_NAMES;
extern const std::array<const char*, 16> EXTENDED_EFFECT_NAMES;

// Tools may watch the sequencer: called at the end of every tick that the song plays, with
// row_tick true for a row tick. Returning false ends the song at this tick: SequencerTick then
// returns false, as at the end of the order list. Null (the default) in the player.
struct TickObserver {
    bool (*after_tick)(void* context, bool row_tick);
    void* context;
};
extern TickObserver tick_observer;
