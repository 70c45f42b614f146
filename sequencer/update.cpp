// The channel-to-voice update: turns a channel's tracker state (period, volume 0..64, panning
// 0..255, envelope outputs, fade-out) into its voice's mixer settings (32.32 step, volumes
// 0..127 left and right), adds the instrument's auto-vibrato, and moves a new note to the
// other voice of the channel's pair so that the old one can ramp down.
// Runs on the rendering thread inside SequencerTick: no allocation, no blocking, no I/O.
#include "sequencer/update.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sequencer/sequencer_state.h"
#include "sequencer/waveforms.h"

namespace {

constexpr int64_t VOLUME_PRODUCT_MAX = 1044480;  // 255 x 64 x 64
constexpr int32_t LINEAR_BASE_FREQUENCY = 8363;  // Hz at linear period 4608
constexpr int32_t LINEAR_BASE_PERIOD = 4608;
constexpr float LINEAR_OCTAVE_FACTOR = 1.0f / 768.0f;  // single precision, as the tables were
constexpr uint32_t AMIGA_CLOCK = 14317456;             // 8363 x 1712
constexpr uint32_t FALLBACK_FREQUENCY = 40;            // Hz, for a period of 0 or below

// Factors of the volume product are limited to +-2^24 before multiplying, so the product
// stays within 64 bits (2^24 x 255 x 2^24 < 2^56). This never changes the clamped result: a
// factor of magnitude 2^24 with a non-zero other factor already lies beyond
// VOLUME_PRODUCT_MAX with the same sign.
constexpr int64_t VOLUME_FACTOR_LIMIT = int64_t{1} << 24;

void AutoVibrato(Channel& channel, const Instrument& instrument) {
    // The counters only ever hold 0..255; masking keeps a stray value within the table.
    const int32_t pos = channel.autovib_pos & 255;
    const uint8_t depth = instrument.vibrato_depth;
    int32_t a = depth != 0 ? AutovibWave(pos, instrument.vibrato_type) * depth : 0;
    if (instrument.vibrato_sweep != 0) {
        // The sweep ramps the depth in over vibrato_sweep updates; truncating toward zero.
        const int32_t sweep = std::clamp(channel.autovib_sweep, 0, 255);
        a = sweep * a / instrument.vibrato_sweep;
    }
    channel.period_delta += a >> 6;  // arithmetic: depth is in 1/64 period units
    channel.autovib_sweep = std::min<int32_t>(channel.autovib_sweep + 1, instrument.vibrato_sweep);
    channel.autovib_pos = (pos + instrument.vibrato_rate) & 255;
    channel.update_flags |= FLAG_PITCH;
}

// Starts the note on a silent voice. If the current voice still plays, the channel moves to
// the other voice of its pair, taking the mixer settings with it, and the old voice is sent
// towards 0 so that the mixer ramps it out over its next 128 frames.
void StartNote(Channel& channel, const Sample& sample) {
    Voice* voice = channel.voice;
    if (voice->sample != nullptr) {
        const size_t index = static_cast<size_t>(voice - song.voices);
        Voice* other = &song.voices[index ^ 1];  // 2k <-> 2k+1
        std::memcpy(other, voice, VOICE_COPY_BYTES);
        voice->volume = 0;
        voice->target_right = 0;
        voice->target_left = 0;
        voice->released = 1;
        channel.voice = other;
        voice = other;
    }
    voice->sample = &sample;
    voice->position_frac = 0;
    voice->current_right = 0;
    voice->current_left = 0;
    voice->ramp_frames = 0;
    voice->backward = 0;
    voice->released = 0;
    voice->position = static_cast<int32_t>(voice->start_offset);
    voice->start_offset = 0;
}

void SetTargets(Voice& voice) {
    // volume 0..127, panning 0..255: products below 2^15, divisions truncating.
    voice.target_right = static_cast<int32_t>(voice.volume * voice.panning / 255);
    voice.target_left = static_cast<int32_t>(voice.volume * (255 - voice.panning) / 255);
}

void UpdateVolume(const Channel& channel, Voice& voice) {
    const int64_t v = std::clamp(static_cast<int64_t>(channel.volume) + channel.volume_delta,
                                 -VOLUME_FACTOR_LIMIT, VOLUME_FACTOR_LIMIT);
    const int64_t g =
        std::clamp<int64_t>(song.global_volume, -VOLUME_FACTOR_LIMIT, VOLUME_FACTOR_LIMIT);
    // 0..1044480: a negative channel volume or a negative global volume is silent (both
    // negative must not multiply into an audible volume); above 64 x 64 the channel plays at
    // full level.
    const int64_t product = (v < 0 || g < 0) ? 0 : v * 255 * g;
    const uint64_t x = static_cast<uint64_t>(std::min(product, VOLUME_PRODUCT_MAX));
    // The envelope (0..64) and the fade-out (0..65536) are kept in range by their writers;
    // limiting them here makes the maximum exactly (1044480 x 64 x 65536) >> 35 = 127, so a
    // stray value can never overflow the voice volume.
    const uint64_t env = static_cast<uint64_t>(std::clamp(channel.vol_env_out, 0, 64));
    const uint64_t fade = static_cast<uint64_t>(std::clamp(channel.fadeout_vol, 0, 65536));
    // x x env x fade < 2^43: the full product needs 64 bits; >> 35 truncates.
    voice.volume = static_cast<uint32_t>((x * env * fade) >> 35);
    SetTargets(voice);
}

void UpdatePanning(const Channel& channel, Voice& voice) {
    // The envelope swings the panning by up to 4 x 32 around the channel's value, less near the
    // extremes: room is 4 at the centre, 0 at 0 and 255 (arithmetic shift).
    const int64_t pan = channel.panning;
    const int64_t room = (128 - std::llabs(pan - 128)) >> 5;
    const int64_t p = pan + (static_cast<int64_t>(channel.pan_env_out) - 32) * room;
    voice.panning = static_cast<uint32_t>(std::clamp<int64_t>(p, 0, 255));
    SetTargets(voice);
}

// x rounded to the nearest integer, ties to even, as nearbyint does in the default rounding
// mode, without a call into the maths library (which on 32-bit x86 saves and restores the
// whole floating-point environment, every pitch update):
//  1. For 0 <= |x| < 2^51, x + 2^52 (or x - 2^52 below 0) lies in 2^52 .. 2^53, where doubles
//     are exactly the integers: the addition rounds x to an integer, to nearest, ties to even.
//  2. Subtracting 2^52 again is exact. Both steps must be plain double operations: SSE2
//     arithmetic (every x86-64, and the 32-bit Windows build), no fast-math. With the x87's
//     wider registers the library call stays.
double RoundToEven(double x) {
#if defined(__i386__) && !defined(__SSE2_MATH__)
    return std::nearbyint(x);  // x87 arithmetic: step 1 would round at 64 bits, not 53
#else
    constexpr double SHIFT = 4503599627370496.0;  // 2^52
    return x >= 0 ? (x + SHIFT) - SHIFT : (x - SHIFT) + SHIFT;
#endif
}

uint32_t TableFrequency(int64_t x, bool linear);  // the tables, below

uint64_t Step(uint32_t frequency, uint32_t rate);  // below

// The 32.32 step at `rate` of period p = period + period_delta, from its frequency in Hz. The
// table's argument met lately comes from the memo, with its step at the rate it was met at:
// most channels keep their pitch from tick to tick.
uint64_t PitchStep(const Channel& channel, uint32_t rate) {
    const int64_t p = static_cast<int64_t>(channel.period) + channel.period_delta;
    if (p <= 0) return Step(FALLBACK_FREQUENCY, rate);
    const bool linear = (song.flags & SONG_LINEAR) != 0;
    const int64_t x =
        linear ? LINEAR_BASE_PERIOD - static_cast<int64_t>(channel.period) + channel.period_delta
               : p;
    // |x| < 2^34, so the key does not overflow; an odd key is linear, an even one above 0 Amiga.
    const int64_t key = x * 2 + (linear ? 1 : 0);
    const uint64_t hash = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15u;  // 2^64 / golden ratio
    PitchMemo& memo = sequencer_state.pitch_memo[hash >> (64 - PITCH_MEMO_BITS)];
    if (memo.key != key || memo.rate != rate)
        memo = {key, rate, Step(TableFrequency(x, linear), rate)};
    return memo.step;
}

// Frequency in Hz from the Amiga table (x: the period, above 0) or from the linear one.
uint32_t TableFrequency(int64_t x, bool linear) {
    if (!linear) return static_cast<uint32_t>(AMIGA_CLOCK / x);
    // Linear table: 8363 x 2^y with y = x / 768, x = 4608 - period + period_delta. A positive
    // period_delta raises the pitch here (the arpeggio adds +64 a semitone). The factor 1/768
    // is single precision, the rest double; 2^y is taken as 2^(y - n) x 2^n with n the nearest
    // integer (ties to even), so exp2 only sees -0.5..0.5.
    const double y = static_cast<double>(x) * static_cast<double>(LINEAR_OCTAVE_FACTOR);
    const double n = RoundToEven(y);  // |y| < 2^32 / 768
    // 2^n by ldexp, so a huge exponent gives inf (clamped below) instead of an error.
    const double f = LINEAR_BASE_FREQUENCY *
                     std::ldexp(std::exp2(y - n), static_cast<int>(std::clamp(n, -1100.0, 1100.0)));
    // Rounded to the nearest integer, ties to even (a tie would need 8363 x 2^y to end in
    // exactly .5, which the single-precision factor never produces). A frequency above 32 bits
    // (a period far below 0 pushed up by a large offset) is clamped to the largest one: the
    // frequency is a 32-bit value, and the step of 0xFFFFFFFF Hz still fits 32.32 easily.
    if (!(f < 4294967295.0)) return UINT32_MAX;
    return static_cast<uint32_t>(RoundToEven(f));
}

// 32.32 step per output frame: frequency x 2^32 / rate, both parts truncating.
uint64_t Step(uint32_t frequency, uint32_t rate) {
    const uint64_t whole = frequency / rate;
    const uint64_t fraction = (static_cast<uint64_t>(frequency % rate) << 32) / rate;
    return (whole << 32) | fraction;
}

}  // namespace

void UpdateChannelVoice(Channel& channel, const Sample& sample, const Instrument& instrument) {
    AutoVibrato(channel, instrument);
    if (channel.update_flags & FLAG_TRIGGER) StartNote(channel, sample);
    Voice& voice = *channel.voice;
    // With both flags, the volume step uses the previous panning and the panning step then
    // recomputes the targets with the new one.
    if (channel.update_flags & FLAG_VOLUME) UpdateVolume(channel, voice);
    if (channel.update_flags & FLAG_PANNING) UpdatePanning(channel, voice);
    if (channel.update_flags & FLAG_PITCH) voice.step = PitchStep(channel, OutputRate());
}

// A muted channel's voice aims at silence (the mixer ramps it there) and goes on playing, so
// that unmuting finds it in time; unmuting aims it at its volume and panning again. Any
// voice the channel left keeps ramping out as it would.
void ChangeMute(uint32_t k, Voice& voice, uint64_t muted) {
    SequencerState& state = sequencer_state;
    const uint64_t bit = uint64_t{1} << k;
    if (muted & bit) {
        voice.target_right = 0;
        voice.target_left = 0;
        state.silenced |= bit;
    } else {
        SetTargets(voice);
        state.silenced &= ~bit;
    }
}
