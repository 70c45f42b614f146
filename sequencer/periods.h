// Note-to-period arithmetic of both frequency tables, for the sequencer's own files and tests.
// Rendering thread (note-on and arpeggio): no allocation, no blocking, no I/O.
#pragma once

#include <cstdint>

#include "song/song.h"

// Period of real note n (may be negative or above 95) in the linear table.
int32_t LinearPeriod(int32_t n, int8_t finetune);
// Period of real note n in the Amiga table, interpolated by the sample's finetune.
int32_t AmigaPeriod(int32_t n, const Sample& sample);
