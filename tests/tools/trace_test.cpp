// vokze-xm trace as a program: one JSON line per tick the song plays, the tick limit, its
// errors, and the developers' set.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run.h"
#include "tests/support/song_fixture.h"
#include "tests/support/tick_stepper.h"
#include "tools/xmwriter/xm_writer.h"

namespace {

// Runs the built program through the shell and checks what comes back, its exit status and its
// output cut into lines. One test writes a tiny module and compares fields of its six ticks with
// values worked out by hand, then tries tick limits; the others cover unreadable input and the
// corpus songs.
struct RunResult {
    int status;
    std::vector<std::string> lines;
};

RunResult RunTool(const std::string& args) {
    const testkit::Run run = testkit::RunCommand(testkit::VokzeXm() + " " + args);
    RunResult r{run.status, {}};
    size_t start = 0;
    // A line counts once its newline is found, so text after the last newline is dropped and empty
    // output gives no lines.
    for (size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1)
        r.lines.push_back(run.out.substr(start, end - start));
    return r;
}

size_t Count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        ++n;
    return n;
}

TEST(TraceTool, PrintsOneLinePerTickUntilTheEnd) {
    // Two rows of three ticks: six lines, and the song ends after the last row.
    xm::Module m = testkit::SimpleModule(2, 2);
    m.speed = 3;
    testkit::CellAt(m, 0, 0, 1) = {49, 1, 0, 0, 0};
    const std::string path = testkit::ScratchPath("trace_test.xm");
    testkit::WriteBytes(path, xm::Write(m));
    const RunResult r = RunTool("trace " + path);
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.lines.size(), 6u);
    for (size_t t = 0; t < 6; ++t) {
        const std::string& line = r.lines[t];
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // check; t = 4 expects row 1, tick 1.
        EXPECT_EQ(line.rfind("{\"order_pos\":0,\"row\":" + std::to_string(t / 3) +
                                 ",\"tick\":" + std::to_string(t % 3) +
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
    // The step is 8363 / 48000 in 32-bit fixed point: 8363 * 2^32 / 48000, rounded down.
    EXPECT_NE(r.lines[0].find("\"step\":748308572,\"playing\":true"), std::string::npos);
    EXPECT_NE(r.lines[0].find("\"voice\":2}"), std::string::npos);

    EXPECT_EQ(RunTool("trace " + path + " --ticks 2").lines.size(), 2u);
    // Zero is a real limit, not a request for the whole song.
    EXPECT_EQ(RunTool("trace " + path + " --ticks 0").lines.size(), 0u);
    std::filesystem::remove(path);
}

TEST(TraceTool, ReportsFilesItCannotTrace) {
    EXPECT_EQ(RunTool("trace /nonexistent/song.xm").status, 1);
    const std::string junk = testkit::ScratchPath("trace_junk.xm");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // tool runs.
    std::ofstream(junk) << "not a module";
    EXPECT_EQ(RunTool("trace " + junk).status, 1);
    std::filesystem::remove(junk);
}

TEST(TraceTool, CorpusSongsTraceWithoutFailing) {
    const std::vector<std::string> files = testkit::CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus folder";
    for (const std::string& file : files) {
        const RunResult r = RunTool("trace " + file + " --ticks 500");
        EXPECT_EQ(r.status, 0) << file;
        EXPECT_GT(r.lines.size(), 0u) << file;
        // A song may end before the limit, so fewer lines are fine.
        EXPECT_LE(r.lines.size(), 500u) << file;
    }
}

}  // namespace
