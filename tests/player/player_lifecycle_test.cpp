// The player's public operations end to end: through the real device path (SDL's disk driver
// writes exactly what the device played) against an offline render of the same module, the
// statistics against the device's position, and the lifecycle's tables: volume curve, jumps,
// statistics after a stop, the primed play time, paused priming, rejected modules, a null
// module, songs that end by themselves and the playback thread's priority.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/stand_ins.h"
#include "platform/win32_kernel.h"
#include "platform/win32_mm.h"
#include "platform/win32_thread.h"
#include "player/player.h"
#include "player/player_internal.h"
#include "player/player_state.h"
#include "player/session.h"
#include "player/volume_curve.h"
#include "sequencer/sequencer_state.h"
#include "song/song.h"
#include "tests/support/files.h"
#include "tests/support/song_fixture.h"
#include "tools/xmwriter/xm_writer.h"

namespace {

constexpr size_t PULL_BYTES = 960 * 4;  // one device callback of the SDL layer
constexpr uint16_t CHANNELS = 4;

using Bytes = std::vector<uint8_t>;

// A looping square wave: a bright, steady tone that shows any shift of the stream.
xm::Instrument Tone() {
    xm::Sample sample;
    sample.format = xm::SampleFormat::pcm16;
    for (int i = 0; i < 64; ++i)
        sample.values.push_back(i < 32 ? 12000 : -12000);
    sample.loop_start = 0;
    sample.loop_length = 64;
    sample.loop_type = 1;
    return xm::SingleSampleInstrument(sample, "square");
}

// `orders` order positions, pattern i at position i, each with notes every 4 rows whose
// pitch depends on the pattern, so that a jump or a shifted stream changes the sound. At
// speed 3 a row lasts 2880 frames: longer than a block.
xm::Module Song(size_t orders, uint16_t rows = 64, uint16_t speed = 3, uint16_t bpm = 125) {
    xm::Module m;
    m.name = "lifecycle test";
    m.channels = CHANNELS;
    m.speed = speed;
    m.bpm = bpm;
    m.orders.clear();
    m.instruments.push_back(Tone());
    for (size_t p = 0; p < orders; ++p) {
        m.orders.push_back(static_cast<uint8_t>(p));
        xm::Pattern pattern;
        pattern.rows = rows;
        for (uint16_t row = 0; row < rows; row += 4) {
            pattern.At(row, 0, CHANNELS) = {static_cast<uint8_t>(37 + (p * 5 + row / 4) % 24), 1, 0,
                                            0, 0};
            pattern.At(row, 1, CHANNELS) = {static_cast<uint8_t>(49 + (p * 3 + row / 2) % 12), 1,
                                            0x30, 0, 0};
        }
        m.patterns.push_back(pattern);
    }
    return m;
}

void UseDiskDriver(const std::string& path, bool paced) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    if (paced)
        unsetenv("SDL_DISKAUDIODELAY");  // 20 ms per 960-frame pull: real time
    else
        setenv("SDL_DISKAUDIODELAY", "0", 1);
}

std::string OutputPath(const char* name) {
    return std::string(VOKZE_BINARY_DIR) + "/player_test_" + name + ".raw";
}

bool AllZero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// What the device played after its leading silence (whole pulls of zeros), with the trailing
// silence left on.
Bytes PlayedStream(const Bytes& file) {
    size_t start = 0;
    while (start + PULL_BYTES <= file.size() && AllZero(&file[start], PULL_BYTES))
        start += PULL_BYTES;
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(start), file.end());
}

// The stream is `expected` from its start for `*matched` bytes, then zeros to the end. Unless
// `expected` is the whole song, it is longer than anything played.
::testing::AssertionResult PrefixThenSilence(const Bytes& stream, const Bytes& expected,
                                             size_t* matched = nullptr, bool whole_song = false) {
    size_t n = 0;
    while (n < stream.size() && n < expected.size() && stream[n] == expected[n])
        ++n;
    if (matched) *matched = n;
    if (!whole_song && n == expected.size() && n < stream.size())
        return ::testing::AssertionFailure() << "played more than the offline render holds";
    if (!AllZero(stream.data() + n, stream.size() - n))
        return ::testing::AssertionFailure()
               << "stream differs from the offline render at byte " << n << " of " << stream.size();
    return ::testing::AssertionSuccess();
}

