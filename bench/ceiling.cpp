// The bare loop (ceiling.h): eight frames of one voice at a time (sixteen in its AVX-512 form),
// the fetch chosen at compile time, and a timing helper on thread CPU time.
#include "bench/ceiling.h"

#include <time.h>

#include <algorithm>
#include <random>

#if defined(__x86_64__) || defined(__i386__)
#include "mixer/intrinsics.h"
#define CEILING_AVX2 1
#endif

namespace ceiling {

#if CEILING_AVX2
namespace {

#define AVX2 __attribute__((target("avx2")))

// A 32-bit gather of the pairs (data[i], data[i + 1]) at the lanes' indices. A gather merges
// into its destination under its mask, so the register it writes is also one of its inputs:
// left holding the previous block's values, it makes each gather wait for the one before.
// Zeroed first (a zero idiom, or a copy of a zero register, which wait for nothing), it
// does not. The compiler drops the merge source wherever it can see an all-ones mask, a zero
// of its own or not, so the mask comes from an asm statement it cannot see into.
AVX2 inline __m256i AllLanes() {
    __m256i mask;
    asm("vpcmpeqd %0, %0, %0" : "=x"(mask));
    return mask;
}
AVX2 inline __m256i GatherZeroed(const int16_t* data, __m256i index) {
    return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(data),
                                       index, AllLanes(), 2);
}

template <Fetch F>
AVX2 void MixVoice(Voice& voice, int32_t* out, uint32_t frames) {
    // The lanes hold frames 0 1 4 5 2 3 6 7, so that the per-half unpacks give buffer order.
    const __m256i frame_of_lane = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    const __m256i step = _mm256_set1_epi32(static_cast<int32_t>(voice.step));
    const __m256i step8 = _mm256_set1_epi32(static_cast<int32_t>(voice.step * 8));
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    const __m256i vl = _mm256_set1_epi32(voice.left), vr = _mm256_set1_epi32(voice.right);
    const int16_t* data = voice.data;
    __m256i position = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(voice.position)),
                                        _mm256_mullo_epi32(frame_of_lane, step));
    uint32_t first = voice.position;  // 16.16 position of frame 0, the lowest index
    __m256i previous = _mm256_setzero_si256();
    for (uint32_t b = 0; b < frames / 8; ++b, out += 16) {
        const __m256i index = _mm256_srli_epi32(position, 16);
        // The top 15 bits of the 16-bit fraction, so that the product stays within 32 bits.
        const __m256i fraction = _mm256_srli_epi32(_mm256_and_si256(position, low16), 1);
        __m256i s0, s1;
        if constexpr (F == Fetch::adjacent) {
            const int32_t base = static_cast<int32_t>(first >> 16);
            const __m256i offset = _mm256_sub_epi32(index, _mm256_set1_epi32(base));
            const __m256i lo = _mm256_cvtepi16_epi32(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + base)));
            const __m256i hi = _mm256_cvtepi16_epi32(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + base + 1)));
            s0 = _mm256_permutevar8x32_epi32(lo, offset);
            s1 = _mm256_permutevar8x32_epi32(hi, offset);
        } else {
            __m256i pairs;
            if constexpr (F == Fetch::gather) {
                pairs = GatherZeroed(data, index);
            } else {
                pairs = _mm256_mask_i32gather_epi32(previous, reinterpret_cast<const int*>(data),
                                                    index, AllLanes(), 2);
                previous = pairs;
            }
            s0 = _mm256_srai_epi32(_mm256_slli_epi32(pairs, 16), 16);
            s1 = _mm256_srai_epi32(pairs, 16);
        }
        const __m256i v = _mm256_add_epi32(
            s0, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(s1, s0), fraction), 15));
        const __m256i l = _mm256_mullo_epi32(v, vl);
        const __m256i r = _mm256_mullo_epi32(v, vr);
        __m256i* o = reinterpret_cast<__m256i*>(out);
        _mm256_storeu_si256(o,
                            _mm256_add_epi32(_mm256_loadu_si256(o), _mm256_unpacklo_epi32(l, r)));
        _mm256_storeu_si256(
            o + 1, _mm256_add_epi32(_mm256_loadu_si256(o + 1), _mm256_unpackhi_epi32(l, r)));
        position = _mm256_add_epi32(position, step8);
        first += voice.step * 8;
    }
    voice.position = first;
}

#define AVX512 __attribute__((target("avx512f,avx512bw")))

