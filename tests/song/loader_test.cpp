// The XM loader on modules written byte by byte: what it rejects, how it fills pattern slots,
// unpacks cells, filters the title, decodes the three sample forms, normalises loops and
// writes guard values, fixes up instruments, follows short headers, and loads truncated data.
#include "song/loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "player/player.h"
#include "song/song.h"
#include "song/source.h"
#include "tests/support/song_fixture.h"
#include "tools/xmwriter/xm_writer.h"

namespace {

class Loader : public ::testing::Test {
  protected:
    void TearDown() override { UnloadSong(); }
};

// One 64-row pattern, `channels` channels, no instruments.
xm::Module Base(uint16_t channels = 4) {
    xm::Module m;
    m.channels = channels;
    m.patterns.resize(1);
    return m;
}

xm::Sample Pcm8(std::vector<int16_t> values) {
    xm::Sample s;
    s.format = xm::SampleFormat::pcm8;
    s.values = std::move(values);
    return s;
}

std::vector<int16_t> Data(const Sample& s, size_t count) {
    return std::vector<int16_t>(s.data, s.data + count);
}

const Sample& FirstSample() {
    return *song.instruments[0].samples[0];
}

TEST_F(Loader, RejectsOnlyPastItsLimits) {
    struct Case {
        const char* what;
        void (*change)(xm::Module&);
        bool loads;
    };
    const Case cases[] = {
        {"plain module", [](xm::Module&) {}, true},
        {"pattern count 0", [](xm::Module& m) { m.pattern_count = 0; }, false},
        {"song length 0", [](xm::Module& m) { m.song_length = 0; }, false},
        {"song length 256", [](xm::Module& m) { m.song_length = 256; }, true},
        {"song length 257", [](xm::Module& m) { m.song_length = 257; }, false},
        {"channels 0", [](xm::Module& m) { m.channel_word = 0; }, false},
        {"channels 64", [](xm::Module& m) { m.channels = 64; }, true},
        {"channels 65", [](xm::Module& m) { m.channel_word = 65; }, false},
        // Only the low byte counts: 0x0104 is 4 channels.
        {"channel word 0x0104", [](xm::Module& m) { m.channel_word = 0x0104; }, true},
        {"rows 0 with data",
         [](xm::Module& m) {
             m.patterns[0].rows = 0;
             m.patterns[0].packed_override = std::vector<uint8_t>{0x80};
         },
         false},
        {"rows 256 with data", [](xm::Module& m) { m.patterns[0].rows = 256; }, true},
        {"rows 257 with data", [](xm::Module& m) { m.patterns[0].rows = 257; }, false},
        {"rows 0 without data",
         [](xm::Module& m) {
             m.patterns[0].rows = 0;
             m.patterns[0].no_data = true;
         },
         true},
        {"rows 300 without data",
         [](xm::Module& m) {
             m.patterns[0].rows = 300;
             m.patterns[0].no_data = true;
         },
         true},
        {"16 samples",
         [](xm::Module& m) {
             m.instruments.push_back(xm::SingleSampleInstrument(Pcm8({0})));
             m.instruments[0].samples.resize(16);
         },
         true},
        {"17 samples",
         [](xm::Module& m) {
             m.instruments.push_back(xm::SingleSampleInstrument(Pcm8({0})));
             m.instruments[0].samples.resize(17);
         },
         false},
        {"sample header 41",
         [](xm::Module& m) {
             m.instruments.push_back(xm::SingleSampleInstrument(Pcm8({0})));
             m.instruments[0].sample_header_size = 41;
         },
         false},
        {"sample header 41, no samples",
         [](xm::Module& m) {
             m.instruments.push_back({});
             m.instruments[0].sample_header_size = 41;
         },
         true},
        {"sample of 2^22 - 1 values",
         [](xm::Module& m) {
             m.instruments.push_back(xm::SingleSampleInstrument(Pcm8({0})));
             m.instruments[0].samples[0].length_bytes = (1u << 22) - 1;
         },
         true},
        {"sample of 2^22 values",
         [](xm::Module& m) {
             m.instruments.push_back(xm::SingleSampleInstrument(Pcm8({0})));
             m.instruments[0].samples[0].length_bytes = 1u << 22;
         },
         false},
        {"16-bit sample of 2^23 bytes",
         [](xm::Module& m) {
             m.instruments.push_back(xm::SingleSampleInstrument(Pcm8({0})));
             m.instruments[0].samples[0].format = xm::SampleFormat::pcm16;
             m.instruments[0].samples[0].length_bytes = 1u << 23;
         },
         false},
    };
    for (const Case& c : cases) {
        xm::Module m = Base();
        c.change(m);
        EXPECT_EQ(testkit::LoadXm(m), c.loads) << c.what;
    }
}

TEST_F(Loader, FillsPatternSlotsUpToTheHighestUsedOrder) {
    struct Case {
        std::vector<uint8_t> orders;
        uint16_t song_length;
        size_t file_patterns;
        uint16_t expected_slots;
    };
    const Case cases[] = {
        {{0, 20, 3}, 3, 17, 21},  // 17..20 become empty slots
        {{0, 10}, 2, 17, 17},     // all file patterns load even when unused
        {{0, 1, 200}, 2, 2, 2},   // entries past the song length do not count
    };
    for (const Case& c : cases) {
        xm::Module m = Base(2);
        m.orders = c.orders;
        m.song_length = c.song_length;
        m.patterns.resize(c.file_patterns);
        for (auto& p : m.patterns)
            p.rows = 8;
        ASSERT_TRUE(testkit::LoadXm(m));
        ASSERT_EQ(song.pattern_count, c.expected_slots);
        for (uint16_t p = 0; p < song.pattern_count; ++p) {
            const Pattern& pattern = song.patterns[p];
            const bool from_file = p < c.file_patterns;
            EXPECT_EQ(pattern.row_count, from_file ? 8 : EMPTY_PATTERN_ROWS) << p;
            ASSERT_NE(pattern.cells, nullptr) << p;
            const PatternCell& last = pattern.cells[pattern.row_count * 2 - 1];
            EXPECT_EQ(last.note | last.instrument | last.volume | last.effect | last.param, 0);
        }
    }
}

TEST_F(Loader, PatternWithoutDataKeepsItsRowCountAndHasNoCells) {
    xm::Module m = Base();
    m.patterns[0].no_data = true;
    ASSERT_TRUE(testkit::LoadXm(m));
    EXPECT_EQ(song.patterns[0].row_count, 64);
    EXPECT_EQ(song.patterns[0].cells, nullptr);
}

TEST_F(Loader, UnpacksCellsAndDropsUnknownInstruments) {
    xm::Module m = Base(1);
    m.patterns[0].rows = 6;
    m.instruments.resize(2);
    // Empty; note+instrument; effect+param; full plain cell; instrument 3 of 2; all by mask
    // with bits 5 and 6 set as well.
    m.patterns[0].packed_override = std::vector<uint8_t>{0x80,                          //
                                                         0x83, 0x31, 0x01,              //
                                                         0x98, 0x0F, 0x03,              //
                                                         0x31, 0x02, 0x40, 0x0C, 0x20,  //
                                                         0x82, 0x03,                    //
                                                         0xFF, 0x61, 0x01, 0x10, 0x21, 0x99};
    ASSERT_TRUE(testkit::LoadXm(m));
    const PatternCell expected[6] = {{0, 0, 0, 0, 0},    {0x31, 1, 0, 0, 0},
                                     {0, 0, 0, 0x0F, 3}, {0x31, 2, 0x40, 0x0C, 0x20},
                                     {0, 0, 0, 0, 0},    {0x61, 1, 0x10, 0x21, 0x99}};
    for (int i = 0; i < 6; ++i) {
        const PatternCell& c = song.patterns[0].cells[i];
        EXPECT_EQ(std::memcmp(&c, &expected[i], sizeof c), 0) << "cell " << i;
    }

    // With no instruments, every instrument byte reads as 0.
    m.instruments.clear();
    ASSERT_TRUE(testkit::LoadXm(m));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(song.patterns[0].cells[i].instrument, 0) << i;
}

TEST_F(Loader, WriterPacksCellsTheLoaderReadsBack) {
    xm::Module m = Base(3);
    m.patterns[0].rows = 4;
    m.instruments.resize(1);
    m.patterns[0].At(0, 0, 3) = {1, 1, 0x10, 0x0A, 0x0F};  // every field: the plain form
    m.patterns[0].At(1, 2, 3) = {0, 0, 0, 0x0F, 0};        // effect only
    m.patterns[0].At(3, 1, 3) = {0xC0, 0, 0, 0, 0};        // a note with bit 7: mask form
    ASSERT_TRUE(testkit::LoadXm(m));
    for (size_t i = 0; i < 12; ++i) {
        const xm::Cell& w = m.patterns[0].cells[i];
        const PatternCell& c = song.patterns[0].cells[i];
        EXPECT_EQ((std::vector<int>{c.note, c.instrument, c.volume, c.effect, c.param}),
                  (std::vector<int>{w.note, w.instrument, w.volume, w.effect, w.param}))
            << "cell " << i;
    }
}

TEST_F(Loader, HeaderValuesAndStartState) {
    xm::Module m = Base(4);
    m.orders = {0, 0, 0};
    m.restart = 2;
    m.flags = 0;
    m.speed = 0;
    m.channel_word = 0x0704;
    struct Tempo {
        uint16_t bpm;
        uint32_t tick_length;
    };
    for (const Tempo t : {Tempo{0, 120000}, Tempo{125, 960}, Tempo{135, 888}}) {
        m.bpm = t.bpm;
        ASSERT_TRUE(testkit::LoadXm(m));
        EXPECT_EQ(song.tick_length, t.tick_length) << t.bpm;
    }
    EXPECT_EQ(song.song_length, 3);
    EXPECT_EQ(song.restart_pos, 2);
    EXPECT_EQ(song.flags, 0);
    EXPECT_EQ(song.speed, 0);
    EXPECT_EQ(song.global_volume, 64);
    EXPECT_EQ(song.global_vol_slide, 7);
    EXPECT_EQ(song.next_order, 0);
    EXPECT_EQ(song.next_row, 0);
    EXPECT_EQ(song.instruments, nullptr);
    ASSERT_EQ(song.channel_count, 4u);
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(song.channels[k].voice, &song.voices[2 * k]);
        EXPECT_EQ(song.voices[2 * k].step, uint64_t{1} << 32);
        EXPECT_EQ(song.voices[2 * k + 1].step, 0u);
        EXPECT_EQ(song.voices[2 * k].sample, nullptr);
        EXPECT_EQ(song.voices[2 * k + 1].sample, nullptr);
    }
}

