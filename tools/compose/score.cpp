// The score of the program's song: A minor, 125 BPM at speed 6 (a row is a sixteenth note,
// 0.12 s; a bar is 16 rows), ten channels. Patterns are written with a tracker-like line
// notation, one token per row, and the effects are placed where the music needs them.
//
//   order  pattern      bars   time (s)   chords
//   0      intro 1      4      0.00       Am F C G       pads fade in, flute motif
//   1      intro 2      4      7.68       Am F C G       bass, kick, pluck arpeggios
//   2-3    theme        8      15.36      Am F C G x2    full groove, lead theme
//   4-5    interlude    8      30.72      F G Em Am, Dm G C E   half time, flute, glides
//   6      breakdown    4      46.08      F G Em Am      no drums, pluck and pads
//   7      build        4      53.76      F G Em E       snare roll looped, riser
//   8-9    theme again  8      61.44      Am F C G x2    lead and flute in thirds
//   10-12  climax       12     76.80      Am F C G x2, Dm G C E
//   13     outro        4      99.84      Am F C G       soft flute theme
//   14     ending       4+15r  107.52     F G Am         final chord rings out; 117.00 end
#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/compose/compose.h"

namespace compose {
namespace {

constexpr uint16_t CHANNELS = 10;
enum Channel : int {
    CH_KICK,
    CH_SNARE,
    CH_HAT,
    CH_BASS,
    CH_PAD1,
    CH_PAD2,
    CH_PAD3,
    CH_PLUCK,
    CH_LEAD,
    CH_FLUTE,
};

// Effect numbers as in the pattern data.
constexpr uint8_t FX_ARPEGGIO = 0x0, FX_PORTA_UP = 0x1, FX_PORTA_DOWN = 0x2, FX_TONE_PORTA = 0x3,
                  FX_VIBRATO = 0x4, FX_PANNING = 0x8, FX_VOL_SLIDE = 0xA, FX_SET_VOLUME = 0xC,
                  FX_EXTENDED = 0xE, FX_GLOBAL_VOLUME = 0x10, FX_GLOBAL_SLIDE = 0x11;
constexpr uint8_t LOOP_START = 0x60;  // E60; E6y loops back y times
constexpr uint8_t KEY_OFF = 97;

// Volume-column bytes.
constexpr uint8_t Vol(int v) {
    return static_cast<uint8_t>(0x10 + v);
}  // set 0..64
constexpr uint8_t Pan(int y) {
    return static_cast<uint8_t>(0xC0 + y);
}  // panning 16 x y
constexpr uint8_t SLIDE_DOWN = 0x60, SLIDE_UP = 0x70;  // + y: y per tick, every tick
constexpr uint8_t FINE_DOWN = 0x80;                    // + y: y on the row tick only

constexpr int BAR = 16;  // rows

// "A4", "C#5", "Bb3" to a cell note (C-0 is 1).
int Note(std::string_view s) {
    static constexpr int SEMITONE[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (s.size() < 2 || s[0] < 'A' || s[0] > 'G') throw std::invalid_argument(std::string(s));
    int semi = SEMITONE[s[0] - 'A'];
    size_t i = 1;
    if (s[i] == '#')
        semi += 1, ++i;
    else if (s[i] == 'b')
        semi -= 1, ++i;
    if (i >= s.size() || s[i] < '0' || s[i] > '7') throw std::invalid_argument(std::string(s));
    return (s[i] - '0') * 12 + semi + 1;
}

// Moves a note by whole steps of the A minor scale (a sharp counts as its natural degree).
int Diatonic(int note, int steps) {
    static constexpr int DEGREE[12] = {0, 0, 1, 1, 2, 3,
                                       3, 4, 4, 5, 5, 6};  // C..B -> C D E F G A B
    static constexpr int SEMITONE[7] = {0, 2, 4, 5, 7, 9, 11};
    int n = note - 1;
    int index = n / 12 * 7 + DEGREE[n % 12] + steps;  // scale steps from C-0, never negative here
    return index / 7 * 12 + SEMITONE[index % 7] + 1;
}

struct Chord {
    int bass;                // root in the bass register
    std::array<int, 3> pad;  // close voicing around middle C
    int pluck;               // root for the pluck's arpeggio
    uint8_t arpeggio;        // 0xy: semitones of the third and fifth above the root
};

const Chord AM{Note("A2"), {Note("A3"), Note("C4"), Note("E4")}, Note("A4"), 0x37};
const Chord FM{Note("F2"), {Note("A3"), Note("C4"), Note("F4")}, Note("F4"), 0x47};
const Chord CM{Note("C3"), {Note("G3"), Note("C4"), Note("E4")}, Note("C5"), 0x47};
const Chord GM{Note("G2"), {Note("G3"), Note("B3"), Note("D4")}, Note("G4"), 0x47};
const Chord DM{Note("D3"), {Note("A3"), Note("D4"), Note("F4")}, Note("D5"), 0x37};
const Chord EM{Note("E2"), {Note("G3"), Note("B3"), Note("E4")}, Note("E4"), 0x37};
const Chord E7{Note("E2"), {Note("G#3"), Note("B3"), Note("E4")}, Note("E4"), 0x47};

using Bars = std::array<Chord, 4>;
// The chord of bar b (0 or more) of a four-bar line.
const Chord& BarOf(const Bars& bars, int b) {
    return bars[static_cast<size_t>(b % 4)];
}
const Bars MAIN{AM, FM, CM, GM};
const Bars INTERLUDE_1{FM, GM, EM, AM};
const Bars INTERLUDE_2{DM, GM, CM, E7};
const Bars BUILD{FM, GM, EM, E7};

struct Pat {
    xm::Pattern p;
    explicit Pat(int rows) {
        p.rows = static_cast<uint16_t>(rows);
        p.cells.resize(size_t(rows) * CHANNELS);
    }
    xm::Cell& At(int row, int ch) { return p.cells.at(static_cast<size_t>(row * CHANNELS + ch)); }
    void Fx(int row, int ch, uint8_t effect, uint8_t param) {
        At(row, ch).effect = effect;
        At(row, ch).param = param;
    }
    void Vc(int row, int ch, uint8_t v) { At(row, ch).volume = v; }
    void Hit(int row, int ch, int note, uint8_t instrument, uint8_t volume = 0) {
        xm::Cell& c = At(row, ch);
        c.note = static_cast<uint8_t>(note);
        c.instrument = instrument;
        c.volume = volume;
    }

    // A melody line from `row0`, one token per row: a note, "." (hold), "=" (key-off); a note
    // ending in "~" glides there with tone portamento at `glide` instead of restarting. Notes
    // held for 6 rows or more get vibrato `vibrato` (4xy) from their fourth row on.
    void Line(int ch, uint8_t instrument, int row0, std::string_view text, uint8_t volume = 0,
              uint8_t vibrato = 0, uint8_t glide = 0x0C) {
        std::vector<std::string_view> tokens;
        for (size_t i = 0; i < text.size();) {
            while (i < text.size() && text[i] == ' ')
                ++i;
            size_t j = i;
            while (j < text.size() && text[j] != ' ')
                ++j;
            if (j > i) tokens.push_back(text.substr(i, j - i));
            i = j;
        }
        for (size_t t = 0; t < tokens.size(); ++t) {
            std::string_view tok = tokens[t];
            int row = row0 + static_cast<int>(t);
            if (tok == ".") continue;
            if (tok == "=") {
                At(row, ch).note = KEY_OFF;
                continue;
            }
            bool slide = tok.back() == '~';
            if (slide) tok.remove_suffix(1);
            size_t hold = 1;
            while (t + hold < tokens.size() && tokens[t + hold] == ".")
                ++hold;
            // A glide keeps sliding (3xx with the remembered speed) for up to four rows.
            size_t glide_rows = slide ? std::min<size_t>(hold, 4) : 0;
            if (slide) {
                At(row, ch).note = static_cast<uint8_t>(Note(tok));
                for (size_t k = 0; k < glide_rows; ++k)
                    Fx(row + static_cast<int>(k), ch, FX_TONE_PORTA, k == 0 ? glide : 0);
            } else {
                Hit(row, ch, Note(tok), instrument, volume);
            }
            size_t from = std::max<size_t>(3, glide_rows);
            if (vibrato && hold >= 6)
                for (size_t k = from; k < hold; ++k)
                    Fx(row + static_cast<int>(k), ch, FX_VIBRATO, k == from ? vibrato : 0);
        }
    }

    // A bass figure per bar: "R" root, "O" octave above, "F" fifth above, "~" suffix glides.
    void Bass(const Bars& bars, std::string_view figure, int first_bar = 0, int bar_count = 4) {
        for (int b = first_bar; b < first_bar + bar_count; ++b) {
            std::string line;
            for (char c : figure) {
                switch (c) {
                    case 'R':
                        line += NoteName(BarOf(bars, b).bass);
                        break;
                    case 'O':
                        line += NoteName(BarOf(bars, b).bass + 12);
                        break;
                    case 'F':
                        line += NoteName(BarOf(bars, b).bass + 7);
                        break;
                    default:
                        line += c;
                }
            }
            Line(CH_BASS, BASS, b * BAR, line, 0, 0, 0x08);
        }
    }

    // Pad chords, one per bar, spread left, centre and right by the volume column.
    void Pads(const Bars& bars, int first_bar = 0, int bar_count = 4) {
        for (int b = first_bar; b < first_bar + bar_count; ++b)
            for (int v = 0; v < 3; ++v)
                Hit(b * BAR, CH_PAD1 + v, BarOf(bars, b).pad[static_cast<size_t>(v)], PAD,
                    Pan(v == 0   ? 5
                        : v == 1 ? 8
                                 : 11));
    }

    // Pad swells within each bar: up by 6 a row for three rows, then back down.
    void Swells(int first_bar = 0, int bar_count = 4) {
        for (int b = first_bar; b < first_bar + bar_count; ++b)
            for (int v = 0; v < 3; ++v)
                for (int r = 0; r < 3; ++r) {
                    Vc(b * BAR + 6 + r, CH_PAD1 + v, SLIDE_UP + 1);
                    Vc(b * BAR + 12 + r, CH_PAD1 + v, SLIDE_DOWN + 1);
                }
    }

    // Pluck arpeggios: the chord's root every `step` rows with 0xy; `pan_swap` alternates it
    // between left and right, otherwise `volume` sets the volume column.
    void Plucks(const Bars& bars, int step, bool pan_swap, uint8_t volume = 0, int first_bar = 0,
                int bar_count = 4) {
        for (int b = first_bar; b < first_bar + bar_count; ++b)
            for (int r = 0; r < BAR; r += step) {
                int row = b * BAR + r;
                uint8_t vc = pan_swap ? Pan((r / step) % 2 ? 12 : 4) : volume;
                Hit(row, CH_PLUCK, BarOf(bars, b).pluck, PLUCK, vc);
                Fx(row, CH_PLUCK, FX_ARPEGGIO, BarOf(bars, b).arpeggio);
            }
    }

    // Hi-hat on `row`, panned a little right by 8xx.
    void HatAt(int row, bool open, int volume) {
        Hit(row, CH_HAT, Note("C4"), open ? OPEN_HAT : HAT, Vol(volume));
        Fx(row, CH_HAT, FX_PANNING, 0xA0);
    }

    static std::string NoteName(int note) {
        static constexpr const char* NAMES[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                  "F#", "G",  "G#", "A",  "A#", "B"};
        int n = note - 1;
        return std::string(NAMES[n % 12]) + static_cast<char>('0' + n / 12);
    }
};

const int C4 = Note("C4");  // drums play at their recorded rate on C-4

// The main groove: kick on 1 and 3 (with a push before 3 every other bar), snare on 2 and
// 4, eighth hats with the off-beats louder; the climax opens the off-beat hats and adds
// kicks. A fill takes the last three beats of the last bar.
void Groove(Pat& p, bool climax, bool fill) {
    for (int b = 0; b < 4; ++b) {
        int r = b * BAR;
        p.Hit(r + 0, CH_KICK, C4, KICK);
        p.Hit(r + 8, CH_KICK, C4, KICK);
        if (b % 2) p.Hit(r + 6, CH_KICK, C4, KICK, Vol(40));
        if (climax) p.Hit(r + 10, CH_KICK, C4, KICK, Vol(44));
        p.Hit(r + 4, CH_SNARE, C4, SNARE);
        p.Hit(r + 12, CH_SNARE, C4, SNARE);
        if (climax) p.Hit(r + 15, CH_SNARE, C4, SNARE, Vol(14));
        for (int i = 0; i < 8; ++i) {
            bool off = i % 2;
            p.HatAt(r + 2 * i, climax && off, off ? 26 : 16);
        }
    }
    if (fill) {
        const int rows[] = {52, 54, 56, 58, 60, 61, 62, 63};
        int v = 22;
        for (int row : rows) {
            p.Hit(row, CH_SNARE, C4, SNARE, Vol(v));
            v += 4;
        }
    }
}

// Half time for the interlude: kick on 1 and the "and" of 2, snare on 3, quarter hats.
void HalfTime(Pat& p) {
    for (int b = 0; b < 4; ++b) {
        int r = b * BAR;
        p.Hit(r + 0, CH_KICK, C4, KICK, Vol(52));
        p.Hit(r + 10, CH_KICK, C4, KICK, Vol(40));
        p.Hit(r + 8, CH_SNARE, C4, SNARE, Vol(40));
        for (int q = 0; q < 4; ++q)
            p.HatAt(r + 4 * q, false, q % 2 ? 20 : 14);
        p.HatAt(r + 14, true, 12);
    }
}

// Melody lines, one bar each (16 tokens).
constexpr const char* THEME[8] = {
    "E5 . . . . . D5 . C5 . . . B4 . C5 .",  // Am
    "A4 . . . . . . . . . . . C5 . . .",     // F
    "G4 . . . . . E5 . . . D5 . C5 . . .",   // C
    "D5 . . . . . . . B4 . . . G4 . = .",    // G
    "E5 . . . . . D5 . C5 . . . E5 . A5 .",  // Am
    "A5 . . . G5 . F5 . . . E5 . . . C5 .",  // F
    "E5 . . . D5 . C5 . . . G4 . . . C5 .",  // C
    "B4 . . . . . . . D5 . . . . . = .",     // G
};
constexpr const char* CLIMAX[4] = {
    "A5 . . . . . G5 . E5 . . . C5 . E5 .",  // Am
    "F5 . . . E5 . F5 . A5 . . . . . G5 .",  // F
    "G5 . . . . . E5 . C5 . . . E5 . G5 .",  // C
    "B5 . . . A5 . G5 . D5 . . . . . . .",   // G
};
constexpr const char* CLIMAX_TURN[4] = {
    "A5 . . . . . F5 . D5 . . . F5 . A5 .",  // Dm
    "B5 . . . . . G5 . D5 . . . G5 . B5 .",  // G
    "C6 . . . . . . . B5 . . . G5 . E5 .",   // C
    "G#5 . . . . . . . . . . . B5 . = .",    // E
};
constexpr const char* INTERLUDE[8] = {
    "C5 . . . . . . . . . . . A4 . . .",    // F
    "B4 . . . . . . . D5 . . . . . . .",    // G
    "E5 . . . . . . . . . . . G5~ . . .",   // Em
    "E5~ . . . . . . . . . . . . . = .",    // Am
    "F5 . . . . . . . E5 . . . D5 . . .",   // Dm
    "D5 . . . . . . . B4 . . . G4 . . .",   // G
    "C5 . . . . . . . E5 . . . G5~ . . .",  // C
    "G#5 . . . . . . . . . . . B5~ . = .",  // E
};

// The same line a third lower in the scale, for the second voice; over the E major chord
// its G is raised to G#.
std::string Harmony(std::string_view line, bool over_e) {
    std::string out;
    size_t i = 0;
    while (i < line.size()) {
        size_t j = line.find(' ', i);
        if (j == std::string_view::npos) j = line.size();
        std::string_view tok = line.substr(i, j - i);
        if (!out.empty()) out += ' ';
        if (tok == "." || tok == "=") {
            out += tok;
        } else {
            int n = Diatonic(Note(tok), -2);
            if (over_e && (n - 1) % 12 == 7) ++n;
            out += Pat::NoteName(n);
        }
        i = j + 1;
    }
    return out;
}

void Melody(Pat& p, int ch, uint8_t instrument, const char* const* lines, uint8_t volume,
            uint8_t vibrato) {
    for (int b = 0; b < 4; ++b)
        p.Line(ch, instrument, b * BAR, lines[b], volume, vibrato);
}
void Harmonize(Pat& p, const Bars& bars, const char* const* lines, uint8_t volume) {
    for (int b = 0; b < 4; ++b)
        p.Line(CH_FLUTE, FLUTE, b * BAR, Harmony(lines[b], BarOf(bars, b).pad[0] == E7.pad[0]),
               volume, 0x44);
}

constexpr const char* GROOVE_BASS = "R . = R . . O . R . = R . . O .";
constexpr const char* LONG_BASS = "R . . . . . . . . . . . . . = .";

Pat Intro1() {
    Pat p(64);
    p.Pads(MAIN);
    // Global volume fades in over the first 12 rows: 4 + 12 rows x 5 ticks x 1 = 64. It is
    // set on channel 0, so it already holds when the voices of row 0 are updated.
    p.Fx(0, CH_KICK, FX_GLOBAL_VOLUME, 4);
    for (int r = 1; r <= 12; ++r)
        p.Fx(r, CH_KICK, FX_GLOBAL_SLIDE, r == 1 ? 0x10 : 0);
    p.Line(CH_FLUTE, FLUTE, 16, "A4 . . . . . . . C5 . . . . . . .", Vol(40), 0x34);
    p.Line(CH_FLUTE, FLUTE, 32, "E5 . . . . . . . D5 . . . C5 . . .", Vol(40), 0x34);
    p.Line(CH_FLUTE, FLUTE, 48, "D5 . . . . . . . . . . . = . . .", Vol(40), 0x34);
    for (int r = 32; r < 64; r += 2)
        p.HatAt(r, false, r % 4 ? 14 : 9);
    return p;
}

Pat Intro2() {
    Pat p(64);
    p.Pads(MAIN);
    p.Bass(MAIN, LONG_BASS);
    for (int b = 0; b < 4; ++b) {
        p.Hit(b * BAR, CH_KICK, C4, KICK, Vol(44));
        p.Hit(b * BAR + 8, CH_KICK, C4, KICK, Vol(40));
        // The pluck comes in a little louder each bar.
        p.Plucks(MAIN, 2, false, Vol(12 + 4 * b), b, 1);
    }
    for (int r = 0; r < 64; r += 2)
        p.HatAt(r, false, r % 4 ? 20 : 12);
    const int fill[] = {56, 58, 60, 61, 62, 63};
    for (int i = 0; i < 6; ++i)
        p.Hit(fill[i], CH_SNARE, C4, SNARE, Vol(18 + 5 * i));
    return p;
}

Pat Theme(int half, bool with_harmony, bool fill) {
    Pat p(64);
    p.Pads(MAIN);
    p.Bass(MAIN, GROOVE_BASS);
    Groove(p, false, fill);
    Melody(p, CH_LEAD, LEAD, THEME + 4 * half, 0, 0x46);
    if (with_harmony) {
        Harmonize(p, MAIN, THEME + 4 * half, Vol(34));
        p.Plucks(MAIN, 4, true);
    }
    if (half == 1) {
        // The last note falls away: portamento down before its key-off.
        p.Fx(60, CH_LEAD, FX_PORTA_DOWN, 0x06);
        p.Fx(61, CH_LEAD, FX_PORTA_DOWN, 0);
    }
    return p;
}

Pat Interlude(int half) {
    const Bars& bars = half ? INTERLUDE_2 : INTERLUDE_1;
    Pat p(64);
    p.Pads(bars);
    p.Swells();
    HalfTime(p);
    // Bass: long roots with an octave leap on 3, and a glide into each new root.
    p.Bass(bars, "R . . . . . . . O . . . R . . .", 0, 1);
    p.Bass(bars, "R~ . . . . . . . O . . . R . . .", 1, 3);
    Melody(p, CH_FLUTE, FLUTE, INTERLUDE + 4 * half, Vol(56), 0x48);
    // A long note fades a little at its end (volume slide down).
    p.Fx(56, CH_FLUTE, FX_VOL_SLIDE, 0x01);
    p.Fx(57, CH_FLUTE, FX_VOL_SLIDE, 0);
    return p;
}

Pat Breakdown() {
    Pat p(64);
    const Bars& bars = INTERLUDE_1;
    p.Pads(bars);
    p.Swells();
    p.Bass(bars, "R . . . R . . . R . . . R . . .");
    p.Plucks(bars, 2, true);
    for (int r = 0; r < 64; r += 4)
        p.HatAt(r + 2, false, 12);
    p.Line(CH_FLUTE, FLUTE, 32, "E5 . . . . . . . . . . . D5 . . .", Vol(44), 0x46);
    p.Line(CH_FLUTE, FLUTE, 48, "C5 . . . . . . . B4 . . . . . = .", Vol(44), 0x46);
    return p;
}

// The build: its last bar is rows 48..51 played four times (E60 ... E63), so the pattern
// has 52 rows and lasts 64. Inside the loop the snare plays without an instrument number,
// which keeps its volume, so the volume slide on two of its rows rises with every pass.
Pat Build() {
    Pat p(52);
    p.Pads(BUILD);
    p.Bass(BUILD, "R . R . R . R . R . R . R . R .", 0, 3);
    p.Line(CH_BASS, BASS, 48, "E2 . E3 .");
    p.Plucks(BUILD, 2, true, 0, 0, 3);
    for (int r : {48, 50}) {
        p.Hit(r, CH_PLUCK, E7.pluck, PLUCK, Pan(r == 48 ? 4 : 12));
        p.Fx(r, CH_PLUCK, FX_ARPEGGIO, E7.arpeggio);
    }
    for (int r = 0; r < 52; r += 4)
        p.Hit(r, CH_KICK, C4, KICK, Vol(48));
    for (int r = 0; r < 32; r += 2)
        p.HatAt(r, false, r % 4 ? 22 : 14);
    p.Hit(4, CH_SNARE, C4, SNARE);
    p.Hit(12, CH_SNARE, C4, SNARE);
    p.Hit(20, CH_SNARE, C4, SNARE);
    p.Hit(28, CH_SNARE, C4, SNARE);
    for (int r = 32; r < 44; r += 2)
        p.Hit(r, CH_SNARE, C4, SNARE, Vol(28));
    p.Hit(44, CH_SNARE, C4, SNARE);
    p.Fx(44, CH_SNARE, FX_SET_VOLUME, 16);
    for (int r = 45; r < 52; ++r)
        p.At(r, CH_SNARE).note = static_cast<uint8_t>(C4);
    p.Fx(48, CH_SNARE, FX_VOL_SLIDE, 0x10);  // +1 a tick, +5 a row: 16 + 4 x 2 x 5 = 56
    p.Fx(50, CH_SNARE, FX_VOL_SLIDE, 0);
    p.Fx(48, CH_FLUTE, FX_EXTENDED, LOOP_START);
    p.Fx(51, CH_FLUTE, FX_EXTENDED, LOOP_START + 3);
    // Riser: the lead slides up from E-4 by 4 period units a tick (31 rows: ~10 semitones)
    // while the volume column raises it from 8 to 50.
    p.Hit(32, CH_LEAD, Note("E4"), LEAD, Vol(8));
    for (int r = 33; r < 52; ++r)
        p.Fx(r, CH_LEAD, FX_PORTA_UP, r == 33 ? 0x01 : 0);
    for (int r : {36, 40, 44, 48})
        p.Vc(r, CH_LEAD, SLIDE_UP + 1);
    return p;
}

Pat Climax(int part) {
    const Bars& bars = part == 2 ? INTERLUDE_2 : MAIN;
    const char* const* lines = part == 0 ? CLIMAX : part == 1 ? THEME + 4 : CLIMAX_TURN;
    Pat p(64);
    p.Pads(bars);
    p.Bass(bars, "R . O . R . O . R . O . R . O .");
    Groove(p, true, part == 1);
    Melody(p, CH_LEAD, LEAD, lines, Vol(62), 0x46);
    Harmonize(p, bars, lines, Vol(40));
    p.Plucks(bars, 2, true);
    return p;
}

Pat Outro() {
    Pat p(64);
    p.Pads(MAIN);
    p.Bass(MAIN, LONG_BASS);
    Melody(p, CH_FLUTE, FLUTE, THEME, Vol(46), 0x44);
    for (int b = 0; b < 4; ++b)
        p.Hit(b * BAR, CH_KICK, C4, KICK, Vol(40));
    for (int r = 0; r < 64; r += 2)
        p.HatAt(r, false, r % 4 ? 16 : 10);
    return p;
}

// The ending: F and G, then the A minor chord struck at row 32 and left to ring; every
// voice is released or faded by about row 72 (116.2 s), and the pattern ends after row 78,
// at 117.00 s.
Pat Ending() {
    Pat p(79);
    const Bars bars{FM, GM, AM, AM};
    p.Pads(bars, 0, 3);
    for (int v = 0; v < 3; ++v)
        p.At(58, CH_PAD1 + v).note = KEY_OFF;
    p.Line(CH_BASS, BASS, 0, "F2 . . . . . . . . . . . C3 . . .");
    p.Line(CH_BASS, BASS, 16, "G2 . . . . . . . . . . . D3 . . .");
    p.Line(CH_BASS, BASS, 32, "A2 . . . . . . . . . . . . . . .");
    p.At(58, CH_BASS).note = KEY_OFF;
    p.Line(CH_LEAD, LEAD, 0, "C5 . . . . . . . A4 . . . . . . .", Vol(56), 0x46);
    p.Line(CH_LEAD, LEAD, 16, "B4 . . . . . . . D5 . . . . . . .", Vol(56), 0x46);
    p.Line(CH_LEAD, LEAD, 32, "A4 . . . . . . . . . . . . . . .", Vol(56), 0x46);
    for (int r = 48; r < 64; ++r)
        p.Fx(r, CH_LEAD, FX_VIBRATO, 0);
    for (int r = 40; r < 62; ++r)
        p.Vc(r, CH_LEAD, FINE_DOWN + 2);  // 56 -> 12 by row 61, then released
    p.At(62, CH_LEAD).note = KEY_OFF;
    int plucks[] = {0, 4, 8, 12, 16, 20, 24, 28, 32, 40, 48, 56};
    for (int r : plucks) {
        const Chord& c = BarOf(bars, r / BAR);
        p.Hit(r, CH_PLUCK, c.pluck, PLUCK, r < 32 ? Pan(r % 8 ? 12 : 4) : Vol(26 - (r - 32) / 2));
        p.Fx(r, CH_PLUCK, FX_ARPEGGIO, c.arpeggio);
    }
    for (int r : {0, 16}) {
        p.Hit(r, CH_KICK, C4, KICK, Vol(48));
        p.HatAt(r, false, 18);
    }
    p.Hit(32, CH_KICK, C4, KICK);
    p.HatAt(32, true, 30);
    p.Hit(24, CH_SNARE, C4, SNARE, Vol(30));
    p.Hit(28, CH_SNARE, C4, SNARE, Vol(36));
    p.Hit(30, CH_SNARE, C4, SNARE, Vol(40));
    return p;
}

}  // namespace

xm::Module ComposeSong() {
    xm::Module m;
    m.name = "vok - ze";
    m.channels = CHANNELS;
    m.restart = 0;
    m.flags = 1;  // linear frequency table
    m.speed = 6;
    m.bpm = 125;  // 960 frames a tick, 0.12 s a row
    m.instruments = MakeInstruments();

    std::vector<Pat> pats;
    pats.push_back(Intro1());                // 0
    pats.push_back(Intro2());                // 1
    pats.push_back(Theme(0, false, false));  // 2
    pats.push_back(Theme(1, false, true));   // 3
    pats.push_back(Interlude(0));            // 4
    pats.push_back(Interlude(1));            // 5
    pats.push_back(Breakdown());             // 6
    pats.push_back(Build());                 // 7
    pats.push_back(Theme(0, true, false));   // 8
    pats.push_back(Theme(1, true, true));    // 9
    pats.push_back(Climax(0));               // 10
    pats.push_back(Climax(1));               // 11
    pats.push_back(Climax(2));               // 12
    pats.push_back(Outro());                 // 13
    pats.push_back(Ending());                // 14
    for (Pat& p : pats)
        m.patterns.push_back(std::move(p.p));
    m.orders = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    return m;
}

std::vector<uint8_t> ComposeBytes() {
    return xm::Write(ComposeSong());
}

}  // namespace compose
