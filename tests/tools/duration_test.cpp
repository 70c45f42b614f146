// The song's duration as the tools report it: `vokze-xm info` ends with "duration: S.SSS", the
// time rendered until the end of the order list or the first return to a row already played
// in the same song-flow state; `vokze-xm render` without --loop writes exactly that much.
// Small fixtures show the rule; the developers' set is checked against a committed table,
// regenerated on purpose with VOKZE_UPDATE_DURATIONS=1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/song_fixture.h"
#include "tests/support/tick_stepper.h"
#include "tools/xmwriter/xm_writer.h"

namespace {

const std::string TOOL = VOKZE_BINARY_DIR "/tools/vokze-xm";
const std::string TABLE = VOKZE_SOURCE_DIR "/tests/tools/durations.txt";

// Runs `vokze-xm info PATH` and returns the value of its last line if that is "duration:".
std::string InfoDuration(const std::string& path) {
    FILE* pipe = popen((TOOL + " info '" + path + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return "no pipe";
    std::string out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr)
        out += buffer;
    const int status = pclose(pipe);
    if (status != 0) return "exit status " + std::to_string(status);
    const size_t start = out.rfind("\nduration: ");
    if (start == std::string::npos || out.back() != '\n') return "no duration line";
    return out.substr(start + 11, out.size() - start - 12);
}

std::string WriteFixture(const xm::Module& m, const std::string& name) {
    const std::string path = testkit::ScratchPath("duration_" + name + ".xm");
    return testkit::WriteBytes(path, xm::Write(m));
}

// Order list `orders` over patterns of 4 rows at speed 6 and 125 BPM: 960 frames a tick, so a
// row is 5760 frames, 0.120 s.
xm::Module Song(std::vector<uint8_t> orders, uint16_t patterns) {
    xm::Module m = testkit::SimpleModule(2, 4);
    m.orders = std::move(orders);
    m.patterns.resize(patterns);
    for (xm::Pattern& p : m.patterns) {
        p.rows = 4;
        p.cells.resize(8);
    }
    testkit::CellAt(m, 0, 0, 0) = {49, 1, 0, 0, 0};
    return m;
}

// Eight rows, then B00 goes back to order 0: without the rule it would loop for ever.
xm::Module JumpBack() {
    xm::Module m = Song({0, 1}, 2);
    testkit::CellAt(m, 1, 3, 1) = {0, 0, 0, 0xB, 0};
    return m;
}

// Rows 0-3 of an 8-row pattern, rows 2-3 again (E61 at row 3 counting), rows 4-7, then the
// B00 return: 10 rows. Row 2 met again while the loop counts is no return.
xm::Module LoopThenReturn() {
    xm::Module m = Song({0}, 1);
    m.patterns[0].rows = 8;
    m.patterns[0].cells.resize(16);
    testkit::CellAt(m, 0, 2, 1) = {0, 0, 0, 0xE, 0x60};
    testkit::CellAt(m, 0, 3, 1) = {0, 0, 0, 0xE, 0x61};
    testkit::CellAt(m, 0, 7, 0) = {0, 0, 0, 0xB, 0};
    return m;
}

TEST(Duration, EndsAtTheFirstReturnOrTheEndOfTheOrderList) {
    struct Case {
        const char* name;
        xm::Module module;
        const char* seconds;
    };
    std::vector<Case> cases;

    cases.push_back({"jump_back", JumpBack(), "0.960"});
    cases.push_back({"pattern_loop", LoopThenReturn(), "1.200"});

    // A restart position plays no part once: twelve rows, the last one in full.
    xm::Module restart = Song({0, 1, 2}, 3);
    restart.restart = 1;
    cases.push_back({"restart_end", restart, "1.440"});

    // A jump to the restart order is a return there, not only one to order 0.
    xm::Module to_restart = restart;
    testkit::CellAt(to_restart, 2, 3, 1) = {0, 0, 0, 0xB, 1};
    cases.push_back({"restart_jump", to_restart, "1.440"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InfoDuration(WriteFixture(c.module, c.name)), c.seconds);
    }
}

// The render stops at the same frame, inside its last block (57600 frames are 56.25
// blocks): 80 header bytes and 4 bytes a frame.
TEST(Duration, RenderStopsAtTheReturningTick) {
    const std::string path = WriteFixture(LoopThenReturn(), "render");
    const std::string wav = testkit::ScratchPath("duration_render.wav");
    ASSERT_EQ(
        std::system((TOOL + " render '" + path + "' --force -o '" + wav + "' 2>/dev/null").c_str()),
        0);
    struct stat st {};
    ASSERT_EQ(stat(wav.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 80 + 10 * 5760 * 4);
}

std::map<std::string, std::string> ReadTable() {
    std::map<std::string, std::string> table;
    std::ifstream in(TABLE);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, seconds;
        if (fields >> name >> seconds) table[name] = seconds;
    }
    return table;
}

TEST(Duration, DevelopersSetMatchesTheTable) {
    const std::vector<std::string> files = testkit::CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "the developers' set is not installed";
    std::map<std::string, std::string> measured;
    for (const std::string& file : files)
        measured[file.substr(file.find_last_of('/') + 1)] = InfoDuration(file);

    const char* update = std::getenv("VOKZE_UPDATE_DURATIONS");
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream out(TABLE);
        out << "# vokze-xm info durations of the developers' set, seconds\n";
        for (const auto& [name, seconds] : measured)
            out << name << ' ' << seconds << '\n';
        GTEST_SKIP() << "rewrote " << TABLE;
    }
    std::map<std::string, std::string> table = ReadTable();
    for (const auto& [name, seconds] : measured) {
        ASSERT_TRUE(table.count(name)) << name << " is not in " << TABLE;
        EXPECT_EQ(seconds, table[name]) << name;
    }
}

// Frames of the WAV that `vokze-xm render ARGS -o OUT` writes, or -1.
long long RenderFrameCount(const std::string& args, const std::string& wav) {
    if (std::system((TOOL + " render " + args + " --force -o '" + wav + "' 2>/dev/null").c_str()) !=
        0)
        return -1;
    struct stat st {};
    if (stat(wav.c_str(), &st) != 0) return -1;
    return (st.st_size - 80) / 4;
}

// The sum of tick_length over the lines of `vokze-xm trace`: the frames the ticks last.
long long TraceFrames(const std::string& path) {
    FILE* pipe = popen((TOOL + " trace '" + path + "' --ticks 10000000 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return -1;
    long long frames = 0;
    std::string line;
    char buffer[1 << 16];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
        line += buffer;
        if (line.back() != '\n') continue;
        const size_t at = line.find("\"tick_length\":");
        if (at != std::string::npos) frames += std::atoll(line.c_str() + at + 14);
        line.clear();
    }
    return pclose(pipe) == 0 ? frames : -1;
}

std::string Seconds(long long frames) {
    const long long ms = (frames * 1000 + 24000) / 48000;
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", ms / 1000, ms % 1000);
    return text;
}

// The three tools end at the same frame: info's duration, the length of render without
// --loop, and the ticks of trace (traced for the shorter songs; the long traces are large).
TEST(Duration, InfoRenderAndTraceEndAtTheSameFrame) {
    std::vector<std::string> files = testkit::CorpusFiles();
    files.push_back(WriteFixture(LoopThenReturn(), "agree_loop"));
    xm::Module restart = Song({0, 1, 2}, 3);
    restart.restart = 1;
    files.push_back(WriteFixture(restart, "agree_end"));
    const std::string wav = testkit::ScratchPath("duration_agree.wav");
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const long long frames = RenderFrameCount("'" + file + "'", wav);
        ASSERT_GT(frames, 0);
        EXPECT_EQ(InfoDuration(file), Seconds(frames));
        if (frames <= 60 * 48000) {
            EXPECT_EQ(TraceFrames(file), frames);
        }
    }
}

// --seconds S writes round(S x 48000) frames, looping or not, whatever the block size.
TEST(Duration, SecondsGiveExactFrameCounts) {
    const std::string path = WriteFixture(JumpBack(), "seconds");
    const std::string wav = testkit::ScratchPath("duration_seconds.wav");
    const struct {
        const char* args;
        long long frames;
    } cases[] = {
        {"--loop --seconds 1", 48000},
        {"--loop --seconds 0.5", 24000},
        {"--loop --seconds 2.00001", 96000},
        {"--loop --seconds 0.0001", 5},
        {"--seconds 0.7", 33600},
        {"--seconds 5", 46080},  // the song: 0.960 s
    };
    for (const auto& c : cases)
        EXPECT_EQ(RenderFrameCount("'" + path + "' " + c.args, wav), c.frames) << c.args;
}

}  // namespace
