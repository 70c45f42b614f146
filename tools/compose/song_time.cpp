// How long one pass through a module's order list lasts, measured by the player itself: the
// offline session plays the written module once, to the end of its order list or its first
// return to a row already played, as `vokze-xm info` measures a song. The composer prints it so
// the end of the song can be placed on the shell's 117 seconds.
#include <cstdint>
#include <vector>

#include "player/player.h"
#include "player/session.h"
#include "tools/compose/compose.h"

namespace compose {

uint64_t SongFrames(const xm::Module& module) {
    constexpr double LIMIT_SECONDS = 3600;  // a song that never ends stops here
    const std::vector<uint8_t> bytes = xm::Write(module);
    if (!OpenSong(bytes.data(), bytes.size(), PLAY_FROM_MEMORY | PLAY_NO_LOOP | SONG_END_AT_RETURN))
        return 0;
    const uint64_t frames = MeasureSong(SecondsToFrames(LIMIT_SECONDS));
    CloseSong();
    return frames;
}

}  // namespace compose
