// The C interface as a program meets it: the bytes and figures of `vokze-xm render` and
// `vokze-xm info`, the reason of every failure, any output rate (the length and the pitch),
// seeking, muting, the position's clock, and playing through the device (SDL's disk driver).
#include <gtest/gtest.h>
#include <vokze/vokze.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "player/player.h"
#include "player/player_internal.h"
#include "player/session.h"
#include "tests/support/files.h"
#include "tests/support/run.h"
#include "tests/support/song_fixture.h"
#include "tools/xmwriter/xm_writer.h"

namespace {

using Pcm = std::vector<int16_t>;
using Bytes = std::vector<uint8_t>;

class CInterface : public ::testing::Test {
  protected:
    void SetUp() override { ResetPlayer(); }
    void TearDown() override {
        vokze_close(song_);
        ResetPlayer();
    }

    // Opens `module` into song_, which the test then owns.
    void Open(const Bytes& module, uint32_t flags = 0, uint32_t rate = 0) {
        vokze_options options{rate, flags, 0};
        ASSERT_EQ(vokze_open_memory(module.data(), module.size(), &options, &song_), VOKZE_OK);
    }
    void Close() {
        vokze_close(song_);
        song_ = nullptr;
    }
    Pcm Render(size_t frames) {
        Pcm pcm(2 * frames);
        pcm.resize(2 * vokze_render(song_, pcm.data(), frames));
        return pcm;
    }
    // The whole song played once (its end comes, at most 20 minutes at `rate`).
    Pcm RenderToTheEnd() {
        Pcm pcm;
        for (Pcm piece; !(piece = Render(1 << 16)).empty();)
            pcm.insert(pcm.end(), piece.begin(), piece.end());
        return pcm;
    }
    vokze_info Info() {
        vokze_info info;
        vokze_get_info(song_, &info);
        return info;
    }
    uint64_t TimeMs() {
        vokze_position position;
        vokze_get_position(song_, &position);
        return position.time_ms;
    }

    vokze_song* song_ = nullptr;
};

Pcm AsPcm(const std::string& raw) {
    Pcm pcm(raw.size() / 2);
    std::memcpy(pcm.data(), raw.data(), pcm.size() * 2);
    return pcm;
}

Pcm Slice(const Pcm& pcm, uint64_t first_frame, uint64_t frames) {
    return Pcm(pcm.begin() + static_cast<std::ptrdiff_t>(2 * first_frame),
               pcm.begin() + static_cast<std::ptrdiff_t>(2 * (first_frame + frames)));
}

std::string Corpus(const char* name) {
    const std::string dir = testkit::CorpusDir();
    if (dir.empty() || !std::filesystem::exists(dir + "/" + name)) return "";
    return dir + "/" + name;
}

// A looped sample of `periods` periods of 32 values: a sine, or a square.
xm::Instrument Looped(bool square, const char* name, int periods = 8) {
    xm::Sample s;
    s.format = xm::SampleFormat::pcm16;
    for (int i = 0; i < 32 * periods; ++i)
        s.values.push_back(static_cast<int16_t>(
            square ? (i % 32 < 16 ? 9000 : -9000) : std::lround(9000 * std::sin(i * M_PI / 16))));
    s.loop_length = static_cast<uint32_t>(s.values.size());
    s.loop_type = 1;
    s.name = std::string(name) + " sample";
    return xm::SingleSampleInstrument(s, name);
}

// Three order positions of `rows` rows at speed 6 and 125 BPM (120 ms a row: 1920 ms an order
// position with 16); the last row of the third jumps back to the second (B01). Played once it
// ends at its return there, after 5760 ms with 16 rows.
xm::Module ThreeOrders(uint16_t rows = 16) {
    xm::Module m;
    m.channels = 1;
    m.orders = {0, 1, 2};
    m.instruments = {Looped(false, "sine")};
    for (int p = 0; p < 3; ++p) {
        xm::Pattern pattern;
        pattern.rows = rows;
        pattern.At(0, 0, 1) = {static_cast<uint8_t>(49 + 4 * p), 1, 0, 0, 0};
        m.patterns.push_back(pattern);
    }
    m.patterns[2].At(rows - 1, 0, 1) = {0, 0, 0, 0x0B, 1};
    return m;
}

// `vokze-xm info -v FILE` as key: value lines (the first of each key), and the instrument and
// sample lines as they are.
struct InfoText {
    std::map<std::string, std::string> values;
    std::vector<std::string> instruments;  // instrument 1: "name", ... / sample 1: "name", ...
};
InfoText VokzeXmInfo(const std::string& file) {
    InfoText text;
    std::istringstream lines(
        testkit::RunCommand(testkit::VokzeXm() + " info -v " + testkit::Quoted(file)).out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("instrument ", 0) == 0 || line.rfind("  sample ", 0) == 0)
            text.instruments.push_back(line);
        else if (const size_t colon = line.find(": "); colon != std::string::npos)
            text.values.emplace(line.substr(0, colon), line.substr(colon + 2));
    }
    return text;
}

