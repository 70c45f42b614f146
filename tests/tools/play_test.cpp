// vokze-xm play as a program: one error line for each cause a null start hides, songs played to
// their last frame through SDL's disk device, several files in sequence, and the status line
// and keys in a real terminal (tmux).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run.h"
#include "tests/support/song_fixture.h"
#include "tools/xmwriter/xm_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testkit::Quoted;

constexpr size_t PULL = 960 * 4;  // one buffer of the SDL device

std::string Scratch(const std::string& name) {
    return std::string(VOKZE_BINARY_DIR) + "/play_test_" + std::to_string(getpid()) + "_" + name;
}

std::string WriteModule(const std::string& name, const Bytes& bytes) {
    return testkit::WriteBytes(Scratch(name + ".xm"), bytes);
}

// About 0.6 s of music at `note`: longer than the primed ring, short enough to end quickly.
Bytes ShortSong(uint8_t note = 49, uint16_t rows = 30) {
    xm::Module m;
    m.name = "cli";
    m.channels = 2;
    m.speed = 1;
    m.bpm = 125;
    xm::Sample sample;
    sample.format = xm::SampleFormat::pcm16;
    for (int i = 0; i < 32; ++i)
        sample.values.push_back(static_cast<int16_t>(i * 500 - 8000));
    sample.loop_length = 32;
    sample.loop_type = 1;
    m.instruments.push_back(xm::SingleSampleInstrument(sample));
    xm::Pattern pattern;
    pattern.rows = rows;
    pattern.At(0, 0, 2) = {note, 1, 0, 0, 0};
    m.patterns.push_back(pattern);
    return xm::Write(m);
}

testkit::Run Play(const std::string& environment, const std::string& arguments) {
    return testkit::RunCommand(environment + " " + testkit::VokzeXm() + " play " + arguments);
}

bool Zeros(const Bytes& b, size_t from, size_t to) {
    return std::all_of(b.begin() + static_cast<std::ptrdiff_t>(from),
                       b.begin() + static_cast<std::ptrdiff_t>(to), [](uint8_t x) { return !x; });
}

// Past whole device buffers of zeros from `at`: the disk driver writes them while nothing
// plays, before a song and after it.
size_t SkipSilentBuffers(const Bytes& b, size_t at) {
    while (at + PULL <= b.size() && Zeros(b, at, at + PULL))
        at += PULL;
    return at;
}

// `heard` is each of `songs` in turn, whole, with only silence before, between and after.
::testing::AssertionResult HeardInTurn(const Bytes& heard, const std::vector<Bytes>& songs) {
    size_t at = 0;
    for (size_t k = 0; k < songs.size(); ++k) {
        at = SkipSilentBuffers(heard, at);
        const Bytes& song = songs[k];
        if (heard.size() < at + song.size() ||
            !std::equal(song.begin(), song.end(), heard.begin() + static_cast<std::ptrdiff_t>(at)))
            return ::testing::AssertionFailure() << "song " << k + 1 << " is not heard whole";
        at += song.size();
        // The rest of the device buffer where the song ended is silence too.
        while (at < heard.size() && heard[at] == 0 && (at % PULL) != 0)
            ++at;
    }
    if (!Zeros(heard, at, heard.size()))
        return ::testing::AssertionFailure() << "sound after the last song";
    return ::testing::AssertionSuccess();
}

TEST(PlayCommand, ErrorsNameTheirCause) {
    const std::string song = WriteModule("song", ShortSong());
    const std::string junk = WriteModule("junk", Bytes(300, 0x41));
    const std::string no_pacing =
        "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null SDL_DISKAUDIODELAY=0";
    const struct {
        std::string environment, arguments;
        std::string err;
    } cases[] = {
        {no_pacing, "/nonexistent/a.xm",
         "vokze-xm: /nonexistent/a.xm: No such file or directory\n"},
        {no_pacing, Quoted(junk), "vokze-xm: " + junk + ": not a playable XM module\n"},
    };
    for (const auto& c : cases) {
        const testkit::Run run = Play(c.environment, c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_EQ(run.out, "") << c.arguments;
        EXPECT_EQ(run.err, c.err) << c.arguments;
    }
    // No device: the disk driver cannot create its file. SDL's reason follows the colon, and
    // nothing else is said (the device is probed once).
    const testkit::Run run =
        Play("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/nonexistent/out.raw", Quoted(song));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("vokze-xm: no audio device: ", 0), 0u) << run.err;
    EXPECT_GT(run.err.size(), std::string("vokze-xm: no audio device: \n").size());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    std::remove(song.c_str());
    std::remove(junk.c_str());
}

