// The song's instruments, synthesized sample by sample: drums from a falling sine and shaped
// noise, pitched voices from sums of harmonics. Every sample is rendered at 16726 Hz and has
// relative note +12, so cell note C-4 plays it at that rate (linear table: real note 60 is
// 2 x 8363 Hz). One cycle of a pitched wave is 64 values: C-4 then sounds at 261.3 Hz, two
// cents below concert pitch, which is the same for every instrument and so stays in tune.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "tools/compose/compose.h"

namespace compose {
namespace {

constexpr double RATE = 16726.0;     // values per second at cell note C-4
constexpr int CYCLE = 64;            // values per cycle of a pitched wave
constexpr int8_t NATIVE_AT_C4 = 12;  // relative note: C-4 plays at RATE
constexpr double PI = std::numbers::pi;

// A fixed-seed xorshift generator, so the noise is the same on every machine.
struct Noise {
    uint32_t state = 0x2545F491u;
    // Uniform in [-1, 1).
    double Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }
};

// Float to sample values, rounded to nearest and clamped to the format's range. 8-bit data
// is stored as value >> 8, so its values are whole multiples of 256.
int16_t To16(double x) {
    long v = std::lround(x * 32767.0);
    return static_cast<int16_t>(std::clamp(v, -32767L, 32767L));
}
int16_t To8(double x) {
    long v = std::lround(x * 127.0);
    return static_cast<int16_t>(std::clamp(v, -127L, 127L) * 256);
}

// Scales a wave so that its largest magnitude is `peak` (0..1).
void Normalize(std::vector<double>& wave, double peak) {
    double m = 0;
    for (double v : wave)
        m = std::max(m, std::fabs(v));
    if (m > 0)
        for (double& v : wave)
            v *= peak / m;
}

// `volume` is the sample's default volume (0..64): what a note plays at when the volume
// column does not set one, chosen per instrument to balance the mix.
xm::Sample MakeSample(const std::vector<double>& wave, xm::SampleFormat format, const char* name,
                      uint8_t volume) {
    xm::Sample s;
    s.format = format;
    s.name = name;
    s.relative_note = NATIVE_AT_C4;
    s.volume = volume;
    s.values.reserve(wave.size());
    for (double v : wave)
        s.values.push_back(format == xm::SampleFormat::pcm16 ? To16(v) : To8(v));
    return s;
}

// One cycle of a sum of cosine harmonics: amps[k-1] is the amplitude of harmonic k.
std::vector<double> Cycle(const std::vector<double>& amps) {
    std::vector<double> wave(CYCLE);
    for (size_t i = 0; i < CYCLE; ++i)
        for (size_t k = 1; k <= amps.size(); ++k)
            wave[i] += amps[k - 1] * std::cos(2.0 * PI * static_cast<double>(k * i) / CYCLE);
    return wave;
}

xm::Envelope Env(std::vector<std::array<uint16_t, 2>> points, uint8_t flags, uint8_t sustain = 0,
                 uint8_t loop_start = 0, uint8_t loop_end = 0) {
    xm::Envelope e;
    e.points = std::move(points);
    e.flags = flags;
    e.sustain = sustain;
    e.loop_start = loop_start;
    e.loop_end = loop_end;
    return e;
}

constexpr uint8_t ENV_ON = 1, ENV_SUSTAIN = 2, ENV_LOOP = 4;

// Kick: a sine that falls from 180 Hz to 45 Hz within about 60 ms, decaying over 0.3 s.
xm::Instrument Kick() {
    const int n = static_cast<int>(RATE * 0.30);
    std::vector<double> buffer(static_cast<size_t>(n));
    double* wave = buffer.data();
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        double t = i / RATE;
        double freq = 45.0 + 135.0 * std::exp(-t / 0.03);
        double amp = std::exp(-t / 0.12) * std::min(1.0, (n - i) / (RATE * 0.01));
        wave[i] = amp * std::sin(phase);
        phase += 2.0 * PI * freq / RATE;
    }
    Normalize(buffer, 0.92);
    return xm::SingleSampleInstrument(MakeSample(buffer, xm::SampleFormat::pcm16, "kick", 64),
                                      "kick");
}