// Renders `blocks` blocks offline at volume `level` through the session, which renders them
// with the same RenderBlock the playback thread uses. `before_block(i)` runs before block i is
// rendered (a jump, a volume change).
template <typename Hook>
Bytes RenderOffline(const Bytes& module, size_t blocks, uint32_t level, Hook before_block) {
    StopPlayback();
    SetMasterVolume(level);
    EXPECT_TRUE(OpenSong(module.data(), module.size(), PLAY_FROM_MEMORY));
    Bytes out(blocks * BLOCK_BYTES);
    for (size_t i = 0; i < blocks; ++i) {
        before_block(i);
        RenderFrames(reinterpret_cast<int16_t*>(&out[i * BLOCK_BYTES]), BLOCK_FRAMES);
    }
    CloseSong();
    return out;
}
Bytes RenderOffline(const Bytes& module, size_t blocks, uint32_t level = MAX_VOLUME_LEVEL) {
    return RenderOffline(module, blocks, level, [](size_t) {});
}

// Plays `module` through the paced disk device; `during` runs on this thread while it plays.
template <typename During>
Bytes PlayThroughDevice(const char* name, const Bytes& module, During during) {
    std::string path = OutputPath(name);
    UseDiskDriver(path, true);
    SetMasterVolume(MAX_VOLUME_LEVEL);
    EXPECT_NE(PlayModule(module.data(), module.size(), PLAY_FROM_MEMORY), nullptr)
        << WaveOutLastError();
    during();
    StopPlayback();
    return PlayedStream(testkit::ReadBytes(path));
}

constexpr size_t OFFLINE_BLOCKS = 400;  // 8.5 s: more than any test plays

TEST(PlayerDevice, PlaysExactlyTheOfflineRender) {
    Bytes module = xm::Write(Song(3));
    Bytes stream = PlayThroughDevice("plain", module, [] { Sleep(3000); });
    Bytes expected = RenderOffline(module, OFFLINE_BLOCKS);
    size_t matched = 0;
    EXPECT_TRUE(PrefixThenSilence(stream, expected, &matched));
    EXPECT_GE(matched, 2 * 192000u);  // at least 2 of the 3 seconds were heard
    EXPECT_FALSE(AllZero(expected.data(), matched));
}

// One row a tick at speed 1 (960 frames, a little less than a block), each with a note at a
// volume of its own: the song position and the levels differ from block to block.
xm::Module StatsSong() {
    xm::Module m = Song(4, 64, 1);
    for (size_t p = 0; p < m.patterns.size(); ++p)
        for (uint16_t row = 0; row < 64; ++row)
            m.patterns[p].At(row, 2, CHANNELS) = {
                static_cast<uint8_t>(40 + row % 12), 1,
                static_cast<uint8_t>(0x10 + (row * 13 + p * 7) % 0x31), 0, 0};
    return m;
}

uint32_t DeviceBlock() {
    MMTIME time{};
    time.wType = TIME_BYTES;
    waveOutGetPosition(player_state.wave_out, &time, sizeof time);
    return time.u.cb / BLOCK_BYTES;  // blocks played, from the first
}

