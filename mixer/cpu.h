// Which of the mixer's and the block conversion's fast paths this processor runs: decided once
// before main from what the processor has, and VOKZE_CPU=generic in the environment forces the
// portable paths everywhere (so that they can be tested and timed on any machine).
#pragma once

#include <cstdint>

enum class CpuPath : uint8_t {
    generic,  // portable C++ only
    avx2,     // x86 with AVX2 (only where the build has the AVX2 code)
};

// The best path this process may use: the processor's, lowered by VOKZE_CPU=generic.
CpuPath BestCpuPath();
// "generic" or "avx2".
const char* CpuPathName(CpuPath path);