// Snare: a short 185 Hz body under lightly smoothed noise that rings a little longer.
xm::Instrument Snare(Noise& noise) {
    const int n = static_cast<int>(RATE * 0.22);
    std::vector<double> buffer(static_cast<size_t>(n));
    double* wave = buffer.data();
    double prev = 0;
    for (int i = 0; i < n; ++i) {
        double t = i / RATE;
        double r = noise.Next();
        double smooth = 0.5 * (r + prev);
        prev = r;
        double body = 0.55 * std::exp(-t / 0.035) * std::sin(2.0 * PI * 185.0 * t);
        double rattle = 0.7 * std::exp(-t / 0.06) * smooth;
        wave[i] = (body + rattle) * std::min(1.0, (n - i) / (RATE * 0.01));
    }
    Normalize(buffer, 0.85);
    return xm::SingleSampleInstrument(MakeSample(buffer, xm::SampleFormat::pcm8, "snare", 58),
                                      "snare");
}

// Hi-hats: noise through a first difference (a gentle high-pass), closed and open decays.
xm::Instrument Hat(Noise& noise, double seconds, double decay, const char* name, uint8_t volume) {
    const int n = static_cast<int>(RATE * seconds);
    std::vector<double> buffer(static_cast<size_t>(n));
    double* wave = buffer.data();
    double prev = 0;
    for (int i = 0; i < n; ++i) {
        double t = i / RATE;
        double r = noise.Next();
        wave[i] = 0.5 * (r - prev) * std::exp(-t / decay) * std::min(1.0, (n - i) / (RATE * 0.005));
        prev = r;
    }
    Normalize(buffer, 0.6);
    return xm::SingleSampleInstrument(MakeSample(buffer, xm::SampleFormat::pcm8, name, volume),
                                      name);
}

// Bass: a rounded saw (harmonics 1/k, rolled off) over a strong fundamental, one looped
// cycle; the envelope gives the pluck and a held tone, and a quick release.
xm::Instrument Bass() {
    std::vector<double> amps;
    for (int k = 1; k <= 16; ++k)
        amps.push_back((k == 1 ? 1.6 : 1.0) / k * std::pow(0.82, k));
    std::vector<double> wave = Cycle(amps);
    Normalize(wave, 0.8);
    xm::Sample s = MakeSample(wave, xm::SampleFormat::pcm16, "bass", 60);
    s.loop_type = 1;
    s.loop_start = 0;
    s.loop_length = CYCLE;
    xm::Instrument ins = xm::SingleSampleInstrument(s, "bass");
    ins.volume_envelope = Env({{0, 64}, {6, 50}, {24, 38}}, ENV_ON | ENV_SUSTAIN, 2);
    ins.fadeout = 0x0800;  // doubled by the loader: released notes die in 16 ticks
    return ins;
}

// Pad: three detuned voices of soft harmonics, all cosines in phase at value 0. With a
// length of 32 x m values (m = 128) every partial sits at a multiple of half its cycle at
// both ends, so the wave is mirror-symmetric there and a ping-pong loop over the whole
// sample continues it seamlessly, with a chorus beat of 1/m of the pitch (2 Hz at C-4).
xm::Instrument Pad() {
    constexpr int m = 128;
    const int n = CYCLE / 2 * m;
    const double detune[3] = {1.0, (m + 1.0) / m, (m - 1.0) / m};
    std::vector<double> buffer(static_cast<size_t>(n));
    double* wave = buffer.data();
    for (int i = 0; i < n; ++i)
        for (double d : detune)
            for (int k = 1; k <= 7; ++k)
                wave[i] += std::pow(k, -1.4) * std::cos(2.0 * PI * k * d * i / CYCLE);
    Normalize(buffer, 0.75);
    xm::Sample s = MakeSample(buffer, xm::SampleFormat::pcm8, "pad", 38);
    s.loop_type = 2;
    s.loop_start = 0;
    s.loop_length = static_cast<uint32_t>(n);
    xm::Instrument ins = xm::SingleSampleInstrument(s, "pad");
    ins.volume_envelope = Env({{0, 20}, {10, 52}, {40, 44}, {300, 36}}, ENV_ON | ENV_SUSTAIN, 3);
    // Panning 0..64 around the centre 32: a slow sway, 2.4 s a swing, looped.
    ins.panning_envelope =
        Env({{0, 32}, {60, 44}, {180, 20}, {240, 32}}, ENV_ON | ENV_LOOP, 0, 0, 3);
    ins.fadeout = 0x0180;  // released chords fade over about 85 ticks (1.7 s)
    return ins;
}

