// The vibrato, tremolo and auto-vibrato waveforms, from their two sine tables and the formulas
// of the ramps and squares. Runs on the rendering thread inside SequencerTick: no allocation,
// no blocking, no I/O.
#include "sequencer/waveforms.h"

const uint8_t SINE_TABLE[32] = {
    0,   12,  25,  37,  49,  60,  71,  81, 90, 98, 106, 112, 117, 122, 125, 126,
    127, 126, 125, 122, 117, 112, 106, 98, 90, 81, 71,  60,  49,  37,  25,  12,
};

const uint8_t AUTOVIB_SINE[65] = {
    0,  2,  3,  5,  6,  8,  9,  11, 12, 14, 16, 17, 19, 20, 22, 23, 24, 26, 27, 29, 30, 32,
    33, 34, 36, 37, 38, 39, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56,
    56, 57, 58, 59, 59, 60, 60, 61, 61, 62, 62, 62, 63, 63, 63, 64, 64, 64, 64, 64, 64,
};

namespace {

constexpr uint8_t WAVE_POSITIONS = 64;  // one waveform cycle
constexpr uint8_t HALF_CYCLE = 32;
constexpr int32_t WAVE_PEAK = 127;  // sine, square and ramp all span -127..127

constexpr uint8_t WAVE_SINE = 0;
constexpr uint8_t WAVE_RAMP = 1;  // 2 and 3 are the square

}  // namespace

int32_t WaveValue(uint8_t p, uint8_t waveform) {
    if (waveform == WAVE_SINE) {
        const int32_t v = SINE_TABLE[p % HALF_CYCLE];
        return p < HALF_CYCLE ? v : -v;
    }
    if (waveform == WAVE_RAMP) {
        // Ramp down over the cycle on the sine's scale: v = 127 - (254 x p) / 63, the division
        // truncating (p is 0..63, so the product is never negative). 127 at position 0, about
        // 0 at the middle (-2 at 32), -127 at 63, then it jumps back up.
        return WAVE_PEAK - (2 * WAVE_PEAK * p) / (WAVE_POSITIONS - 1);
    }
    return p < HALF_CYCLE ? WAVE_PEAK : -WAVE_PEAK;  // square
}

int32_t WaveStep(uint8_t& position, uint8_t speed, int8_t depth, uint8_t waveform) {
    const uint8_t p = position % WAVE_POSITIONS;
    position = static_cast<uint8_t>((p + speed) % WAVE_POSITIONS);
    // |v x depth| <= 127 x 128; the arithmetic shift rounds toward minus infinity.
    return (WaveValue(p, waveform & 3) * depth) >> 5;
}

int32_t AutovibWave(int32_t pos, uint8_t type) {
    switch (type) {
        case 0: {  // sine, from the quarter table mirrored and negated
            int32_t i = pos & 127;
            if (i >= 65) i = 128 - i;
            const int32_t w = AUTOVIB_SINE[i];
            return (pos & 128) ? -w : w;
        }
        case 1:  // square
            return pos < 128 ? 64 : -64;
        case 2:  // ramp down: 0 at 0, -64 at 127, 64 at 128 (>> is arithmetic: -1 gives -1)
            return (128 - ((pos - 128) & 255)) >> 1;
        default:  // 3 and above, ramp up
            return (128 - ((128 - pos) & 255)) >> 1;
    }
}
