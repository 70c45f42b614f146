// The song layer's state, in one place: the one song, and the record of everything else the
// layer keeps (the title, the empty sample, the heap, the observer, the module source).
// Program start: all zero (nothing loaded, no source chosen), but for the empty sample's data,
// which is set before main. Zero, so that the record takes no room in the program file.
#include "song/song_state.h"

#include "song/song.h"

Song song;
SongState song_state;

namespace {

// Reads as silence wherever the mixer looks: index 0 and the interpolation neighbour.
int16_t empty_sample_data[4];

const bool empty_sample_ready = [] {
    song_state.EMPTY_SAMPLE.data = empty_sample_data;
    return true;
}();

}  // namespace

const char* SongTitle() {
    return song_state.title;
}

Sample& EmptySample() {
    return song_state.EMPTY_SAMPLE;
}
