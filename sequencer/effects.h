// The effect routines that fill the dispatch tables, and the steps they share with the
// volume column. Row routines run on the row tick, tick routines on every other tick; both
// run on the rendering thread, for one channel at a time, in channel order.
#pragma once

#include <cstdint>

#include "sequencer/sequencer.h"

// Shared steps (pitch).
void VibratoStep(Channel& channel);
void TonePortaStep(Channel& channel);
// Shared steps (volume).
void VolumeSlideStep(Channel& channel);
void TremoloStep(Channel& channel);
void TremorStep(Channel& channel);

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