// GetSongPosition reports the block the device is playing, GetLevels the block rendered last
// (15 blocks ahead of it); paused, both stand still while the device goes on playing the ring.
// Each reading is compared with the offline render's statistics for the device's block, read
// just before and just after. The playback thread polls every 5 ms, so right after the device
// has moved on it may still be a block behind; once the device has stayed in a block for
// 12 ms, the reading must be that block's.
TEST(PlayerDevice, StatisticsFollowTheSoundingBlockAndFreezeWhilePaused) {
    const Bytes module = xm::Write(StatsSong());
    // Offline, block by block: the position at the end of block n, the levels of block n.
    constexpr uint32_t BLOCKS = 400;
    std::vector<uint32_t> position(BLOCKS), levels(BLOCKS);
    StopPlayback();
    SetMasterVolume(MAX_VOLUME_LEVEL);
    ASSERT_TRUE(OpenSong(module.data(), module.size(), PLAY_FROM_MEMORY));
    for (uint32_t n = 0; n < BLOCKS; ++n) {
        RenderFrames(nullptr, BLOCK_FRAMES);
        position[n] = GetSongPosition();
        levels[n] = player_state.PlayerStats.entries[(n + 1) % RING_BLOCKS].levels.load();
    }
    CloseSong();
    size_t changes = 0;
    for (uint32_t n = 1; n < BLOCKS; ++n)
        changes += position[n] != position[n - 1];
    ASSERT_GE(changes, BLOCKS - 1) << "the song must move on every block for this test";

    UseDiskDriver("/dev/null", true);
    SetMasterVolume(MAX_VOLUME_LEVEL);
    ASSERT_NE(PlayModule(module.data(), module.size(), PLAY_FROM_MEMORY), nullptr);
    using Clock = std::chrono::steady_clock;
    struct Reading {
        uint32_t first, last, position, levels;
        bool settled;  // the device has been in block `first` for 12 ms or more
    };
    auto readings_for = [](uint32_t milliseconds) {
        std::vector<Reading> readings;
        uint32_t block = DeviceBlock();
        Clock::time_point entered = Clock::now();  // when this loop first saw `block`
        const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
        while (Clock::now() < until) {
            Reading r{};
            r.first = DeviceBlock();
            r.position = GetSongPosition();
            r.levels = GetLevels();
            r.last = DeviceBlock();
            if (r.first != block) {
                block = r.first;
                entered = Clock::now();
            }
            r.settled =
                r.first == r.last && Clock::now() - entered >= std::chrono::milliseconds(12);
            readings.push_back(r);
            Sleep(2);
        }
        return readings;
    };

    Sleep(200);
    const std::vector<Reading> playing = readings_for(1500);
    PausePlayback();
    Sleep(60);  // the block being rendered finishes; from then on every block is silent
    const std::vector<Reading> pausing = readings_for(700);
    ResumePlayback();
    StopPlayback();

    // Playing: the entry of a block from `first - 2` to `last`; settled, of `first` itself. A
    // few readings may miss where the machine held the thread up.
    size_t near = 0, settled = 0, exact = 0;
    for (const Reading& r : playing) {
        ASSERT_LT(r.last + 15, BLOCKS);
        bool found = false;
        for (uint32_t k = r.first >= 2 ? r.first - 2 : 0; k <= r.last; ++k)
            found |= r.position == position[k] && r.levels == levels[k + 15];
        near += found;
        if (!r.settled) continue;
        ++settled;
        exact += r.position == position[r.first] && r.levels == levels[r.first + 15];
    }
    EXPECT_GE(near, playing.size() * 98 / 100) << near << " of " << playing.size();
    EXPECT_GE(settled, playing.size() / 4) << "too few readings in a settled block";
    EXPECT_GE(exact, settled * 95 / 100) << exact << " of " << settled;

    // Paused: the device plays on, the position stands at one block's entry, and the levels keep
    // that entry's value until the ring's silent blocks reach it, then read 0.
    ASSERT_FALSE(pausing.empty());
    EXPECT_GE(pausing.back().last - pausing.front().first, 25u) << "the device did not play on";
    const uint32_t held = pausing.front().position;
    size_t moved = 0, level_changes = 0;
    for (size_t i = 0; i < pausing.size(); ++i) {
        moved += pausing[i].position != held;
        if (i > 0 && pausing[i].levels != pausing[i - 1].levels) {
            ++level_changes;
            EXPECT_EQ(pausing[i].levels, 0u) << "the levels changed to something but silence";
        }
    }
    EXPECT_EQ(moved, 0u) << "the song position moved while paused";
    EXPECT_LE(level_changes, 1u);
    EXPECT_NE(std::find(position.begin(), position.end(), held), position.end());
}

