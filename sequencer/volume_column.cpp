// The volume column: the second, smaller effect of every cell (set volume, volume and panning
// slides, set panning, vibrato speed and depth, tone portamento). It has no parameter memory
// of its own (a y of 0 is used as 0), except that its tone portamento keeps the shared speed.
// Volume and panning are stored unclamped; the channel-to-voice update limits what it derives.
// Runs on the rendering thread inside SequencerTick: no allocation, no blocking, no I/O.
#include <cstdint>

#include "sequencer/effect_math.h"
#include "sequencer/effects.h"
#include "song/song.h"

namespace {

constexpr uint8_t SET_VOLUME_FIRST = 0x10;  // 0x10..0x50 set the volume to 0..64
constexpr uint8_t SET_VOLUME_LAST = 0x50;

// The high nibble h of the volume byte.
enum : uint8_t {
    SLIDE_DOWN = 0x6,
    SLIDE_UP = 0x7,
    FINE_DOWN = 0x8,
    FINE_UP = 0x9,
    VIBRATO_SPEED = 0xA,
    VIBRATO_DEPTH = 0xB,
    SET_PANNING = 0xC,
    PAN_LEFT = 0xD,
    PAN_RIGHT = 0xE,
    TONE_PORTA = 0xF,
};

// Tone-portamento speed per unit of y: 0xF1 stores 16 and slides 64 period units a tick.
constexpr uint8_t TONE_PORTA_UNIT = 16;
constexpr int32_t PANNING_UNIT = 16;  // 0xCy: 0..240

void AddVolume(Channel& channel, int32_t amount) {
    channel.volume = Saturate(int64_t{channel.volume} + amount);
}

void AddPanning(Channel& channel, int32_t amount) {
    channel.panning = Saturate(int64_t{channel.panning} + amount);
    channel.update_flags |= FLAG_PANNING;
}

}  // namespace

void VolumeColumnRow(Channel& channel, uint8_t v) {
    // FLAG_VOLUME is already set on the row tick (and by the note delay), so the volume
    // changes here need no flag of their own.
    if (v >= SET_VOLUME_FIRST && v <= SET_VOLUME_LAST) channel.volume = v - SET_VOLUME_FIRST;
    const uint8_t y = v & 15;
    switch (v >> 4) {
        case SLIDE_DOWN:
        case FINE_DOWN:
            AddVolume(channel, -y);
            break;
        case SLIDE_UP:
        case FINE_UP:
            AddVolume(channel, y);
            break;
        case VIBRATO_SPEED:
            channel.vib_speed = y;
            break;
        case VIBRATO_DEPTH:
            channel.vib_depth = y;  // the vibrato itself runs only on the later ticks
            break;
        case SET_PANNING:
            channel.panning = PANNING_UNIT * y;
            channel.update_flags |= FLAG_PANNING;
            break;
        case PAN_LEFT:
            AddPanning(channel, -y);
            break;
        case PAN_RIGHT:
            AddPanning(channel, y);
            break;
        case TONE_PORTA:
            // With a note in the cell the period has already jumped to it (this is not the
            // tone_porta of effects 3 and 5), so the target equals the period: the pitch
            // changes at once without a restart.
            if (y != 0) channel.tone_porta_speed = static_cast<uint8_t>(TONE_PORTA_UNIT * y);
            channel.update_flags &= static_cast<uint8_t>(~FLAG_TRIGGER);
            channel.porta_target = channel.note_period;
            break;
        default:
            break;
    }
}

void VolumeColumnTick(Channel& channel, uint8_t v) {
    const uint8_t y = v & 15;
    switch (v >> 4) {
        case SLIDE_DOWN:
            AddVolume(channel, -y);
            channel.update_flags |= FLAG_VOLUME;
            break;
        case SLIDE_UP:
            AddVolume(channel, y);
            channel.update_flags |= FLAG_VOLUME;
            break;
        case VIBRATO_DEPTH:
            channel.vib_depth = y;
            VibratoStep(channel);
            break;
        case PAN_LEFT:
            AddPanning(channel, -y);
            break;
        case PAN_RIGHT:
            AddPanning(channel, y);
            break;
        case TONE_PORTA:
            TonePortaStep(channel);
            break;
        default:
            break;
    }
}
