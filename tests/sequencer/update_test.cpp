// The channel-to-voice update on hand-built records: auto-vibrato, the voice pair, volume,
// panning and the 32.32 step.
#include "sequencer/update.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "sequencer/sequencer_state.h"
#include "tests/support/tick_stepper.h"

namespace {

// A loaded song of one channel gives the voice pair (the update finds a voice's partner in the
// song's voices); the channel, the sample and the instrument are the test's own.
class UpdateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSongState();
        ASSERT_TRUE(testkit::LoadXm(testkit::SimpleModule(1, 1)));
        voices_ = song.voices;
        voices_[0] = voices_[1] = Voice{};
        song.global_volume = 64;
        song.flags = SONG_LINEAR;
        channel_ = {};
        channel_.voice = &voices_[0];
        channel_.period = 4608;
        channel_.volume = 64;
        channel_.panning = 128;
        channel_.vol_env_out = 64;
        channel_.pan_env_out = 32;
        channel_.fadeout_vol = 65536;
        sample_ = {};
        instrument_ = {};
    }
    void TearDown() override { ResetSongState(); }

    void Update(uint8_t flags) {
        channel_.update_flags = flags;
        UpdateChannelVoice(channel_, sample_, instrument_);
    }

    Voice* voices_ = nullptr;  // the song's pair
    Channel channel_;
    Sample sample_;
    Instrument instrument_;
};

TEST_F(UpdateTest, AutoVibratoWaveforms) {
    instrument_.vibrato_depth = 64;
    auto offset = [&](uint8_t type, int32_t pos) {
        instrument_.vibrato_type = type;
        channel_.autovib_pos = pos;
        channel_.period_delta = 0;
        Update(0);
        return channel_.period_delta;
    };
    const int32_t positions[] = {0, 1, 32, 64, 127, 128, 129, 192, 255};
    const int32_t expected[4][9] = {
        {0, 2, 45, 64, 2, 0, -2, -64, -2},         // sine
        {64, 64, 64, 64, 64, -64, -64, -64, -64},  // square
        {0, -1, -16, -32, -64, 64, 63, 32, 0},     // ramp down
        {0, 0, 16, 32, 63, 64, -64, -32, -1},      // ramp up
    };
    for (uint8_t type = 0; type < 4; ++type)
        for (int j = 0; j < 9; ++j)
            EXPECT_EQ(offset(type, positions[j]), expected[type][j])
                << "type " << +type << " pos " << positions[j];
    // Types above 3 are ramp up.
    EXPECT_EQ(offset(7, 129), -64);

    // The whole sine from its formula: the quarter table is round(64 sin(i pi / 128)),
    // mirrored for the second quarter and negated for the second half.
    for (int32_t pos = 0; pos < 256; ++pos) {
        const int32_t w =
            static_cast<int32_t>(std::lround(64 * std::sin(pos * std::numbers::pi / 128)));
        EXPECT_EQ(offset(0, pos), w) << "sine at " << pos;
    }
    EXPECT_EQ(channel_.update_flags & FLAG_PITCH, FLAG_PITCH);
}

TEST_F(UpdateTest, AutoVibratoSweepAndRate) {
    // Sweep 4, square, depth 16, rate 0: the offsets after a reset ramp in and then hold.
    instrument_.vibrato_type = 1;
    instrument_.vibrato_sweep = 4;
    instrument_.vibrato_depth = 16;
    int32_t offsets[6];
    for (int32_t& o : offsets) {
        channel_.period_delta = 0;
        Update(0);
        o = channel_.period_delta;
    }
    EXPECT_EQ(std::vector<int32_t>(offsets, offsets + 6),
              (std::vector<int32_t>{0, 4, 8, 12, 16, 16}));
    EXPECT_EQ(channel_.autovib_sweep, 4);
    EXPECT_EQ(channel_.autovib_pos, 0);

    // The position advances by the rate and wraps at 256; the waveform used is the one
    // before the advance.
    instrument_.vibrato_sweep = 0;
    instrument_.vibrato_rate = 100;
    channel_.autovib_pos = 200;
    channel_.period_delta = 0;
    Update(0);
    EXPECT_EQ(channel_.period_delta, -16);  // square at 200
    EXPECT_EQ(channel_.autovib_pos, 44);
}

