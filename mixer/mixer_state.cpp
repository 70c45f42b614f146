// The mixer's state, in one place. Program start: the buffer clear, the fastest frame loop and
// processor path there are.
#include "mixer/mixer_state.h"

#include <algorithm>

MixerState mixer_state = {
    .MixBuffer = {},
    .zero_from = BLOCK_FRAMES,
    .frame_loop = FrameLoop::avx2,
    .cpu_limit = CpuPath::avx2,
};

CpuPath ActiveCpuPath() {
    return std::min(BestCpuPath(), mixer_state.cpu_limit);
}