// Pluck: a bright, hollow wave (odd harmonics) with a fast decay; plays arpeggio chords.
xm::Instrument Pluck() {
    std::vector<double> amps(15, 0.0);
    for (size_t k = 1; k <= 15; k += 2)
        amps[k - 1] = 1.0 / static_cast<double>(k) * std::pow(0.9, static_cast<double>(k));
    amps[1] = 0.25;  // a touch of the octave
    std::vector<double> wave = Cycle(amps);
    Normalize(wave, 0.7);
    xm::Sample s = MakeSample(wave, xm::SampleFormat::pcm8, "pluck", 34);
    s.loop_type = 1;
    s.loop_length = CYCLE;
    xm::Instrument ins = xm::SingleSampleInstrument(s, "pluck");
    ins.volume_envelope = Env({{0, 64}, {3, 44}, {10, 22}, {28, 0}}, ENV_ON);
    ins.fadeout = 0x1000;
    return ins;
}

// Lead: a band-limited pulse of 30 % width, softened; auto-vibrato fades in on long notes.
xm::Instrument Lead() {
    std::vector<double> amps;
    for (int k = 1; k <= 20; ++k)
        amps.push_back(2.0 / (k * PI) * std::sin(k * PI * 0.3) * std::pow(0.88, k));
    std::vector<double> wave = Cycle(amps);
    Normalize(wave, 0.75);
    xm::Sample s = MakeSample(wave, xm::SampleFormat::pcm16, "lead", 54);
    s.loop_type = 1;
    s.loop_length = CYCLE;
    xm::Instrument ins = xm::SingleSampleInstrument(s, "lead");
    ins.volume_envelope = Env({{0, 0}, {2, 64}, {10, 50}, {40, 42}}, ENV_ON | ENV_SUSTAIN, 3);
    ins.fadeout = 0x0400;
    ins.vibrato_type = 0;    // sine
    ins.vibrato_sweep = 48;  // ticks to reach full depth
    ins.vibrato_depth = 4;
    ins.vibrato_rate = 10;
    return ins;
}

// Flute: nearly a sine, with a little second and third harmonic; slow breath-like attack.
xm::Instrument Flute() {
    std::vector<double> wave = Cycle({1.0, 0.18, 0.08, 0.03});
    Normalize(wave, 0.8);
    xm::Sample s = MakeSample(wave, xm::SampleFormat::pcm16, "flute", 54);
    s.loop_type = 1;
    s.loop_length = CYCLE;
    xm::Instrument ins = xm::SingleSampleInstrument(s, "flute");
    ins.volume_envelope = Env({{0, 0}, {6, 56}, {20, 46}}, ENV_ON | ENV_SUSTAIN, 2);
    ins.fadeout = 0x0300;
    ins.vibrato_type = 0;
    ins.vibrato_sweep = 30;
    ins.vibrato_depth = 3;
    ins.vibrato_rate = 8;
    return ins;
}

}  // namespace

std::vector<xm::Instrument> MakeInstruments() {
    Noise noise;
    std::vector<xm::Instrument> list;
    list.push_back(Kick());
    list.push_back(Snare(noise));
    list.push_back(Hat(noise, 0.07, 0.018, "hat", 36));
    list.push_back(Hat(noise, 0.40, 0.11, "open hat", 32));
    list.push_back(Bass());
    list.push_back(Pad());
    list.push_back(Pluck());
    list.push_back(Lead());
    list.push_back(Flute());
    return list;
}

}  // namespace compose
