// The waveforms, in one place: the vibrato and tremolo waves of the effects (sine, ramp,
// square over 64 positions) and the instruments' auto-vibrato waves (over 256), with the two
// sine tables they are read from. Rendering thread: no allocation, no blocking, no I/O.
#pragma once

#include <cstdint>

// SINE_TABLE[i] = round(127 x sin(pi x i / 32)), i = 0..31: the first half of a sine cycle of
// 64 positions; the second half is the same values negated.
extern const uint8_t SINE_TABLE[32];
// AUTOVIB_SINE[i] = round(64 x sin(pi x i / 128)), i = 0..64: a quarter of a sine cycle of 256
// positions; the other quarters are the same values mirrored and negated.
extern const uint8_t AUTOVIB_SINE[65];

// The vibrato and tremolo wave at position p (0..63): waveform 0 sine, 1 ramp down, 2 and 3
// square, each -127..127.
int32_t WaveValue(uint8_t p, uint8_t waveform);
// One step of a vibrato or tremolo wave: the value at `position` (taken modulo 64) scaled by
// depth / 32, rounded toward minus infinity; `position` then moves on by `speed`, modulo 64.
int32_t WaveStep(uint8_t& position, uint8_t speed, int8_t depth, uint8_t waveform);

// The auto-vibrato wave at position 0..255: type 0 sine, 1 square, 2 ramp down, 3 and above
// ramp up, each -64..64.
int32_t AutovibWave(int32_t pos, uint8_t type);