TEST_F(UpdateTest, NewNoteAlternatesVoicesAndReusesAnIdleOne) {
    Sample first = {}, second = {}, third = {};

    // Voice 0 is idle: the note starts on it.
    voices_[0].start_offset = 100;
    sample_ = first;
    channel_.update_flags = FLAG_TRIGGER | FLAG_VOLUME;
    UpdateChannelVoice(channel_, first, instrument_);
    ASSERT_EQ(channel_.voice, &voices_[0]);
    EXPECT_EQ(voices_[0].sample, &first);
    EXPECT_EQ(voices_[0].position, 100);  // the pending sample offset, consumed
    EXPECT_EQ(voices_[0].start_offset, 0u);
    EXPECT_EQ(voices_[0].volume, 127u);

    // Voice 0 plays: the next note moves to voice 1, which gets voice 0's settings from
    // `volume` through `delta_left` and starts from silence; voice 0 is sent to 0 but keeps
    // its sample, position and current volumes so the mixer ramps it out.
    voices_[0].position = 5000;
    voices_[0].position_frac = 77;
    voices_[0].current_left = 60 * 128;
    voices_[0].current_right = 61 * 128;
    voices_[0].ramp_frames = 9;
    voices_[0].backward = 1;
    voices_[0].ramp_key = 0x12345678;
    voices_[0].delta_left = -3;
    voices_[0].delta_right = 4;
    voices_[0].start_offset = 33;
    voices_[1].ramp_frames = 50;
    voices_[1].current_left = 999;
    Voice before = voices_[0];
    channel_.update_flags = FLAG_TRIGGER;
    UpdateChannelVoice(channel_, second, instrument_);
    ASSERT_EQ(channel_.voice, &voices_[1]);
    const Voice& v1 = voices_[1];
    EXPECT_EQ(v1.sample, &second);
    EXPECT_EQ(v1.volume, before.volume);
    EXPECT_EQ(v1.panning, before.panning);
    EXPECT_EQ(v1.target_left, before.target_left);
    EXPECT_EQ(v1.target_right, before.target_right);
    EXPECT_EQ(v1.ramp_key, before.ramp_key);
    EXPECT_EQ(v1.delta_left, before.delta_left);
    EXPECT_EQ(v1.delta_right, before.delta_right);
    EXPECT_EQ(v1.position, 33);  // the copied offset
    EXPECT_EQ(v1.start_offset, 0u);
    EXPECT_EQ(v1.position_frac, 0u);
    EXPECT_EQ(v1.current_left, 0);
    EXPECT_EQ(v1.current_right, 0);
    EXPECT_EQ(v1.ramp_frames, 0);
    EXPECT_EQ(v1.backward, 0);
    EXPECT_EQ(v1.released, 0);
    const Voice& v0 = voices_[0];
    EXPECT_EQ(v0.released, 1);  // nothing aims it at a volume again
    EXPECT_EQ(v0.volume, 0u);
    EXPECT_EQ(v0.target_left, 0);
    EXPECT_EQ(v0.target_right, 0);
    EXPECT_EQ(v0.sample, &first);
    EXPECT_EQ(v0.position, 5000);
    EXPECT_EQ(v0.position_frac, 77u);
    EXPECT_EQ(v0.current_left, 60 * 128);
    EXPECT_EQ(v0.ramp_frames, 9);
    EXPECT_EQ(v0.step, before.step);

    // Voice 1 plays: back to voice 0.
    UpdateChannelVoice(channel_, third, instrument_);
    EXPECT_EQ(channel_.voice, &voices_[0]);
    EXPECT_EQ(voices_[0].sample, &third);
    EXPECT_EQ(voices_[0].released, 0);  // taken back: its own again
    EXPECT_EQ(voices_[1].released, 1);

    // A voice whose sample has ended is idle and is reused in place.
    voices_[0].sample = nullptr;
    UpdateChannelVoice(channel_, first, instrument_);
    EXPECT_EQ(channel_.voice, &voices_[0]);
    EXPECT_EQ(voices_[0].sample, &first);

    // Without FLAG_TRIGGER nothing moves.
    channel_.update_flags = FLAG_VOLUME;
    UpdateChannelVoice(channel_, second, instrument_);
    EXPECT_EQ(voices_[0].sample, &first);
}

