// The options that play and render share, through render on a built fixture, each against a
// render that shows what it must give: --mute/--solo against the fixture with those channels
// emptied, --start against the fixture whose order list begins there, --repeat against the
// looping render's start, --rate by its frame count, --mono against the stereo render, and
// several modules into a folder against their renders one by one.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run.h"
#include "tests/support/tick_stepper.h"
#include "tools/xmwriter/xm_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testkit::Quoted;

// Speed 3 at 125 BPM: a row is 3 x 960 frames; three orders of eight rows, 69120 frames.
constexpr size_t ROW_FRAMES = 3 * 960;
constexpr size_t SONG_FRAMES = 3 * 8 * ROW_FRAMES;

// Four channels, each with a note of its own in every pattern; `emptied` clears channels
// (bit k: channel k + 1) as a muted channel should sound; `orders` is the order list.
xm::Module Fixture(unsigned emptied = 0, std::vector<uint8_t> orders = {0, 1, 2}) {
    xm::Module m = testkit::SimpleModule(4, 8);
    m.name = "options";
    m.speed = 3;
    m.bpm = 125;
    m.patterns.resize(3);
    for (xm::Pattern& p : m.patterns)
        p.rows = 8;
    m.orders = std::move(orders);
    for (size_t pattern = 0; pattern < 3; ++pattern)
        for (uint16_t c = 0; c < 4; ++c)
            if (!(emptied & (1u << c)))
                testkit::CellAt(m, pattern, static_cast<uint16_t>(2 * c), c) = {
                    static_cast<uint8_t>(37u + 5u * c + 7u * pattern), 1, 0, 0, 0};
    return m;
}

std::string Write(const xm::Module& m, const std::string& name) {
    return testkit::WriteBytes(testkit::ScratchPath("options_" + name + ".xm"), xm::Write(m));
}

Bytes Prefix(const Bytes& bytes, size_t n) {
    return Bytes(bytes.begin(),
                 bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size())));
}

TEST(SongOptions, EachGivesWhatItsReferenceRenderGives) {
    const std::string module = Write(Fixture(), "full");
    const Bytes once = testkit::RenderRaw(module);
    ASSERT_EQ(once.size(), SONG_FRAMES * 4);
    ASSERT_NE(once,
              testkit::RenderRaw(Write(Fixture(0b0101), "emptied13")));  // the channels are heard
    const struct {
        std::string args;
        Bytes expected;
    } cases[] = {
        {"--mute 1,3", testkit::RenderRaw(Write(Fixture(0b0101), "mute13"))},
        {"--mute 2-4", testkit::RenderRaw(Write(Fixture(0b1110), "mute234"))},
        {"--solo 2", testkit::RenderRaw(Write(Fixture(0b1101), "solo2"))},
        {"--solo 1-2 --mute 2", testkit::RenderRaw(Write(Fixture(0b1110), "solo1"))},
        {"--start 1", testkit::RenderRaw(Write(Fixture(0, {1, 2}), "from1"))},
        {"--start 2 --mute 4", testkit::RenderRaw(Write(Fixture(0b1000, {2}), "from2"))},
        {"--repeat 0", once},
        {"--repeat 2", testkit::RenderRaw(module, "--loop --seconds " +
                                                      std::to_string(3 * SONG_FRAMES / 48000.0))},
        {"--repeat 1 --seconds 1", Prefix(once, 48000 * 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Bytes got = testkit::RenderRaw(module, c.args);
        EXPECT_EQ(got.size(), c.expected.size());
        EXPECT_TRUE(got == c.expected) << "the frames differ";
    }
}

TEST(SongOptions, RateAndMono) {
    const std::string module = Write(Fixture(), "rate");
    // A tick is rate x 5 / (2 x 125) frames: 882 at 44100, 160 at 8000.
    EXPECT_EQ(testkit::RenderRaw(module, "--rate 44100").size(), 3u * 8 * 3 * 882 * 4);
    EXPECT_EQ(testkit::RenderRaw(module, "--rate 8000").size(), 3u * 8 * 3 * 160 * 4);
    const Bytes stereo = testkit::RenderRaw(module);
    const Bytes mono = testkit::RenderRaw(module, "--mono");
    ASSERT_EQ(mono.size() * 2, stereo.size());
    size_t wrong = 0;
    for (size_t i = 0; i < mono.size() / 2; ++i) {
        const auto sample = [](const Bytes& b, size_t k) {
            return static_cast<int16_t>(b[2 * k] | (b[2 * k + 1] << 8));
        };
        const int mean = (sample(stereo, 2 * i) + sample(stereo, 2 * i + 1)) / 2;
        wrong += sample(mono, i) != mean;
    }
    EXPECT_EQ(wrong, 0u) << "of " << mono.size() / 2 << " mono samples";
    // The WAV says so: one channel at the rate asked for.
    const std::string wav = testkit::ScratchPath("options_mono.wav");
    ASSERT_EQ(testkit::RunCommand(testkit::VokzeXm() + " render " + Quoted(module) +
                                  " --mono --rate 22050 --force -o " + Quoted(wav))
                  .status,
              0);
    EXPECT_EQ(testkit::RunCommand("soxi -c " + Quoted(wav)).out, "1\n");
    EXPECT_EQ(testkit::RunCommand("soxi -r " + Quoted(wav)).out, "22050\n");
    std::remove(wav.c_str());
}

TEST(SongOptions, SeveralModulesIntoAFolder) {
    const std::string first = Write(Fixture(), "first");
    const std::string second = Write(Fixture(0b0011), "second");
    const std::string folder = testkit::ScratchPath("options_folder");
    std::filesystem::create_directory(folder);
    const std::string render = testkit::VokzeXm() + " render " + Quoted(first) + " " +
                               Quoted(second) + " -q -O " + Quoted(folder);
    testkit::Run r = testkit::RunCommand(render);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& [module, name] :
         {std::pair{first, "options_first.wav"}, {second, "options_second.wav"}}) {
        const std::string base = module.substr(module.rfind('/') + 1);
        const Bytes wav =
            testkit::ReadBytes(folder + "/" + base.substr(0, base.size() - 3) + ".wav");
        ASSERT_GT(wav.size(), 80u) << name;
        EXPECT_TRUE(Bytes(wav.begin() + 80, wav.end()) == testkit::RenderRaw(module)) << name;
    }
    // Again: both exist now, and nothing is rendered without --force.
    r = testkit::RunCommand(render);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("exists; --force overwrites it"), std::string::npos) << r.err;
    EXPECT_EQ(testkit::RunCommand(render + " --force").status, 0);
    // Into a folder that is not there, and two files without one.
    r = testkit::RunCommand(testkit::VokzeXm() + " render " + Quoted(first) + " -O " +
                            Quoted(folder + "/none"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no such folder"), std::string::npos) << r.err;
    r = testkit::RunCommand(testkit::VokzeXm() + " render " + Quoted(first) + " " + Quoted(second) +
                            " -o x.wav");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("-O"), std::string::npos) << r.err;
    std::filesystem::remove_all(folder);
    for (const std::string& m : {first, second})
        std::remove(m.c_str());
}

}  // namespace
