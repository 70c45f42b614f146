// The x86 vector intrinsics, for the files that use the AVX-512 ones: GCC 12's AVX-512 shifts
// pass an undefined vector through, which its uninitialised-value checks report in the
// header itself, wherever a shift is inlined.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
