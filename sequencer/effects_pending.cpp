// Placeholder bodies for the effect routines that are not written yet, so that the tables
// link. Each routine moves out of this file into its effect file when it is implemented;
// the file goes away when it is empty.
#include "sequencer/effects.h"

// Returns a flat wave of 0 and does not advance the position it receives by reference. The
// parameter types must stay equal to the declaration's, since a different list would define
// another overload and leave the declared one unresolved.
int32_t WaveStep(uint8_t&, uint8_t, int8_t, uint8_t) { return 0; }
void VibratoStep(Channel&) {}
void TonePortaStep(Channel&) {}
void VolumeSlideStep(Channel&) {}
void TremoloStep(Channel&) {}
void TremorStep(Channel&) {}
// Takes no context argument, so it does not fit RowEffect and is called by name rather than
// through a table.
void VolumeColumnRow(Channel&, uint8_t) {}
void VolumeColumnTick(Channel&, uint8_t) {}
// From here on the signatures follow RowEffect or TickEffect, as the tables in dispatch.cpp need.
// Parameters are unnamed because the empty bodies use none of them.
void PortaUpRow(Channel&, uint8_t, RowContext&) {}
void PortaDownRow(Channel&, uint8_t, RowContext&) {}
void TonePortaRow(Channel&, uint8_t, RowContext&) {}
void VibratoRow(Channel&, uint8_t, RowContext&) {}
void TonePortaVolSlideRow(Channel&, uint8_t, RowContext&) {}
void VibratoVolSlideRow(Channel&, uint8_t, RowContext&) {}
void ExtraFinePortaRow(Channel&, uint8_t, RowContext&) {}
void FinePortaUpRow(Channel&, uint8_t, RowContext&) {}
void FinePortaDownRow(Channel&, uint8_t, RowContext&) {}
void VibratoControlRow(Channel&, uint8_t, RowContext&) {}
void SetFinetuneRow(Channel&, uint8_t, RowContext&) {}
// The row entry of effect 0 is NoRow, so with this body arpeggio has no effect on any tick.
void ArpeggioTick(Channel&, uint8_t, uint8_t, TickContext&) {}
void PortaUpTick(Channel&, uint8_t, uint8_t, TickContext&) {}
void PortaDownTick(Channel&, uint8_t, uint8_t, TickContext&) {}
void TonePortaTick(Channel&, uint8_t, uint8_t, TickContext&) {}
void VibratoTick(Channel&, uint8_t, uint8_t, TickContext&) {}
void TonePortaVolSlideTick(Channel&, uint8_t, uint8_t, TickContext&) {}
void VibratoVolSlideTick(Channel&, uint8_t, uint8_t, TickContext&) {}
void TremoloRow(Channel&, uint8_t, RowContext&) {}
void SetPanningRow(Channel&, uint8_t, RowContext&) {}
void SampleOffsetRow(Channel&, uint8_t, RowContext&) {}
void VolumeSlideRow(Channel&, uint8_t, RowContext&) {}
void SetVolumeRow(Channel&, uint8_t, RowContext&) {}
void PanSlideRow(Channel&, uint8_t, RowContext&) {}
void MultiRetrigRow(Channel&, uint8_t, RowContext&) {}
void TremorRow(Channel&, uint8_t, RowContext&) {}
void TremoloControlRow(Channel&, uint8_t, RowContext&) {}
// Receives only the low nibble, 0..15, from ExtendedRow, whereas SetPanningRow is given the whole
// parameter byte.
void SetPanningCoarseRow(Channel&, uint8_t, RowContext&) {}
void FineVolSlideUpRow(Channel&, uint8_t, RowContext&) {}
void FineVolSlideDownRow(Channel&, uint8_t, RowContext&) {}
void NoteDelayRow(Channel&, uint8_t, RowContext&) {}
void TremoloTick(Channel&, uint8_t, uint8_t, TickContext&) {}
void VolumeSlideTick(Channel&, uint8_t, uint8_t, TickContext&) {}
void PanSlideTick(Channel&, uint8_t, uint8_t, TickContext&) {}
void MultiRetrigTick(Channel&, uint8_t, uint8_t, TickContext&) {}
void TremorTick(Channel&, uint8_t, uint8_t, TickContext&) {}
// Reached through two tables: entry 14 of TICK_EFFECTS calls ExtendedTick, which picks entry 9 of
// its own table.
void RetriggerTick(Channel&, uint8_t, uint8_t, TickContext&) {}
void NoteCutTick(Channel&, uint8_t, uint8_t, TickContext&) {}
// Note delay is the one extended effect with a routine on both kinds of tick; NoteDelayRow is its
// row-tick half.
void NoteDelayTick(Channel&, uint8_t, uint8_t, TickContext&) {}
void PositionJump(Channel&, uint8_t, RowContext&) {}
void PatternBreak(Channel&, uint8_t, RowContext&) {}
void SetSpeedOrTempo(Channel&, uint8_t, RowContext&) {}
void SetGlobalVolume(Channel&, uint8_t, RowContext&) {}
void GlobalVolSlideRow(Channel&, uint8_t, RowContext&) {}
void SetEnvelopePosition(Channel&, uint8_t, RowContext&) {}
void PatternLoop(Channel&, uint8_t, RowContext&) {}
void PatternDelay(Channel&, uint8_t, RowContext&) {}
void GlobalVolSlideTick(Channel&, uint8_t, uint8_t, TickContext&) {}
