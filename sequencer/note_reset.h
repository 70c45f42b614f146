// What an instrument reset and a delayed note share: the envelope clocks, the auto-vibrato,
// the released state and the wave positions start again. Rendering thread only.
#pragma once

#include <cstdint>

#include "song/song.h"

// fadeout_vol at the start of a note: 16.16 with 65536 = full volume.
constexpr int32_t FADEOUT_FULL = 65536;

// Tremolo positions are kept when wave_control, read as a signed byte, is at least this
// (0x4F..0x7F); a signed comparison of the whole byte, not a bit test.
constexpr int8_t KEEP_TREMOLO_POSITION = 0x4F;
// Vibrato control bits that keep the vibrato position.
constexpr uint8_t KEEP_VIBRATO_POSITION = 0x0C;

// Envelope ticks, points, slopes and done flags, the auto-vibrato counters and key_off go
// back to 0. vol_env_value and pan_env_value carry over: an envelope whose first point lies
// after tick 0 repeats the old value until it is reached.
inline void RestartEnvelopes(Channel& channel) {
    channel.vol_env_tick = 0;
    channel.vol_env_point = 0;
    channel.vol_env_slope = 0;
    channel.pan_env_tick = 0;
    channel.pan_env_point = 0;
    channel.pan_env_slope = 0;
    channel.autovib_sweep = 0;
    channel.autovib_pos = 0;
    channel.key_off = 0;
    channel.vol_env_done = 0;
    channel.pan_env_done = 0;
}

inline void ResetWavePositions(Channel& channel) {
    if (static_cast<int8_t>(channel.wave_control) < KEEP_TREMOLO_POSITION) channel.trem_pos = 0;
    if ((channel.wave_control & KEEP_VIBRATO_POSITION) == 0) channel.vib_pos = 0;
}