// Paused: the thread renders silent blocks and the song stands still; resumed, the music goes
// on exactly where it stopped. So the stream is the offline render, block by block, with a
// run of silent blocks put in.
TEST(PlayerDevice, PauseInsertsSilentBlocksAndLosesNothing) {
    Bytes module = xm::Write(Song(3));
    uint32_t time_in_pause[2] = {};
    Bytes stream = PlayThroughDevice("pause", module, [&] {
        Sleep(1000);
        PausePlayback();
        Sleep(100);  // the block being rendered finishes
        time_in_pause[0] = GetPlayTime();
        Sleep(700);
        time_in_pause[1] = GetPlayTime();
        ResumePlayback();
        Sleep(1200);
    });
    EXPECT_EQ(time_in_pause[0], time_in_pause[1]);
    Bytes expected = RenderOffline(module, OFFLINE_BLOCKS);

    size_t next = 0, silent = 0, offset = 0;
    bool resumed_after_silence = false;
    for (; offset + BLOCK_BYTES <= stream.size(); offset += BLOCK_BYTES) {
        const uint8_t* unit = stream.data() + offset;
        if (std::memcmp(unit, expected.data() + next * BLOCK_BYTES, BLOCK_BYTES) == 0) {
            resumed_after_silence |= silent > 0;
            ++next;
        } else if (AllZero(unit, BLOCK_BYTES)) {
            ++silent;
        } else {
            break;  // the stop cut this block short: checked below
        }
    }
    // The last, cut block: a prefix of the next song block (or of silence), then zeros.
    Bytes tail(stream.begin() + static_cast<std::ptrdiff_t>(offset), stream.end());
    Bytes next_block(expected.begin() + static_cast<std::ptrdiff_t>(next * BLOCK_BYTES),
                     expected.begin() + static_cast<std::ptrdiff_t>((next + 1) * BLOCK_BYTES));
    EXPECT_TRUE(PrefixThenSilence(tail, next_block) || AllZero(tail.data(), tail.size()));
    EXPECT_TRUE(resumed_after_silence);
    // 0.8 s of pause is about 37 blocks of 21.33 ms; pacing and polling blur it a little.
    EXPECT_GE(silent, 25u);
    EXPECT_LE(silent, 50u);
    EXPECT_GE(next, 80u);  // about 2.2 s of music around it
}

// A volume change takes effect from one sample on: before it the stream is the full-volume
// render, after it the render at the new volume; the music itself does not move.
TEST(PlayerDevice, VolumeChangeSwitchesGainAtOneSample) {
    Bytes module = xm::Write(Song(3));
    constexpr uint32_t LEVEL = 19;  // 8231: about a quarter
    Bytes stream = PlayThroughDevice("volume", module, [] {
        Sleep(1200);
        SetMasterVolume(LEVEL);
        Sleep(1500);
    });
    Bytes loud = RenderOffline(module, OFFLINE_BLOCKS);
    Bytes soft = RenderOffline(module, OFFLINE_BLOCKS, LEVEL);
    size_t at = 0;
    while (at + 1 < stream.size() && at + 1 < loud.size() && stream[at] == loud[at])
        ++at;
    at &= ~size_t{1};        // the first sample that differs
    EXPECT_GE(at, 192000u);  // the first second was at full volume
    Bytes rest(stream.begin() + static_cast<std::ptrdiff_t>(at), stream.end());
    Bytes soft_rest(soft.begin() + static_cast<std::ptrdiff_t>(at), soft.end());
    size_t matched = 0;
    EXPECT_TRUE(PrefixThenSilence(rest, soft_rest, &matched));
    EXPECT_GE(matched, 192000u);  // over a second at the new volume
}

