// The Windows programs under Wine, against this build: vokze-xm.exe of both architectures
// renders and measures every module exactly as the Linux build does (so the 32-bit x87/SSE
// build is bit-exact, on its AVX2 path and its portable one), and the executable song's sound
// through Wine's waveOut reaches a PulseAudio null sink sample for sample.
// Run by scripts/test.sh, which builds the programs and sets up Wine, Xvfb and PulseAudio:
//   VOKZE_WINDOWS_BUILDS   the Windows build folders (build-windows-i686 build-windows-x86_64)
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run.h"
#include "tests/support/song_fixture.h"
#include "tests/windows/windows_builds.h"

namespace {

using testkit::Quoted;
using Bytes = std::vector<uint8_t>;

using testkit::WindowsBuilds;

std::string Scratch(const std::string& name) {
    return std::string(VOKZE_BINARY_DIR) + "/wine_test_" + std::to_string(getpid()) + "_" + name;
}

class Wine : public ::testing::Test {
  protected:
    void SetUp() override {
        builds_ = WindowsBuilds();
        if (builds_.empty()) GTEST_SKIP() << "VOKZE_WINDOWS_BUILDS is not set";
    }
    std::vector<std::string> builds_;
};

TEST_F(Wine, VokzeXmRendersAndMeasuresEveryModuleAsOnLinux) {
    std::vector<std::string> modules = testkit::CorpusFiles();
    modules.push_back(VOKZE_SOURCE_DIR "/shell/song.xm");
    const std::string linux_raw = Scratch("linux.raw"), wine_raw = Scratch("wine.raw");
    for (const std::string& module : modules) {
        SCOPED_TRACE(module);
        const std::string args = " render " + Quoted(module) + " --seconds 60 -o - >";
        ASSERT_EQ(testkit::RunCommand(testkit::VokzeXm() + args + Quoted(linux_raw)).status, 0);
        const Bytes expected = testkit::ReadBytes(linux_raw);
        const std::string info =
            testkit::RunCommand(testkit::VokzeXm() + " info " + Quoted(module)).out;
        for (const std::string& build : builds_) {
            SCOPED_TRACE(build);
            const std::string exe = "wine " + Quoted(build + "/tools/vokze-xm.exe");
            // The vector path and the portable one, each to the byte.
            for (const char* cpu : {"", "VOKZE_CPU=generic "}) {
                SCOPED_TRACE(cpu);
                ASSERT_EQ(testkit::RunCommand(cpu + exe + args + Quoted(wine_raw)).status, 0);
                EXPECT_TRUE(testkit::ReadBytes(wine_raw) == expected) << "the render differs";
            }
            // Text lines end in CR LF on Windows.
            std::string lines = testkit::RunCommand(exe + " info " + Quoted(module)).out;
            lines.erase(std::remove(lines.begin(), lines.end(), '\r'), lines.end());
            EXPECT_EQ(lines, info);
        }
    }
    std::remove(linux_raw.c_str());
    std::remove(wine_raw.c_str());
}

// A name outside the ANSI code page, in and out: the wide command line and the wide opens give
// the same bytes as the Linux build, into a file of such a name too.
TEST_F(Wine, VokzeXmTakesAnyFileName) {
    const std::string module = Scratch("日本_ÿ.xm"), wav = Scratch("曲.wav");
    const Bytes song = testkit::ReadBytes(VOKZE_SOURCE_DIR "/shell/song.xm");
    testkit::WriteBytes(module, song);
    const std::string linux_raw = Scratch("name_linux.raw"), wine_raw = Scratch("name_wine.raw");
    ASSERT_EQ(testkit::RunCommand(testkit::VokzeXm() + " render " + Quoted(module) +
                                  " --seconds 5 -o - >" + Quoted(linux_raw))
                  .status,
              0);
    const Bytes expected = testkit::ReadBytes(linux_raw);
    ASSERT_EQ(expected.size(), 5u * 48000 * 4);
    for (const std::string& build : builds_) {
        SCOPED_TRACE(build);
        const std::string exe = "wine " + Quoted(build + "/tools/vokze-xm.exe");
        testkit::Run r = testkit::RunCommand(exe + " render " + Quoted(module) +
                                             " --seconds 5 -o - >" + Quoted(wine_raw));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(testkit::ReadBytes(wine_raw) == expected) << "the render differs";
        std::remove(wav.c_str());
        r = testkit::RunCommand(exe + " render " + Quoted(module) + " --seconds 5 -q -o " +
                                Quoted(wav));
        ASSERT_EQ(r.status, 0) << r.err;
        const Bytes written = testkit::ReadBytes(wav);
        ASSERT_EQ(written.size(), expected.size() + 80);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), written.begin() + 80));
        r = testkit::RunCommand(exe + " info " + Quoted(module));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("title: vok - ze"), std::string::npos) << r.out;
    }
    for (const std::string& f : {module, wav, linux_raw, wine_raw})
        std::remove(f.c_str());
}

