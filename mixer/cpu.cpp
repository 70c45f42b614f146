// CPU detection, once: the processor's features and the VOKZE_CPU override. The path in use,
// which tests may lower, is the mixer's state (mixer_state.h).
#include "mixer/cpu.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

CpuPath Detect() {
    CpuPath best = CpuPath::generic;
#if VOKZE_HAVE_AVX2
    __builtin_cpu_init();  // may run before the runtime's own initialisation
    if (__builtin_cpu_supports("avx2")) best = CpuPath::avx2;
#if VOKZE_HAVE_AVX512
    if (best == CpuPath::avx2 && __builtin_cpu_supports("avx512f") &&
        __builtin_cpu_supports("avx512bw"))
        best = CpuPath::avx512;
#endif
    // Only a build with a fast path has one to lower: a build without reads no environment
    // (the WebAssembly module has none).
    const char* forced = std::getenv("VOKZE_CPU");
    if (forced != nullptr && std::strcmp(forced, "generic") == 0) best = CpuPath::generic;
    if (forced != nullptr && std::strcmp(forced, "avx2") == 0) best = std::min(best, CpuPath::avx2);
#endif
    return best;
}

// Decided before main; only read afterwards.
const CpuPath best_path = Detect();

}  // namespace

CpuPath BestCpuPath() {
    return best_path;
}

const char* CpuPathName(CpuPath path) {
    return path == CpuPath::avx512 ? "avx512" : path == CpuPath::avx2 ? "avx2" : "generic";
}