// A jump is taken at the next row tick. Offline, the same jump stored before some block b
// gives the same stream (a row is longer than a block, so there is such a b): the stream must
// be one of those, and not the unjumped render.
TEST(PlayerDevice, JumpContinuesAtTheNewOrderPosition) {
    Bytes module = xm::Write(Song(5));
    Bytes stream = PlayThroughDevice("jump", module, [] {
        Sleep(1000);
        JumpToOrder(3);
        Sleep(1500);
    });
    Bytes unjumped = RenderOffline(module, OFFLINE_BLOCKS);
    size_t common = 0;
    while (common < stream.size() && stream[common] == unjumped[common])
        ++common;
    ASSERT_GE(common, 192000u / 2);             // the jump was stored after a second of music
    ASSERT_LT(common, stream.size() - 192000);  // and changed what followed
    // The block whose row tick took the jump is where the stream first differs, or just
    // before it when the new notes ramp in from silence.
    size_t first = common / BLOCK_BYTES;
    size_t blocks = stream.size() / BLOCK_BYTES + 2;
    bool found = false;
    for (size_t b = first + 1; b-- > (first > 8 ? first - 8 : 0) && !found;) {
        Bytes jumped = RenderOffline(module, blocks, MAX_VOLUME_LEVEL, [b](size_t i) {
            if (i == b) JumpToOrder(3);
        });
        found = PrefixThenSilence(stream, jumped);
    }
    EXPECT_TRUE(found);
}

// The whole song played once, offline: what the device must deliver before it stops.
Bytes RenderOnce(const Bytes& module) {
    EXPECT_TRUE(OpenSong(module.data(), module.size(), PLAY_FROM_MEMORY | PLAY_NO_LOOP));
    std::vector<int16_t> pcm(48000 * 2 * 60);
    pcm.resize(size_t{RenderFrames(pcm.data(), 48000 * 60)} * 2);
    CloseSong();
    const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
    return Bytes(bytes, bytes + pcm.size() * 2);
}

// Played once, the song ends by itself, and the device first plays everything rendered: the
// stream holds the whole offline render, to its last frame, then only silence. Also for a
// song shorter than the ring, which ends while PlayModule primes.
TEST(PlayerDevice, ASongPlayedOnceIsHeardToItsLastFrame) {
    const struct {
        const char* name;
        Bytes module;
    } cases[] = {
        {"once", xm::Write(Song(1, 24))},          // 1.44 s
        {"once_short", xm::Write(Song(1, 4, 1))},  // 4 rows of 960 frames: 80 ms
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = OutputPath(c.name);
        UseDiskDriver(path, true);
        unsigned open_before = WaveOutOpenCount();
        ASSERT_NE(PlayModule(c.module.data(), c.module.size(), PLAY_FROM_MEMORY | PLAY_NO_LOOP),
                  nullptr);
        // The teardown closes the device, then frees the song and clears the play time.
        for (int i = 0; i < 5000 && GetPlayTime() != 0; ++i)
            Sleep(1);
        EXPECT_EQ(GetPlayTime(), 0u) << "the player did not stop itself";
        EXPECT_EQ(WaveOutOpenCount(), open_before);
        StopPlayback();  // joins the thread that ended itself
        const Bytes stream = PlayedStream(testkit::ReadBytes(path));
        const Bytes expected = RenderOnce(c.module);
        ASSERT_FALSE(AllZero(expected.data(), expected.size()));
        size_t matched = 0;
        EXPECT_TRUE(PrefixThenSilence(stream, expected, &matched, true));
        EXPECT_EQ(matched, expected.size()) << "the end of the song was not heard";
    }
}

// A stop while the device plays out the end returns at once: it does not wait for the play-out
// (here slowed to a fifth of real time, so it would take about 1.7 s).
TEST(PlayerDevice, AStopDuringThePlayOutEndsItAtOnce) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "100", 1);  // ms per 20 ms pull
    const Bytes module = xm::Write(Song(1, 4, 1));
    unsigned open_before = WaveOutOpenCount();
    ASSERT_NE(PlayModule(module.data(), module.size(), PLAY_FROM_MEMORY | PLAY_NO_LOOP), nullptr);
    ASSERT_NE(player_state.song_end.reached.load(), 0)
        << "the song should have ended while priming";
    Sleep(200);
    ASSERT_NE(WaveOutOpenCount(), open_before) << "the play-out is over already";
    const auto start = std::chrono::steady_clock::now();
    StopPlayback();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(WaveOutOpenCount(), open_before);
    EXPECT_EQ(GetPlayTime(), 0u);
    EXPECT_STREQ(GetTitle(), "");
    unsetenv("SDL_DISKAUDIODELAY");
}

