// Whole songs through the sequencer: every corpus module to its end (or a tick cap) with the
// invariants the mixer relies on checked after each tick, and the trace tool's output.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player/player.h"
#include "player/player_internal.h"
#include "sequencer/sequencer.h"
#include "tests/fixtures/tick_stepper.h"

namespace {

// A cap rather than a failure: a song whose own jumps keep it going stops here with playing still
// true, and the test goes on to the next file.
constexpr int TICK_CAP = 100000;

// The first failed invariant of the song's state after a tick, or "".
std::string CheckState() {
    if (song.order_pos < 0 || song.order_pos >= song.song_length) return "order_pos";
    if (song.tick < 0 || song.tick_length == 0) return "tick";
    for (uint32_t k = 0; k < song.channel_count; ++k) {
        const Channel& c = song.channels[k];
        // The pointer difference is an index into song.voices. Channel k owns the pair 2k and 2k +
        // 1, so channel 1 may point at voice 2 or 3 and nothing else.
        const ptrdiff_t v = c.voice - song.voices;
        if (v != 2 * k && v != 2 * k + 1) return "voice of channel " + std::to_string(k);
        if (c.vol_env_out < 0 || c.vol_env_out > 64) return "vol_env_out";
        if (c.pan_env_out < 0 || c.pan_env_out > 64) return "pan_env_out";
        // The same 0 to 64 range as vol_env_out, held with 16 fraction bits: the top is 64 * 65536
        // = 4194304, inclusive.
        if (c.vol_env_value < 0 || c.vol_env_value > (64 << 16)) return "vol_env_value";
        if (c.fadeout_vol < 0 || c.fadeout_vol > 65536) return "fadeout_vol";
    }
    // Both voices of a channel are checked, including the one its voice pointer has left.
    for (uint32_t v = 0; v < 2 * song.channel_count; ++v) {
        const Voice& voice = song.voices[v];
        if (voice.volume > 127 || voice.panning > 255) return "voice volume or panning";
        if (voice.target_left < 0 || voice.target_left > 127 || voice.target_right < 0 ||
            voice.target_right > 127)
            return "voice targets";
    }
    return "";
}

TEST(CorpusTrace, EverySongPlaysToItsEndWithinRange) {
    const std::vector<std::string> files = testkit::CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus folder";
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        stop_requested.store(0);
        UnloadSong();
        ASSERT_TRUE(LoadSong(file.c_str(), 0, PLAY_FROM_FILE));
        no_loop.store(1);
        int ticks = 0;
        bool playing = true;
        for (; ticks < TICK_CAP && playing; ++ticks) {
            playing = SequencerTick();
            // Leaving before the increment keeps ticks a count of ticks that played, and the state
            // is not checked after the call that reports the end.
            if (!playing) break;
            const std::string fault = CheckState();
            ASSERT_EQ(fault, "") << "after tick " << ticks;
        }
        EXPECT_GT(ticks, 0);
        if (playing) UnloadSong();
        no_loop.store(0);
        stop_requested.store(0);
    }
}

std::string Tool() {
    return std::string(VOKZE_BINARY_DIR) + "/tools/vokze-xm";
}

// status is the tool's exit code, or -1 if the pipe could not be opened or the command did not
// exit normally.
struct RunResult {
    int status;
    std::vector<std::string> lines;
};

// args is pasted unquoted into a shell command, so spaces in it separate arguments. Standard error
// is dropped and lines holds standard output alone.
RunResult RunTool(const std::string& args) {
    RunResult r{-1, {}};
    FILE* p = popen((Tool() + " " + args + " 2>/dev/null").c_str(), "r");
    if (!p) return r;
    std::string line;
    char buf[65536];
    // fgets stops at a newline or after 65535 characters, so a longer line arrives in pieces that
    // are joined here until its newline comes. Text after the last newline is not recorded.
    while (std::fgets(buf, sizeof buf, p)) {
        line += buf;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            r.lines.push_back(line);
            line.clear();
        }
    }
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The search resumes one character after a match, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        ++n;
    return n;
}

