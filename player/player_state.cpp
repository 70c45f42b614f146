// The player's state, in one place. Program start (all zero): stopped, no device, no thread,
// block 0, the statistics zero, not paused, the master volume never set.
#include "player/player_state.h"

PlayerState player_state = {
    .wave_out = nullptr,
    .playback_thread = nullptr,
    .ring_header = {},
    .teardown_lock = SRWLOCK_INIT,
    .paused = 0,
    .master_volume = 0,
    .stop_requested = 0,
    .render_block = 0,
    .OutputRing = {},
    .PlayerStats = {},
    .song_end = {},
    .close_offline_session = nullptr,
    .session = {},
};