// rate x 5 / (2 x bpm) frames, rounded down; 2.5 x rate for bpm 0.
TEST_F(Loader, TicksFollowTheOutputRate) {
    struct Case {
        uint32_t rate;
        uint16_t bpm;
        uint32_t tick_length;
    };
    const Case cases[] = {{0, 125, 960},       {48000, 135, 888},  {44100, 125, 882},
                          {44100, 135, 816},   {22050, 0, 55125},  {8000, 255, 78},
                          {192000, 32, 15000}, {96000, 137, 1751}, {44100, 0, 110250}};
    for (const Case& c : cases) {
        SetOutputRate(c.rate);
        xm::Module m = Base(1);
        m.bpm = c.bpm;
        m.patterns[0].At(0, 0, 1) = {0, 0, 0, 0x0F, 0xFF};  // F FF: 255 BPM on the first row
        ASSERT_TRUE(testkit::LoadXm(m));
        EXPECT_EQ(song.tick_length, c.tick_length) << c.rate << " Hz, " << c.bpm << " BPM";
        EXPECT_EQ(OutputRate(), c.rate ? c.rate : OUTPUT_RATE);
        EXPECT_EQ(TickFrames(255, OutputRate()), OutputRate() * 5 / 510);
    }
    SetOutputRate(0);
}

