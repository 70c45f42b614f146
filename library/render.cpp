// Playing the open song: pulling its frames, handing it to the device, and seeking, which runs
// the song forward from where it stands or, when that cannot reach the target as a render from
// the start would, opens it again and runs it forward from its start. Relies on the player's
// offline session and its hand-over to the device.
#include <vokze/vokze.h>

#include <algorithm>

#include "library/song_handle.h"
#include "player/player.h"
#include "player/session.h"

namespace {

constexpr uint32_t DEVICE_RATE = 48000;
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
    constexpr size_t PIECE = size_t{1} << 20;
    size_t done = 0;
    while (done < frames) {
        const auto want = static_cast<uint32_t>(std::min(frames - done, PIECE));
        const uint32_t got = RenderFrames(stereo ? stereo + 2 * done : nullptr, want);
        done += got;
        song->handed_out += got;
        if (got < want) break;  // a song played once has ended
    }
    return done;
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
        RunForward(*song, target - song->handed_out);
        if (paused) PausePlayback();
        return VOKZE_OK;
    }
    const bool on_device = song->on_device;
    if (const int error = OpenAt(*song, target)) return error;
    if (on_device) return vokze_play(song);
    return VOKZE_OK;
}

}  // extern "C"