// The C interface's frames at 48000 are those of `vokze-xm render`, looping and played once,
// and its figures and names those of `vokze-xm info -v`.
TEST_F(CInterface, GivesTheBytesAndFiguresOfVokzeXm) {
    bool any = false;
    for (const char* name : {"clanlib-doc__clanbeat.xm", "flobopuyo__flobopuyo_game2.xm",
                             "heroes-sound-tracks__heroes02.xm"}) {
        const std::string file = Corpus(name);
        if (file.empty()) continue;
        any = true;
        SCOPED_TRACE(name);
        const std::string quoted = testkit::Quoted(file);
        ASSERT_EQ(vokze_open_file(file.c_str(), nullptr, &song_), VOKZE_OK);
        EXPECT_EQ(Render(20 * 48000),
                  AsPcm(testkit::RunCommand(testkit::VokzeXm() + " render " + quoted +
                                            " --loop --seconds 20 -o -")
                            .out));
        Close();

        vokze_options once{0, VOKZE_NO_LOOP, 0};
        ASSERT_EQ(vokze_open_file(file.c_str(), &once, &song_), VOKZE_OK);
        const vokze_info info = Info();
        const Pcm whole = RenderToTheEnd();
        EXPECT_EQ(
            whole,
            AsPcm(testkit::RunCommand(testkit::VokzeXm() + " render " + quoted + " -o -").out));
        EXPECT_EQ(info.duration_ms, (whole.size() / 2 * 1000 + 24000) / 48000);

        const InfoText text = VokzeXmInfo(file);
        char duration[32];
        std::snprintf(duration, sizeof duration, "%llu.%03llu",
                      static_cast<unsigned long long>(info.duration_ms / 1000),
                      static_cast<unsigned long long>(info.duration_ms % 1000));
        // info -v: "m:ss.mmm (s.sss s)".
        const std::string shown = text.values.at("duration");
        EXPECT_EQ(shown.substr(shown.find('(')), std::string("(") + duration + " s)");
        EXPECT_EQ(text.values.at("title"), info.title);
        EXPECT_EQ(text.values.at("tracker"), info.tracker);
        EXPECT_EQ(text.values.at("channels"), std::to_string(info.channels));
        EXPECT_EQ(text.values.at("orders"), std::to_string(info.orders));
        EXPECT_EQ(text.values.at("restart"), std::to_string(info.restart));
        EXPECT_EQ(text.values.at("patterns"), std::to_string(info.patterns));
        EXPECT_EQ(text.values.at("instruments"), std::to_string(info.instruments));
        EXPECT_EQ(text.values.at("samples"), std::to_string(info.samples));
        EXPECT_EQ(text.values.at("frequencies"),
                  info.frequency_table == VOKZE_LINEAR_FREQUENCIES ? "linear" : "amiga");
        EXPECT_EQ(text.values.at("speed"), std::to_string(info.speed));
        EXPECT_EQ(text.values.at("bpm"), std::to_string(info.tempo));
        EXPECT_EQ(info.version, 0x0104u);
        EXPECT_EQ(info.rate, 48000u);
        EXPECT_EQ(info.missing_bytes, 0u);
        // Each instrument line starts with its name, each sample line too; info -v leaves out
        // the slots without a name or a sample.
        size_t line = 0;
        for (unsigned i = 0; i < info.instruments; ++i) {
            if (!*vokze_instrument_name(song_, i) && !vokze_sample_name(song_, i, 0)) continue;
            ASSERT_LT(line, text.instruments.size());
            EXPECT_EQ(
                text.instruments[line++].rfind("instrument " + std::to_string(i + 1) + ": \"" +
                                                   vokze_instrument_name(song_, i) + "\"",
                                               0),
                0u);
            unsigned k = 0;
            for (; const char* sample = vokze_sample_name(song_, i, k); ++k) {
                ASSERT_LT(line, text.instruments.size());
                EXPECT_EQ(text.instruments[line++].rfind(
                              "  sample " + std::to_string(k + 1) + ": \"" + sample + "\"", 0),
                          0u);
            }
        }
        EXPECT_EQ(line, text.instruments.size());
        EXPECT_EQ(vokze_instrument_name(song_, info.instruments), nullptr);
        Close();
    }
    if (!any) GTEST_SKIP() << "no corpus folder";
}

