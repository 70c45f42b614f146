// vokze-xm info: the exact lines for a written module, and the error lines and exit codes for
// a missing file, a rejected module and bad usage.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/xmwriter/xm_writer.h"

namespace {

struct Result {
    int status;
    std::string out, err;
};

std::string Program() {
    return std::string(VOKZE_BINARY_DIR) + "/tools/vokze-xm";
}

Result Info(const std::string& arguments) {
    // One file per process and call: ctest runs the cases of this file in parallel.
    static int calls = 0;
    const std::string err_path = testing::TempDir() + "vokze_info_err_" + std::to_string(getpid()) +
                                 "_" + std::to_string(++calls) + ".txt";
    const std::string command = Program() + " info " + arguments + " 2>" + err_path;
    Result r;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[512];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        r.out.append(buffer, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(err_path);
    r.err.assign(std::istreambuf_iterator<char>(err), {});
    std::remove(err_path.c_str());
    return r;
}

std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = testing::TempDir() + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
}

TEST(InfoCommand, PrintsTheHeaderFigures) {
    if (!std::filesystem::exists(Program())) GTEST_SKIP() << "vokze-xm is not built";
    xm::Module m;
    m.name = "Info\x01 test  ";
    m.channels = 6;
    m.orders = {0, 3, 1};  // slot 3 beyond the 2 patterns of the file
    m.restart = 1;
    m.flags = 0;
    m.speed = 5;
    m.bpm = 140;
    m.patterns.resize(2);
    xm::Sample s;
    s.values = {1, 2};
    xm::Instrument two = xm::SingleSampleInstrument(s);
    two.samples.push_back(s);
    m.instruments = {two, {}, xm::SingleSampleInstrument(s)};
    m.instrument_count = 0x0103;  // only the low byte counts
    const std::string path = WriteFile("vokze_info.xm", xm::Write(m));
    const Result r = Info(path);
    EXPECT_EQ(r.status, 0) << r.err;
    // These lines first and in this order; later lines (the duration) are another report's.
    EXPECT_EQ(r.out.substr(0, r.out.find("bpm: 140\n") + 9),
              "title: Info test  \nchannels: 6\norders: 3\nrestart: 1\npatterns: 4\n"
              "instruments: 3\nsamples: 3\nfrequencies: amiga\nspeed: 5\nbpm: 140\n");
    std::remove(path.c_str());
}

TEST(InfoCommand, ReportsFailuresInOneLine) {
    if (!std::filesystem::exists(Program())) GTEST_SKIP() << "vokze-xm is not built";
    const std::string missing = testing::TempDir() + "vokze_no_such.xm";
    const std::string empty = WriteFile("vokze_info_empty.xm", {});
    struct Case {
        std::string arguments;
        int status;
        std::string err;  // exact, or the start for usage
    };
    const Case cases[] = {
        {missing, 1, "vokze-xm: " + missing + ": No such file or directory\n"},
        {empty, 1, "vokze-xm: " + empty + ": not a playable XM module\n"},
        {"", 2, "usage: vokze-xm info FILE"},
        {"a.xm b.xm", 2, "usage: vokze-xm info FILE"},
        {"--bogus", 2, "usage: vokze-xm info FILE"},
    };
    for (const Case& c : cases) {
        const Result r = Info(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments;
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.arguments;
        EXPECT_EQ(r.out, "") << c.arguments;
    }
    const Result help = Info("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: vokze-xm info FILE", 0), 0u);
    std::remove(empty.c_str());
}

}  // namespace
