// vokze-xm play as a program: its one-line errors for each cause a null start hides, and a
// song played to its end with no terminal attached.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/xmwriter/xm_writer.h"

namespace {

struct Outcome {
    int exit_code;
    std::string out;     // stdout
    std::string errors;  // the lines of stderr that the program wrote (SDL's own are left out)
};

std::string Program() {
    return std::string(VOKZE_BINARY_DIR) + "/tools/vokze-xm";
}

Outcome RunPlay(const std::string& environment, const std::string& arguments) {
    // One file per test process: CTest runs the cases of this file in parallel.
    std::string err_path =
        std::string(VOKZE_BINARY_DIR) + "/player_cli_stderr_" + std::to_string(getpid()) + ".txt";
    std::string command =
        environment + " " + Program() + " play " + arguments + " 2>" + err_path + " </dev/null";
    Outcome run{-1, "", ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.out.append(buffer, n);
    int status = pclose(pipe);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(err_path);
    for (std::string line; std::getline(err, line);)
        if (line.rfind("vokze-xm", 0) == 0 || line.rfind("usage", 0) == 0)
            run.errors += line + "\n";
    err.close();
    std::remove(err_path.c_str());
    return run;
}

std::string WriteModule(const char* name, const std::vector<uint8_t>& bytes) {
    std::string path = std::string(VOKZE_BINARY_DIR) + "/player_cli_" + name + ".xm";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// About 0.6 s of music: longer than the primed ring, short enough to end quickly.
std::vector<uint8_t> ShortSong() {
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
    pattern.rows = 30;
    pattern.At(0, 0, 2) = {49, 1, 0, 0, 0};
    m.patterns.push_back(pattern);
    return xm::Write(m);
}

const char* NO_PACING = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null SDL_DISKAUDIODELAY=0";

TEST(PlayCommand, ErrorsNameTheirCause) {
    if (!std::filesystem::exists(Program())) GTEST_SKIP() << "vokze-xm is not built";
    std::string song = WriteModule("song", ShortSong());
    std::string junk = WriteModule("junk", std::vector<uint8_t>(300, 0x41));
    const struct {
        std::string environment, arguments;
        int exit_code;
        std::string out;
    } cases[] = {
        {NO_PACING, "/nonexistent/a.xm", 1,
         "vokze-xm: /nonexistent/a.xm: No such file or directory\n"},
        {NO_PACING, junk, 1, "vokze-xm: " + junk + ": not a playable XM module\n"},
        {NO_PACING, "--volume 26 " + song, 2, ""},
        {NO_PACING, "", 2, ""},
    };
    for (const auto& c : cases) {
        Outcome run = RunPlay(c.environment, c.arguments);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.arguments;
        EXPECT_EQ(run.out, "") << c.arguments;
        if (!c.out.empty()) {
            EXPECT_EQ(run.errors, c.out) << c.arguments;
        }
    }
    // No device: the disk driver cannot create its file. SDL's reason follows the colon.
    Outcome run = RunPlay("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/nonexistent/out.raw", song);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.errors.rfind("vokze-xm: no audio device: ", 0), 0u) << run.errors;
    EXPECT_GT(run.errors.size(), std::string("vokze-xm: no audio device: \n").size());
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << run.errors;
}

// With stdout not a terminal it prints nothing and ends when the song has ended by itself.
TEST(PlayCommand, PlaysToTheEndSilently) {
    if (!std::filesystem::exists(Program())) GTEST_SKIP() << "vokze-xm is not built";
    std::string song = WriteModule("once", ShortSong());
    std::string output = std::string(VOKZE_BINARY_DIR) + "/player_cli_once.raw";
    Outcome run = RunPlay(
        "SDL_AUDIODRIVER=disk SDL_DISKAUDIODELAY=0 SDL_DISKAUDIOFILE=" + output + " timeout 20",
        "--volume 20 " + song);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.errors, "");
    EXPECT_GT(std::filesystem::file_size(output), 0u);
}

}  // namespace
