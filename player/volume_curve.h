// The master volume for each volume level 0..25: 2 dB steps from full volume down.
//   level n >= 1: round(32768 * 10^(-(25 - n) / 10)); level 0: 1, which mutes the output
//   (the conversion multiplies by the volume and shifts right by 15).
#pragma once

#include <array>
#include <cstdint>

constexpr std::array<uint32_t, 26> VOLUME_CURVE = {
    1,    130,  164,  207,  260,  328,  413,  519,   654,   823,   1036,  1305,  1642,
    2068, 2603, 3277, 4125, 5193, 6538, 8231, 10362, 13045, 16423, 20675, 26029, 32768,
};
