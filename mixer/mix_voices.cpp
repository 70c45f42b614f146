// The voice mixer: adds voices into a window of a mix buffer, chunk by chunk (the song's
// voices into MixBuffer, for MixVoices). Between chunks it finds the distance to the next
// boundary (loop end, loop start, sample end), starts and cuts volume ramps, and handles
// loops; the frame loops in between only interpolate, scale, accumulate and step. Relies on
// the loader's samples: loop end e = loop_start + loop_length <= length < 2^22, and length + 3
// readable values in `data`.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "mixer/boundary.h"
#include "mixer/loop_passes.h"
#include "mixer/mix_frame.h"
#include "mixer/mixer.h"
#include "mixer/mixer_internal.h"
#include "mixer/mixer_state.h"
#include "mixer/silent_voices.h"

// The build for size (vokze_mixer_portable) takes every pass of a loop on its own.
#ifndef VOKZE_LOOP_IMAGES
#define VOKZE_LOOP_IMAGES 1
#endif
// The build for size mixes the stretches that meet at a window's cut one after the other.
#ifndef VOKZE_MIX_ACROSS_CUT
#define VOKZE_MIX_ACROSS_CUT 1
#endif
// The fast build takes each voice's chunk logic into the loop over the voices: a call per voice
// and stretch costs more there than the code it saves.
#if VOKZE_LOOP_IMAGES
#define VOICE_INLINE __attribute__((always_inline)) inline
#else
#define VOICE_INLINE
#endif