// With stdout not a terminal it prints nothing and ends when the song has ended by itself.
TEST(PlayCommand, PlaysToTheEndSilently) {
    const std::string song = WriteModule("once", ShortSong());
    const std::string output = Scratch("once.raw");
    const testkit::Run run = Play(
        "SDL_AUDIODRIVER=disk SDL_DISKAUDIODELAY=0 SDL_DISKAUDIOFILE=" + output + " timeout 20",
        "--volume 20 " + Quoted(song));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.find("vokze-xm"), std::string::npos) << run.err;  // SDL's own notes aside
    EXPECT_GT(std::filesystem::file_size(output), 0u);
    std::remove(output.c_str());
    std::remove(song.c_str());
}

// --seconds ends a song that would loop for ever, after that much playing through the paced
// device.
TEST(PlayCommand, SecondsEndsALoopingSong) {
    const std::string song = WriteModule("seconds", ShortSong());
    const auto start = std::chrono::steady_clock::now();
    const testkit::Run run = Play("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null timeout 20",
                                  "--loop --seconds 0.5 " + Quoted(song));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.status, 0) << run.err;  // not timeout's 124: the limit ended it
    EXPECT_GE(seconds, 0.5);
    std::remove(song.c_str());
}

// Through the paced disk device, a short real-world song plays to its last frame.
TEST(PlayCommand, DeliversEveryRenderedFrame) {
    std::string module;
    for (const std::string& file : testkit::CorpusFiles())
        if (file.find("clanbeat") != std::string::npos) module = file;
    if (module.empty()) GTEST_SKIP() << "the developers' set is not installed";
    const std::string output = Scratch("clanbeat.raw");
    const testkit::Run run =
        Play("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + output + " timeout 20", Quoted(module));
    EXPECT_EQ(run.status, 0) << run.err;
    const Bytes expected = testkit::RenderRaw(module);
    ASSERT_GT(expected.size(), 192000u);
    EXPECT_TRUE(HeardInTurn(testkit::ReadBytes(output), {expected}));
    std::remove(output.c_str());
}

// Two files, one after the other, each whole. The device is opened once per song, so its
// output goes through a pipe that outlives both openings.
TEST(PlayCommand, PlaysSeveralFilesInSequence) {
    const std::string first = WriteModule("first", ShortSong(49, 30));
    const std::string second = WriteModule("second", ShortSong(61, 40));
    const std::string output = Scratch("two.raw");
    const testkit::Run run =
        testkit::RunCommand("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/fd/3 timeout 20 " +
                            testkit::VokzeXm() + " play " + Quoted(first) + " " + Quoted(second) +
                            " 3>&1 >/dev/null | cat >" + Quoted(output));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(HeardInTurn(testkit::ReadBytes(output),
                            {testkit::RenderRaw(first), testkit::RenderRaw(second)}));
    std::remove(output.c_str());
    std::remove(first.c_str());
    std::remove(second.c_str());
}

// A real terminal: tmux runs the player in a window of a given width, and shows what a user
// would see.
class PlayTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        if (testkit::RunCommand("command -v tmux").status != 0) GTEST_SKIP() << "no tmux";
        session_ = "vokze_play_" + std::to_string(getpid());
    }
    void TearDown() override { Tmux("kill-session -t " + session_ + " 2>/dev/null"); }
    testkit::Run Tmux(const std::string& arguments) {
        return testkit::RunCommand("tmux -L " + session_ + " " + arguments);
    }
    // The visible lines of the pane that are not empty.
    std::vector<std::string> Screen() {
        std::vector<std::string> lines;
        const std::string text = Tmux("capture-pane -p -t " + session_).out;
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = text.substr(start, end - start);
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            if (!line.empty()) lines.push_back(line);
        }
        return lines;
    }
    // Waits until the screen shows `text`; the screen's lines.
    std::vector<std::string> WaitFor(const std::string& text) {
        std::vector<std::string> lines;
        for (int i = 0; i < 100; ++i) {
            lines = Screen();
            for (const std::string& line : lines)
                if (line.find(text) != std::string::npos) return lines;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "the screen never showed '" << text << "'";
        return lines;
    }
    std::string session_;
};

