// The mixer's state: one record, defined in mixer_state.cpp, for the layer's own files and
// tests. Only the rendering thread touches it while a song plays; the test knobs change it
// while nothing renders. All zero at program start, so that it takes no room in the program
// file.
#pragma once

#include <cstdint>

#include "mixer/cpu.h"
#include "mixer/mixer.h"
#include "mixer/mixer_internal.h"

struct MixerState {
    // BLOCK_FRAMES stereo frames of 32-bit accumulators, left first (8 KB): what MixVoices adds
    // into and the block conversion reads.
    int32_t MixBuffer[BLOCK_FRAMES * 2];
    // Frames zero_from .. BLOCK_FRAMES - 1 of MixBuffer hold 0: the program start or
    // ClearMixBuffer left them so and no stretch of MixVoices has reached them since.
    uint32_t zero_from;
    FrameLoop frame_loop;  // MixVoices' frame loop, as far as the processor path allows
    bool generic_only;     // the mixer and the conversion take the portable paths (UseCpuPath)
    SilentAdvance silent_advance;  // how silent voices move on (UseSilentAdvance)
};
extern MixerState mixer_state;

// The processor path in use: the best this process may use, unless generic_only.
CpuPath ActiveCpuPath();
