// Which of the mixer's and the block conversion's fast paths this processor runs: decided once
// before main from what the processor has; VOKZE_CPU=generic in the environment forces the
// portable paths everywhere and VOKZE_CPU=avx2 the AVX2 ones (so that each can be tested and
// timed on a machine that has a faster one).
#pragma once

#include <cstdint>

// From the slowest: each path has what the ones before it have.
enum class CpuPath : uint8_t {
    generic,  // portable C++ only
    avx2,     // x86 with AVX2 (only where the build has the AVX2 code)
    avx512,   // x86-64 with AVX-512 F and BW: the frame loops and the block conversion sixteen
              // frames or samples at a time (only where the build has that code), the rest as avx2
};

// The best path this process may use: the processor's, lowered by VOKZE_CPU.
CpuPath BestCpuPath();
// "generic", "avx2" or "avx512".
const char* CpuPathName(CpuPath path);
