// The mixer's state: one record, defined in mixer_state.cpp, for the layer's own files and
// tests. Only the rendering thread touches it while a song plays; the test knobs change it
// while nothing renders. All zero at program start, so that it takes no room in the program
// file.
#pragma once

#include <cstdint>

#include "mixer/cpu.h"
#include "mixer/mixer.h"
#include "mixer/mixer_internal.h"

// Blocks of the mix buffer: the block being rendered moves on by one each block, and back to
// the start every MIX_BUFFER_BLOCKS - 1.
constexpr uint32_t MIX_BUFFER_BLOCKS = 8;

struct MixerState {
    // MIX_BUFFER_BLOCKS blocks of stereo frames of 32-bit accumulators, left first (64 KB).
    // The block being rendered is frames base .. base + BLOCK_FRAMES - 1: what MixVoices adds
    // into and the conversion reads; MixVoicesAhead reaches into the block after it, which is
    // where the next block starts, so that nothing need move. Only once the next block could
    // reach past the end do the frames mixed ahead move down to the start.
    int32_t MixBuffer[MIX_BUFFER_BLOCKS * BLOCK_FRAMES * 2];
    uint32_t base;
    // Frames zero_from .. (of the block, from base) hold 0 up to the buffer's end: the program
    // start or ClearMixBuffer left them so and no stretch has reached them since.
    uint32_t zero_from;
    uint32_t ahead;  // frames of the next block that MixVoicesAhead has mixed
    // Frames 0 .. carried - 1 of the block: its first stretch, mixed ahead by the one before.
    uint32_t carried;
    FrameLoop frame_loop;  // MixVoices' frame loop, as far as the processor path allows
    // The processor path that UseCpuPath chose for the mixer and the conversion, where it did:
    // taken as far as the best path allows.
    bool path_chosen;
    CpuPath chosen_path;
    SilentAdvance silent_advance;  // how silent voices move on (UseSilentAdvance)
};
extern MixerState mixer_state;

// The block being rendered in the mix buffer.
inline int32_t* MixBlock() {
    return &mixer_state.MixBuffer[mixer_state.base * 2];
}

// The processor path in use: the best this process may use, lowered by UseCpuPath.
CpuPath ActiveCpuPath();