// The captured stream, once aligned with the offline render: where they first differ.
struct Alignment {
    size_t offset = 0;   // samples of the capture before the render's first sample
    size_t matched = 0;  // samples equal from there on
    bool rest_silent = false;
};

Alignment Align(const std::vector<int16_t>& heard, const std::vector<int16_t>& render) {
    Alignment a;
    const auto first = [](const std::vector<int16_t>& v) {
        return static_cast<size_t>(std::find_if(v.begin(), v.end(), [](int16_t x) { return x; }) -
                                   v.begin());
    };
    const size_t h = first(heard), r = first(render);
    if (h >= heard.size() || r >= render.size() || h < r) return a;
    a.offset = h - r;
    while (a.offset + a.matched < heard.size() && a.matched < render.size() &&
           heard[a.offset + a.matched] == render[a.matched])
        ++a.matched;
    a.rest_silent = std::all_of(heard.begin() + static_cast<std::ptrdiff_t>(a.offset + a.matched),
                                heard.end(), [](int16_t x) { return x == 0; });
    return a;
}

// One run of vokze.exe into the null sink, recorded from its monitor and aligned with the
// render.
Alignment CaptureTheSong(const std::string& build, const std::vector<int16_t>& render) {
    const std::string capture = Scratch("capture.raw"), pid = Scratch("parec.pid");
    // A cold sink runs slow for its first seconds: the recording starts, and warms it, first.
    EXPECT_EQ(testkit::RunCommand("parec -d null.monitor --latency-msec=20 --format=s16le "
                                  "--rate=48000 --channels=2 --raw >" +
                                  Quoted(capture) + " & echo $! >" + Quoted(pid))
                  .status,
              0);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const testkit::Run run = testkit::RunCommand(
        "wine " + Quoted(build + "/shell/vokze.exe") +
        " & program=$!; sleep 7; xdotool key --clearmodifiers Escape; wait $program");
    EXPECT_EQ(run.status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    testkit::RunCommand("kill $(cat " + Quoted(pid) + ")");
    const Bytes captured = testkit::ReadBytes(capture);
    std::vector<int16_t> heard(captured.size() / 2);
    std::memcpy(heard.data(), captured.data(), heard.size() * 2);
    std::remove(capture.c_str());
    std::remove(pid.c_str());
    return Align(heard, render);
}

// vokze.exe plays for a few seconds through Wine's waveOut into a 48000 Hz null sink whose
// monitor parec records: the recording is the offline render of the embedded song, from its
// first sample, then the silence after Esc ended the program.
TEST_F(Wine, TheExecutableSongSoundsAsTheOfflineRender) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display";
    if (testkit::RunCommand("pactl info").status != 0) GTEST_SKIP() << "no PulseAudio server";
    const std::string render_raw = Scratch("song.raw");
    ASSERT_EQ(testkit::RunCommand(testkit::VokzeXm() + " render " +
                                  Quoted(VOKZE_SOURCE_DIR "/shell/song.xm") +
                                  " --loop --seconds 20 -o - >" + Quoted(render_raw))
                  .status,
              0);
    const Bytes render_bytes = testkit::ReadBytes(render_raw);
    std::vector<int16_t> render(render_bytes.size() / 2);
    std::memcpy(render.data(), render_bytes.data(), render.size() * 2);
    for (const std::string& build : builds_) {
        SCOPED_TRACE(build);
        // The capture is a real-time path (Wine's audio thread, PulseAudio, parec) that a busy
        // shared machine can make skip: an attempt that meets a dropout is said and tried again,
        // up to three times; the song's own bytes are never let through approximately.
        Alignment a;
        for (int attempt = 1; attempt <= 3; ++attempt) {
            a = CaptureTheSong(build, render);
            if (a.matched >= size_t{2 * 96000} && a.rest_silent) break;
            std::fprintf(stderr, "attempt %d: bit-exact for %.3f s, then %s\n", attempt,
                         static_cast<double>(a.matched) / 96000.0,
                         a.rest_silent ? "silence" : "other sound");
        }
        EXPECT_GE(a.matched, size_t{2 * 96000}) << "fewer than 2 s bit-exact";
        EXPECT_TRUE(a.rest_silent) << "after " << static_cast<double>(a.matched) / 96000.0
                                   << " s the capture is not the render";
    }
    std::remove(render_raw.c_str());
}

}  // namespace