namespace {

// One frame of the formula (mix_frame.h), shared by the plain loop and the checked loop;
// `Read` fetches data[i].
template <typename Read>
inline void MixFrame(MixChunk& c, int32_t* out, Read read) {
    const int32_t i = static_cast<int32_t>(static_cast<uint32_t>(c.position >> 32));
    const int32_t v = InterpolateX64(read(i), read(i + 1), static_cast<uint32_t>(c.position));
    out[0] = SaturatingAdd(out[0], SideContribution(v, c.left));
    out[1] = SaturatingAdd(out[1], SideContribution(v, c.right));
    c.left = StepVolume(c.left, c.delta_left);
    c.right = StepVolume(c.right, c.delta_right);
    c.position += c.step;
}

// For runs whose reads would leave data[0 .. length + 2]: a ping-pong loop at sample 0 can
// leave one frame at index -1, and a voice set up outside its sample reads nothing real.
// Every value outside the readable range reads as 0.
void MixChunkChecked(MixChunk& c) {
    int32_t* out = c.out;
    for (uint32_t k = 0; k < c.frames; ++k, out += 2)
        MixFrame(c, out, [&](int32_t i) -> int32_t {
            return (i >= 0 && static_cast<uint32_t>(i) < c.readable) ? c.data[i] : 0;
        });
}

// The bound on |h / 2| of one frame at a volume of magnitude `volume` (x 128): |v| <= 2^21 (v
// lies between 64 s0 and 64 s1), so |h / 2| <= 2^21 x volume / 128 + 1.
inline uint64_t VolumeBound(uint64_t volume) {
    return (volume << 14) + 1;  // 2^21 / 128 = 2^14
}

// A bound on |h / 2| of one frame over a run whose volumes go linearly from `first` to
// `last` (x 128, as true values): |v| <= 2^21 (v lies between 64 s0 and 64 s1), so
// |h / 2| <= 2^21 x |volume| / 128 + 1. Volumes outside int32 have wrapped in the frame
// loop; they are bounded by 2^31 like any int32.
uint64_t ContributionBound(int64_t first, int64_t last) {
    constexpr uint64_t VOLUME_LIMIT = uint64_t{1} << 31;
    auto magnitude = [](int64_t x) {
        return x < INT32_MIN || x > INT32_MAX ? VOLUME_LIMIT
                                              : static_cast<uint64_t>(x < 0 ? -x : x);
    };
    return VolumeBound(std::max(magnitude(first), magnitude(last)));
}

// |x| of a volume, as ContributionBound takes it.
inline uint64_t Magnitude(int32_t x) {
    return static_cast<uint64_t>(x < 0 ? -int64_t{x} : int64_t{x});
}

// Headroom bookkeeping of one MixVoices call. Every frame of the stretch gets at most one
// contribution per voice, so |accumulator| <= peak (the largest magnitude in the stretch
// before the call) + the sum of each earlier voice's largest contribution bound. Saturation
// only ever brings a sum closer to 0, so the bound survives it.
struct Headroom {
    uint64_t peak;        // bound on every accumulator before the current voice
    uint64_t voice_peak;  // the current voice's largest contribution bound so far
};

// Mixes n frames of the voice into buffer frames o .. o + n - 1 through `mix`, reading
// `readable` values at `data` from the 32.32 position `position` on, or through the checked
// loop when any read would fall outside them; returns the position after them.
__attribute__((always_inline)) inline uint64_t MixRun(Voice& v, ChunkMixer mix, const MixWindow& w,
                                                      uint32_t o, uint32_t n, Headroom& room,
                                                      const int16_t* data, uint32_t readable,
                                                      uint64_t position) {
    MixChunk c;
    c.data = data;
    c.out = &w.buffer[o * 2];
    c.frames = n;
    c.out_frame = o;
    c.buffer_frames = w.buffer_frames;
    c.position = position;
    c.step = v.backward ? 0 - v.step : v.step;
    c.left = v.current_left;
    c.right = v.current_right;
    c.delta_left = v.delta_left;
    c.delta_right = v.delta_right;
    // The positions of one run move one way and, n being at most the frame count to the
    // boundary, never wrap: the two end frames bound every read index.
    const uint64_t last = c.position + uint64_t{n - 1} * c.step;
    const int64_t a = static_cast<int64_t>(c.position) >> 32;
    const int64_t b = static_cast<int64_t>(last) >> 32;
    c.readable = readable;
    // Settled (most runs): the volumes are the bounds themselves, within int32.
    const uint64_t bound =
        (c.delta_left | c.delta_right) == 0
            ? VolumeBound(std::max(Magnitude(c.left), Magnitude(c.right)))
            : std::max(
                  ContributionBound(c.left, int64_t{c.left} + int64_t{n - 1} * c.delta_left),
                  ContributionBound(c.right, int64_t{c.right} + int64_t{n - 1} * c.delta_right));
    c.may_overflow = room.peak + bound > uint64_t{INT32_MAX};
    room.voice_peak = std::max(room.voice_peak, bound);
    if (std::min(a, b) >= 0 && std::max(a, b) + 1 < int64_t{c.readable})
        mix(c);
    else
        MixChunkChecked(c);
    v.current_left = c.left;
    v.current_right = c.right;
    return c.position;
}

#if VOKZE_LOOP_IMAGES
// The frames of a run through the loop image of a voice inside its forward loop, `d` short of
// the loop's end: across every pass of the `span` frames ahead whose frame count is exact
// (where the passes one by one would go exactly as far), up to the end of the last pass that
// the image holds. 0 or no more than the first pass: the passes go one by one.
uint32_t ImageRunFrames(const Voice& v, uint64_t d, uint32_t span) {
    const Sample& s = *v.sample;
    const uint64_t loop = uint64_t{s.loop_length} << 32;
    const uint32_t frames = ExactPassFrames(d, v.step, loop, span);
    if (frames == 0) return 0;
    // The image's last loop ends (loops - 1) loops past the end of the voice's own: the run
    // may go to the frame that arrives there, whose reads lie below it.
    const uint64_t to_image_end = d + uint64_t{s.loop_image_loops - 1} * loop;
    const uint64_t image_frames = (to_image_end + v.step - 1) / v.step;
    return static_cast<uint32_t>(std::min<uint64_t>(frames, image_frames));
}

// The frames of a run through the loop image for a voice at integer position `at`, `d` short of
// its boundary, whose count to it is n of a stretch of r frames (`arrives`: the boundary lies
// within them), with `ramp` frames of its ramp left (0: none): more than n where the image
// takes it across passes, else 0 (the passes go one by one).
uint32_t ImageRun(const Voice& v, uint32_t at, uint64_t d, bool arrives, uint32_t n, uint32_t r,
                  uint32_t ramp) {
    const Sample& s = *v.sample;
    if (s.loop_image == nullptr || !arrives || n >= r || v.backward ||
        at - s.loop_start >= s.loop_length)
        return 0;
    const uint32_t m = ImageRunFrames(v, d, ramp != 0 ? std::min(r, ramp) : r);
    return m > n ? m : 0;
}
#endif

// Counts n mixed frames off the voice's ramp; true where that ends it (the deltas are 0 again).
inline bool CountRampFrames(Voice& v, uint32_t n) {
    v.ramp_frames = static_cast<uint16_t>(v.ramp_frames - n);
    if (v.ramp_frames != 0) return false;
    v.delta_left = 0;
    v.delta_right = 0;
    return true;
}

// The voice falls idle: no sample, at position 0.
void EndVoice(Voice& v) {
    v.sample = nullptr;
    v.position = 0;
    v.position_frac = 0;
}

// What happens when a voice reaches the boundary it was heading for.
void HandleBoundary(Voice& v) {
    const Sample& s = *v.sample;
    // A loop of length 0 would never let the position out of the boundary; the loader never
    // builds one, and here it ends like a sample without a loop.
    if (s.loop_type == LOOP_FORWARD && s.loop_length > 0) {
        v.position = WrapForward(v.position, s.loop_start, s.loop_length);
        return;
    }
    if (s.loop_type == LOOP_PINGPONG && s.loop_length > 0) {
        SetPlayPosition(v, Bounce(PlayPosition(v), v.backward, s.loop_start, s.loop_length));
        return;
    }
    EndVoice(v);  // no loop (type 0, 3 or anything else): the voice ends here
}

// The frames that a voice `d` short of its boundary mixes past a cut `rc` frames ahead, in the
// stretch of `r2` frames that starts there, as that stretch would count them; 0 where it would
// begin in some other way (standing at or past its boundary, or a run through the loop image).
// `arrives` and `ramp_cuts` become what that stretch's count makes of them. Rendering thread
// only.
template <bool SKIP_SILENT>
VOICE_INLINE uint32_t FramesPastCut(Voice& v, uint64_t d, uint32_t rc, uint32_t r2, bool& arrives,
                                    bool& ramp_cuts) {
    // The count to the cut came out above rc, so d > rc x step for a step with an exact count,
    // and rc x step < 2^48 for any other: no wrap.
    const uint64_t travel = uint64_t{rc} * v.step;
    if (d <= travel) return 0;
    const uint64_t d2 = d - travel;
    const uint64_t frames = FramesToBoundary(v.step, d2, r2);  // at least 1: d2 > 0
    const bool arrives2 = frames <= r2;
    uint32_t n2 = arrives2 ? static_cast<uint32_t>(frames) : r2;
#if VOKZE_LOOP_IMAGES
    if (SKIP_SILENT) {
        const uint32_t at =
            static_cast<uint32_t>((static_cast<uint64_t>(PlayPosition(v)) + travel) >> 32);
        // What is left of a ramp there: more than nothing, as the caller checked.
        const uint32_t ramp = v.ramp_frames != 0 ? v.ramp_frames - rc : 0;
        if (ImageRun(v, at, d2, arrives2, n2, r2, ramp) != 0) return 0;
    }
#endif
    bool ramp_cuts2 = false;
    if (v.ramp_frames != 0 && uint32_t{v.ramp_frames} - rc < n2) {
        n2 = v.ramp_frames - rc;
        ramp_cuts2 = true;
    }
    arrives = arrives2;
    ramp_cuts = ramp_cuts2;
    return n2;
}

// SKIP_SILENT: once the voice is silent and settled, the rest of the call goes to
// AdvanceSilent. The plain variant leaves it off, so that every frame goes through the frame
// loop.
template <bool SKIP_SILENT>
VOICE_INLINE void MixVoice(Voice& v, ChunkMixer mix, const MixWindow& w, Headroom& room) {
    uint32_t r = w.frame_count;  // frames still to mix
    uint32_t o = w.first_frame;  // the next buffer frame
    while (v.sample != nullptr) {
        // The frames up to the window's cut, as the stretch that ends there would count them.
        const uint32_t rc = VOKZE_MIX_ACROSS_CUT && o < w.cut ? std::min(r, w.cut - o) : r;
        const Sample& s = *v.sample;
        // Distance to the boundary in 32.32. A voice already past the boundary it heads for
        // is left alone for the whole call.
        const int64_t p = PlayPosition(v);
        uint64_t d;
        if (!v.backward) {
            const int64_t e = int64_t{s.loop_start} + s.loop_length;
            const int64_t b = (v.position < e ? e : int64_t{s.length}) << 32;
            if (p > b) return;
            d = static_cast<uint64_t>(b) - static_cast<uint64_t>(p);
        } else {
            const int64_t b = int64_t{s.loop_start} << 32;
            if (p < b) return;
            d = static_cast<uint64_t>(p) - static_cast<uint64_t>(b);
        }
        const uint64_t frames = FramesToBoundary(v.step, d, rc);
        if (frames != 0) {
            bool arrives = frames <= rc;
            uint32_t n = arrives ? static_cast<uint32_t>(frames) : rc;
            // A ramp runs towards the targets it was computed for; new targets restart it from
            // the current volumes. Deltas: (target x 128 - current) / 128, rounded towards
            // minus infinity (arithmetic shift).
            const uint32_t key = static_cast<uint32_t>(v.target_left) * 65536u +
                                 static_cast<uint32_t>(v.target_right);
            if (v.ramp_frames == 0 || key != v.ramp_key) {
                v.ramp_key = key;
                v.delta_right = static_cast<int32_t>(
                    (int64_t{v.target_right} * VOLUME_SCALE - v.current_right) >> 7);
                v.delta_left = static_cast<int32_t>(
                    (int64_t{v.target_left} * VOLUME_SCALE - v.current_left) >> 7);
                v.ramp_frames = (v.delta_left != 0 || v.delta_right != 0) ? RAMP_FRAMES : 0;
            }
            const bool ramping = v.ramp_frames != 0;
            // No ramp means deltas of 0, so both targets x 128 equal the current volumes.
            if (SKIP_SILENT && !ramping && v.current_left == 0 && v.current_right == 0) {
                room.voice_peak = std::max<uint64_t>(room.voice_peak, ContributionBound(0, 0));
                // A released voice stays silent until its channel starts a note on it, which
                // sets it up afresh: it need not move at all.
                if (v.released) {
                    EndVoice(v);
                    return;
                }
                AdvanceSilent(v, frames, rc);
                if (rc == r) return;
                o += rc;
                r -= rc;
                continue;
            }
#if VOKZE_LOOP_IMAGES
            // Inside a short forward loop whose passes are shorter than the stretch: as many of
            // them as count exactly in one run through the loop image, with the loop's length
            // taken off the position afterwards as the wraps would take it (a ramp still ends
            // the run where it ends).
            if (SKIP_SILENT) {
                const uint32_t m = ImageRun(v, static_cast<uint32_t>(v.position), d, arrives, n, rc,
                                            v.ramp_frames);
                if (m != 0) {
                    const uint64_t start = uint64_t{s.loop_start} << 32;
                    const uint64_t loop = uint64_t{s.loop_length} << 32;
                    const uint64_t end = MixRun(v, mix, w, o, m, room, s.loop_image,
                                                LoopImageValues(s.loop_image_loops, s.loop_length),
                                                static_cast<uint64_t>(p) - start);
                    SetPlayPosition(v, start + end % loop);
                    o += m;
                    r -= m;
                    if (ramping) CountRampFrames(v, m);
                    if (r == 0) return;
                    continue;
                }
            }
#endif
            bool ramp_cuts = ramping && v.ramp_frames < n;
            if (ramp_cuts) n = v.ramp_frames;
            // On across the cut in the same run where the voice reaches it short of its
            // boundary and inside its ramp, if any: the frames past it count from there.
            if (VOKZE_MIX_ACROSS_CUT && !arrives && !ramp_cuts && rc < r &&
                (!ramping || v.ramp_frames > rc))
                n += FramesPastCut<SKIP_SILENT>(v, d, rc, r - rc, arrives, ramp_cuts);

            SetPlayPosition(
                v, MixRun(v, mix, w, o, n, room, s.data, s.length + 3, static_cast<uint64_t>(p)));
            o += n;
            r -= n;

            if (ramping && CountRampFrames(v, n) && ramp_cuts) continue;  // the boundary is ahead
            if (!arrives) {
                if (r == 0) return;
                continue;  // at the cut
            }
            HandleBoundary(v);
        } else {
            // At the boundary itself. A handling that leaves the voice where it was (only a
            // forward loop entered backwards at 0 does) could never move it: it is left alone.
            const int64_t before = p;
            const uint8_t direction = v.backward;
            HandleBoundary(v);
            if (v.sample != nullptr && PlayPosition(v) == before && v.backward == direction) return;
        }
        if (r == 0) return;
    }
}

}  // namespace

