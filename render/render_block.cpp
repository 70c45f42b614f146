// Block rendering: runs the sequencer tick by tick, mixes the voices in stretches that never
// cross a tick or block edge, converts the mix into one ring block and records the block's
// statistics. Relies on SequencerTick (which may end the song) and MixVoices.
#include "render/render_block.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "player/player_internal.h"
#include "render/render.h"
#include "sequencer/sequencer.h"

namespace {
constexpr uint32_t HALF_DIVISOR = MIX_DIVISOR / 2;  // 8160: remainders from here round up
constexpr uint32_t SAMPLE_MAX = 32767;              // -32768 is never produced
constexpr uint32_t FRAMES_PER_MS_NUM = 20;          // n x 20 / 960 = n / 48: ms at 48 kHz
constexpr uint32_t FRAMES_PER_MS_DEN = 960;
constexpr uint32_t FULL_VOLUME_VALUE = 32768;  // unity master volume
}  // namespace

int16_t ConvertSample(int32_t accumulator, uint32_t master_volume) {
    // |a| as unsigned, so that INT32_MIN has a magnitude too.
    const uint32_t m = accumulator < 0 ? 0u - static_cast<uint32_t>(accumulator)
                                       : static_cast<uint32_t>(accumulator);
    uint32_t q = m / MIX_DIVISOR + (m % MIX_DIVISOR >= HALF_DIVISOR ? 1 : 0);
    q = std::min(q, SAMPLE_MAX);  // clipping: 534749280 and beyond give 32767
    // 64-bit and clamped so that a master volume above unity cannot wrap the sample.
    const uint32_t g =
        static_cast<uint32_t>(std::min<uint64_t>((uint64_t{q} * master_volume) >> 15, SAMPLE_MAX));
    return static_cast<int16_t>(accumulator < 0 ? -static_cast<int32_t>(g)
                                                : static_cast<int32_t>(g));
}

namespace {

BlockLevels ConvertBlockPlain(const int32_t* mix, int16_t* out,
                              const std::atomic<uint32_t>& volume) {
    BlockLevels levels = {0, 0};
    for (uint32_t k = 0; k < BLOCK_FRAMES * 2; k += 2) {
        const int16_t l = ConvertSample(mix[k], volume.load(std::memory_order_relaxed));
        const int16_t r = ConvertSample(mix[k + 1], volume.load(std::memory_order_relaxed));
        out[k] = l;
        out[k + 1] = r;
        levels.left_sum += static_cast<uint32_t>(l < 0 ? -l : l);
        levels.right_sum += static_cast<uint32_t>(r < 0 ? -r : r);
    }
    return levels;
}

// Sixteen accumulators at a time, giving exactly ConvertSample's values:
//  1. m = |a| (INT32_MIN stays 2^31 read as unsigned), clamped to 534749280, from where on
//     every magnitude gives 32767 anyway.
//  2. q = floor((m + 8160) / 16320), which is m / 16320 rounded half up; = floor(y / 255)
//     with y = (m + 8160) >> 6 <= 8355645 < 2^23 (nested floors).
//  3. floor(y / 255) = (y x 8421505) >> 31, a 46-bit product: 8421505 = ceil(2^31 / 255) and
//     8421505 x 255 = 2^31 + 127, so y x 8421505 / 2^31 = y / 255 + 127 y / (255 x 2^31),
//     whose second term is below 127 / (255 x 256) < 1 / 255 for y < 2^23. y / 255 lies at
//     least 1 / 255 below the next integer, so the floor is not moved. (Both sides are
//     monotonic in y: the test checks the two values around every quotient step.)
//  4. g = (q x volume) >> 15 < 2^30 for volumes up to 32768; the volume is read once per
//     sample, and a group whose sixteen readings differ or exceed unity takes the scalar path.
//  5. The sign goes back on, and the saturating pack to 16 bits changes nothing (|g| < 2^15).
__attribute__((target("avx2"))) inline __m256i Magnitudes16(__m256i a, __m256i volume,
                                                            __m256i& sums) {
    const __m256i m = _mm256_min_epu32(_mm256_abs_epi32(a), _mm256_set1_epi32(534749280));
    const __m256i y = _mm256_srli_epi32(_mm256_add_epi32(m, _mm256_set1_epi32(HALF_DIVISOR)), 6);
    const __m256i reciprocal = _mm256_set1_epi32(8421505);
    const __m256i even = _mm256_mul_epu32(y, reciprocal);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(y, 32), reciprocal);
    const __m256i q =
        _mm256_blend_epi32(_mm256_srli_epi64(even, 31), _mm256_slli_epi64(odd, 1), 0xAA);
    const __m256i g = _mm256_srli_epi32(_mm256_mullo_epi32(q, volume), 15);
    sums = _mm256_add_epi32(sums, g);
    return _mm256_sign_epi32(g, a);  // g is 0 where a is 0
}