TEST_F(UpdateTest, VolumeProduct) {
    struct Case {
        int32_t volume, volume_delta, global, env, fade;
        uint32_t expected;
    };
    const Case cases[] = {
        {64, 0, 64, 64, 65536, 127},  // everything at its maximum
        {32, 0, 64, 64, 65536, 63},
        {64, 0, 32, 64, 65536, 63},
        {100, 0, 64, 64, 65536, 127},  // clamped at 64 x 64
        {100, 0, 32, 64, 65536, 99},   // not clamped: louder than volume 64 would be
        {60, 4, 64, 64, 65536, 127},   // the tick's offset counts
        {10, -20, 64, 64, 65536, 0},   // negative: silent
        {64, 0, -1, 64, 65536, 0},
        {-10, 0, -5, 64, 65536, 0},  // both negative: still silent, not a positive product
        {64, 0, 64, 32, 32768, 31},
        {64, 0, 64, 0, 65536, 0},
        // Far outside the nominal ranges: the product is formed without overflow.
        {INT32_MAX, 0, INT32_MAX, 64, 65536, 127},
        {INT32_MIN, 0, 64, 64, 65536, 0},
        {INT32_MAX, INT32_MAX, 1, 64, 65536, 127},
        // Stray envelope and fade-out values cannot push the volume past 127.
        {64, 0, 64, 1000, 1 << 30, 127},
        {64, 0, 64, -5, 65536, 0},
    };
    for (const Case& c : cases) {
        channel_.volume = c.volume;
        channel_.volume_delta = c.volume_delta;
        song.global_volume = c.global;
        channel_.vol_env_out = c.env;
        channel_.fadeout_vol = c.fade;
        Update(FLAG_VOLUME);
        EXPECT_EQ(voices_[0].volume, c.expected)
            << c.volume << "+" << c.volume_delta << " g " << c.global << " env " << c.env
            << " fade " << c.fade;
    }
}

TEST_F(UpdateTest, PanningAndTargets) {
    struct Case {
        int32_t panning, env;
        uint32_t voice_panning;
        int32_t right, left;  // targets at volume 127
    };
    const Case cases[] = {
        {128, 32, 128, 63, 63},  // the envelope's centre leaves the panning alone
        {128, 64, 255, 127, 0},  // 128 + 32 x 4, clamped
        {128, 0, 0, 0, 127},    {0, 64, 0, 0, 127},     // no room at the extremes
        {255, 0, 255, 127, 0},  {64, 64, 128, 63, 63},  // room 2
        {300, 32, 255, 127, 0},                         // unclamped channel panning
        {-40, 32, 0, 0, 127},
    };
    for (const Case& c : cases) {
        channel_.panning = c.panning;
        channel_.pan_env_out = c.env;
        Update(FLAG_VOLUME | FLAG_PANNING);
        EXPECT_EQ(voices_[0].panning, c.voice_panning) << c.panning << " env " << c.env;
        EXPECT_EQ(voices_[0].target_right, c.right) << c.panning << " env " << c.env;
        EXPECT_EQ(voices_[0].target_left, c.left) << c.panning << " env " << c.env;
    }
    // Volume alone uses the voice's present panning.
    voices_[0].panning = 255;
    channel_.volume = 32;
    Update(FLAG_VOLUME);
    EXPECT_EQ(voices_[0].target_right, 63);
    EXPECT_EQ(voices_[0].target_left, 0);
}

