// Volume, panning and sample effects: tremolo, set panning, sample offset, volume slides, set
// volume, retriggers, note cut, note delay, panning slide and tremor (the volume slide's step
// is shared, in effect_steps.cpp). Volume (nominally 0..64) is stored
// unclamped, as is panning except under the panning slide P; the channel-to-voice update
// limits what it derives for the voice.
// Runs on the rendering thread inside SequencerTick: no allocation, no blocking, no I/O.
#include <algorithm>
#include <cstdint>

#include "sequencer/effect_math.h"
#include "sequencer/effects.h"
#include "sequencer/note_reset.h"
#include "sequencer/waveforms.h"
#include "song/song.h"

namespace {

constexpr int32_t PANNING_MAX = 255;      // full right; P stops here and at 0
constexpr int32_t PANNING_UNIT = 16;      // E8y: 0..240
constexpr uint32_t OFFSET_UNIT = 256;     // 9xx counts in 256 sample frames
constexpr int32_t ENVELOPE_FULL = 64;     // vol_env_out
constexpr int32_t ENVELOPE_AUDIBLE = 10;  // a delayed note keeps an envelope output of 10+

// Multi-retrigger volume operation `op` (0..15) on volume v. Results are saturated, so a
// doubling left running stays defined. Ops 7 and 14 shift arithmetically (toward minus
// infinity); op 6 divides, truncating toward zero.
int32_t RetrigVolume(uint8_t op, int32_t v) {
    static constexpr int8_t STEPS[16] = {0, -1, -2, -4, -8, -16, 0, 0, 0, 1, 2, 4, 8, 16, 0, 0};
    const int64_t w = v;
    switch (op) {
        case 6:
            return Saturate(2 * w / 3);
        case 7:
            return Saturate(w >> 1);
        case 14:
            return Saturate((3 * w) >> 1);
        case 15:
            return Saturate(2 * w);
        default:
            return Saturate(w + STEPS[op & 15]);
    }
}

// The delayed note of EDy starts on this tick.
void StartDelayedNote(Channel& channel, const TickContext& tick) {
    channel.fadeout_vol = FADEOUT_FULL;
    channel.volume = tick.sample->volume;  // whether or not the cell names an instrument
    // A channel that a key-off without volume envelope silenced (output 0) stays silent.
    channel.vol_env_out = channel.vol_env_out >= ENVELOPE_AUDIBLE ? ENVELOPE_FULL : 0;
    RestartEnvelopes(channel);
    ResetWavePositions(channel);
    channel.period = channel.note_period;  // without a note in the row: the last note given
    channel.update_flags |= FLAG_PITCH | FLAG_VOLUME | FLAG_TRIGGER;
    // Its set volume overrides the sample volume; its tone portamento cancels the restart.
    VolumeColumnRow(channel, tick.cell->volume);
}

void TremoloStep(Channel& channel) {
    // Not halved as the vibrato is: depth 15 on the sine swings -60..59.
    channel.volume_delta =
        WaveStep(channel.trem_pos, channel.trem_speed, static_cast<int8_t>(channel.trem_depth),
                 (channel.wave_control >> 4) & 3);
    channel.update_flags |= FLAG_VOLUME;
}

void TremorStep(Channel& channel) {
    channel.update_flags |= FLAG_VOLUME;
    // One cycle: tremor_on + 1 sounding ticks, then tremor_off + 1 silent ones. Unsigned 8-bit
    // comparisons; on + off is at most 30.
    const uint8_t k = channel.tremor_count;
    // Negated in 64 bits: INT32_MIN has no 32-bit opposite (the volume is silent either way).
    if (k > channel.tremor_on) channel.volume_delta = Saturate(-int64_t{channel.volume});
    if (k > channel.tremor_on + channel.tremor_off)
        channel.tremor_count = 0;
    else
        channel.tremor_count = static_cast<uint8_t>(k + 1);
}

}  // namespace

void TremoloRow(Channel& channel, uint8_t param, RowContext&) {
    if ((param >> 4) != 0) channel.trem_speed = param >> 4;
    if ((param & 15) != 0) channel.trem_depth = param & 15;
}

void SetPanningRow(Channel& channel, uint8_t param, RowContext&) {
    channel.panning = param;
    channel.update_flags |= FLAG_PANNING;
}

void SampleOffsetRow(Channel& channel, uint8_t param, RowContext& row) {
    if (param != 0) channel.sample_offset = param * OFFSET_UNIT;
    // The end of the loop, or the length for a sample without one; below 2^22 after load.
    const uint32_t end = row.sample->loop_start + row.sample->loop_length;
    Voice* voice = channel.voice;
    if (channel.sample_offset < end) {
        // Waits on the voice until the channel's next sample start (this row's note, a
        // retrigger, a delayed note, or a later note).
        if (voice != nullptr) voice->start_offset = channel.sample_offset;
        return;
    }
    // At or beyond the loop end: the row's note does not start, and whatever the voice plays
    // jumps back to its own first frame. A ping-pong voice is turned forwards again, or it
    // would run backwards from frame 0 into its sample's end and fall silent.
    channel.update_flags &= static_cast<uint8_t>(~FLAG_TRIGGER);
    if (voice != nullptr) {
        voice->position = 0;
        voice->position_frac = 0;
        voice->start_offset = 0;
        voice->backward = 0;
    }
}

