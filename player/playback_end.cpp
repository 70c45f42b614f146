// The end of the song under no_loop, on the rendering thread.
#include "player/player_internal.h"

void EndOfSongTeardown() {
    stop_requested.store(1, std::memory_order_release);
    render_block = 0;
    UnloadSong();
}
