// The effects, for the sequencer's own files and tests: what the routines receive, the
// dispatch tables, the routines that fill them, and the steps they share with the volume
// column. Row routines run on the row tick, tick routines on every other tick; both run on
// the rendering thread, for one channel at a time, in channel order: no allocation, no
// blocking, no I/O.
#pragma once

#include <array>
#include <cstdint>

#include "song/song.h"

// What the row-tick effect routines receive for one channel. `jump_seen` is shared by all
// channels of one row; the other fields are set for each channel in turn.
struct RowContext {
    const PatternCell* cell;
    const Instrument* instrument;
    Sample* sample;  // never null: the empty sample when the note selects none
    int32_t saved_period;
    int32_t saved_volume;
    int32_t saved_panning;
    bool tone_porta;  // the cell's effect is 3 or 5
    bool jump_seen;   // a position jump was handled on a lower-numbered channel of this row
};

// What the other-tick effect routines receive.
struct TickContext {
    const PatternCell* cell;
    const Instrument* instrument;
    Sample* sample;
};

using RowEffect = void (*)(Channel& channel, uint8_t param, RowContext& row);
using TickEffect = void (*)(Channel& channel, uint8_t x, uint8_t y, TickContext& tick);

// The dispatch tables (dispatch.cpp), indexed by effect number; the extended effect E has one
// of its own inside.
constexpr uint32_t ROW_EFFECT_COUNT = 34;   // effects 0..33 (0 is not dispatched)
constexpr uint32_t TICK_EFFECT_COUNT = 30;  // effects 0..29
extern const std::array<RowEffect, ROW_EFFECT_COUNT> ROW_EFFECTS;
extern const std::array<TickEffect, TICK_EFFECT_COUNT> TICK_EFFECTS;

// The steps that several effects and the volume column share (effect_steps.cpp): one tick of
// the vibrato, of the tone portamento and of the volume slide.
void VibratoStep(Channel& channel);
void TonePortaStep(Channel& channel);
void VolumeSlideStep(Channel& channel);

// Volume column: the row-tick part and the other-tick part.
void VolumeColumnRow(Channel& channel, uint8_t v);
void VolumeColumnTick(Channel& channel, uint8_t v);

// Pitch effects.
void PortaUpRow(Channel&, uint8_t param, RowContext&);
void PortaDownRow(Channel&, uint8_t param, RowContext&);
void TonePortaRow(Channel&, uint8_t param, RowContext&);
void VibratoRow(Channel&, uint8_t param, RowContext&);
void TonePortaVolSlideRow(Channel&, uint8_t param, RowContext&);
void VibratoVolSlideRow(Channel&, uint8_t param, RowContext&);
void ExtraFinePortaRow(Channel&, uint8_t param, RowContext&);
void FinePortaUpRow(Channel&, uint8_t y, RowContext&);
void FinePortaDownRow(Channel&, uint8_t y, RowContext&);
void VibratoControlRow(Channel&, uint8_t y, RowContext&);
void SetFinetuneRow(Channel&, uint8_t y, RowContext&);
void ArpeggioTick(Channel&, uint8_t x, uint8_t y, TickContext&);
void PortaUpTick(Channel&, uint8_t x, uint8_t y, TickContext&);
void PortaDownTick(Channel&, uint8_t x, uint8_t y, TickContext&);
void TonePortaTick(Channel&, uint8_t x, uint8_t y, TickContext&);
void VibratoTick(Channel&, uint8_t x, uint8_t y, TickContext&);
void TonePortaVolSlideTick(Channel&, uint8_t x, uint8_t y, TickContext&);
void VibratoVolSlideTick(Channel&, uint8_t x, uint8_t y, TickContext&);

// Volume, panning and sample effects.
void TremoloRow(Channel&, uint8_t param, RowContext&);
void SetPanningRow(Channel&, uint8_t param, RowContext&);
void SampleOffsetRow(Channel&, uint8_t param, RowContext&);
void VolumeSlideRow(Channel&, uint8_t param, RowContext&);
void SetVolumeRow(Channel&, uint8_t param, RowContext&);
void PanSlideRow(Channel&, uint8_t param, RowContext&);
void MultiRetrigRow(Channel&, uint8_t param, RowContext&);
void TremorRow(Channel&, uint8_t param, RowContext&);
void TremoloControlRow(Channel&, uint8_t y, RowContext&);
void SetPanningCoarseRow(Channel&, uint8_t y, RowContext&);
void FineVolSlideUpRow(Channel&, uint8_t y, RowContext&);
void FineVolSlideDownRow(Channel&, uint8_t y, RowContext&);
void NoteDelayRow(Channel&, uint8_t y, RowContext&);
void TremoloTick(Channel&, uint8_t x, uint8_t y, TickContext&);
void VolumeSlideTick(Channel&, uint8_t x, uint8_t y, TickContext&);
void PanSlideTick(Channel&, uint8_t x, uint8_t y, TickContext&);
void MultiRetrigTick(Channel&, uint8_t x, uint8_t y, TickContext&);
void TremorTick(Channel&, uint8_t x, uint8_t y, TickContext&);
void RetriggerTick(Channel&, uint8_t x, uint8_t y, TickContext&);  // E9y, x unused
void NoteCutTick(Channel&, uint8_t x, uint8_t y, TickContext&);    // ECy
void NoteDelayTick(Channel&, uint8_t x, uint8_t y, TickContext&);  // EDy

// Song flow and global effects.
void PositionJump(Channel&, uint8_t param, RowContext&);
void PatternBreak(Channel&, uint8_t param, RowContext&);
void SetSpeedOrTempo(Channel&, uint8_t param, RowContext&);
void SetGlobalVolume(Channel&, uint8_t param, RowContext&);
void GlobalVolSlideRow(Channel&, uint8_t param, RowContext&);
void SetEnvelopePosition(Channel&, uint8_t param, RowContext&);
void PatternLoop(Channel&, uint8_t y, RowContext&);
void PatternDelay(Channel&, uint8_t y, RowContext&);
void GlobalVolSlideTick(Channel&, uint8_t x, uint8_t y, TickContext&);
