// The song layer's state, in one place: the one song, and the record of everything else the
// layer keeps (the title, the empty sample, the heap, the module source, the
// settings of the loads and the kept texts), with the accessors that only read or set it.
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

void SetSongMemoryLimit(uint64_t bytes) {
    song_state.memory_limit = bytes;
}

void SetOutputRate(uint32_t rate) {
    song_state.output_rate = rate;
}

uint32_t OutputRate() {
    const uint32_t rate = song_state.output_rate;
    return rate != 0 ? rate : OUTPUT_RATE;
}

void KeepSongTexts(bool keep) {
    song_state.keep_texts = keep;
}

const char* SongTracker() {
    return song_state.tracker;
}

uint16_t SongFormatVersion() {
    return song_state.format_version;
}

const char* InstrumentName(uint32_t instrument) {
    const SongState& s = song_state;
    return instrument < s.named_instruments ? s.names[instrument][0] : "";
}

const char* SampleName(uint32_t instrument, uint32_t sample) {
    const SongState& s = song_state;
    if (instrument >= s.named_instruments || sample >= MAX_INSTRUMENT_SAMPLES) return "";
    return s.names[instrument][1 + sample];
}
