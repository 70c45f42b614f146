// The figures and names of the open song, from the song model and the texts the loader kept
// (SONG_KEEP_TEXTS), for the programs that show them. Relies on the song layer only.
#include <cstring>

#include "player/session.h"
#include "song/song.h"

bool GetSongFigures(SongFigures& figures) {
    if (!SongLoaded()) return false;
    figures = {};
    std::strncpy(figures.title, SongTitle(), sizeof figures.title - 1);
    for (size_t n = std::strlen(figures.title); n > 0 && figures.title[n - 1] == ' '; --n)
        figures.title[n - 1] = 0;
    std::strncpy(figures.tracker, SongTracker(), sizeof figures.tracker - 1);
    figures.version = SongFormatVersion();
    figures.channels = song.channel_count;
    figures.orders = song.song_length;
    figures.restart = song.restart_pos;
    figures.patterns = song.pattern_count;
    figures.instruments = InstrumentsInUse();
    for (uint32_t i = 0; i < figures.instruments; ++i)
        figures.samples += SongInstrumentSamples(i);
    figures.linear = (song.flags & SONG_LINEAR) != 0;
    figures.speed = song.initial_speed;
    figures.bpm = song.initial_bpm;
    figures.missing_bytes = SongMissingBytes();
    return true;
}

const char* SongInstrumentName(uint32_t instrument) {
    return InstrumentName(instrument);
}

const char* SongSampleName(uint32_t instrument, uint32_t sample) {
    return SampleName(instrument, sample);
}

uint32_t SongInstrumentSamples(uint32_t instrument) {
    if (!SongLoaded() || instrument >= InstrumentsInUse()) return 0;
    uint32_t count = 0;
    while (count < MAX_INSTRUMENT_SAMPLES && song.instruments[instrument].samples[count])
        ++count;
    return count;
}