namespace {

// The straightforward frame loop: the arithmetic exactly as written, one frame at a time.
void MixChunkPlain(MixChunk& c) {
    int32_t* out = c.out;
    const int16_t* data = c.data;
    for (uint32_t k = 0; k < c.frames; ++k, out += 2)
        MixFrame(c, out, [data](int32_t i) -> int32_t { return data[i]; });
}

// One entry per FrameLoop, in its order: the chunk's frame loop, and whether a voice that is
// silent and settled goes to AdvanceSilent for the rest of the call (the plain loop mixes
// every frame). The portable and the AVX2 loops give the same bytes as the plain one.
struct FrameLoopEntry {
    ChunkMixer mix;
    bool skip_silent;
};
constexpr FrameLoopEntry FRAME_LOOPS[] = {
#if VOKZE_HAVE_AVX512
    {MixChunkAvx512, true},  // FrameLoop::avx512
#elif VOKZE_HAVE_AVX2
    {MixChunkAvx2, true},      // FrameLoop::avx512, in a build without the AVX-512 loops
#else
    {MixChunkPortable, true},  // FrameLoop::avx512, in a build without the vector loops
#endif
#if VOKZE_HAVE_AVX2
    {MixChunkAvx2, true},  // FrameLoop::avx2
#else
    {MixChunkPortable, true},  // FrameLoop::avx2, in a build without the AVX2 loops
#endif
    {MixChunkPortable, true},  // FrameLoop::portable
    {MixChunkPlain, false},    // FrameLoop::plain
};
static_assert(std::size(FRAME_LOOPS) == static_cast<size_t>(FrameLoop::plain) + 1);

// `loop`, or the fastest that the processor path in use allows where `loop` is faster.
const FrameLoopEntry& FrameLoopFor(FrameLoop loop) {
    const CpuPath path = ActiveCpuPath();
    const FrameLoop fastest = path == CpuPath::avx512 ? FrameLoop::avx512
                              : path == CpuPath::avx2 ? FrameLoop::avx2
                                                      : FrameLoop::portable;
    return FRAME_LOOPS[static_cast<size_t>(std::max(loop, fastest))];
}

// Adds the window's frames of every voice, given an upper bound (below 2^32) on the
// magnitudes in the window before the call.
void MixStretch(const FrameLoopEntry& loop, Voice* voices, uint32_t count, const MixWindow& w,
                uint64_t peak) {
#if !VOKZE_MIX_ACROSS_CUT
    if (w.cut > w.first_frame && w.cut - w.first_frame < w.frame_count) {
        const uint32_t before = w.cut - w.first_frame;
        MixStretch(loop, voices, count, {w.buffer, w.buffer_frames, w.first_frame, before}, peak);
        const MixWindow after = {w.buffer, w.buffer_frames, w.cut, w.frame_count - before};
        MixStretch(loop, voices, count, after,
                   MagnitudeBound(&w.buffer[after.first_frame * 2], after.frame_count * 2));
        return;
    }
#endif
    Headroom room = {peak, 0};
    for (uint32_t k = 0; k < count; ++k) {
        room.voice_peak = 0;
        if (loop.skip_silent)
            MixVoice<true>(voices[k], loop.mix, w, room);
        else
            MixVoice<false>(voices[k], loop.mix, w, room);
        room.peak += room.voice_peak;  // at most 2^31 + 128 x (2^45 + 1): no wrap in 64 bits
    }
}

}  // namespace

