// The mixer's state, in one place. Program start (all zero): the buffer clear, the fastest frame
// loop and processor path there are.
#include "mixer/mixer_state.h"

MixerState mixer_state;

CpuPath ActiveCpuPath() {
#if VOKZE_HAVE_AVX2
    const CpuPath best = BestCpuPath();
    return mixer_state.path_chosen && mixer_state.chosen_path < best ? mixer_state.chosen_path
                                                                     : best;
#else
    // A build without the AVX2 loops has only the portable path: nothing to detect (and the
    // small programs that link it need no environment lookup).
    return CpuPath::generic;
#endif
}
