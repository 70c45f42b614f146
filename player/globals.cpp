// The player's global state, defined in one place: one song, its title, the shared empty
// sample, and the values that the controlling and the rendering thread share.
#include "player/player_internal.h"
#include "player/song.h"
#include "sequencer/sequencer.h"

Song song;
char title[24];

namespace {
// Reads as silence wherever the mixer looks: index 0 and the interpolation neighbour.
int16_t empty_sample_data[4];
}  // namespace
Sample EMPTY_SAMPLE = {0, 0, 0, 0, 0, 0, 0, 0, 0, LOOP_NONE, empty_sample_data};

std::atomic<uint8_t> no_loop;
std::atomic<uint8_t> paused;
std::atomic<uint32_t> master_volume;
std::atomic<uint32_t> stop_requested;
uint32_t render_block;
std::atomic<uint32_t> jump_request;

TickObserver tick_observer;