// Adjacent fetch, sixteen frames a block: the lanes hold frames 0 1 8 9 2 3 10 11 4 5 12 13
// 6 7 14 15, so that the per-128-bit unpacks give buffer order.
AVX512 void MixVoiceWide(Voice& voice, int32_t* out, uint32_t frames) {
    const __m512i frame_of_lane =
        _mm512_setr_epi32(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    const __m512i step = _mm512_set1_epi32(static_cast<int32_t>(voice.step));
    const __m512i step16 = _mm512_set1_epi32(static_cast<int32_t>(voice.step * 16));
    const __m512i low16 = _mm512_set1_epi32(0xFFFF);
    const __m512i vl = _mm512_set1_epi32(voice.left), vr = _mm512_set1_epi32(voice.right);
    const int16_t* data = voice.data;
    __m512i position = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(voice.position)),
                                        _mm512_mullo_epi32(frame_of_lane, step));
    uint32_t first = voice.position;
    for (uint32_t b = 0; b < frames / 16; ++b, out += 32) {
        const __m512i index = _mm512_srli_epi32(position, 16);
        const __m512i fraction = _mm512_srli_epi32(_mm512_and_si512(position, low16), 1);
        const int32_t base = static_cast<int32_t>(first >> 16);
        const __m512i offset = _mm512_sub_epi32(index, _mm512_set1_epi32(base));
        const __m512i lo = _mm512_cvtepi16_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + base)));
        const __m512i hi = _mm512_cvtepi16_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + base + 1)));
        const __m512i s0 = _mm512_permutexvar_epi32(offset, lo);
        const __m512i s1 = _mm512_permutexvar_epi32(offset, hi);
        const __m512i v = _mm512_add_epi32(
            s0, _mm512_srai_epi32(_mm512_mullo_epi32(_mm512_sub_epi32(s1, s0), fraction), 15));
        const __m512i l = _mm512_mullo_epi32(v, vl);
        const __m512i r = _mm512_mullo_epi32(v, vr);
        _mm512_storeu_si512(out,
                            _mm512_add_epi32(_mm512_loadu_si512(out), _mm512_unpacklo_epi32(l, r)));
        _mm512_storeu_si512(
            out + 16, _mm512_add_epi32(_mm512_loadu_si512(out + 16), _mm512_unpackhi_epi32(l, r)));
        position = _mm512_add_epi32(position, step16);
        first += voice.step * 16;
    }
    voice.position = first;
}

}  // namespace

bool Available(Fetch fetch) {
    __builtin_cpu_init();
    if (fetch == Fetch::adjacent_wide)
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return __builtin_cpu_supports("avx2");
}

void Mix(Fetch fetch, Voice* voices, uint32_t count, int32_t* buffer, uint32_t frames) {
    for (uint32_t k = 0; k < count; ++k) {
        if (fetch == Fetch::adjacent)
            MixVoice<Fetch::adjacent>(voices[k], buffer, frames);
        else if (fetch == Fetch::adjacent_wide)
            MixVoiceWide(voices[k], buffer, frames);
        else if (fetch == Fetch::gather)
            MixVoice<Fetch::gather>(voices[k], buffer, frames);
        else
            MixVoice<Fetch::gather_merged>(voices[k], buffer, frames);
    }
}
#else
bool Available(Fetch) {
    return false;
}
void Mix(Fetch, Voice*, uint32_t, int32_t*, uint32_t) {}
#endif

namespace {
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
}  // namespace

constexpr uint32_t BLOCK = 1024;  // frames of a block

Workload MakeWorkload(Fetch fetch, uint32_t count) {
    constexpr uint32_t LENGTH = 1 << 16;  // values of the one sample, 128 KB
    Workload w;
    std::mt19937 rng(5);
    w.data.resize(LENGTH + 16);
    for (int16_t& x : w.data)
        x = static_cast<int16_t>(rng());
    for (uint32_t k = 0; k < count; ++k) {
        const double step = fetch == Fetch::adjacent || fetch == Fetch::adjacent_wide
                                ? 0.3 + 0.7 * k / count
                                : 4.2 + 1.8 * k / count;
        w.start.push_back(
            {w.data.data(), (k * 1601u % 8192u) << 16, static_cast<uint32_t>(step * 65536),
             static_cast<int32_t>(40 + k * 5 % 80), static_cast<int32_t>(120 - k * 3 % 80)});
    }
    w.voices = w.start;
    w.buffer.resize(BLOCK * 2);
    return w;
}

void MixBlock(Fetch fetch, Workload& w) {
    std::copy(w.start.begin(), w.start.end(), w.voices.begin());
    std::fill(w.buffer.begin(), w.buffer.end(), 0);
    Mix(fetch, w.voices.data(), static_cast<uint32_t>(w.voices.size()), w.buffer.data(), BLOCK);
    asm volatile("" : : "r"(w.buffer.data()) : "memory");  // the sums are kept
}

double NsPerVoiceFrame(Fetch fetch, uint32_t count, double seconds, uint32_t runs) {
    if (!Available(fetch) || count == 0) return 0;
    Workload w = MakeWorkload(fetch, count);
    double best = 0;
    for (uint32_t r = 0; r < runs; ++r) {
        uint64_t blocks = 0;
        const double begin = ThreadCpuSeconds();
        double elapsed = 0;
        do {
            for (int i = 0; i < 64; ++i, ++blocks)
                MixBlock(fetch, w);
            elapsed = ThreadCpuSeconds() - begin;
        } while (elapsed < seconds);
        const double ns = elapsed * 1e9 / (static_cast<double>(blocks) * BLOCK * count);
        if (r == 0 || ns < best) best = ns;
    }
    return best;
}

}  // namespace ceiling