class PlayerLifecycle : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetPlayer();
        UseDiskDriver("/dev/null", false);  // no pacing: timing plays no part here
        SetMasterVolume(MAX_VOLUME_LEVEL);
    }
    void TearDown() override { ResetPlayer(); }
};

// Each level from its formula: 32768 * 10^(-(25 - n) / 10), nearest; level 0 is 1.
TEST_F(PlayerLifecycle, VolumeCurveFollowsItsFormula) {
    for (uint32_t n = 0; n <= MAX_VOLUME_LEVEL; ++n) {
        uint32_t value =
            n == 0
                ? 1
                : static_cast<uint32_t>(std::lround(32768.0 * std::pow(10.0, -(25.0 - n) / 10.0)));
        EXPECT_EQ(VOLUME_CURVE[n], value) << "level " << n;
    }
    const struct {
        uint32_t level, volume;
    } cases[] = {{30, 32768}, {25, 32768}, {0, 1}, {13, 2068}, {0xFFFFFFFF, 32768}};
    for (const auto& c : cases) {
        SetMasterVolume(c.level);
        EXPECT_EQ(player_state.master_volume.load(), c.volume) << "level " << c.level;
    }
}

TEST_F(PlayerLifecycle, StartKeepsALevelSetEarlierAndDefaultsToFull) {
    Bytes module = xm::Write(Song(2));
    ResetPlayer();  // as the program starts: the volume never set
    ASSERT_NE(PlayModule(module.data(), module.size(), PLAY_FROM_MEMORY), nullptr);
    EXPECT_EQ(player_state.master_volume.load(), FULL_VOLUME);
    StopPlayback();
    SetMasterVolume(13);  // while stopped
    EXPECT_EQ(player_state.master_volume.load(), 2068u);
    ASSERT_NE(PlayModule(module.data(), module.size(), PLAY_FROM_MEMORY), nullptr);
    EXPECT_EQ(player_state.master_volume.load(), 2068u);
}

// The request word: only the low 16 bits of the position; the row tick checks it against the
// song length (at or past it: 0).
TEST_F(PlayerLifecycle, JumpTakesLow16BitsAndWrapsAtTheSongLength) {
    JumpToOrder(65538);
    EXPECT_EQ(sequencer_state.jump_request.load(), JUMP_VALID | 2);

    Bytes module = xm::Write(Song(10));
    ASSERT_TRUE(testkit::LoadBytes(module));
    const struct {
        uint32_t jump;
        int32_t order;
    } cases[] = {{65538, 2}, {7, 7}, {10, 0}, {9, 9}, {0x10000, 0}};
    for (const auto& c : cases) {
        JumpToOrder(c.jump);
        // A row is 2880 frames: four blocks always pass a row tick.
        for (int i = 0; i < 4; ++i)
            RenderBlock();
        EXPECT_EQ(song.order_pos, c.order) << "jump " << c.jump;
        EXPECT_EQ(sequencer_state.jump_request.load(), 0u);
    }
    UnloadSong();
}

// A load starts the song at order 0, row 0: a jump asked for while stopped, or one still
// pending when the last song stopped, is dropped rather than carried into the next song.
TEST_F(PlayerLifecycle, LoadDropsAJumpAskedForBeforeIt) {
    Bytes module = xm::Write(Song(10));
    JumpToOrder(3);  // while stopped
    ASSERT_NE(PlayModule(module.data(), module.size(), PLAY_FROM_MEMORY | PLAY_PAUSED), nullptr);
    StopPlayback();  // 16 silent blocks: the first row has not been played yet
    ASSERT_TRUE(OpenSong(module.data(), module.size(), PLAY_FROM_MEMORY));
    RenderFrames(nullptr, 1);  // the first row tick
    EXPECT_EQ(song.order_pos, 0);
    EXPECT_EQ(song.row, 0);
    CloseSong();
}

