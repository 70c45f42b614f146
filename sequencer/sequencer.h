// The row and tick sequencer: walks orders, rows and ticks, applies the cells, and runs the
// effects through three dispatch tables indexed by effect number. Runs on the rendering
// thread only: no allocation, no blocking, no I/O.
#pragma once

#include <array>
#include <cstdint>

#include "player/song.h"

// Runs one tick: a row tick when song.tick is 0, else an ordinary tick. False when it ended
// playback (the end of the order list under no_loop): the song has then been torn down and
// the caller must render nothing more.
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

// Tools may watch the sequencer: called at the end of every SequencerTick that did not end
// playback, with row_tick true for a row tick. Null (the default) in the player.
struct TickObserver {
    void (*after_tick)(void* context, bool row_tick);
    void* context;
};
extern TickObserver tick_observer;
