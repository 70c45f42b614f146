// Instrument envelopes: the per-tick step of a channel's volume or panning envelope, and the
// jump to a tick that effect L makes. Rendering thread only: no allocation, no blocking, no I/O.
#pragma once

#include <cstdint>

#include "song/song.h"

enum class Envelope { volume, panning };

// Advances one envelope of one channel by one tick and adds FLAG_VOLUME or FLAG_PANNING.
void EnvelopeStep(Channel& channel, const Instrument& instrument, Envelope which);

// Moves one envelope of one channel to `tick` (0..255), where its clock, point, slope and
// value then stand as if it had been stepped there along its points (sustain and loop play no
// part); past the last point it is finished there. Sets no flag.
void EnvelopeSetPosition(Channel& channel, const Instrument& instrument, Envelope which,
                         int32_t tick);