// Every failure says why, and leaves nothing open; a module that lacks bytes opens and says
// how many.
TEST_F(CInterface, EveryFailureSaysWhy) {
    xm::Module m = ThreeOrders();
    m.instruments = {Looped(false, "long", 2000)};  // 128000 bytes of sample data
    const Bytes module = xm::Write(m);
    const std::string file = testkit::WriteBytes(testkit::ScratchPath("c.xm"), module);
    const std::string text = testkit::WriteBytes(testkit::ScratchPath("c.txt"), Bytes(400, 'x'));
    const std::string folder = testkit::ScratchPath("c_folder");
    std::filesystem::create_directory(folder);

    struct Case {
        const char* what;
        const char* path;  // null: from memory
        vokze_options options;
        int result;
        int system_error;
    };
    const Case cases[] = {
        {"a missing file", "/no/such/module.xm", {}, VOKZE_ERROR_OPEN, ENOENT},
        {"a folder", folder.c_str(), {}, VOKZE_ERROR_OPEN, EISDIR},
        {"a file that is not XM", text.c_str(), {}, VOKZE_ERROR_FORMAT, 0},
        {"over the memory cap", file.c_str(), {0, 0, 200000}, VOKZE_ERROR_MEMORY, 0},
        {"a file over the cap", file.c_str(), {0, 0, 100000}, VOKZE_ERROR_MEMORY, 0},
        {"from memory, over the cap", nullptr, {0, 0, 200000}, VOKZE_ERROR_MEMORY, 0},
        {"under the cap", file.c_str(), {0, 0, 400000}, VOKZE_OK, 0},
        {"a rate too low", file.c_str(), {7999, 0, 0}, VOKZE_ERROR_ARGUMENT, 0},
        {"a rate too high", nullptr, {192001, 0, 0}, VOKZE_ERROR_ARGUMENT, 0},
        {"an unknown flag", nullptr, {0, 4, 0}, VOKZE_ERROR_ARGUMENT, 0},
        {"the lowest rate", nullptr, {8000, VOKZE_NO_LOOP | VOKZE_PAUSED, 0}, VOKZE_OK, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errno = 0;
        vokze_song* song = reinterpret_cast<vokze_song*>(&errno);  // cleared on failure
        const int result = c.path
                               ? vokze_open_file(c.path, &c.options, &song)
                               : vokze_open_memory(module.data(), module.size(), &c.options, &song);
        const int system_error = errno;
        EXPECT_EQ(result, c.result) << vokze_error_text(result);
        if (c.system_error) {
            EXPECT_EQ(system_error, c.system_error);
        }
        EXPECT_EQ(song != nullptr, result == VOKZE_OK);
        vokze_close(song);
    }

    // One song at a time.
    ASSERT_EQ(vokze_open_file(file.c_str(), nullptr, &song_), VOKZE_OK);
    vokze_song* second = nullptr;
    EXPECT_EQ(vokze_open_memory(module.data(), module.size(), nullptr, &second), VOKZE_ERROR_BUSY);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(Render(1000).size(), 2000u);  // the first is untouched
    Close();
    EXPECT_EQ(vokze_open_memory(nullptr, 10, nullptr, &second), VOKZE_ERROR_ARGUMENT);
    EXPECT_EQ(vokze_open_file(nullptr, nullptr, &second), VOKZE_ERROR_ARGUMENT);
    EXPECT_EQ(vokze_open_file(file.c_str(), nullptr, nullptr), VOKZE_ERROR_ARGUMENT);
    EXPECT_EQ(vokze_render(second, nullptr, 10), 0u);  // a handle that is not open
    EXPECT_EQ(vokze_seek_ms(second, 10), VOKZE_ERROR_ARGUMENT);
    ASSERT_EQ(vokze_open_file(file.c_str(), nullptr, &second), VOKZE_OK);
    EXPECT_EQ(vokze_seek_ms(second, 24 * 3600 * 1000 + 1), VOKZE_ERROR_ARGUMENT);  // too far
    vokze_close(second);
    second = nullptr;

    // A cut module opens, with what it lacks.
    Open(Bytes(module.begin(), module.end() - 5000));
    EXPECT_EQ(Info().missing_bytes, 5000u);
    EXPECT_EQ(Render(48000).size(), 96000u);

    std::vector<std::string> texts;
    for (int code = VOKZE_OK; code <= VOKZE_ERROR_ARGUMENT + 1; ++code)
        texts.push_back(vokze_error_text(code));
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(std::unique(texts.begin(), texts.end()), texts.end());  // each its own
    EXPECT_STREQ(vokze_error_text(VOKZE_ERROR_FORMAT), "not a playable XM module");
    EXPECT_STREQ(vokze_version(), "1.0.0");
    std::remove(file.c_str());
    std::remove(text.c_str());
    std::filesystem::remove(folder);
}

// Frames of the song played once at each rate (every tick rounded down at that rate), against
// its length at 48000: each tick loses less than one frame at either rate. The reported
// duration is the render's own length.
TEST_F(CInterface, AnyRateKeepsTheLengthWithinEachTicksRounding) {
    std::vector<Bytes> modules;
    for (const char* name :
         {"heroes-sound-tracks__intro.xm", "flobopuyo__strange_fear2.xm", "solarwolf__arg.xm"})
        if (const std::string file = Corpus(name); !file.empty())
            modules.push_back(testkit::ReadBytes(file));
    xm::Module odd = ThreeOrders();  // tempo changes to odd BPMs
    odd.bpm = 131;
    odd.patterns[1].At(4, 0, 1) = {0, 0, 0, 0x0F, 0x61};  // 97 BPM
    odd.patterns[2].At(8, 0, 1) = {0, 0, 0, 0x0F, 0xE9};  // 233 BPM
    modules.push_back(xm::Write(odd));

    for (const Bytes& module : modules) {
        // The ticks of the song played once, at 48000.
        SetStartSettings({});
        ASSERT_TRUE(OpenSong(module.data(), module.size(),
                             PLAY_FROM_MEMORY | PLAY_NO_LOOP | SONG_END_AT_RETURN));
        uint64_t ticks = 0;
        SetSongTickHook(
            [](void* count, bool) {
                ++*static_cast<uint64_t*>(count);
                return true;
            },
            &ticks);
        const uint64_t frames_48 = MeasureSong(UINT64_MAX);
        CloseSong();

        for (uint32_t rate : {8000u, 22050u, 44100u, 96000u, 192000u}) {
            SCOPED_TRACE(rate);
            Open(module, VOKZE_NO_LOOP, rate);
            const vokze_info info = Info();
            EXPECT_EQ(info.rate, rate);
            const uint64_t frames = RenderToTheEnd().size() / 2;
            EXPECT_EQ(info.duration_ms, (frames * 1000 + rate / 2) / rate);
            // |frames / rate - frames_48 / 48000| <= ticks x (1 / rate + 1 / 48000)
            const double error =
                std::fabs(static_cast<double>(frames) * 48000 - double(frames_48) * rate);
            EXPECT_LE(error, double(ticks) * (48000 + rate)) << frames << " " << frames_48;
            Close();
        }
    }
}

// Upward zero crossings of the left side, to a fraction of a frame: the tone's frequency.
double Frequency(const Pcm& pcm, uint32_t rate) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 2; i < pcm.size(); i += 2) {
        const double a = pcm[i - 2], b = pcm[i];
        if (a < 0 && b >= 0) {
            const double at = static_cast<double>(i / 2 - 1) + (-a) / (b - a);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    return (crossings - 1) / ((last - first) / rate);
}

// One note of a looped sine (32 values a period) sounds at the same pitch at every rate:
// 8363 / 32 Hz.
TEST_F(CInterface, AnyRateKeepsThePitch) {
    xm::Module m;
    m.channels = 1;
    m.instruments = {Looped(false, "sine")};
    m.patterns.resize(1);
    m.patterns[0].At(0, 0, 1) = {49, 1, 0, 0, 0};  // C-4: linear period 4608, 8363 Hz
    const Bytes module = xm::Write(m);
    Open(module);
    const double at_48000 = Frequency(Render(2 * 48000), 48000);
    EXPECT_NEAR(at_48000, 8363.0 / 32, 8363.0 / 32 * 0.001);
    Close();
    for (uint32_t rate : {8000u, 22050u, 44100u, 96000u, 192000u}) {
        Open(module, 0, rate);
        EXPECT_NEAR(Frequency(Render(2 * rate), rate), at_48000, at_48000 * 0.001) << rate;
        Close();
    }
}

// A seek lands where a render from the start would be, whether it runs on from where the song
// stands (forward, nothing else asked) or opens it again (backwards, or after a jump): the same
// frames from there on, and the position reads that render's time (the target, until a
// looping song has come round: the three orders loop back after 5760 ms).
TEST_F(CInterface, SeekLandsWhereARenderFromTheStartWould) {
    std::vector<std::pair<std::string, Bytes>> modules = {
        {"three orders", xm::Write(ThreeOrders())}};
    for (const char* name : {"flobopuyo__flobopuyo_game2.xm", "pekka-kana-2-data__song10.xm"})
        if (const std::string file = Corpus(name); !file.empty())
            modules.emplace_back(name, testkit::ReadBytes(file));
    const uint64_t targets[] = {12345, 12346, 3000, 0, 33333};
    for (const auto& [name, module] : modules) {
        SCOPED_TRACE(name);
        Open(module);
        const Pcm start = Render(40 * 48000);  // looping: 40 s of it
        Close();
        std::map<uint64_t, uint64_t> clock;  // the render's time at each target
        for (const uint64_t ms : targets) {
            Open(module);
            Render(ms * 48);
            clock[ms] = TimeMs();
            Close();
        }
        EXPECT_EQ(clock[3000], 3000u);
        Open(module);
        for (const uint64_t ms : targets) {
            SCOPED_TRACE(ms);
            ASSERT_EQ(vokze_seek_ms(song_, ms), VOKZE_OK);
            EXPECT_EQ(TimeMs(), clock[ms]);
            EXPECT_EQ(Render(48000), Slice(start, ms * 48, 48000));
            if (ms == 3000) vokze_jump_to_order(song_, 1);  // the next seek opens it again
        }
        Close();
    }
    // At another rate the target is the first frame at or after it; played once, past the end
    // the song has ended.
    Open(xm::Write(ThreeOrders()), VOKZE_NO_LOOP, 44100);
    const Pcm whole = RenderToTheEnd();
    ASSERT_EQ(vokze_seek_ms(song_, 1), VOKZE_OK);
    EXPECT_EQ(TimeMs(), 1u);
    EXPECT_EQ(Render(1000), Slice(whole, 45, 1000));
    ASSERT_EQ(vokze_seek_ms(song_, 6000), VOKZE_OK);
    EXPECT_EQ(Render(1000).size(), 0u);
    EXPECT_EQ(TimeMs(), Info().duration_ms);
}

// Two channels, each its own instrument and notes; muting one before the first frame leaves
// exactly the module without it. Muted for a while, then unmuted, a sustained note comes back
// in time: once its ramp has ended the frames are those of the song never muted.
TEST_F(CInterface, MutingOneChannelLeavesExactlyTheOther) {
    xm::Module m;
    m.channels = 2;
    m.instruments = {Looped(false, "sine"), Looped(true, "square")};
    m.patterns.resize(1);
    for (uint16_t row = 0; row < 64; row += 8) {
        m.patterns[0].At(row, 0, 2) = {static_cast<uint8_t>(40 + row / 4), 1, 0x30, 0, 0};
        m.patterns[0].At(row + 4, 1, 2) = {static_cast<uint8_t>(52 - row / 8), 2, 0, 0x08, 0xC0};
    }
    xm::Module without = m;
    for (uint16_t row = 0; row < 64; ++row)
        without.patterns[0].At(row, 0, 2) = {};

    Open(xm::Write(without));
    const Pcm other = Render(5 * 48000);
    Close();
    Open(xm::Write(m), VOKZE_PAUSED);
    vokze_mute_channel(song_, 0, 1);
    vokze_mute_channel(song_, 7, 1);  // past the song's channels: nothing
    vokze_pause(song_, 0);
    EXPECT_EQ(Render(5 * 48000), other);
    EXPECT_NE(other, Pcm(other.size(), 0));
    Close();

    xm::Module sustained;
    sustained.channels = 2;
    sustained.instruments = m.instruments;
    sustained.patterns.resize(1);
    sustained.patterns[0].At(0, 0, 2) = {49, 1, 0, 0, 0};
    sustained.patterns[0].At(0, 1, 2) = {56, 2, 0, 0, 0};
    Open(xm::Write(sustained));
    const Pcm never = Render(3 * 48000);
    Close();
    Open(xm::Write(sustained));
    vokze_mute_channel(song_, 1, 1);
    const Pcm muted = Render(48000);
    vokze_mute_channel(song_, 1, 0);
    const Pcm after = Render(2 * 48000);
    EXPECT_NE(muted, Slice(never, 0, 48000));
    // The unmute is taken at the next tick (960 frames), the ramp lasts 128 more.
    EXPECT_NE(Slice(after, 0, 1088), Slice(never, 48000, 1088));
    EXPECT_EQ(Slice(after, 1088, 2 * 48000 - 1088), Slice(never, 48000 + 1088, 2 * 48000 - 1088));
}

// The position's clock: it counts frames, follows the loop back to an order position (B01) to
// the time at which the song first reached it, follows vokze_jump_to_order the same way, and
// reads the target after a seek; order and row follow too.
TEST_F(CInterface, PositionFollowsTheSongsOwnClock) {
    const Bytes module = xm::Write(ThreeOrders());
    Open(module);
    vokze_position position;
    vokze_get_position(song_, &position);
    EXPECT_EQ(position.time_ms, 0u);
    Render(48000 + 480);  // 1010 ms
    EXPECT_EQ(TimeMs(), 1010u);
    Render(5760 * 48 - 48000 - 480 + 240 * 48);  // 240 ms past the jump back to order 1
    vokze_get_position(song_, &position);
    EXPECT_EQ(position.time_ms, 1920u + 240);
    EXPECT_EQ(position.order, 1u);
    EXPECT_EQ(position.row, 2u);  // rows of 120 ms: the end of the sounding block lies in row 2
    EXPECT_GT(position.left_level, 0u);
    EXPECT_EQ(Info().duration_ms, 5760u);  // played once, it ends at that return

    ASSERT_EQ(vokze_seek_ms(song_, 500), VOKZE_OK);
    EXPECT_EQ(TimeMs(), 500u);
    vokze_jump_to_order(song_, 2);  // taken at the next row, at 600 ms
    Render(200 * 48);
    vokze_get_position(song_, &position);
    EXPECT_EQ(position.time_ms, 3840u + 100);
    EXPECT_EQ(position.order, 2u);
    // A jump past the order list goes to 0, at the time the song started.
    vokze_jump_to_order(song_, 7);
    Render(240 * 48);
    EXPECT_EQ(TimeMs(), 0u + 240 - 20);

    // Paused frames do not count.
    vokze_pause(song_, 1);
    Render(3 * 1024);  // the block being handed out, then silence
    const uint64_t paused_at = TimeMs();
    Render(48000);
    EXPECT_EQ(TimeMs(), paused_at);
}

// vokze_set_repeat: each pass ends where the song played once from there would (here at the
// return of B01 to the second order position), and the frames are those of the looping song.
TEST_F(CInterface, RepeatPlaysTheOrderListCountPlusOneTimes) {
    const Bytes module = xm::Write(ThreeOrders(4));  // 1440 ms once, then 960 ms a pass
    Open(module);
    const Pcm looping = Render(10 * 48000);
    Close();
    const struct {
        unsigned count;
        uint32_t flags;
        size_t ms;
    } cases[] = {{0, 0, 1440}, {1, VOKZE_NO_LOOP, 2400}, {2, 0, 3360}, {5, 0, 6240}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        Open(module, c.flags);
        ASSERT_EQ(vokze_set_repeat(song_, c.count), VOKZE_OK);
        EXPECT_EQ(Info().duration_ms, 1440u);  // one pass
        const Pcm whole = RenderToTheEnd();
        EXPECT_EQ(whole.size(), 2 * c.ms * 48);
        EXPECT_TRUE(whole == Slice(looping, 0, whole.size() / 2));
        Close();
    }
    // For ever: as without VOKZE_NO_LOOP.
    Open(module, VOKZE_NO_LOOP);
    ASSERT_EQ(vokze_set_repeat(song_, VOKZE_REPEAT_FOREVER), VOKZE_OK);
    EXPECT_TRUE(Render(10 * 48000) == looping);
    Close();
    EXPECT_EQ(vokze_set_repeat(song_, 1), VOKZE_ERROR_ARGUMENT);  // not open
}

// vokze_interrupt: an open that measures gives up, a seek ends the song, a render ends at the
// next tick (960 frames here) after the block being handed out; withdrawn, everything works
// again.
TEST_F(CInterface, InterruptEndsTheWorkThatRunsTheSong) {
    const Bytes module = xm::Write(ThreeOrders());
    vokze_interrupt(1);
    EXPECT_EQ(vokze_open_memory(module.data(), module.size(), nullptr, &song_),
              VOKZE_ERROR_INTERRUPTED);
    EXPECT_EQ(song_, nullptr);
    vokze_interrupt(0);
    Open(module);
    Render(100);
    vokze_interrupt(1);
    EXPECT_LE(Render(48000).size(), 2u * (1024 + 960));
    vokze_interrupt(0);
    Close();
    Open(module);
    vokze_interrupt(1);
    EXPECT_EQ(vokze_seek_ms(song_, 4000), VOKZE_ERROR_INTERRUPTED);
    EXPECT_EQ(vokze_set_repeat(song_, 3), VOKZE_ERROR_INTERRUPTED);
    vokze_interrupt(0);
    EXPECT_EQ(vokze_seek_ms(song_, 4000), VOKZE_OK);
    EXPECT_EQ(TimeMs(), 4000u);
    EXPECT_STREQ(vokze_error_text(VOKZE_ERROR_INTERRUPTED), "interrupted");
}

// SDL's disk driver writes exactly what the device played; `*stream` gets it after its
// leading silence.
class CInterfaceDevice : public CInterface {
  protected:
    void SetUp() override {
        CInterface::SetUp();
        path_ = testkit::ScratchPath("c_device.raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
        unsetenv("SDL_DISKAUDIODELAY");  // paced: real time
    }
    void TearDown() override {
        CInterface::TearDown();
        std::remove(path_.c_str());
    }
    // What the device played, without the whole device buffers of zeros before it.
    Pcm Played() {
        const Bytes bytes = testkit::ReadBytes(path_);
        Pcm pcm(bytes.size() / 2);
        std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
        size_t start = 0;
        while (start < pcm.size() && pcm[start] == 0)
            ++start;
        start -= start % (960 * 2);  // whole buffers of 960 frames
        return Pcm(pcm.begin() + static_cast<std::ptrdiff_t>(start), pcm.end());
    }
    // The device played `whole` and after it only silence.
    void ExpectPlayedThenSilence(const Pcm& whole) {
        const Pcm played = Played();
        ASSERT_GE(played.size(), whole.size());
        EXPECT_EQ(Slice(played, 0, whole.size() / 2), whole);
        EXPECT_EQ(Pcm(played.begin() + static_cast<std::ptrdiff_t>(whole.size()), played.end()),
                  Pcm(played.size() - whole.size(), 0));
    }
    std::string path_;
};

// The device plays the render's frames, and a song played once that loops back (B01) stops by
// itself where its duration says, its position standing at the end.
TEST_F(CInterfaceDevice, PlaysTheRenderAndStopsWhereThePlayedOnceSongEnds) {
    const Bytes module = xm::Write(ThreeOrders(4));  // 1440 ms played once
    Open(module, VOKZE_NO_LOOP);
    const Pcm whole = RenderToTheEnd();
    Close();
    ASSERT_EQ(whole.size(), 2u * 1440 * 48);

    Open(module, VOKZE_NO_LOOP);
    ASSERT_EQ(vokze_play(song_), VOKZE_OK);
    EXPECT_EQ(vokze_render(song_, nullptr, 100), 0u);  // the device has it now
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (TimeMs() < 1440 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(TimeMs(), 1440u);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));  // the ring plays out
    Close();
    ExpectPlayedThenSilence(whole);
}

// With repeats the device ends after the last pass, as the render does.
TEST_F(CInterfaceDevice, PlaysTheRepeatsAndStopsAfterTheLast) {
    const Bytes module = xm::Write(ThreeOrders(2));  // 720 ms once, then 480 ms a pass
    Open(module);
    ASSERT_EQ(vokze_set_repeat(song_, 2), VOKZE_OK);
    const Pcm whole = RenderToTheEnd();
    ASSERT_EQ(whole.size(), 2u * 1680 * 48);
    Close();
    Open(module);
    ASSERT_EQ(vokze_set_repeat(song_, 2), VOKZE_OK);
    ASSERT_EQ(vokze_play(song_), VOKZE_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(1680 + 1000));  // and the ring
    Close();
    ExpectPlayedThenSilence(whole);
}

// Paced in real time: the device goes on from where the pulled frames stand (the block being
// handed out from its first frame), and a seek goes on from the block that holds the target.
// The disk driver starts its file again whenever the device opens.
TEST_F(CInterfaceDevice, GoesOnFromWhereTheSongStandsAndSeeks) {
    const Bytes module = xm::Write(ThreeOrders());
    Open(module);
    const Pcm start = Render(20 * 48000);
    Close();

    Open(module);
    Render(48000 + 100);  // into block 46 (47104..48127)
    ASSERT_EQ(vokze_play(song_), VOKZE_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const uint64_t heard = TimeMs();
    EXPECT_GE(heard, 981u);  // from 47104 frames, 981 ms
    EXPECT_LT(heard, 2500u);
    Pcm played = Played();
    ASSERT_GT(played.size(), 2u * 12000);
    EXPECT_EQ(Slice(played, 0, 12000), Slice(start, 47104, 12000));

    ASSERT_EQ(vokze_seek_ms(song_, 4000), VOKZE_OK);  // frame 192000, in block 187
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const uint64_t after_seek = TimeMs();
    EXPECT_GE(after_seek, 3989u);  // from 191488 frames
    EXPECT_LT(after_seek, 5500u);
    played = Played();
    ASSERT_GT(played.size(), 2u * 6000);
    EXPECT_EQ(Slice(played, 0, 6000), Slice(start, 191488, 6000));
    Close();
}

}  // namespace