// Names are kept only when asked, with the tools' rule: padding dropped, other bytes shown as
// '?'; a sample header too short for its name has none. Keeping them changes nothing else.
TEST_F(Loader, KeepsTheTextsOnlyWhenAsked) {
    xm::Sample named = Pcm8({0x1000});
    named.name =
        "kick\x01"
        "drum  ";
    xm::Sample second = Pcm8({0x2000});
    second.name = "snare";
    xm::Instrument drums = xm::SingleSampleInstrument(named, "drums");
    drums.samples.push_back(second);
    xm::Instrument shorter = xm::SingleSampleInstrument(Pcm8({0x3000}), "bass");
    shorter.sample_header_size = 30;
    xm::Module m = Base();
    m.instruments = {drums, shorter};

    ASSERT_TRUE(testkit::LoadXm(m));
    EXPECT_STREQ(SongTracker(), "");
    EXPECT_STREQ(InstrumentName(0), "");
    const auto cells = [] {
        const auto* bytes = reinterpret_cast<const uint8_t*>(song.patterns[0].cells);
        return std::vector<uint8_t>(bytes, bytes + 64 * song.channel_count * sizeof(PatternCell));
    };
    const std::vector<uint8_t> plain = cells();

    KeepSongTexts(true);
    ASSERT_TRUE(testkit::LoadXm(m));
    KeepSongTexts(false);
    EXPECT_STREQ(SongTracker(), "vokze xmwriter");
    EXPECT_EQ(SongFormatVersion(), 0x0104);
    EXPECT_STREQ(InstrumentName(0), "drums");
    EXPECT_STREQ(SampleName(0, 0), "kick?drum");
    EXPECT_STREQ(SampleName(0, 1), "snare");
    EXPECT_STREQ(SampleName(0, 2), "");
    EXPECT_STREQ(InstrumentName(1), "bass");
    EXPECT_STREQ(SampleName(1, 0), "");  // 30 header bytes: no name
    EXPECT_STREQ(InstrumentName(2), "");
    EXPECT_EQ(cells(), plain);
    EXPECT_EQ(song.instruments[0].samples[1]->data[0], 0x2000);
    UnloadSong();
    EXPECT_STREQ(SongTracker(), "");
    EXPECT_STREQ(SampleName(0, 1), "");
}