TEST_F(UpdateTest, PitchStep) {
    struct Case {
        uint16_t flags;
        int32_t period, period_delta;
        uint64_t step;
    };
    const Case cases[] = {
        {SONG_LINEAR, 4608, 0, 748308572},     // 8363 Hz: integer part 0
        {0, 1712, 0, 748308572},               // the same from the Amiga table
        {SONG_LINEAR, 4608, 768, 1496617145},  // +delta raises the pitch: 16726 Hz
        {SONG_LINEAR, 5376, 0, 374109547},     // 4181 Hz: 8363 x 2^-1.00000003, not a tie
        {SONG_LINEAR, 0, 0, 3579139},          // 40 Hz fallback
        {SONG_LINEAR, 100, -100, 3579139},
        {SONG_LINEAR, -5000, 0, 3579139},
        {0, 0, 0, 3579139},
        {0, 1, 0, (uint64_t{298} << 32) | 1204022498},  // 14317456 Hz
        // Far beyond 32 bits of frequency: clamped to 0xFFFFFFFF Hz.
        {SONG_LINEAR, 1, INT32_MAX - 1, (uint64_t{89478} << 32) | 2084401315},
    };
    for (const Case& c : cases) {
        song.flags = c.flags;
        channel_.period = c.period;
        // The auto-vibrato (depth 0 here) adds nothing but still asks for the step.
        channel_.period_delta = c.period_delta;
        Update(0);
        EXPECT_EQ(voices_[0].step, c.step) << c.period << "+" << c.period_delta;
        EXPECT_EQ(channel_.update_flags & FLAG_PITCH, FLAG_PITCH);
    }
}

// Frequencies are remembered by the table's argument: whatever came before, a pitch gives the
// step it gives from an empty memo. The cases share memo entries on purpose: one argument in
// both tables, two linear periods of one period + delta, arguments 256 apart, the argument of
// a live pitch behind a period of 0.
TEST_F(UpdateTest, RememberedPitchesGiveTheirOwnSteps) {
    struct Case {
        uint16_t flags;
        int32_t period, period_delta;
    };
    const Case cases[] = {
        {0, 1712, 0},              // argument 1712, Amiga
        {SONG_LINEAR, 2896, 0},    // argument 1712, linear
        {SONG_LINEAR, 4608, 0},    // argument 0
        {SONG_LINEAR, 4600, 8},    // period + delta 4608 as above, argument 16
        {SONG_LINEAR, 4616, 8},    // argument 0 again
        {SONG_LINEAR, 4352, 0},    // argument 256
        {0, 1968, 0},              // Amiga 1712 + 256
        {SONG_LINEAR, 200, 0},     // argument 4408
        {SONG_LINEAR, 100, -100},  // argument 4408 with a period of 0: the fallback
    };
    auto step_of = [&](const Case& c) {
        song.flags = c.flags;
        channel_.period = c.period;
        channel_.period_delta = c.period_delta;
        Update(0);
        return voices_[0].step;
    };
    std::vector<uint64_t> fresh;
    for (const Case& c : cases) {
        for (PitchMemo& m : sequencer_state.pitch_memo)
            m = {};
        fresh.push_back(step_of(c));
    }
    EXPECT_EQ(fresh[2], fresh[4]);  // the same argument
    EXPECT_NE(fresh[0], fresh[1]);  // the same argument, another table
    EXPECT_EQ(fresh[8], 3579139u);  // the fallback
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            const size_t k = round == 0 ? i : std::size(cases) - 1 - i;
            EXPECT_EQ(step_of(cases[k]), fresh[k]) << "case " << k << ", round " << round;
        }
    }
}

}  // namespace