void MixVoicesWith(FrameLoop loop, Voice* voices, uint32_t count, const MixWindow& w) {
    if (w.frame_count == 0) return;
    MixStretch(FrameLoopFor(loop), voices, count, w,
               MagnitudeBound(&w.buffer[w.first_frame * 2], w.frame_count * 2));
}

void UseFrameLoop(FrameLoop loop) {
    mixer_state.frame_loop = loop;
}

void UseCpuPath(CpuPath path) {
    mixer_state.path_chosen = true;
    mixer_state.chosen_path = path;
}

// Rendering thread only: no allocation, no blocking, no I/O.
void ClearMixBuffer() {
    MixerState& m = mixer_state;
    // Frames from zero_from on hold 0 already; after a conversion, all but the carried do.
    if (m.zero_from > m.carried)
        std::memset(MixBlock() + m.carried * 2, 0,
                    (m.zero_from - m.carried) * 2 * sizeof m.MixBuffer[0]);
    m.zero_from = m.carried;
}

namespace {

// Adds `count` frames of the song's voices from frame first_frame of the block on, the counts
// taken again at `cut`. Rendering thread only.
void MixSongVoices(uint32_t first_frame, uint32_t count, uint32_t cut) {
    MixerState& m = mixer_state;
    // A stretch that no earlier one has reached since the clear holds zeros, whose bound
    // MagnitudeBound would find to be 1; any other is measured (past the block's end the
    // buffer holds zeros as yet).
    int32_t* block = MixBlock();
    const uint64_t peak = first_frame >= m.zero_from
                              ? 1
                              : MagnitudeBound(block + first_frame * 2,
                                               std::min(count, BLOCK_FRAMES - first_frame) * 2);
    m.zero_from = std::max(m.zero_from, first_frame + count);
    MixStretch(FrameLoopFor(m.frame_loop), song.voices, song.channel_count * 2,
               {block, 2 * BLOCK_FRAMES, first_frame, count, cut}, peak);
}

}  // namespace