TEST_F(Loader, TitleKeepsOnlyPrintableBytes) {
    struct Case {
        std::string name;
        const char* title;
    };
    const Case cases[] = {
        {"A\tB", "AB"},
        {std::string("x\x80y\xFFz\x7F", 6), "xyz\x7F"},
        {"exactly twenty chars", "exactly twenty chars"},
        {"twenty-one characters", "twenty-one character"},  // the writer keeps 20 bytes
        {std::string("ab\0cd", 5), "abcd"},
        {"  spaced  ", "  spaced  "},
    };
    for (const Case& c : cases) {
        xm::Module m = Base();
        m.name = c.name;
        ASSERT_TRUE(testkit::LoadXm(m));
        EXPECT_STREQ(SongTitle(), c.title);
        EXPECT_STREQ(GetTitle(), c.title);
    }
    UnloadSong();
    EXPECT_STREQ(SongTitle(), "");
}

TEST_F(Loader, DecodesTheThreeSampleForms) {
    struct Case {
        const char* what;
        xm::Sample sample;
        std::vector<int16_t> expected;  // length values and the 3 extra ones
    };
    xm::Sample pcm16;
    pcm16.format = xm::SampleFormat::pcm16;
    pcm16.values = {32767, -32768, 5};
    xm::Sample packed;
    packed.format = xm::SampleFormat::packed4;
    packed.step_table[1] = 1;
    packed.step_table[15] = -1;
    packed.step_table[2] = 0x70;
    packed.packed_bytes = {0xF1, 0x22, 0x12};
    packed.length_bytes = 5;  // odd: one value more at index 5
    const Case cases[] = {
        {"8-bit", Pcm8({4096, 8192, 0, -256}), {4096, 8192, 0, -256, 0, 0, 0}},
        {"16-bit", pcm16, {32767, -32768, 5, 0, 0, 0}},
        // 0xF1: +1 then -1; 0x22: +0x70 twice wraps to -32; 0x12: +0x70 wraps to 80, +1.
        {"4-bit packed", packed, {256, 0, 0x70 << 8, -32 << 8, 80 << 8, 81 << 8, 0, 0}},
    };
    for (const Case& c : cases) {
        xm::Module m = Base();
        m.instruments.push_back(xm::SingleSampleInstrument(c.sample));
        ASSERT_TRUE(testkit::LoadXm(m)) << c.what;
        const Sample& s = FirstSample();
        EXPECT_EQ(s.length + 3, c.expected.size()) << c.what;
        EXPECT_EQ(Data(s, c.expected.size()), c.expected) << c.what;
    }
}

