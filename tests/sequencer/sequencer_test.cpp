// The row and tick sequencer on small modules built with the XM writer: the walk through
// orders, rows and ticks, the end of the song, jump requests, rows outside their pattern,
// songs without instruments, and what a cell's note and instrument do to a channel.
#include "sequencer/sequencer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <tuple>
#include <utility>
#include <vector>

#include "sequencer/sequencer_state.h"
#include "tests/support/tick_stepper.h"

namespace {

using testkit::CellAt;
using testkit::Chan;
using testkit::PlayRows;
using testkit::StepTicks;

using Position = std::pair<int32_t, int32_t>;  // order_pos, row

using SequencerTest = testkit::SongTest;

// `orders` order positions over patterns of `rows[i]` rows each, one channel, speed 1.
xm::Module Walk(std::vector<uint8_t> orders, std::vector<uint16_t> rows) {
    xm::Module m = testkit::SimpleModule(1, rows[0]);
    m.speed = 1;
    m.orders = std::move(orders);
    m.patterns.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        m.patterns[i].rows = rows[i];
        m.patterns[i].cells.resize(rows[i]);
    }
    return m;
}

// The (order_pos, row) of each of the next `n` row ticks.
std::vector<Position> RowTicks(int n) {
    std::vector<Position> out;
    for (int i = 0; i < n; ++i) {
        if (!PlayRows(1)) break;
        out.emplace_back(song.order_pos, song.row);
    }
    return out;
}

TEST_F(SequencerTest, WalksOrdersAndRestarts) {
    struct Case {
        uint16_t restart;
        std::vector<Position> expected;
    };
    const Case cases[] = {
        // The first row is order 0, row 0, whatever the restart position.
        {1, {{0, 0}, {0, 1}, {1, 0}, {2, 0}, {2, 1}, {1, 0}, {2, 0}}},
        {2, {{0, 0}, {0, 1}, {1, 0}, {2, 0}, {2, 1}, {2, 0}, {2, 1}}},
        {3, {{0, 0}, {0, 1}, {1, 0}, {2, 0}, {2, 1}, {0, 0}, {0, 1}}},  // out of range: 0
        {500, {{0, 0}, {0, 1}, {1, 0}, {2, 0}, {2, 1}, {0, 0}, {0, 1}}},
    };
    for (const Case& c : cases) {
        xm::Module m = Walk({0, 1, 0}, {2, 1});
        m.restart = c.restart;
        ASSERT_TRUE(testkit::LoadXm(m));
        EXPECT_EQ(RowTicks(7), c.expected) << "restart " << c.restart;
    }
}

TEST_F(SequencerTest, RowLengthAndSpeedZero) {
    // Speed 3: a row tick, then two other ticks.
    xm::Module m = Walk({0}, {4});
    m.speed = 3;
    ASSERT_TRUE(testkit::LoadXm(m));
    std::vector<bool> row_ticks;
    SetTickObserver(
        [](void* ctx, bool row_tick) {
            static_cast<std::vector<bool>*>(ctx)->push_back(row_tick);
            return true;
        },
        &row_ticks);
    ASSERT_TRUE(StepTicks(7));
    EXPECT_EQ(row_ticks, (std::vector<bool>{true, false, false, true, false, false, true}));
    EXPECT_EQ(song.row, 2);

    // Speed 0 behaves like 1: every tick is a row tick.
    m.speed = 0;
    ASSERT_TRUE(testkit::LoadXm(m));
    row_ticks.clear();
    ASSERT_TRUE(StepTicks(5));
    EXPECT_EQ(row_ticks, (std::vector<bool>(5, true)));
    EXPECT_EQ(song.row, 0);  // 4 rows: 0, 1, 2, 3, then 0 again
}