// Rendering thread only: no allocation, no blocking, no I/O.
void MixVoices(uint32_t first_frame, uint32_t frame_count) {
    if (frame_count != 0) MixSongVoices(first_frame, frame_count, UINT32_MAX);
}

// Rendering thread only: no allocation, no blocking, no I/O.
void MixVoicesAhead(uint32_t first_frame, uint32_t ahead) {
    MixSongVoices(first_frame, BLOCK_FRAMES - first_frame + ahead, BLOCK_FRAMES);
    mixer_state.ahead = ahead;
}

uint32_t MixedAhead() {
    return mixer_state.carried;
}

void DropMixedAhead() {
    MixerState& m = mixer_state;
    std::memset(MixBlock(), 0, m.zero_from * 2 * sizeof m.MixBuffer[0]);
    m.base = 0;
    m.zero_from = 0;
    m.ahead = 0;
    m.carried = 0;
}

void ResetMixer() {
    MixerState& m = mixer_state;
    std::memset(m.MixBuffer, 0, sizeof m.MixBuffer);
    m.base = 0;
    m.zero_from = 0;
    m.ahead = 0;
    m.carried = 0;
    m.frame_loop = FrameLoop::avx512;
    m.path_chosen = false;
    m.chosen_path = CpuPath::generic;
    m.silent_advance = SilentAdvance::arithmetic;
}
