// make-demo-xm OUT.xm: writes a small module of our own, composed here, with the XM writer: four
// channels over eight bars (two patterns, played twice) on two synthesized instruments, a
// plucked single-cycle tone and a noise hat. The build's stand-in song and a quick smoke test.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "tools/xmwriter/xm_writer.h"

namespace {

constexpr uint16_t CHANNELS = 4;
constexpr uint16_t ROWS = 64;
constexpr uint8_t KEY_OFF = 97;

// Note number 1..96 from a name-free index: octave 0..7, semitone 0..11 (C = 0).
constexpr uint8_t Note(int octave, int semitone) {
    return static_cast<uint8_t>(octave * 12 + semitone + 1);
}

// 32 values a cycle, looped: played at C-4 (8363 Hz) that is a middle C. Fundamental plus a
// soft third and fifth harmonic, at 60 % of full scale so that four voices seldom clip.
xm::Sample Tone() {
    xm::Sample s;
    s.format = xm::SampleFormat::pcm16;
    constexpr int CYCLE = 32;
    for (int i = 0; i < CYCLE; ++i) {
        const double t = 2.0 * std::numbers::pi * i / CYCLE;
        const double v = std::sin(t) + 0.3 * std::sin(3 * t) + 0.15 * std::sin(5 * t);
        s.values.push_back(static_cast<int16_t>(std::lround(v / 1.45 * 0.6 * 32767)));
    }
    s.loop_start = 0;
    s.loop_length = CYCLE;
    s.loop_type = 1;
    s.volume = 48;
    s.name = "tone";
    return s;
}

// A short burst of noise from a fixed linear congruential sequence, fading out linearly.
xm::Sample Hat() {
    xm::Sample s;
    s.format = xm::SampleFormat::pcm8;
    uint32_t state = 12345;
    constexpr int LENGTH = 1200;
    for (int i = 0; i < LENGTH; ++i) {
        state = state * 1103515245u + 12345u;
        const int noise = static_cast<int>((state >> 16) & 0xFF) - 128;  // -128..127
        const int faded = noise * (LENGTH - i) / LENGTH;
        s.values.push_back(static_cast<int16_t>(faded * 256));
    }
    s.volume = 24;
    s.name = "hat";
    return s;
}

xm::Instrument Pluck() {
    xm::Instrument in = xm::SingleSampleInstrument(Tone(), "pluck");
    // A fast attack, a decay to a low sustain level, and a release after key-off.
    in.volume_envelope.points = {{0, 64}, {6, 40}, {40, 16}, {120, 0}};
    in.volume_envelope.sustain = 2;
    in.volume_envelope.flags = 1 | 2;  // on, sustain
    in.fadeout = 0x400;
    in.vibrato_type = 0;
    in.vibrato_sweep = 16;
    in.vibrato_depth = 2;
    in.vibrato_rate = 12;
    return in;
}

// Bars of four beats, four rows a beat. Chords of the progression C, A minor, F, G.
struct Chord {
    int root;          // semitone of the bass
    int third, fifth;  // semitones above the root
};
constexpr Chord PROGRESSION[8] = {{0, 4, 7}, {9, 3, 7}, {5, 4, 7}, {7, 4, 7},
                                  {0, 4, 7}, {9, 3, 7}, {5, 4, 7}, {7, 4, 7}};

void WriteBar(xm::Pattern& p, int bar_in_pattern, const Chord& c, bool second_half) {
    const uint16_t top = static_cast<uint16_t>(bar_in_pattern * 16);
    // Bass on beats 1 and 3, an octave below the chord.
    p.At(top, 0, CHANNELS) = {Note(2, c.root), 1, 0, 0, 0};
    p.At(top + 8, 0, CHANNELS) = {Note(2, c.root), 1, 0, 0, 0};
    p.At(top + 14, 0, CHANNELS) = {KEY_OFF, 0, 0, 0, 0};
    // Chord tones arpeggiated by effect 0 on channel 1, held for the bar.
    p.At(top, 1, CHANNELS) = {Note(4, c.root), 1, 0x10 + 32, 0,
                              static_cast<uint8_t>(c.third << 4 | c.fifth)};
    for (uint16_t r = 1; r < 16; ++r)
        p.At(top + r, 1, CHANNELS).param = static_cast<uint8_t>(c.third << 4 | c.fifth);
    // A melody of chord tones on channel 2, rising in the second half of the song.
    const int tones[4] = {0, c.third, c.fifth, 12};
    for (int beat = 0; beat < 4; ++beat) {
        const int semitone = c.root + tones[second_half ? 3 - beat : beat];
        p.At(top + beat * 4, 2, CHANNELS) = {Note(5 + semitone / 12, semitone % 12), 1, 0, 0, 0};
    }
    // The hat on every off-beat row pair.
    for (uint16_t r = 2; r < 16; r += 4)
        p.At(top + r, 3, CHANNELS) = {Note(6, 0), 2, 0, 0, 0};
}

xm::Module Compose() {
    xm::Module m;
    m.name = "vokze demo";
    m.channels = CHANNELS;
    m.speed = 6;
    m.bpm = 125;
    m.orders = {0, 1, 0, 1};
    m.patterns.resize(2);
    for (int p = 0; p < 2; ++p) {
        m.patterns[p].rows = ROWS;
        for (int bar = 0; bar < 4; ++bar)
            WriteBar(m.patterns[p], bar, PROGRESSION[p * 4 + bar], p == 1);
    }
    m.instruments.push_back(Pluck());
    m.instruments.push_back(xm::SingleSampleInstrument(Hat(), "hat"));
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::printf("usage: make-demo-xm OUT.xm\n\nWrites the demo module to OUT.xm.\n");
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: make-demo-xm OUT.xm\n");
        return 2;
    }
    const std::vector<uint8_t> bytes = xm::Write(Compose());
    FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::fprintf(stderr, "make-demo-xm: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "make-demo-xm: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    return 0;
}
