// vokze-xm's command lines, for every command through the one parser: bad numbers, unknown
// options, missing values, extra arguments, `--`, --version, and an output that is the module
// itself. Each error is one line that names what was wrong, with exit code 2 for bad usage.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run.h"
#include "tests/support/tick_stepper.h"
#include "tools/xmwriter/xm_writer.h"

namespace {

using testkit::Quoted;

std::string WriteModule(const std::string& name) {
    const std::string path = testing::TempDir() + "vokze_cli_" + std::to_string(getpid()) + name;
    xm::Module m = testkit::SimpleModule(2, 8);
    testkit::CellAt(m, 0, 0, 0) = {49, 1, 0, 0, 0};
    return testkit::WriteBytes(path, xm::Write(m));
}

TEST(CommandLine, EveryErrorIsOneLineNamingItsCause) {
    const std::string m = WriteModule(".xm");
    const std::string q = Quoted(m);
    const std::string wav =
        Quoted(testing::TempDir() + "vokze_cli_" + std::to_string(getpid()) + ".wav");
    const std::string link =
        testing::TempDir() + "vokze_cli_" + std::to_string(getpid()) + "_link.xm";
    std::filesystem::remove(link);
    std::filesystem::create_hard_link(m, link);
    struct Case {
        std::string arguments;
        int status;
        std::vector<std::string> names;  // each must appear in the one error line
    };
    const Case cases[] = {
        // Integers: decimal digits only, in range, nothing after them.
        {"render " + q + " -o " + wav + " --volume 99999999999", 2, {"--volume", "'99999999999'"}},
        {"render " + q + " -o " + wav + " --volume 4294967296", 2, {"--volume", "'4294967296'"}},
        {"render " + q + " -o " + wav + " --volume 26", 2, {"--volume", "0 to 25"}},
        {"render " + q + " -o " + wav + " --volume +5", 2, {"--volume", "'+5'"}},
        {"render " + q + " -o " + wav + " --volume ' 5'", 2, {"--volume", "' 5'"}},
        {"play --volume 5x " + q, 2, {"--volume", "'5x'"}},
        {"trace " + q + " --ticks 99999999999999999999", 2, {"--ticks"}},
        {"trace " + q + " --ticks 12x", 2, {"--ticks", "'12x'"}},
        {"trace " + q + " --ticks", 2, {"--ticks", "nothing"}},
        // Times: decimal seconds above 0.
        {"render " + q + " -o " + wav + " --seconds 0x10", 2, {"--seconds", "'0x10'"}},
        {"render " + q + " -o " + wav + " --seconds 0", 2, {"--seconds"}},
        {"render " + q + " -o " + wav + " --seconds=1e3", 2, {"--seconds", "'1e3'"}},
        // Values that look like options, options twice, options that exclude each other.
        {"render " + q + " -o --loop", 2, {"-o", "'--loop'"}},
        {"render " + q + " -o " + wav + " -o " + wav, 2, {"-o", "twice"}},
        {"render " + q + " --bench -o " + wav, 2, {"--bench"}},
        {"render " + q, 2, {"render", "output"}},
        {"render " + q + " --loop=yes -o " + wav, 2, {"--loop", "no value"}},
        // The options that play and render share, and the outputs.
        {"render " + q + " -o " + wav + " --seconds 1e9", 2, {"--seconds", "at most 10000000"}},
        {"render " + q + " -o " + wav + " --loop --repeat 2", 2, {"--repeat", "--loop"}},
        {"play --mute 0 " + q, 2, {"--mute", "'0'"}},
        {"render " + q + " -o " + wav + " --solo 3-1", 2, {"--solo", "'3-1'"}},
        {"render " + q + " -o " + wav + " --mute 1,65", 2, {"--mute", "1 to 64"}},
        {"render " + q + " -o " + wav + " --rate 7999", 2, {"--rate", "8000 to 192000"}},
        {"play --rate 44100 " + q, 2, {"--rate", "unknown option of play"}},
        {"render " + q + " -o " + wav + " --start 8", 1, {m, "--start 8", "1 order positions"}},
        {"render " + q + " -o " + wav + " -O /tmp", 2, {"-O", "-o"}},
        {"render " + q + " -o " + wav + " --format mp3", 2, {"--format", "'mp3'", "wav, flac"}},
        {"info --json -v " + q, 2, {"--json", "-v"}},
        // Unknown options and extra or missing operands.
        {"info --bogus " + q, 2, {"--bogus", "unknown"}},
        {"trace " + q + " " + q + "2", 2, {m + "2", "unexpected"}},
        {"render " + q + " other.xm -o " + wav, 2, {"other.xm", "unexpected"}},
        {"trace", 2, {"trace", "FILE"}},
        {"play", 2, {"play", "FILE"}},
        {"bogus", 2, {"bogus", "unknown command"}},
        // `--` ends the options: what follows is a file, however it looks.
        {"info -- -v.xm", 1, {"-v.xm", "No such file"}},
        // Nothing could resume a paused start without a terminal.
        {"play --paused " + q, 2, {"--paused", "terminal"}},
        // The module is never overwritten, however the output names it.
        {"render " + q + " -o " + q, 1, {m, "not overwritten"}},
        {"render " + q + " -o " + Quoted(link), 1, {link, "not overwritten"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const testkit::Run r = testkit::RunCommand(testkit::VokzeXm() + " " + c.arguments);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_EQ(r.err.rfind("vokze-xm: ", 0), 0u) << r.err;
        for (const std::string& name : c.names)
            EXPECT_NE(r.err.find(name), std::string::npos) << name << " in " << r.err;
    }
    EXPECT_TRUE(std::filesystem::exists(m));
    EXPECT_GT(std::filesystem::file_size(m), 336u) << "the module was overwritten";
    std::filesystem::remove(link);
    std::filesystem::remove(m);
}

TEST(CommandLine, VersionAndHelpAnswerEverywhere) {
    for (const std::string arguments :
         {"--version", "-V", "info -V", "render --version", "play -V"}) {
        const testkit::Run r = testkit::RunCommand(testkit::VokzeXm() + " " + arguments);
        EXPECT_EQ(r.status, 0) << arguments;
        EXPECT_EQ(r.out.rfind("vokze-xm ", 0), 0u) << arguments;
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << arguments;
        EXPECT_EQ(r.err, "") << arguments;
    }
    for (const std::string command : {"info", "trace", "render", "play"}) {
        const testkit::Run r = testkit::RunCommand(testkit::VokzeXm() + " " + command + " --help");
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_EQ(r.out.rfind("usage: vokze-xm " + command, 0), 0u) << r.out;
    }
    EXPECT_EQ(testkit::RunCommand(testkit::VokzeXm()).status, 2);
}

// The manual page comes from the help texts (one source); the README names every option too.
TEST(CommandLine, TheManualPageAndTheReadmeShowEveryOption) {
    const auto text = [](const std::string& path) {
        const std::vector<uint8_t> bytes = testkit::ReadBytes(path);
        return std::string(bytes.begin(), bytes.end());
    };
    const std::string page = text(VOKZE_BINARY_DIR "/generated/tools/vokze-xm/vokze-xm.1");
    const std::string readme = text(VOKZE_SOURCE_DIR "/README.md");
    ASSERT_FALSE(page.empty());
    for (const std::string command : {"info", "trace", "render", "play"}) {
        const std::string help =
            testkit::RunCommand(testkit::VokzeXm() + " " + command + " --help").out;
        std::string roff;  // the help as the page writes it
        for (const char c : help)
            roff += c == '-'    ? std::string("\\-")
                    : c == '\\' ? std::string("\\e")
                                : std::string(1, c);
        EXPECT_NE(page.find(".SS " + command + "\n"), std::string::npos) << command;
        EXPECT_NE(page.find(roff.substr(roff.find("\n\n") + 2)), std::string::npos)
            << command << ": the page differs from --help";
        for (size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
            size_t end = at + 2;
            while (end < help.size() &&
                   (std::isalpha(static_cast<unsigned char>(help[end])) || help[end] == '-'))
                ++end;
            const std::string option = help.substr(at, end - at);
            if (option.size() > 3) {
                EXPECT_NE(readme.find(option), std::string::npos) << command << " " << option;
            }
        }
    }
}

}  // namespace
