// The song layer's state, in one place: the one song, and the record of everything else the
// layer keeps (the title, the empty sample, the heap, the observer, the module source).
// Program start: nothing loaded, no source chosen.
#include "song/song_state.h"

#include "song/song.h"

namespace {
// Reads as silence wherever the mixer looks: index 0 and the interpolation neighbour.
int16_t empty_sample_data[4];
}  // namespace

Song song;

SongState song_state = {
    .title = {},
    .EMPTY_SAMPLE = {0, 0, 0, 0, 0, 0, 0, 0, 0, LOOP_NONE, empty_sample_data},
    .player_heap = nullptr,
    .load_observer = {},
    .song_missing_bytes = 0,
    .module_source = nullptr,
    .source_size = 0,
    .source_pos = 0,
    .source_base = nullptr,
    .source_argument = nullptr,
    .source_module = 0,
    .source_file = nullptr,
    .cache_block = -1,
    .file_end = -1,
    .read_cache = {},
};

const char* SongTitle() {
    return song_state.title;
}

Sample& EmptySample() {
    return song_state.EMPTY_SAMPLE;
}
