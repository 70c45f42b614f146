// The steps that several effects and the volume column share: one tick of the vibrato (4, 6,
// the volume column's vibrato), of the tone portamento (3, 5, the volume column's) and of the
// volume slide (A, 5, 6). Runs on the rendering thread inside SequencerTick: no allocation, no
// blocking, no I/O.
#include <algorithm>
#include <cstdint>

#include "sequencer/effect_math.h"
#include "sequencer/effects.h"
#include "sequencer/waveforms.h"
#include "song/song.h"

void VibratoStep(Channel& channel) {
    const int32_t v = WaveStep(channel.vib_pos, channel.vib_speed,
                               static_cast<int8_t>(channel.vib_depth), channel.wave_control & 3);
    channel.period_delta = v >> 1;  // halved, rounding toward minus infinity
    channel.update_flags |= FLAG_PITCH;
}

void TonePortaStep(Channel& channel) {
    channel.update_flags |= FLAG_PITCH;
    const int64_t s = 4 * int64_t{channel.tone_porta_speed};
    const int64_t period = channel.period;
    const int64_t target = channel.porta_target;
    // Never past the target; both ends are 32-bit, so the result is too.
    if (period > target)
        channel.period = static_cast<int32_t>(std::max(period - s, target));
    else
        channel.period = static_cast<int32_t>(std::min(period + s, target));
}

void VolumeSlideStep(Channel& channel) {
    const uint8_t x = channel.vol_slide_speed >> 4;
    const uint8_t y = channel.vol_slide_speed & 15;
    // Up wins when both nibbles are set.
    channel.volume = Saturate(int64_t{channel.volume} + (x != 0 ? x : -y));
    channel.update_flags |= FLAG_VOLUME;
}