void VolumeSlideRow(Channel& channel, uint8_t param, RowContext&) {
    if (param != 0) channel.vol_slide_speed = param;
}

void SetVolumeRow(Channel& channel, uint8_t param, RowContext&) {
    channel.volume = param;  // the whole byte, 0..255: C80 stores 128
}

void PanSlideRow(Channel& channel, uint8_t param, RowContext&) {
    if (param == 0) return;
    channel.pan_slide_speed = param;
    channel.update_flags |= FLAG_PANNING;
}

void MultiRetrigRow(Channel& channel, uint8_t param, RowContext&) {
    if (param == 0) return;
    channel.retrig_vol_op = param >> 4;  // both nibbles together, also a zero one
    channel.retrig_interval = param & 15;
}

void TremorRow(Channel& channel, uint8_t param, RowContext&) {
    if (param != 0) {
        channel.tremor_on = param >> 4;
        channel.tremor_off = param & 15;
    }
    TremorStep(channel);  // the row tick counts as a tremor tick
}

void TremoloControlRow(Channel& channel, uint8_t y, RowContext&) {
    channel.wave_control = static_cast<uint8_t>((channel.wave_control & 0x0F) | (y << 4));
}

void SetPanningCoarseRow(Channel& channel, uint8_t y, RowContext&) {
    channel.panning = PANNING_UNIT * y;
    channel.update_flags |= FLAG_PANNING;
}

// EA and EB share one signed memory: EAy stores -y and EBy +y, and both subtract it, so EA0
// and EB0 repeat the last fine slide in its own direction.
void FineVolSlideUpRow(Channel& channel, uint8_t y, RowContext&) {
    if (y != 0) channel.fine_vol_speed = static_cast<int8_t>(-y);
    channel.volume = Saturate(int64_t{channel.volume} - channel.fine_vol_speed);
}

void FineVolSlideDownRow(Channel& channel, uint8_t y, RowContext&) {
    if (y != 0) channel.fine_vol_speed = static_cast<int8_t>(y);
    channel.volume = Saturate(int64_t{channel.volume} - channel.fine_vol_speed);
}

void NoteDelayRow(Channel& channel, uint8_t, RowContext& row) {
    // Undo what this row's cell did to the three sounding values (new note period, set volume
    // and panning from the instrument and the volume column, the tremolo end), and let nothing
    // reach the voice. The latched note, note_period and the instrument reset stay.
    channel.period = row.saved_period;
    channel.volume = row.saved_volume;
    channel.panning = row.saved_panning;
    channel.update_flags = 0;
}

void TremoloTick(Channel& channel, uint8_t, uint8_t, TickContext&) {
    TremoloStep(channel);
}

void VolumeSlideTick(Channel& channel, uint8_t, uint8_t, TickContext&) {
    VolumeSlideStep(channel);
}

void PanSlideTick(Channel& channel, uint8_t, uint8_t, TickContext&) {
    const int32_t x = channel.pan_slide_speed >> 4;
    const int32_t y = channel.pan_slide_speed & 15;
    // The one slide that limits panning: right stops at 255, left at 0. A value that the
    // volume column left outside 0..255 is brought back by the first step.
    const int64_t p = channel.panning;
    channel.panning = x != 0 ? static_cast<int32_t>(std::min<int64_t>(p + x, PANNING_MAX))
                             : static_cast<int32_t>(std::max<int64_t>(p - y, 0));
    channel.update_flags |= FLAG_PANNING;
}

void MultiRetrigTick(Channel& channel, uint8_t, uint8_t, TickContext&) {
    const uint8_t interval = channel.retrig_interval;
    // The row's own tick counter: the first retrigger of a row comes at tick `interval`.
    if (interval == 0 || song.tick % interval != 0) return;
    channel.update_flags |= FLAG_TRIGGER;
    if (channel.retrig_vol_op == 0) return;
    channel.volume = RetrigVolume(channel.retrig_vol_op, channel.volume);
    channel.update_flags |= FLAG_VOLUME;
}

void TremorTick(Channel& channel, uint8_t, uint8_t, TickContext&) {
    TremorStep(channel);
}

void RetriggerTick(Channel& channel, uint8_t, uint8_t y, TickContext&) {
    if (y == 0 || song.tick % y != 0) return;
    channel.update_flags |= FLAG_PITCH | FLAG_VOLUME | FLAG_TRIGGER;
}

void NoteCutTick(Channel& channel, uint8_t, uint8_t y, TickContext&) {
    if (song.tick != y) return;
    channel.volume = 0;
    channel.update_flags |= FLAG_VOLUME;
}

void NoteDelayTick(Channel& channel, uint8_t, uint8_t y, TickContext& tick) {
    if (song.tick != y) {
        // Before the delay tick and after it, nothing of this tick (envelope steps, fade-out,
        // volume column) reaches the voice.
        channel.update_flags = 0;
        return;
    }
    StartDelayedNote(channel, tick);
}