// 16 primed blocks at 135 BPM (888-frame ticks): each stretch between tick and block edges
// adds its own rounded-down milliseconds, so the sum is less than 16384 / 48 = 341.
TEST_F(PlayerLifecycle, PlayTimeRightAfterStartCountsThePrimedStretches) {
    Bytes module = xm::Write(Song(2, 64, 6, 135));
    uint32_t expected = 0, tick_left = 0;
    for (uint32_t block = 0; block < RING_BLOCKS; ++block) {
        for (uint32_t left = BLOCK_FRAMES; left;) {
            if (tick_left == 0) tick_left = 120000 / 135;
            uint32_t n = std::min(left, tick_left);
            expected += n * 20 / 960;
            tick_left -= n;
            left -= n;
        }
    }
    EXPECT_LT(expected, 341u);
    UseDiskDriver(OutputPath("primed"), true);
    ASSERT_NE(PlayModule(module.data(), module.size(), PLAY_FROM_MEMORY), nullptr);
    uint32_t right_after = GetPlayTime();
    // The paced device has not left block 0 yet in the first few milliseconds.
    EXPECT_EQ(right_after, expected);
}

// Started paused, the ring is primed with silence and the song stands at its start; resumed,
// it plays.
TEST_F(PlayerLifecycle, PausedStartPrimesSilence) {
    Bytes module = xm::Write(Song(2));
    ASSERT_NE(PlayModule(module.data(), module.size(), PLAY_FROM_MEMORY | PLAY_PAUSED), nullptr);
    Sleep(50);
    EXPECT_EQ(GetPlayTime(), 0u);
    EXPECT_EQ(GetSongPosition(), 0u);
    EXPECT_EQ(GetLevels(), 0u);
    StopPlayback();  // the thread is joined: the ring can be read
    EXPECT_TRUE(AllZero(reinterpret_cast<const uint8_t*>(player_state.OutputRing), RING_BYTES));

    ASSERT_NE(PlayModule(module.data(), module.size(), PLAY_FROM_MEMORY | PLAY_PAUSED), nullptr);
    ResumePlayback();
    for (int i = 0; i < 2000 && GetPlayTime() == 0; ++i)
        Sleep(1);
    EXPECT_GT(GetPlayTime(), 0u);
    StopPlayback();
    EXPECT_FALSE(AllZero(reinterpret_cast<const uint8_t*>(player_state.OutputRing), RING_BYTES));
}

TEST_F(PlayerLifecycle, StopClearsStatisticsAndTitle) {
    Bytes module = xm::Write(Song(2));
    unsigned open_before = WaveOutOpenCount();
    ASSERT_NE(PlayModule(module.data(), module.size(), PLAY_FROM_MEMORY), nullptr);
    EXPECT_STREQ(GetTitle(), "lifecycle test");
    EXPECT_EQ(WaveOutOpenCount(), open_before + 1);
    for (int i = 0; i < 2000 && (GetLevels() == 0 || GetSongPosition() == 0); ++i)
        Sleep(1);
    EXPECT_NE(GetLevels(), 0u);
    EXPECT_NE(GetSongPosition(), 0u);
    StopPlayback();
    EXPECT_STREQ(GetTitle(), "");
    EXPECT_EQ(GetLevels(), 0u);
    EXPECT_EQ(GetSongPosition(), 0u);
    EXPECT_EQ(GetPlayTime(), 0u);
    EXPECT_EQ(player_state.PlayerStats.stats_index.load(), 0u);
    EXPECT_EQ(player_state.render_block, 0u);
    EXPECT_EQ(WaveOutOpenCount(), open_before);
}

TEST_F(PlayerLifecycle, NullModuleStopsPlayback) {
    Bytes module = xm::Write(Song(2));
    unsigned open_before = WaveOutOpenCount();
    ASSERT_NE(PlayModule(module.data(), module.size(), PLAY_FROM_MEMORY), nullptr);
    EXPECT_EQ(PlayModule(nullptr, 0, PLAY_FROM_MEMORY), nullptr);
    EXPECT_EQ(WaveOutOpenCount(), open_before);
    EXPECT_EQ(GetPlayTime(), 0u);
    EXPECT_STREQ(GetTitle(), "");
}