TEST_F(PlayTerminal, OneStatusLineInPlaceThatFitsAndFollowsTheWidth) {
    const std::string song = WriteModule("tmux", ShortSong(49, 64));
    ASSERT_EQ(Tmux("new-session -d -x 80 -y 12 -s " + session_ + " 'SDL_AUDIODRIVER=dummy " +
                   testkit::VokzeXm() + " play --loop " + Quoted(song) + "'")
                  .status,
              0);
    std::vector<std::string> lines = WaitFor("vol 25");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // a dozen redraws
    lines = Screen();
    ASSERT_EQ(lines.size(), 1u) << "redraws scroll: " << lines.size() << " lines";
    EXPECT_LE(lines[0].size(), 79u);
    EXPECT_NE(lines[0].find("cli"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" / 00:"), std::string::npos) << "elapsed / total: " << lines[0];
    EXPECT_NE(lines[0].find("order 0/1 row"), std::string::npos) << lines[0];

    ASSERT_EQ(Tmux("resize-window -t " + session_ + " -x 40 -y 12").status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Tmux("send-keys -t " + session_ + " C-l");  // tmux keeps the old text where it narrowed
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    lines = Screen();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LE(lines[0].size(), 39u) << lines[0];

    // Five presses in one burst: all five are taken (the line is wide enough again to show
    // the volume).
    Tmux("send-keys -t " + session_ + " -- -----");
    ASSERT_EQ(Tmux("resize-window -t " + session_ + " -x 80 -y 12").status, 0);
    lines = WaitFor("vol 20");
    EXPECT_EQ(lines.size(), 1u);
    Tmux("send-keys -t " + session_ + " q");
    for (int i = 0; i < 100 && Tmux("has-session -t " + session_ + " 2>/dev/null").status == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(Tmux("has-session -t " + session_ + " 2>/dev/null").status, 0) << "q did not quit";
    std::remove(song.c_str());
}

// Four orders of 3.0 s (25 rows at speed 6): 12 s in all, each order's time known.
Bytes TimedSong() {
    xm::Module m;
    m.name = "clock";
    m.channels = 1;
    xm::Sample sample;
    for (int i = 0; i < 32; ++i)
        sample.values.push_back(static_cast<int16_t>(i * 500 - 8000));
    sample.loop_length = 32;
    sample.loop_type = 1;
    m.instruments.push_back(xm::SingleSampleInstrument(sample));
    m.orders = {0, 0, 0, 0};
    xm::Pattern pattern;
    pattern.rows = 25;
    pattern.At(0, 0, 1) = {49, 1, 0, 0, 0};
    m.patterns.push_back(pattern);
    return xm::Write(m);
}

// The clock is the time of the frame heard through the paced disk device: started at the last
// order it runs from 00:09 and the song ends reading its duration; the name and the title
// show.
TEST_F(PlayTerminal, TheClockEndsAtTheSongsDuration) {
    const std::string song = WriteModule("clock_end", TimedSong());
    ASSERT_EQ(Tmux("new-session -d -x 100 -y 12 -s " + session_ +
                   " 'SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null " + testkit::VokzeXm() +
                   " play --start 3 " + Quoted(song) + " 2>/dev/null; echo played; sleep 30'")
                  .status,
              0);
    std::vector<std::string> lines = WaitFor("00:09 / 00:12");
    for (int i = 0; i < 100 && lines.size() < 2; ++i) {  // the song plays 3 s
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        lines = Screen();
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "played");
    EXPECT_NE(lines[0].find(song.substr(song.rfind('/') + 1) + " \"clock\""), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find("00:12 / 00:12  order 3/4"), std::string::npos) << lines[0];
    std::remove(song.c_str());
}

// A jump forward two orders: the clock reads the time the song reaches that order at.
TEST_F(PlayTerminal, TheClockFollowsAJump) {
    const std::string song = WriteModule("clock_jump", TimedSong());
    ASSERT_EQ(Tmux("new-session -d -x 100 -y 12 -s " + session_ +
                   " 'SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null " + testkit::VokzeXm() +
                   " play " + Quoted(song) + " 2>/dev/null'")
                  .status,
              0);
    WaitFor("00:00 / 00:12  order 0/4");
    Tmux("send-keys -t " + session_ + " Right");
    WaitFor("order 1/4");
    Tmux("send-keys -t " + session_ + " Right");
    const std::vector<std::string> lines = WaitFor("order 2/4");
    ASSERT_EQ(lines.size(), 1u);
    // 6 s in: the time of order 2, counting on from there (the screen is read within a second).
    EXPECT_NE(lines[0].find("00:06 / 00:12  order 2/4"), std::string::npos) << lines[0];
    Tmux("send-keys -t " + session_ + " q");
    std::remove(song.c_str());
}

TEST_F(PlayTerminal, CtrlCEndsWithExitCode130) {
    const std::string song = WriteModule("ctrlc", ShortSong(49, 64));
    const std::string status = Scratch("status.txt");
    ASSERT_EQ(Tmux("new-session -d -x 80 -y 12 -s " + session_ + " 'SDL_AUDIODRIVER=dummy " +
                   testkit::VokzeXm() + " play --loop " + Quoted(song) + "; echo $? >" +
                   Quoted(status) + "'")
                  .status,
              0);
    WaitFor("vol 25");
    Tmux("send-keys -t " + session_ + " C-c");
    for (int i = 0; i < 100 && !std::filesystem::exists(status); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ifstream in(status);
    int code = -1;
    in >> code;
    EXPECT_EQ(code, 130);
    std::remove(status.c_str());
    std::remove(song.c_str());
}

}  // namespace