class TraceTool : public ::testing::Test {
  protected:
    // A skip in SetUp also keeps the test body from running.
    void SetUp() override {
        if (!std::filesystem::exists(Tool())) GTEST_SKIP() << "vokze-xm not built";
    }
};

TEST_F(TraceTool, PrintsOneLinePerTickUntilTheEnd) {
    // Two rows of three ticks: the second row's row tick ends the song and prints nothing.
    xm::Module m = testkit::SimpleModule(2, 2);
    m.speed = 3;
    testkit::CellAt(m, 0, 0, 1) = {49, 1, 0, 0, 0};
    const std::string path =
        (std::filesystem::temp_directory_path() / "vokze_trace_test.xm").string();
    {
        const std::vector<uint8_t> bytes = xm::Write(m);
        // The temporary stream closes the file at the end of this statement, so the bytes are on
        // disk before the tool opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    const RunResult r = RunTool("trace " + path);
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.lines.size(), 3u);
    for (int t = 0; t < 3; ++t) {
        const std::string& line = r.lines[t];
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(line.rfind("{\"order_pos\":0,\"row\":0,\"tick\":" + std::to_string(t) +
                                 ",\"speed\":3,\"tick_length\":960,\"global_volume\":64,"
                                 "\"channels\":[{\"note\":",
                             0),
                  0u)
            << line;
        EXPECT_EQ(Count(line, "{\"note\":"), 2u);
        // Two channels with two voices each.
        EXPECT_EQ(Count(line, "\"playing\":"), 4u);
        EXPECT_EQ(line.substr(line.size() - 3), "}]}");
    }
    // Channel 1's note: period 4608 and 8363 Hz on voice 2.
    EXPECT_NE(r.lines[0].find("\"note\":48,\"instrument\":0,\"period\":4608,"), std::string::npos);
    // The step is 8363 * 2^32 / 48000 = 748308572.84 with the fraction dropped.
    EXPECT_NE(r.lines[0].find("\"step\":748308572,\"playing\":true"), std::string::npos);
    // The closing brace pins the whole number, so 20 would not match.
    EXPECT_NE(r.lines[0].find("\"voice\":2}"), std::string::npos);

    EXPECT_EQ(RunTool("trace " + path + " --ticks 2").lines.size(), 2u);
    // A limit of 0 means no ticks, not no limit.
    EXPECT_EQ(RunTool("trace " + path + " --ticks 0").lines.size(), 0u);
    std::filesystem::remove(path);
}

// Exit status 1 stands for a file that cannot be loaded, 2 for a wrong command line and 0 for
// help.
TEST_F(TraceTool, ErrorsAndUsage) {
    EXPECT_EQ(RunTool("trace /nonexistent/song.xm").status, 1);
    EXPECT_EQ(RunTool("trace").status, 2);
    EXPECT_EQ(RunTool("trace a.xm b.xm").status, 2);
    EXPECT_EQ(RunTool("trace a.xm --ticks").status, 2);
    EXPECT_EQ(RunTool("trace a.xm --ticks 12x").status, 2);
    EXPECT_EQ(RunTool("trace --help").status, 0);
    const std::string junk =
        (std::filesystem::temp_directory_path() / "vokze_trace_junk.xm").string();
    std::ofstream(junk) << "not a module";
    EXPECT_EQ(RunTool("trace " + junk).status, 1);
    std::filesystem::remove(junk);
}

TEST_F(TraceTool, CorpusSongsTraceWithoutFailing) {
    const std::vector<std::string> files = testkit::CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus folder";
    for (const std::string& file : files) {
        // A song may end before the limit, so the line count is checked as a range from 1 to 500.
        const RunResult r = RunTool("trace " + file + " --ticks 500");
        EXPECT_EQ(r.status, 0) << file;
        EXPECT_GT(r.lines.size(), 0u) << file;
        EXPECT_LE(r.lines.size(), 500u) << file;
    }
}

}  // namespace
