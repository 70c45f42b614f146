// vokze-xm render leaves a valid WAV however it ends: stopped by SIGINT or SIGTERM it keeps what
// it wrote under a header that says so, and into a pipe it writes a streaming header that sox
// reads to the last frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run.h"
#include "tests/support/song_fixture.h"

namespace {

using testkit::Quoted;

std::string Module() {
    const std::vector<std::string> files = testkit::CorpusFiles();
    for (const std::string& file : files)
        if (file.find("heroes02") != std::string::npos) return file;
    return VOKZE_SOURCE_DIR "/shell/song.xm";
}

std::string Scratch(const std::string& name) {
    return testkit::ScratchPath("render" + name);
}

TEST(RenderCommand, AStopBySignalKeepsAValidWavOfWhatWasWritten) {
    const std::string module = Module();
    const std::string raw = Scratch(".raw");
    ASSERT_EQ(testkit::RunCommand(testkit::VokzeXm() + " render " + Quoted(module) +
                                  " --loop --seconds 60 -o - >" + Quoted(raw))
                  .status,
              0);
    const std::vector<uint8_t> reference = testkit::ReadBytes(raw);
    for (const auto& [name, code] : {std::pair<const char*, int>{"INT", 130}, {"TERM", 143}}) {
        SCOPED_TRACE(name);
        const std::string wav = Scratch(std::string("_") + name + ".wav");
        // A render far longer than the test, stopped once it has written a second or so (the
        // song is measured before the output opens, which takes a while under sanitizers).
        const testkit::Run r = testkit::RunCommand(
            testkit::VokzeXm() + " render " + Quoted(module) + " --loop --seconds 100000 -o " +
            Quoted(wav) + " & pid=$!; for i in $(seq 400); do [ \"$(stat -c %s " + Quoted(wav) +
            " 2>/dev/null || echo 0)\" -gt " + std::to_string(80 + 2 * 48000 * 4) +
            " ] && break; sleep 0.05; done; kill -" + name + " $pid; wait $pid");
        EXPECT_EQ(r.status, code) << r.err;
        const uint64_t size = std::filesystem::file_size(wav);
        ASSERT_GT(size, 80u + 48000 * 4) << "it had not rendered a second";
        const long long frames = testkit::SoxFrames(wav);
        EXPECT_EQ(frames * 4 + 80, static_cast<long long>(size)) << "the header's size is stale";
        // The data is the render's beginning, to the frame.
        const std::vector<uint8_t> data = testkit::ReadBytes(wav);
        const size_t compared = std::min<size_t>(reference.size(), data.size() - 80);
        EXPECT_TRUE(std::equal(reference.begin(),
                               reference.begin() + static_cast<std::ptrdiff_t>(compared),
                               data.begin() + 80));
        std::remove(wav.c_str());
    }
    std::remove(raw.c_str());
}

TEST(RenderCommand, AWavIntoAPipeReadsToItsLastFrame) {
    const std::string module = Module();
    const std::string raw = Scratch("_pipe.raw");
    const std::string sox = Scratch("_sox.raw");
    ASSERT_EQ(testkit::RunCommand(testkit::VokzeXm() + " render " + Quoted(module) +
                                  " --seconds 5 -o - >" + Quoted(raw))
                  .status,
              0);
    const testkit::Run r =
        testkit::RunCommand(testkit::VokzeXm() + " render " + Quoted(module) +
                            " --seconds 5 -o /dev/stdout | sox -t wav - -t raw " + Quoted(sox));
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> expected = testkit::ReadBytes(raw);
    EXPECT_EQ(expected.size(), size_t{5 * 48000 * 4});
    EXPECT_TRUE(testkit::ReadBytes(sox) == expected) << "sox did not read the whole stream";
    std::remove(raw.c_str());
    std::remove(sox.c_str());
}

}  // namespace
