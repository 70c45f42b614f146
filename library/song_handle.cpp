// The one song of the C interface, and opening its module again at a given frame: what a seek
// back and a failed hand-over to the device need. Relies on the player's offline session.
#include "library/song_handle.h"

#include <algorithm>

#include "player/player.h"
#include "player/session.h"

vokze_song the_song;
std::atomic<bool> interrupt_request;

namespace {

bool ContinueUnlessInterrupted(void*, bool) {
    return !Interrupted();
}

}  // namespace

void EndAtInterrupt() {
    SetSongTickHook(ContinueUnlessInterrupted, nullptr);
}

bool Interrupted() {
    return interrupt_request.load(std::memory_order_relaxed);
}

uint32_t EndFlags(const vokze_song& song) {
    if (song.passes == 1) return PLAY_NO_LOOP | SONG_END_AT_RETURN;
    if (song.passes != 0) return 0;  // more passes (SetSongPasses), or for ever
    // The tools' rule for a song played once: it also ends at its first return to a row.
    return (song.flags & VOKZE_NO_LOOP) ? PLAY_NO_LOOP | SONG_END_AT_RETURN : 0;
}

void StartPasses(const vokze_song& song) {
    if (song.passes > 1 && song.passes != FOREVER_PASSES) SetSongPasses(song.passes);
    EndAtInterrupt();
}

bool IsOpen(const vokze_song* song) {
    return song == &the_song && the_song.open.load(std::memory_order_acquire);
}

int ErrorOfStart() {
    const StartFailure failure = LastStartFailure();
    switch (failure.error) {
        case StartError::none:
            break;
        case StartError::unreadable:
            return VOKZE_ERROR_OPEN;
        case StartError::not_a_module:
            return VOKZE_ERROR_FORMAT;
        case StartError::no_memory:
            return VOKZE_ERROR_MEMORY;
        case StartError::no_device:
            return VOKZE_ERROR_DEVICE;
    }
    return VOKZE_ERROR_FORMAT;
}

uint64_t PullFrames(vokze_song& song, int16_t* stereo, uint64_t frames) {
    constexpr uint32_t PIECE = 1u << 20;  // frames a call
    uint64_t done = 0;
    while (done < frames) {
        const auto want = static_cast<uint32_t>(std::min<uint64_t>(frames - done, PIECE));
        const uint32_t got = RenderFrames(stereo ? stereo + 2 * done : nullptr, want);
        done += got;
        song.handed_out += got;
        if (got < want) break;  // a song played once has ended
    }
    return done;
}

int OpenAt(vokze_song& song, uint64_t target) {
    SetStartSettings({song.rate, song.max_memory});
    // Unpaused: running forward must advance the song.
    if (!OpenSong(song.bytes, song.size, PLAY_FROM_MEMORY | SONG_KEEP_MEASURE | EndFlags(song)))
        return ErrorOfStart();
    StartPasses(song);
    song.on_device = false;
    song.handed_out = 0;
    song.changed.store(false, std::memory_order_relaxed);
    PullFrames(song, nullptr, target);
    if (Interrupted()) {
        // Short of the target: the frames handed out no longer tell where the song stands.
        song.changed.store(true, std::memory_order_relaxed);
        return VOKZE_ERROR_INTERRUPTED;
    }
    if (song.paused.load(std::memory_order_relaxed)) PausePlayback();
    return VOKZE_OK;
}
