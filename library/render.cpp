// Playing the open song: pulling its frames, handing it to the device, and seeking, which runs
// the song forward from where it stands or, when that cannot reach the target as a render from
// the start would, opens it again and runs it forward from its start. Relies on the player's
// offline session and its hand-over to the device.
#include <vokze/vokze.h>

#include <atomic>

#include "library/song_handle.h"
#include "player/player.h"
#include "player/session.h"

namespace {

constexpr uint32_t DEVICE_RATE = 48000;  // the only rate the audio device plays at

// The farthest a seek goes: running a looping song forward there takes up to about a minute.
constexpr uint64_t SEEK_LIMIT_MS = uint64_t{24} * 60 * 60 * 1000;

// The first frame at or after `ms`: the time of the frames handed out then reads `ms` again.
uint64_t FrameAt(uint64_t ms, uint32_t rate) {
    return (ms * rate + 999) / 1000;
}

}  // namespace

extern "C" {

size_t vokze_render(vokze_song* song, int16_t* stereo, size_t frames) {
    if (!IsOpen(song) || song->on_device) return 0;
    return static_cast<size_t>(PullFrames(*song, stereo, frames));
}

int vokze_play(vokze_song* song) {
    if (!IsOpen(song)) return VOKZE_ERROR_ARGUMENT;
    if (song->on_device) return VOKZE_OK;
    if (song->rate != DEVICE_RATE) return VOKZE_ERROR_ARGUMENT;
    const uint64_t handed_out = song->handed_out;
    if (PlayOpenSong()) {
        song->on_device = true;
        return VOKZE_OK;
    }
    const int error = ErrorOfStart();
    // A device that opened but did not start has taken the song with it: it opens again where
    // it stood.
    SongFigures figures{};
    if (!GetSongFigures(figures)) {
        if (const int reopened = OpenAt(*song, handed_out)) return reopened;
    }
    return error;
}

int vokze_seek_ms(vokze_song* song, uint64_t ms) {
    if (!IsOpen(song) || ms > SEEK_LIMIT_MS) return VOKZE_ERROR_ARGUMENT;
    const uint64_t target = FrameAt(ms, song->rate);
    if (!song->on_device && !song->changed.load(std::memory_order_relaxed) &&
        target >= song->handed_out) {
        // Nothing but rendering since the song opened: going on gets there as from the start.
        // A pause would hold the song still, so it is lifted while running.
        const bool paused = song->paused.load(std::memory_order_relaxed);
        if (paused) ResumePlayback();
        PullFrames(*song, nullptr, target - song->handed_out);
        if (paused) PausePlayback();
        if (!Interrupted()) return VOKZE_OK;
        song->changed.store(true, std::memory_order_relaxed);  // the next seek opens again
        return VOKZE_ERROR_INTERRUPTED;
    }
    const bool on_device = song->on_device;
    if (const int error = OpenAt(*song, target)) return error;
    if (on_device) return vokze_play(song);
    return VOKZE_OK;
}

int vokze_set_repeat(vokze_song* song, unsigned count) {
    if (!IsOpen(song) || song->on_device) return VOKZE_ERROR_ARGUMENT;
    song->passes = count == VOKZE_REPEAT_FOREVER ? FOREVER_PASSES : count + 1;
    // Where the last pass ends, for the device (which counts the song's ticks to it), and
    // where each order position is first reached, for the clock; the passes end at returns,
    // so the measurement stops there. A song for ever takes the measurement of one pass.
    const bool passes = song->passes > 1 && song->passes != FOREVER_PASSES;
    song->changed.store(true, std::memory_order_relaxed);  // until OpenAt has it at its start
    SetStartSettings({song->rate, song->max_memory});
    const uint32_t once = PLAY_NO_LOOP | SONG_END_AT_RETURN;
    if (!OpenSong(song->bytes, song->size, PLAY_FROM_MEMORY | (passes ? 0 : once))) {
        song->handed_out = 0;
        return ErrorOfStart();
    }
    StartPasses(*song);
    MeasureSong(passes ? uint64_t{song->rate} * (SEEK_LIMIT_MS / 1000)
                       : SecondsToFrames(DURATION_LIMIT_SECONDS));
    if (Interrupted()) return VOKZE_ERROR_INTERRUPTED;
    return OpenAt(*song, 0);
}

}  // extern "C"
