// The mix buffer, the output ring and the statistics: fixed storage, never allocated.
#include "render/render.h"

int32_t MixBuffer[BLOCK_FRAMES * 2];
int16_t OutputRing[RING_BLOCKS * BLOCK_FRAMES * 2];
PlayerStatsRecord PlayerStats;