// Whatever fails, the player ends stopped and the device opened for the start is closed.
TEST_F(PlayerLifecycle, FailedStartsLeaveThePlayerStopped) {
    Bytes good = xm::Write(Song(2));
    Bytes not_xm(400, 0x55);
    Bytes truncated(good.begin(), good.begin() + 40);
    const struct {
        const char* what;
        const Bytes* module;
        uint32_t flags;
    } cases[] = {
        {"not an XM module", &not_xm, PLAY_FROM_MEMORY},
        {"a truncated header", &truncated, PLAY_FROM_MEMORY},
    };
    unsigned open_before = WaveOutOpenCount();
    for (const auto& c : cases) {
        ASSERT_NE(PlayModule(good.data(), good.size(), PLAY_FROM_MEMORY), nullptr) << c.what;
        EXPECT_EQ(PlayModule(c.module->data(), c.module->size(), c.flags), nullptr) << c.what;
        EXPECT_EQ(WaveOutOpenCount(), open_before) << c.what;
        EXPECT_EQ(GetPlayTime(), 0u) << c.what;
        EXPECT_STREQ(GetTitle(), "") << c.what;
        EXPECT_EQ(player_state.render_block, 0u) << c.what;
    }
    // Only the low byte of the flags counts.
    uint32_t high = (PLAY_FROM_FILE | PLAY_NO_LOOP | PLAY_PAUSED) << 8;
    EXPECT_NE(PlayModule(good.data(), good.size(), PLAY_FROM_MEMORY | high), nullptr);
    EXPECT_EQ(sequencer_state.no_loop.load(), 0u);
    EXPECT_EQ(player_state.paused.load(), 0u);
}

// PlayModule raises the playback thread to time-critical priority: read back from the thread, it
// has what a thread of this process gets when it asks (root: a real-time policy).
TEST_F(PlayerLifecycle, PlaybackThreadRunsAtTimeCriticalPriority) {
    std::atomic<bool> release{false};
    HANDLE probe = CreateThread(
        nullptr, 0,
        [](LPVOID parameter) -> DWORD {
            auto* flag = static_cast<std::atomic<bool>*>(parameter);
            while (!flag->load(std::memory_order_acquire))
                Sleep(1);
            return 0;
        },
        &release, 0, nullptr);
    ASSERT_NE(probe, nullptr);
    SetThreadPriority(probe, THREAD_PRIORITY_TIME_CRITICAL);
    const int granted = GetThreadPriority(probe);
    release.store(true, std::memory_order_release);
    WaitForSingleObject(probe, INFINITE);
    CloseHandle(probe);
    if (geteuid() == 0) {
        EXPECT_EQ(granted, THREAD_PRIORITY_TIME_CRITICAL);
    }
    if (granted == THREAD_PRIORITY_NORMAL)
        GTEST_SKIP() << "this process may not raise a thread's priority: nothing to tell apart";

    Bytes module = xm::Write(Song(2));
    ASSERT_NE(PlayModule(module.data(), module.size(), PLAY_FROM_MEMORY), nullptr);
    EXPECT_EQ(GetThreadPriority(player_state.playback_thread), granted);
}

// Under no_loop the song stops itself at the end of its order list, and a new start works.
TEST_F(PlayerLifecycle, SongEndingByItselfStopsThePlayer) {
    Bytes module = xm::Write(Song(1, 24));  // 24 rows of 2880 frames: 1.4 s of music
    unsigned open_before = WaveOutOpenCount();
    ASSERT_NE(PlayModule(module.data(), module.size(), PLAY_FROM_MEMORY | PLAY_NO_LOOP), nullptr);
    for (int i = 0; i < 5000 && GetPlayTime() != 0; ++i)
        Sleep(1);
    EXPECT_EQ(GetPlayTime(), 0u);
    EXPECT_EQ(WaveOutOpenCount(), open_before);
    EXPECT_EQ(player_state.stop_requested.load(), 1u);
    // The thread that ended itself is joined by the next start.
    ASSERT_NE(PlayModule(module.data(), module.size(), PLAY_FROM_MEMORY), nullptr);
    EXPECT_EQ(player_state.stop_requested.load(), 0u);
    EXPECT_STREQ(GetTitle(), "lifecycle test");
}

}  // namespace