__attribute__((target("avx2"))) BlockLevels ConvertBlockAvx2(const int32_t* mix, int16_t* out,
                                                             const std::atomic<uint32_t>& volume) {
    constexpr uint32_t GROUP = 16;
    __m256i sums = _mm256_setzero_si256();  // even lanes left, odd lanes right
    uint32_t extra[2] = {0, 0};
    for (uint32_t k = 0; k < BLOCK_FRAMES * 2; k += GROUP) {
        // One reading per sample; when all sixteen agree, that one value serves the group.
        const uint32_t v0 = volume.load(std::memory_order_relaxed);
        uint32_t differ = 0;
#pragma GCC unroll 16
        for (uint32_t j = 1; j < GROUP; ++j)
            differ |= volume.load(std::memory_order_relaxed) ^ v0;
        if (differ != 0 || v0 > FULL_VOLUME_VALUE) {
            // The volume changed within the group (or is beyond unity): sample by sample, each
            // with a reading of its own.
            for (uint32_t j = 0; j < GROUP; ++j) {
                out[k + j] = ConvertSample(mix[k + j], volume.load(std::memory_order_relaxed));
                extra[j % 2] += static_cast<uint32_t>(out[k + j] < 0 ? -out[k + j] : out[k + j]);
            }
            continue;
        }
        const __m256i vol = _mm256_set1_epi32(static_cast<int32_t>(v0));
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mix + k));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mix + k + 8));
        const __m256i ga = Magnitudes16(a, vol, sums);
        const __m256i gb = Magnitudes16(b, vol, sums);
        // packs works per 128-bit half: a0-3 b0-3 | a4-7 b4-7; the permute restores order.
        const __m256i packed = _mm256_packs_epi32(ga, gb);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k),
                            _mm256_permute4x64_epi64(packed, 0xD8));
    }
    alignas(32) uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sums);
    return {extra[0] + lanes[0] + lanes[2] + lanes[4] + lanes[6],
            extra[1] + lanes[1] + lanes[3] + lanes[5] + lanes[7]};
}

bool DetectAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
const bool has_avx2 = DetectAvx2();  // decided once, before main

}  // namespace

BlockLevels ConvertBlock(const int32_t* mix, int16_t* out, const std::atomic<uint32_t>& volume) {
    return has_avx2 ? ConvertBlockAvx2(mix, out, volume) : ConvertBlockPlain(mix, out, volume);
}

// Rendering thread only: no allocation, no blocking, no I/O.
void RenderBlock() {
    std::memset(MixBuffer, 0, sizeof MixBuffer);
    if (paused.load(std::memory_order_relaxed) == 0) {
        uint32_t left = BLOCK_FRAMES;  // frames still to fill
        uint32_t f = 0;                // the next buffer frame
        uint32_t t = song.tick_frames_left;
        do {
            if (t == 0) {
                // The end of the song under no_loop: the song is gone; touch nothing more.
                if (!SequencerTick()) return;
                // A tick is at least one frame (SetTempo never gives 0); the guard keeps a
                // zero length from spinning here without mixing.
                t = std::max<uint32_t>(song.tick_length, 1);
            }
            const uint32_t n = std::min(left, t);
            MixVoices(f, n);
            // Each stretch adds its own rounded-down milliseconds, so the clock runs a little
            // slow (at most one ms per stretch).
            PlayerStats.play_time_ms.store(
                PlayerStats.play_time_ms.load(std::memory_order_relaxed) +
                    n * FRAMES_PER_MS_NUM / FRAMES_PER_MS_DEN,
                std::memory_order_relaxed);
            t -= n;
            left -= n;
            f += n;
        } while (left != 0);
        song.tick_frames_left = t;
        PlayerStats.entries[render_block].song_pos.store(
            static_cast<uint32_t>(song.row) + 65536u * static_cast<uint32_t>(song.order_pos),
            std::memory_order_relaxed);
    }
    const BlockLevels levels =
        ConvertBlock(MixBuffer, &OutputRing[render_block * BLOCK_FRAMES * 2], master_volume);
    render_block = (render_block + 1) % RING_BLOCKS;
    PlayerStats.entries[render_block].levels.store(
        ((levels.left_sum >> LEVEL_SHIFT) << 16) | (levels.right_sum >> LEVEL_SHIFT),
        std::memory_order_relaxed);
}
