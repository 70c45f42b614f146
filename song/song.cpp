// The one song, its title and the shared empty sample.
#include "song/song.h"

Song song;
char title[24];

namespace {
// Reads as silence wherever the mixer looks: index 0 and the interpolation neighbour.
int16_t empty_sample_data[4];
}  // namespace
Sample EMPTY_SAMPLE = {0, 0, 0, 0, 0, 0, 0, 0, 0, LOOP_NONE, empty_sample_data};
