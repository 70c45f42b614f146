// TEMPORARY link placeholders while the sequencer is written. Each definition moves out of
// this file when its real implementation lands; the file is deleted when empty.
#include "sequencer/sequencer.h"

bool SequencerTick() { return false; }
int32_t LinearPeriod(int32_t, int8_t) { return 0; }
int32_t AmigaPeriod(int32_t, const Sample&) { return 0; }
