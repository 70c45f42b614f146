// The mixer's state, in one place. Program start (all zero): the buffer clear, the fastest frame
// loop and processor path there are.
#include "mixer/mixer_state.h"

MixerState mixer_state;

CpuPath ActiveCpuPath() {
    return mixer_state.generic_only ? CpuPath::generic : BestCpuPath();
}