TEST_F(Loader, ReadsTheFollowingDataFromWhereEachSampleEnds) {
    // A 16-bit sample of 5 bytes consumes 4, a 4-bit one of length 0 its 16-byte table: the
    // next sample starts right after.
    xm::Sample odd;
    odd.format = xm::SampleFormat::pcm16;
    odd.values = {100, 200};
    odd.length_bytes = 5;
    xm::Sample empty_packed;
    empty_packed.format = xm::SampleFormat::packed4;
    empty_packed.step_table.fill(7);
    xm::Instrument in = xm::SingleSampleInstrument(odd);
    in.samples.push_back(empty_packed);
    in.samples.push_back(Pcm8({0x1200, 0x3400}));
    xm::Module m = Base();
    m.instruments.push_back(in);
    ASSERT_TRUE(testkit::LoadXm(m));
    const Instrument& loaded = song.instruments[0];
    EXPECT_EQ(loaded.samples[0]->length, 2u);
    EXPECT_EQ(Data(*loaded.samples[0], 2), (std::vector<int16_t>{100, 200}));
    EXPECT_EQ(loaded.samples[1]->length, 0u);
    EXPECT_EQ(Data(*loaded.samples[2], 2), (std::vector<int16_t>{0x1200, 0x3400}));
}

TEST_F(Loader, NormalisesLoopsAndWritesTheGuardValue) {
    struct Case {
        const char* what;
        uint32_t loop_start, loop_length;  // in values
        uint8_t type;
        uint32_t want_start, want_length;
        uint8_t want_type;
        int16_t want_guard;  // data[want_start + want_length]
    };
    // Values 1..8 x 256 (8-bit data).
    const Case cases[] = {
        {"forward inside", 2, 3, 1, 2, 3, 1, 3 * 256},
        {"forward past the end", 4, 100, 1, 4, 4, 1, 5 * 256},
        {"ping-pong", 2, 3, 2, 2, 3, 2, 5 * 256},
        {"ping-pong to the end", 0, 8, 2, 0, 8, 2, 8 * 256},
        {"type 3 keeps its points", 1, 2, 3, 1, 2, 3, 4 * 256},
        {"no loop", 2, 3, 0, 0, 8, 0, 0},
        {"loop length 0", 2, 0, 1, 0, 8, 0, 0},
        {"start beyond the length", 20, 5, 1, 0, 8, 0, 0},
        // 2 + 0xFFFFFFFF wraps in 32 bits; the room left is what counts.
        {"loop length near 2^32", 2, 0xFFFFFFFFu, 1, 2, 6, 1, 3 * 256},
    };
    for (const Case& c : cases) {
        xm::Sample s = Pcm8({256, 512, 768, 1024, 1280, 1536, 1792, 2048});
        s.loop_start_bytes = c.loop_start;
        s.loop_length_bytes = c.loop_length;
        s.type_byte = c.type;
        xm::Module m = Base();
        m.instruments.push_back(xm::SingleSampleInstrument(s));
        ASSERT_TRUE(testkit::LoadXm(m)) << c.what;
        const Sample& l = FirstSample();
        EXPECT_EQ(l.loop_start, c.want_start) << c.what;
        EXPECT_EQ(l.loop_length, c.want_length) << c.what;
        EXPECT_EQ(l.loop_type, c.want_type) << c.what;
        EXPECT_EQ(l.data[c.want_start + c.want_length], c.want_guard) << c.what;
        // A short forward loop gets its image: the loop value by value, over at least
        // LOOP_IMAGE_SPAN values past one loop; no other loop gets one.
        if (l.loop_type != LOOP_FORWARD) {
            EXPECT_EQ(l.loop_image, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(l.loop_image, nullptr) << c.what;
        EXPECT_GE(l.loop_image_loops * l.loop_length, LOOP_IMAGE_SPAN + l.loop_length) << c.what;
        for (uint32_t j = 0; j < LoopImageValues(l.loop_image_loops, l.loop_length); ++j)
            ASSERT_EQ(l.loop_image[j], l.data[l.loop_start + j % l.loop_length]) << c.what;
    }
}

TEST_F(Loader, LoopOfHugeLengthIsCutToTheSample) {
    // 16-bit: bytes are halved, length 1000 values, loop start 100, loop length 0xFFFFFFF0
    // bytes -> 0x7FFFFFF8 values, where loop_start + loop_length does not wrap but is far
    // past the end; and 8-bit with 0xFFFFFFF0 values, where the 32-bit sum would wrap to 84.
    for (const auto format : {xm::SampleFormat::pcm8, xm::SampleFormat::pcm16}) {
        xm::Sample s;
        s.format = format;
        s.values.assign(1000, 0);
        s.loop_type = 1;
        s.loop_start = 100;
        s.loop_length_bytes = 0xFFFFFFF0u;
        xm::Module m = Base();
        m.instruments.push_back(xm::SingleSampleInstrument(s));
        ASSERT_TRUE(testkit::LoadXm(m));
        EXPECT_EQ(FirstSample().loop_start, 100u);
        EXPECT_EQ(FirstSample().loop_length, 900u);
        EXPECT_EQ(FirstSample().loop_image, nullptr);  // a loop too long for an image
    }
}

TEST_F(Loader, SampleTooLongIsRefusedBeforeItIsAllocated) {
    // The refusal comes at the header, so the failing load has not allocated the block: the
    // sample slot stays empty. (Loaded by hand to look at the song after the failure.)
    xm::Module m = Base();
    m.instruments.push_back(xm::SingleSampleInstrument(Pcm8({0})));
    m.instruments[0].samples[0].length_bytes = 0x00FFFFFFu;
    const std::vector<uint8_t> bytes = xm::Write(m);
    ASSERT_TRUE(CreateSongHeap());
    ChooseSource(bytes.data(), bytes.size(), SourceKind::memory);
    EXPECT_FALSE(LoadModule());
    ASSERT_NE(song.instruments, nullptr);
    EXPECT_EQ(song.instruments[0].samples[0], nullptr);
}

TEST_F(Loader, FixesUpInstruments) {
    xm::Instrument in = xm::SingleSampleInstrument(Pcm8({0}));
    in.fadeout = 0x100;
    in.volume_envelope.points = {{0, 10}};
    in.volume_envelope.flags = 7;
    in.panning_envelope.points = {{0, 10}, {5, 20}};
    in.panning_envelope.flags = 5;
    xm::Instrument wrap = in;
    wrap.fadeout = 0x8000;
    wrap.volume_envelope.points = {};
    wrap.panning_envelope.points = {{0, 200}, {3, 65}, {9, 64}};
    wrap.panning_envelope.count_override = 200;
    wrap.panning_envelope.sustain = 40;
    xm::Module m = Base();
    m.instruments = {in, wrap};
    ASSERT_TRUE(testkit::LoadXm(m));
    const Instrument& a = song.instruments[0];
    EXPECT_EQ(a.fadeout, 0x200);
    EXPECT_EQ(a.vol_env_flags, 0);  // one point: off
    EXPECT_EQ(a.pan_env_flags, 5);  // two points: as in the file
    EXPECT_EQ(a.pan_env[1].x, 5);
    EXPECT_EQ(a.pan_env[1].y, 20);
    const Instrument& b = song.instruments[1];
    EXPECT_EQ(b.fadeout, 0);  // 0x8000 doubled wraps
    EXPECT_EQ(b.vol_env_flags, 0);
    // Values above 64 and point counts above 12 are clamped; the sustain index stays.
    EXPECT_EQ(b.pan_env[0].y, 64);
    EXPECT_EQ(b.pan_env[1].y, 64);
    EXPECT_EQ(b.pan_env[2].y, 64);
    EXPECT_EQ(b.pan_env_count, 12);
    EXPECT_EQ(b.pan_sustain, 40);
    EXPECT_EQ(b.pan_env_flags, 5);
}

TEST_F(Loader, InstrumentBytesAreCopiedVerbatim) {
    xm::Instrument in = xm::SingleSampleInstrument(Pcm8({0}));
    for (size_t n = 0; n < 96; ++n)
        in.note_samples[n] = static_cast<uint8_t>(n % 20);
    in.volume_envelope.points = {{0, 64}, {10, 32}, {300, 0}};
    in.volume_envelope.sustain = 1;
    in.volume_envelope.loop_start = 0;
    in.volume_envelope.loop_end = 2;
    in.volume_envelope.flags = 7;
    in.vibrato_type = 1;
    in.vibrato_sweep = 2;
    in.vibrato_depth = 3;
    in.vibrato_rate = 4;
    xm::Module m = Base();
    m.instruments = {in};
    ASSERT_TRUE(testkit::LoadXm(m));
    const Instrument& l = song.instruments[0];
    for (int n = 0; n < 96; ++n)
        EXPECT_EQ(l.note_samples[n], n % 20);
    EXPECT_EQ(l.vol_env_count, 3);
    EXPECT_EQ(l.vol_env[2].x, 300);
    EXPECT_EQ(l.vol_env[1].y, 32);
    EXPECT_EQ((std::vector<int>{l.vol_sustain, l.vol_loop_start, l.vol_loop_end, l.vol_env_flags}),
              (std::vector<int>{1, 0, 2, 7}));
    EXPECT_EQ((std::vector<int>{l.vibrato_type, l.vibrato_sweep, l.vibrato_depth, l.vibrato_rate}),
              (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(Loader, FollowsHeaderSizes) {
    // An instrument without samples and a 29-byte header, then one with samples and a longer
    // header than the 263 default, then a module header shorter than 276 bytes: the loader
    // still reads 336 bytes and seeks back to 60 + header size for the first pattern.
    xm::Instrument empty;
    empty.header_size = 29;
    xm::Instrument padded = xm::SingleSampleInstrument(Pcm8({0x0100, 0x0200}));
    padded.header_size = 300;
    padded.fadeout = 3;
    xm::Module m = Base(1);
    m.patterns[0].rows = 1;
    m.patterns[0].At(0, 0, 1) = {5, 2, 0, 0, 0};
    m.instruments = {empty, padded};
    m.orders = {0};
    m.header_size = 20 + 4;  // the header words and 4 order entries
    ASSERT_TRUE(testkit::LoadXm(m));
    EXPECT_EQ(song.patterns[0].cells[0].note, 5);
    EXPECT_EQ(song.patterns[0].cells[0].instrument, 2);
    EXPECT_EQ(song.instruments[0].samples[0], nullptr);
    EXPECT_EQ(song.instruments[1].fadeout, 6);
    EXPECT_EQ(Data(*song.instruments[1].samples[0], 2), (std::vector<int16_t>{0x0100, 0x0200}));

    // A header size so large that 60 + size leaves the module: the seek is ignored and the
    // pattern is read right after the 336 bytes.
    m.header_size = 0xFFFFFFF0u;
    ASSERT_TRUE(testkit::LoadXm(m));
    EXPECT_EQ(song.patterns[0].cells[0].note, 5);
}

TEST_F(Loader, ShortSampleHeadersReadTheMissingFieldsAsZero) {
    xm::Sample s = Pcm8({0x1000, 0x2000, 0x3000});
    s.volume = 50;
    s.loop_type = 1;
    s.loop_length = 2;
    xm::Instrument in = xm::SingleSampleInstrument(s);
    in.sample_header_size = 13;  // lengths and the volume only
    xm::Module m = Base();
    m.instruments = {in};
    ASSERT_TRUE(testkit::LoadXm(m));
    const Sample& l = FirstSample();
    EXPECT_EQ(l.volume, 50);
    EXPECT_EQ(l.loop_type, LOOP_NONE);  // the type byte was not in the header
    EXPECT_EQ(l.panning, 0);
    EXPECT_EQ(Data(l, 3), (std::vector<int16_t>{0x1000, 0x2000, 0x3000}));
}

TEST_F(Loader, TruncatedModuleLoadsWithSilentTails) {
    xm::Sample s = Pcm8({0x1000, 0x2000, 0x3000, 0x4000, 0x5000, 0x6000});
    xm::Module m = Base(1);
    m.patterns[0].rows = 2;
    m.patterns[0].At(0, 0, 1) = {10, 1, 0, 0, 0};
    m.instruments = {xm::SingleSampleInstrument(s), xm::SingleSampleInstrument(s)};
    const size_t full = xm::Write(m).size();
    // Cut inside the second instrument's sample data: its first 2 bytes of 6 remain, so the
    // running sum holds its last value; the missing differences are zero.
    m.truncate_to = full - 4;
    ASSERT_TRUE(testkit::LoadXm(m));
    EXPECT_EQ(Data(*song.instruments[1].samples[0], 6),
              (std::vector<int16_t>{0x1000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000}));
    // Cut inside the first pattern: the missing cell bytes read as empty cells, the
    // instruments as headers without samples.
    m.truncate_to = 336 + 9 + 1;
    ASSERT_TRUE(testkit::LoadXm(m));
    EXPECT_EQ(song.patterns[0].cells[0].note, 0);
    EXPECT_EQ(song.instruments[0].samples[0], nullptr);
    EXPECT_EQ(song.instruments[1].samples[0], nullptr);
    // Nothing at all: the pattern count reads 0.
    EXPECT_FALSE(testkit::LoadBytes({}));
    m.truncate_to = 60;
    EXPECT_FALSE(testkit::LoadXm(m));
}

}  // namespace
