// The sequencer's state, in one place. Program start: looping, no jump, no observer, no
// channel muted.
#include "sequencer/sequencer_state.h"

SequencerState sequencer_state = {
    .pitch_memo = {},
    .no_loop = 0,
    .jump_request = 0,
    .tick_observer = {nullptr, nullptr},
    .last_move = 0,
    .muted = 0,
    .silenced = 0,
};
