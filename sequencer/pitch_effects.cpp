// Pitch effects: arpeggio, portamento up and down, tone portamento, vibrato, fine and
// extra-fine slides, vibrato control and set finetune (the vibrato and tone-portamento steps
// are shared with the volume column, in effect_steps.cpp). Periods are signed 32-bit and fall
// as the pitch rises (linear table: 64 units a semitone).
// Everything here runs on the rendering thread inside SequencerTick: no allocation, no
// blocking, no I/O.
#include <algorithm>
#include <cstdint>

#include "sequencer/effect_math.h"
#include "sequencer/effects.h"
#include "sequencer/periods.h"
#include "song/song.h"

namespace {

// Period units of one semitone in the linear table.
constexpr int32_t LINEAR_SEMITONE = 64;
// Portamento up never takes the period below this: a period of 0 or less has no pitch.
constexpr int32_t PORTA_FLOOR = 1;

void PortaStep(Channel& channel, int64_t change) {
    // Both directions share the floor of 1; upwards the period is only saturated.
    channel.period = std::max(Saturate(channel.period + change), PORTA_FLOOR);
    channel.period_delta = 0;
    channel.update_flags |= FLAG_PITCH;
}

// Tone portamento on the row tick: the target is the last note given, and the note of this
// row (if any) slides instead of restarting.
void AimTonePorta(Channel& channel) {
    channel.porta_target = channel.note_period;
    channel.update_flags &= static_cast<uint8_t>(~(FLAG_PITCH | FLAG_TRIGGER));
}

}  // namespace

void PortaUpRow(Channel& channel, uint8_t param, RowContext&) {
    if (param != 0) channel.porta_speed = param;
}

void PortaDownRow(Channel& channel, uint8_t param, RowContext&) {
    if (param != 0) channel.porta_speed = param;  // the same memory as 1xx
}

void TonePortaRow(Channel& channel, uint8_t param, RowContext&) {
    if (param != 0) channel.tone_porta_speed = param;
    AimTonePorta(channel);
}

void VibratoRow(Channel& channel, uint8_t param, RowContext&) {
    if ((param >> 4) != 0) channel.vib_speed = param >> 4;
    if ((param & 15) != 0) channel.vib_depth = param & 15;
    VibratoStep(channel);  // the vibrato also runs on the row tick
}

void TonePortaVolSlideRow(Channel& channel, uint8_t param, RowContext&) {
    if (param != 0) channel.vol_slide_speed = param;  // tone_porta_speed is left alone
    AimTonePorta(channel);
}

void VibratoVolSlideRow(Channel& channel, uint8_t param, RowContext&) {
    if (param != 0) channel.vol_slide_speed = param;
    VibratoStep(channel);
}

void ExtraFinePortaRow(Channel& channel, uint8_t param, RowContext&) {
    const uint8_t x = param >> 4;
    const uint8_t y = param & 15;
    if (x == 1) {
        if (y != 0) channel.xfine_up_speed = y;
        channel.period = Saturate(int64_t{channel.period} - channel.xfine_up_speed);
    } else if (x == 2) {
        if (y != 0) channel.xfine_down_speed = y;
        channel.period = Saturate(int64_t{channel.period} + channel.xfine_down_speed);
    }
}

void FinePortaUpRow(Channel& channel, uint8_t y, RowContext&) {
    if (y != 0) channel.fine_up_speed = y;
    channel.period = Saturate(int64_t{channel.period} - 4 * channel.fine_up_speed);
}

void FinePortaDownRow(Channel& channel, uint8_t y, RowContext&) {
    if (y != 0) channel.fine_down_speed = y;
    channel.period = Saturate(int64_t{channel.period} + 4 * channel.fine_down_speed);
}

void VibratoControlRow(Channel& channel, uint8_t y, RowContext&) {
    channel.wave_control = static_cast<uint8_t>((channel.wave_control & 0xF0) | y);
}

void SetFinetuneRow(Channel&, uint8_t y, RowContext& row) {
    // Written into the shared sample (possibly EMPTY_SAMPLE): every later note of every
    // channel that plays it uses the new finetune. y is taken as it is, 0..15 of 1/128 semitone.
    row.sample->finetune = static_cast<int8_t>(y);
}

void ArpeggioTick(Channel& channel, uint8_t x, uint8_t y, TickContext& tick) {
    if (x == 0 && y == 0) return;
    channel.update_flags |= FLAG_PITCH;
    // The row's tick counter, which keeps counting through pattern-delay ticks: 1 plays x,
    // 2 plays y, 0 the base note.
    const int32_t phase = song.tick % 3;
    if (phase == 0) return;
    const int32_t n = phase == 1 ? x : y;
    if (song.flags & SONG_LINEAR) {
        channel.period_delta = LINEAR_SEMITONE * n;
    } else {
        // Measured from the note itself; negative for n > 0 (a higher note, a smaller period).
        channel.period_delta = AmigaPeriod(channel.real_note + n, *tick.sample) -
                               AmigaPeriod(channel.real_note, *tick.sample);
    }
}

void PortaUpTick(Channel& channel, uint8_t, uint8_t, TickContext&) {
    PortaStep(channel, -4 * int64_t{channel.porta_speed});
}

void PortaDownTick(Channel& channel, uint8_t, uint8_t, TickContext&) {
    PortaStep(channel, 4 * int64_t{channel.porta_speed});
}

void TonePortaTick(Channel& channel, uint8_t, uint8_t, TickContext&) {
    TonePortaStep(channel);
}

void VibratoTick(Channel& channel, uint8_t, uint8_t, TickContext&) {
    VibratoStep(channel);
}

void TonePortaVolSlideTick(Channel& channel, uint8_t, uint8_t, TickContext&) {
    TonePortaStep(channel);
    VolumeSlideStep(channel);
}

void VibratoVolSlideTick(Channel& channel, uint8_t, uint8_t, TickContext&) {
    VibratoStep(channel);
    VolumeSlideStep(channel);
}
