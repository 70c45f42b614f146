// CPU detection, once: the processor's features and the VOKZE_CPU override.
#include "mixer/cpu.h"

#include <cstdlib>
#include <cstring>

namespace {

CpuPath Detect() {
    CpuPath best = CpuPath::generic;
#if VOKZE_HAVE_AVX2
    __builtin_cpu_init();  // may run before the runtime's own initialisation
    if (__builtin_cpu_supports("avx2")) best = CpuPath::avx2;
#endif
    const char* forced = std::getenv("VOKZE_CPU");
    if (forced != nullptr && std::strcmp(forced, "generic") == 0) best = CpuPath::generic;
    return best;
}

// Decided before main; the rendering thread only reads them.
const CpuPath best_path = Detect();
CpuPath active_path = best_path;

}  // namespace

CpuPath BestCpuPath() {
    return best_path;
}

CpuPath ActiveCpuPath() {
    return active_path;
}

void UseCpuPath(CpuPath path) {
    active_path = path <= best_path ? path : best_path;
}

const char* CpuPathName(CpuPath path) {
    return path == CpuPath::avx2 ? "avx2" : "generic";
}