TEST_F(SequencerTest, PatternsWithoutDataLastTheirRowsButProcessNothing) {
    // A released note with a fade-out is playing when the data-less pattern starts: the
    // fade-out, the voice and the flags stand still for as long as it lasts.
    struct Case {
        uint16_t rows;
        int lasts;
    };
    const Case cases[] = {{3, 3}, {1, 1}, {0, 1}, {32768, 1}, {40000, 1}, {32767, 32767}};
    for (const Case& c : cases) {
        xm::Module m = Walk({0, 1, 2}, {1, 1, 1});
        m.instruments[0].fadeout = 1000;
        CellAt(m, 0, 0, 0) = {49, 1, 0, 20, 0};  // note with key off
        m.patterns[1].rows = c.rows;
        m.patterns[1].cells.clear();
        m.patterns[1].no_data = true;
        ASSERT_TRUE(testkit::LoadXm(m));
        ASSERT_TRUE(PlayRows(1));
        const int32_t fade = Chan(0).fadeout_vol;
        const uint8_t flags = Chan(0).update_flags;
        const Voice voice = testkit::VoiceOf(0);
        int rows = 0;
        for (; rows < 40000; ++rows) {
            ASSERT_TRUE(PlayRows(1));
            if (song.order_pos != 1) break;
            EXPECT_EQ(Chan(0).fadeout_vol, fade);
            EXPECT_EQ(Chan(0).update_flags, flags);
            EXPECT_EQ(testkit::VoiceOf(0).step, voice.step);
            if (HasFailure()) break;
        }
        EXPECT_EQ(rows, c.lasts) << "row count " << c.rows;
        EXPECT_EQ(song.order_pos, 2);
        EXPECT_LT(Chan(0).fadeout_vol, fade);  // processing resumes with cells
    }
}

// Where each tick played (order_pos, row, tick of the row) until the song ended or `limit`.
struct Ticks {
    std::vector<std::tuple<int32_t, int32_t, int32_t>> played;
    bool ended = false;
};
Ticks PlayTicks(int limit) {
    Ticks t;
    for (int i = 0; i < limit; ++i) {
        const int32_t tick = song.tick;  // 0: this is a row tick
        if (!SequencerTick()) {
            t.ended = true;
            break;
        }
        t.played.emplace_back(song.order_pos, song.row, tick);
    }
    return t;
}

