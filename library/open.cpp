// Opening and closing the one song of the C interface, the version and the error texts. A
// song opens twice: once played once to take its figures, names and duration (the tools'
// rule) and the measurement its clock and its end through the device use, then from its start
// as asked. Relies on the player's offline session.
#include <vokze/vokze.h>

#include <cstdlib>
#include <cstring>

#include "library/song_handle.h"
#include "player/player.h"
#include "player/session.h"

namespace {

// The rates the song layer plays at (its own range, which it holds to as well).
constexpr uint32_t DEFAULT_RATE = 48000;
constexpr uint32_t LOWEST_RATE = 8000;
constexpr uint32_t HIGHEST_RATE = 192000;

#define VOKZE_TEXT(x) #x
#define VOKZE_VERSION_TEXT(major, minor, patch) \
    VOKZE_TEXT(major) "." VOKZE_TEXT(minor) "." VOKZE_TEXT(patch)

// Takes what the song played once tells, right after it opened that way: its figures and
// names, then (playing it through) its duration and the measurement. VOKZE_OK, or
// VOKZE_ERROR_MEMORY when no memory is left for the names, VOKZE_ERROR_INTERRUPTED.
int TakeFigures(vokze_song& song) {
    SongFigures figures{};
    GetSongFigures(figures);
    vokze_info& info = song.info;
    info = {};
    std::memcpy(info.title, figures.title, sizeof info.title);
    std::memcpy(info.tracker, figures.tracker, sizeof info.tracker);
    info.version = figures.version;
    info.channels = figures.channels;
    info.orders = figures.orders;
    info.restart = figures.restart;
    info.patterns = figures.patterns;
    info.instruments = figures.instruments;
    info.samples = figures.samples;
    info.frequency_table = figures.linear ? VOKZE_LINEAR_FREQUENCIES : VOKZE_AMIGA_FREQUENCIES;
    info.speed = figures.speed;
    info.tempo = figures.bpm;
    info.rate = song.rate;
    info.missing_bytes = figures.missing_bytes;
    if (figures.instruments != 0) {
        song.texts =
            static_cast<InstrumentText*>(std::calloc(figures.instruments, sizeof(InstrumentText)));
        if (!song.texts) return VOKZE_ERROR_MEMORY;
        for (uint32_t i = 0; i < figures.instruments; ++i) {
            InstrumentText& text = song.texts[i];
            std::strncpy(text.name, SongInstrumentName(i), sizeof text.name - 1);
            text.samples = SongInstrumentSamples(i);
            for (uint32_t k = 0; k < text.samples; ++k)
                std::strncpy(text.sample_names[k], SongSampleName(i, k),
                             sizeof text.sample_names[k] - 1);
        }
    }
    EndAtInterrupt();
    const uint64_t frames = MeasureSong(SecondsToFrames(DURATION_LIMIT_SECONDS));
    if (Interrupted()) return VOKZE_ERROR_INTERRUPTED;
    info.duration_ms = (frames * 1000 + song.rate / 2) / song.rate;  // to the nearest ms
    return VOKZE_OK;
}

void Release(vokze_song& song) {
    StopPlayback();
    UnmuteAllChannels();
    std::free(song.bytes);
    std::free(song.texts);
    song.bytes = nullptr;
    song.texts = nullptr;
    song.size = 0;
    song.info = {};
    song.on_device = false;
    song.handed_out = 0;
    song.passes = 0;
    song.paused.store(false, std::memory_order_relaxed);
    song.changed.store(false, std::memory_order_relaxed);
}

}  // namespace

// Checks the arguments and the options. VOKZE_OK, or the error.
int CheckOpen(const vokze_options* options, vokze_song** song, uint32_t& rate, uint32_t& flags,
              uint64_t& max_memory) {
    if (!song) return VOKZE_ERROR_ARGUMENT;
    *song = nullptr;
    const vokze_options defaults{};
    const vokze_options& o = options ? *options : defaults;
    rate = o.rate ? o.rate : DEFAULT_RATE;
    flags = o.flags;
    max_memory = o.max_memory ? o.max_memory : VOKZE_DEFAULT_MAX_MEMORY;
    if (rate < LOWEST_RATE || rate > HIGHEST_RATE) return VOKZE_ERROR_ARGUMENT;
    if (flags & ~(VOKZE_NO_LOOP | VOKZE_PAUSED)) return VOKZE_ERROR_ARGUMENT;
    if (the_song.open.load(std::memory_order_relaxed)) return VOKZE_ERROR_BUSY;
    return VOKZE_OK;
}

// Opens the song from `bytes` (malloc, `size` bytes), which it then owns.
int OpenOwned(uint8_t* bytes, size_t size, uint32_t rate, uint32_t flags, uint64_t max_memory,
              vokze_song** out) {
    vokze_song& song = the_song;
    song.rate = rate;
    song.flags = flags;
    song.bytes = bytes;
    song.size = size;
    // The kept bytes count against the cap; the song as loaded may take the rest.
    song.max_memory = max_memory > size ? max_memory - size : 1;
    song.paused.store((flags & VOKZE_PAUSED) != 0, std::memory_order_relaxed);
    // Each song starts at full volume with every channel sounding.
    SetMasterVolume(MAX_VOLUME_LEVEL);
    UnmuteAllChannels();

    SetStartSettings({rate, song.max_memory});
    int result = VOKZE_OK;
    if (!OpenSong(bytes, size,
                  PLAY_FROM_MEMORY | PLAY_NO_LOOP | SONG_END_AT_RETURN | SONG_KEEP_TEXTS))
        result = ErrorOfStart();
    else if ((result = TakeFigures(song)) == VOKZE_OK)
        result = OpenAt(song, 0);
    if (result != VOKZE_OK) {
        Release(song);
        return result;
    }
    song.open.store(true, std::memory_order_release);
    *out = &song;
    return VOKZE_OK;
}

extern "C" {

const char* vokze_version(void) {
    return VOKZE_VERSION_TEXT(VOKZE_VERSION_MAJOR, VOKZE_VERSION_MINOR, VOKZE_VERSION_PATCH);
}

const char* vokze_error_text(int code) {
    switch (code) {
        case VOKZE_OK:
            return "no error";
        case VOKZE_ERROR_OPEN:
            return "the file cannot be opened or read";
        case VOKZE_ERROR_FORMAT:
            return "not a playable XM module";
        case VOKZE_ERROR_MEMORY:
            return "over the memory cap, or out of memory";
        case VOKZE_ERROR_DEVICE:
            return "no audio device";
        case VOKZE_ERROR_BUSY:
            return "a song is already open";
        case VOKZE_ERROR_ARGUMENT:
            return "invalid argument";
        case VOKZE_ERROR_INTERRUPTED:
            return "interrupted";
        default:
            return "unknown error";
    }
}

int vokze_open_memory(const void* data, size_t size, const vokze_options* options,
                      vokze_song** song) {
    uint32_t rate = 0, flags = 0;
    uint64_t max_memory = 0;
    if (const int error = CheckOpen(options, song, rate, flags, max_memory)) return error;
    if (!data) return VOKZE_ERROR_ARGUMENT;
    if (size > max_memory) return VOKZE_ERROR_MEMORY;
    auto* bytes = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!bytes) return VOKZE_ERROR_MEMORY;
    std::memcpy(bytes, data, size);
    return OpenOwned(bytes, size, rate, flags, max_memory, song);
}

void vokze_close(vokze_song* song) {
    if (!IsOpen(song)) return;
    the_song.open.store(false, std::memory_order_release);
    Release(the_song);
}

}  // extern "C"
