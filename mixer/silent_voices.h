// The advance of a silent voice, for the chunk logic (mix_voices.cpp).
#pragma once

#include <cstdint>

#include "song/song.h"

// The rest of a stretch for a voice that is silent and settled (volumes and targets 0, no
// ramp): moves it where mixing those frames would, adding nothing. `frames` is what
// FramesToBoundary gave for the chunk at hand, r the frames still to go. Rendering thread
// only: no allocation, no blocking, no I/O.
void AdvanceSilent(Voice& v, uint64_t frames, uint32_t r);