TEST_F(SequencerTest, PlayedOnceTheLastRowPlaysAllItsTicksAndTheSongEndsAfterIt) {
    struct Case {
        const char* name;
        xm::Module module;
        int ticks;      // played once: the ticks before the end (0: the song never ends)
        Position then;  // looping: where the tick after them plays, a row tick
    };
    std::vector<Case> cases;
    // Two order positions of two rows of two ticks.
    xm::Module plain = Walk({0, 0}, {2});
    plain.speed = 2;
    cases.push_back({"plain", plain, 8, {0, 0}});
    // A pattern delay of one row on the last row of the pattern: 2 + 2 ticks each time.
    xm::Module delay = plain;
    CellAt(delay, 0, 1, 0) = {0, 0, 0, 0xE, 0xE1};
    cases.push_back({"row delay", delay, 12, {0, 0}});
    xm::Module speed0 = Walk({0}, {3});
    speed0.speed = 0;
    cases.push_back({"speed 0", speed0, 3, {0, 0}});
    xm::Module speed1 = Walk({0}, {3});
    speed1.restart = 5;  // out of range: the loop goes to 0
    cases.push_back({"speed 1", speed1, 3, {0, 0}});
    // Rows 0, 1, 2, then the loop E62 at the last row takes rows 1 and 2 twice more.
    xm::Module loop = Walk({0}, {3});
    CellAt(loop, 0, 1, 0) = {0, 0, 0, 0xE, 0x60};
    CellAt(loop, 0, 2, 0) = {0, 0, 0, 0xE, 0x62};
    cases.push_back({"pattern loop on the last row", loop, 7, {0, 0}});
    // A break or a jump on the last row points back into the song: it never ends.
    xm::Module brk = Walk({0, 1}, {2, 2});
    CellAt(brk, 1, 1, 0) = {0, 0, 0, 0xD, 0x01};
    cases.push_back({"D on the last row", brk, 0, {0, 1}});
    xm::Module jump = Walk({0, 1}, {2, 2});
    CellAt(jump, 1, 1, 0) = {0, 0, 0, 0xB, 0x01};
    cases.push_back({"B on the last row", jump, 0, {1, 0}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr int LIMIT = 200;
        ASSERT_TRUE(testkit::LoadXm(c.module));
        SetNoLoop(true);
        const Ticks once = PlayTicks(LIMIT);
        if (c.ticks == 0) {
            EXPECT_FALSE(once.ended);
        } else {
            ASSERT_TRUE(once.ended);
            ASSERT_EQ(once.played.size(), size_t(c.ticks));
            EXPECT_FALSE(SequencerTick()) << "the end is for good";
        }

        ASSERT_TRUE(testkit::LoadXm(c.module));
        SetNoLoop(false);
        const Ticks looping = PlayTicks(c.ticks ? c.ticks + 1 : LIMIT);
        ASSERT_FALSE(looping.ended);
        if (c.ticks == 0) {
            EXPECT_EQ(looping.played, once.played);
            // The tick after the last row of the order list plays the row's target.
            const size_t last_row = 2 * 2 - 1;  // ticks of orders 0 and 1, speed 1
            EXPECT_EQ(std::get<0>(looping.played[last_row + 1]), c.then.first);
            EXPECT_EQ(std::get<1>(looping.played[last_row + 1]), c.then.second);
            continue;
        }
        // The same ticks as played once, and then a row tick at the restart position.
        const std::vector<std::tuple<int32_t, int32_t, int32_t>> first(
            looping.played.begin(), looping.played.begin() + c.ticks);
        EXPECT_EQ(first, once.played);
        EXPECT_EQ(looping.played.back(), std::make_tuple(c.then.first, c.then.second, 0));
    }
}

// A jump asked for during the last row wins over the end, as over any target of that row.
TEST_F(SequencerTest, AJumpDuringTheLastRowKeepsTheSongGoing) {
    xm::Module m = Walk({0, 0}, {2});
    m.speed = 3;
    ASSERT_TRUE(testkit::LoadXm(m));
    SetNoLoop(true);
    ASSERT_TRUE(PlayRows(4));  // the last row's row tick
    RequestJump(1);
    ASSERT_TRUE(StepTicks(2));
    ASSERT_TRUE(SequencerTick());
    EXPECT_EQ(Position(song.order_pos, song.row), Position(1, 0));
}

// The tick observer may end the song at any tick: that tick has run, but the song ends there.
TEST_F(SequencerTest, TheTickObserverCanEndTheSong) {
    xm::Module m = Walk({0}, {8});
    ASSERT_TRUE(testkit::LoadXm(m));
    int observed = 0;
    SetTickObserver([](void* ctx, bool) { return ++*static_cast<int*>(ctx) < 3; }, &observed);
    EXPECT_TRUE(StepTicks(2));
    EXPECT_FALSE(SequencerTick());
    EXPECT_FALSE(SequencerTick());
    EXPECT_EQ(observed, 3);  // later ticks end at once, before the observer
}

TEST_F(SequencerTest, JumpRequestsAreTakenWholeAtRowTicks) {
    xm::Module m = Walk({0, 0, 0, 0}, {4});
    m.speed = 3;
    ASSERT_TRUE(testkit::LoadXm(m));
    ASSERT_TRUE(PlayRows(1));

    // Stored between ticks of a row: nothing happens until the next row tick, where the jump
    // wins over the row's own advance.
    RequestJump(2);
    ASSERT_TRUE(StepTicks(1));
    EXPECT_EQ(Position(song.order_pos, song.row), Position(0, 0));
    ASSERT_TRUE(PlayRows(1));
    EXPECT_EQ(Position(song.order_pos, song.row), Position(2, 0));
    EXPECT_EQ(sequencer_state.jump_request.load(), 0u);  // taken

    // Past the song length: order 0.
    RequestJump(4);
    ASSERT_TRUE(PlayRows(1));
    EXPECT_EQ(Position(song.order_pos, song.row), Position(0, 0));
    RequestJump(0xFFFF);
    ASSERT_TRUE(PlayRows(1));
    EXPECT_EQ(Position(song.order_pos, song.row), Position(0, 0));

    // A cancelled request is none; a request for order 0 is one.
    RequestJump(3);
    CancelJump();
    ASSERT_TRUE(PlayRows(1));
    EXPECT_EQ(Position(song.order_pos, song.row), Position(0, 1));
    RequestJump(0);
    ASSERT_TRUE(PlayRows(1));
    EXPECT_EQ(Position(song.order_pos, song.row), Position(0, 0));

    // It also overrides a target that the previous row set.
    song.next_order = 1;
    song.next_row = 3;
    RequestJump(3);
    ASSERT_TRUE(PlayRows(1));
    EXPECT_EQ(Position(song.order_pos, song.row), Position(3, 0));
}

TEST_F(SequencerTest, RowsPastThePatternPlayAsEmptyRows) {
    // A target row beyond the pattern (a break to 165, a loop row from a longer pattern)
    // plays as an empty row: every channel is processed with an empty cell, and the advance
    // goes on to the next order position.
    xm::Module m = Walk({0, 0}, {4});
    m.channels = 2;
    m.patterns[0].cells.clear();
    for (uint16_t r = 0; r < 4; ++r)
        for (uint16_t k = 0; k < 2; ++k)
            CellAt(m, 0, r, k) = {61, 1, 0, 0, 0};
    ASSERT_TRUE(testkit::LoadXm(m));
    ASSERT_TRUE(PlayRows(1));
    for (int32_t target : {4, 165, 255}) {
        song.next_order = 0;
        song.next_row = target;
        const int32_t period = Chan(1).period;
        Chan(0).period = 1234;
        ASSERT_TRUE(PlayRows(1));
        EXPECT_EQ(song.row, target);
        for (uint32_t k = 0; k < 2; ++k) {
            EXPECT_EQ(Chan(k).update_flags, FLAG_PITCH | FLAG_VOLUME) << k;  // no note
            EXPECT_EQ(Chan(k).note, 60) << k;
        }
        EXPECT_EQ(Chan(0).period, 1234);
        EXPECT_EQ(Chan(1).period, period);
        ASSERT_TRUE(PlayRows(1));
        EXPECT_EQ(Position(song.order_pos, song.row), Position(1, 0));
    }
}

TEST_F(SequencerTest, SongWithoutInstrumentsStaysSilent) {
    xm::Module m = Walk({0}, {4});
    m.instruments.clear();
    CellAt(m, 0, 0, 0) = {49, 1, 0, 0, 0};
    CellAt(m, 0, 1, 0) = {50, 0, 0, 0, 0};
    ASSERT_TRUE(testkit::LoadXm(m));
    ASSERT_EQ(song.instruments, nullptr);
    ASSERT_TRUE(PlayRows(2));
    EXPECT_EQ(testkit::VoiceOf(0).sample, &EmptySample());
    EXPECT_EQ(testkit::VoiceOf(0).volume, 0u);
    EXPECT_EQ(Chan(0).period, 4544);

    // A latched instrument past the count selects the empty instrument too.
    xm::Module one = Walk({0}, {4});
    CellAt(one, 0, 1, 0) = {49, 0, 0, 0, 0};
    ASSERT_TRUE(testkit::LoadXm(one));
    ASSERT_TRUE(PlayRows(1));
    Chan(0).instrument = 200;
    ASSERT_TRUE(PlayRows(1));
    EXPECT_EQ(testkit::VoiceOf(0).sample, &EmptySample());
}

// One channel, speed 3, one instrument whose sample has volume 48, panning 200, relative note
// `relative` and finetune `finetune`.
xm::Module NoteModule(int8_t relative = 0, int8_t finetune = 0) {
    xm::Module m = testkit::SimpleModule(1, 8);
    m.speed = 3;
    xm::Sample& s = m.instruments[0].samples[0];
    s.volume = 48;
    s.panning = 200;
    s.relative_note = relative;
    s.finetune = finetune;
    return m;
}

TEST_F(SequencerTest, NoteTriggersWithPeriodAndInstrumentReset) {
    struct Case {
        uint16_t flags;
        int8_t relative, finetune;
        uint8_t note;
        int32_t period;
        uint8_t real_note;
    };
    const Case cases[] = {
        {SONG_LINEAR, 0, 0, 49, 4608, 48},
        {SONG_LINEAR, 0, -3, 49, 4609, 48},
        {SONG_LINEAR, 12, 127, 49, 4608 - 768 - 63, 60},
        {SONG_LINEAR, -100, 0, 1, 7680 + 6400, 156},  // real note -100: used whole
        {0, 0, 0, 49, 1712, 48},
        {0, -12, 0, 49, 3424, 36},
    };
    for (const Case& c : cases) {
        xm::Module m = NoteModule(c.relative, c.finetune);
        m.flags = c.flags;
        CellAt(m, 0, 0, 0) = {c.note, 1, 0, 0, 0};
        ASSERT_TRUE(testkit::LoadXm(m));
        Chan(0).trem_pos = 9;
        Chan(0).vib_pos = 9;
        ASSERT_TRUE(PlayRows(1));
        const Channel& ch = Chan(0);
        EXPECT_EQ(ch.period, c.period) << +c.note << " rel " << +c.relative;
        EXPECT_EQ(ch.note_period, c.period);
        EXPECT_EQ(ch.real_note, c.real_note);
        EXPECT_EQ(ch.update_flags, FLAG_PITCH | FLAG_VOLUME | FLAG_PANNING | FLAG_TRIGGER);
        EXPECT_EQ(ch.volume, 48);
        EXPECT_EQ(ch.panning, 200);
        EXPECT_EQ(ch.trem_pos, 0);
        EXPECT_EQ(ch.vib_pos, 0);
        EXPECT_NE(testkit::VoiceOf(0).sample, nullptr);
    }
}

TEST_F(SequencerTest, WaveControlDecidesWhatTheResetKeeps) {
    struct Case {
        uint8_t wave_control;
        bool keeps_tremolo, keeps_vibrato;
    };
    // Tremolo: a signed comparison with 0x4F, not a bit test. Vibrato: bits 0x0C.
    const Case cases[] = {
        {0x00, false, false}, {0x4E, false, true},  {0x4F, true, true},  {0x70, true, false},
        {0x7F, true, true},   {0x80, false, false}, {0xFF, false, true}, {0x04, false, true},
        {0x08, false, true},  {0x03, false, false},
    };
    for (const Case& c : cases) {
        xm::Module m = NoteModule();
        CellAt(m, 0, 0, 0) = {0, 1, 0, 0, 0};
        ASSERT_TRUE(testkit::LoadXm(m));
        Chan(0).wave_control = c.wave_control;
        Chan(0).trem_pos = 9;
        Chan(0).vib_pos = 7;
        ASSERT_TRUE(PlayRows(1));
        EXPECT_EQ(Chan(0).trem_pos, c.keeps_tremolo ? 9 : 0) << std::hex << +c.wave_control;
        EXPECT_EQ(Chan(0).vib_pos, c.keeps_vibrato ? 7 : 0) << std::hex << +c.wave_control;
    }
}

TEST_F(SequencerTest, NoteWithoutInstrumentKeepsTheChannelState) {
    xm::Module m = NoteModule();
    m.instruments[0].fadeout = 100;
    CellAt(m, 0, 0, 0) = {49, 1, 0, 0, 0};
    CellAt(m, 0, 1, 0) = {97, 0, 0, 0, 0};  // release
    CellAt(m, 0, 2, 0) = {61, 0, 0, 0, 0};  // note alone
    ASSERT_TRUE(testkit::LoadXm(m));
    ASSERT_TRUE(PlayRows(2));
    Chan(0).volume = 20;
    Chan(0).panning = 10;
    const int32_t fade = Chan(0).fadeout_vol;
    const Voice* before = Chan(0).voice;
    ASSERT_TRUE(PlayRows(1));
    const Channel& ch = Chan(0);
    EXPECT_EQ(ch.update_flags & FLAG_TRIGGER, FLAG_TRIGGER);
    EXPECT_NE(ch.voice, before);  // restarted on the other voice
    EXPECT_EQ(ch.period, 3840);
    EXPECT_EQ(ch.volume, 20);
    EXPECT_EQ(ch.panning, 10);
    EXPECT_EQ(ch.key_off, 1);                   // still released
    EXPECT_EQ(ch.fadeout_vol, fade - 3 * 200);  // two more ticks and this row tick
}

TEST_F(SequencerTest, InstrumentWithoutNoteResetsButDoesNotRestart) {
    xm::Module m = NoteModule();
    m.instruments[0].fadeout = 100;
    CellAt(m, 0, 0, 0) = {49, 1, 0, 0, 0};
    CellAt(m, 0, 1, 0) = {97, 0, 0, 0, 0};
    CellAt(m, 0, 2, 0) = {0, 1, 0, 0, 0};  // instrument alone
    ASSERT_TRUE(testkit::LoadXm(m));
    ASSERT_TRUE(PlayRows(2));
    Chan(0).volume = 5;
    Chan(0).vol_env_tick = 40;
    const Voice* voice = Chan(0).voice;
    ASSERT_TRUE(PlayRows(1));
    const Channel& ch = Chan(0);
    EXPECT_EQ(ch.update_flags, FLAG_PITCH | FLAG_VOLUME | FLAG_PANNING);  // no trigger
    EXPECT_EQ(ch.voice, voice);
    EXPECT_EQ(ch.volume, 48);  // from the sample
    EXPECT_EQ(ch.panning, 200);
    EXPECT_EQ(ch.key_off, 0);
    EXPECT_EQ(ch.fadeout_vol, 65536);
    EXPECT_EQ(ch.vol_env_out, 64);
    EXPECT_EQ(ch.vol_env_tick, 0);
    EXPECT_EQ(ch.period, 4608);
}

TEST_F(SequencerTest, KeyOffByNoteOrEffectCutsWithoutVolumeEnvelope) {
    struct Case {
        xm::Cell release;
        bool envelope;
        int32_t vol_env_out;  // right after the releasing row tick
    };
    const Case cases[] = {
        {{97, 0, 0, 0, 0}, false, 0},    {{255, 0, 0, 0, 0}, false, 0},
        {{0, 0, 0, 20, 0}, false, 0},     // K00
        {{0, 0, 0, 20, 0x37}, false, 0},  // K, whatever its parameter
        {{97, 0, 0, 0, 0}, true, 64},     // an envelope takes over the release
    };
    for (const Case& c : cases) {
        xm::Module m = NoteModule();
        if (c.envelope) {
            m.instruments[0].volume_envelope.points = {{0, 64}, {100, 64}};
            m.instruments[0].volume_envelope.flags = ENV_ON;
        }
        CellAt(m, 0, 0, 0) = {49, 1, 0, 0, 0};
        CellAt(m, 0, 1, 0) = c.release;
        ASSERT_TRUE(testkit::LoadXm(m));
        ASSERT_TRUE(PlayRows(1));
        const Voice* voice = Chan(0).voice;
        ASSERT_TRUE(PlayRows(1));
        EXPECT_EQ(Chan(0).key_off, 1) << +c.release.note << " " << +c.release.effect;
        EXPECT_EQ(Chan(0).update_flags & FLAG_TRIGGER, 0);  // a release starts nothing
        EXPECT_EQ(Chan(0).voice, voice);
        EXPECT_EQ(Chan(0).vol_env_out, c.vol_env_out);
        EXPECT_EQ(Chan(0).note, 48);
        if (!c.envelope) {
            EXPECT_EQ(testkit::VoiceOf(0).volume, 0u);
            // On later row ticks too, not on the other ticks.
            Chan(0).vol_env_out = 30;
            ASSERT_TRUE(StepTicks(1));
            EXPECT_EQ(Chan(0).vol_env_out, 30);
            ASSERT_TRUE(PlayRows(1));
            EXPECT_EQ(Chan(0).vol_env_out, 0);
        }
    }
}

TEST_F(SequencerTest, FadeoutReachesZeroOnTheNinthTick) {
    xm::Module m = NoteModule();
    m.instruments[0].fadeout = 4095;  // stored as 8190
    m.instruments[0].volume_envelope.points = {{0, 64}, {100, 64}};
    m.instruments[0].volume_envelope.flags = ENV_ON;
    CellAt(m, 0, 0, 0) = {49, 1, 0, 0, 0};
    CellAt(m, 0, 1, 0) = {97, 0, 0, 0, 0};
    ASSERT_TRUE(testkit::LoadXm(m));
    ASSERT_TRUE(PlayRows(1));
    ASSERT_TRUE(testkit::FinishRow());
    const std::vector<int32_t> fade = testkit::Record(10, [] { return Chan(0).fadeout_vol; });
    EXPECT_EQ(fade,
              (std::vector<int32_t>{57346, 49156, 40966, 32776, 24586, 16396, 8206, 16, 0, 0}));
}

TEST_F(SequencerTest, TonePortamentoLatchesNothing) {
    for (uint8_t effect : {uint8_t{3}, uint8_t{5}}) {
        xm::Module m = NoteModule(12);
        m.instruments.push_back(m.instruments[0]);
        m.instruments[1].samples[0].relative_note = 0;
        m.instruments[1].samples[0].volume = 10;
        CellAt(m, 0, 0, 0) = {49, 1, 0, 0, 0};
        CellAt(m, 0, 1, 0) = {61, 2, 0, effect, 0};
        ASSERT_TRUE(testkit::LoadXm(m));
        ASSERT_TRUE(PlayRows(2));
        const Channel& ch = Chan(0);
        EXPECT_EQ(ch.note, 48) << +effect;
        EXPECT_EQ(ch.instrument, 0) << +effect;
        EXPECT_EQ(ch.period, 3840);  // note 49 + relative 12, as before
        // The new note's period, with the relative note of the sample the old latch selects.
        EXPECT_EQ(ch.note_period, 3840 - 768);
        // The cell's instrument still resets, from the old latch's sample.
        EXPECT_EQ(ch.volume, 48);
    }
}

TEST_F(SequencerTest, TremoloOffsetJoinsTheVolumeAfterTheTremoloRow) {
    xm::Module m = NoteModule();
    CellAt(m, 0, 0, 0) = {49, 1, 0, 7, 0x44};
    CellAt(m, 0, 1, 0) = {0, 0, 0, 7, 0x44};
    CellAt(m, 0, 2, 0) = {0, 0, 0, 0, 0};
    CellAt(m, 0, 3, 0) = {0, 0, 0, 7, 0x44};
    CellAt(m, 0, 4, 0) = {0, 0, 0, 0, 0};
    ASSERT_TRUE(testkit::LoadXm(m));
    ASSERT_TRUE(PlayRows(1));
    ASSERT_TRUE(testkit::FinishRow());
    // The offset left by the last tick of a tremolo row.
    Chan(0).volume_delta = -10;
    ASSERT_TRUE(PlayRows(1));  // another tremolo row: not added
    EXPECT_EQ(Chan(0).volume, 48);
    ASSERT_TRUE(testkit::FinishRow());
    Chan(0).volume_delta = -10;
    ASSERT_TRUE(PlayRows(1));
    EXPECT_EQ(Chan(0).volume, 38);
    EXPECT_EQ(Chan(0).volume_delta, 0);
    // Far outside any real volume the addition saturates instead of overflowing.
    ASSERT_TRUE(PlayRows(1));
    ASSERT_TRUE(testkit::FinishRow());
    Chan(0).volume = INT32_MAX - 5;
    Chan(0).volume_delta = INT32_MAX;
    ASSERT_TRUE(PlayRows(1));
    EXPECT_EQ(Chan(0).volume, INT32_MAX);
}

}  // namespace
