// render, play and trace stop when asked: SIGINT or SIGTERM in the middle of a long song ends
// each within 100 ms (play: and the close of its audio device) with its exit code (130, 143),
// whatever the song makes the work cost, and render's WAV holds a header that matches what was
// written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run.h"
#include "tools/xmwriter/xm_writer.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The bound on the time to stop. Under a sanitizer every block costs ten times or more, and a
// signal during the start of a song waits for its first blocks: the bound then only tells a
// slow stop from one that never comes.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double STOP_MS = 3000.0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr double STOP_MS = 3000.0;
#else
constexpr double STOP_MS = 100.0;
#endif
#else
constexpr double STOP_MS = 100.0;
#endif

// play closes its audio device on the way out, and SDL holds the close for the device's drain:
// the buffer its thread sleeps through and two more, of 1024 frames at 48000 Hz.
constexpr double DEVICE_CLOSE_MS = 3 * 1024 * 1000.0 / 48000;

std::string Scratch(const std::string& name) {
    return testkit::ScratchPath("stop_" + name);
}

// Long songs that are expensive in different ways, 64 channels each: `heavy` plays one-value
// ping-pong loops high above the output rate, a boundary on almost every frame of all 128
// voices, and lasts for days; `fast` has ticks of one frame (65535 BPM), 256 rows of 31 ticks
// a pattern, so the sequencer runs 48000 ticks a second of song.
std::string LongSong(const char* name, uint16_t bpm, uint8_t note) {
    xm::Module m;
    m.name = name;
    m.channels = 64;
    m.speed = 31;
    m.bpm = bpm;
    m.orders.assign(256, 0);
    xm::Pattern p;
    p.rows = 256;
    for (uint16_t row = 0; row < 256; ++row)
        for (uint16_t c = 0; c < 64; ++c)
            p.At(row, c, 64) = {static_cast<uint8_t>(row % 16 == 0 ? note : 0), 1, 0, 0, 0};
    m.patterns = {p};
    xm::Sample s;
    s.format = xm::SampleFormat::pcm16;
    s.values = {9000, -9000};
    s.loop_start = 1;
    s.loop_length = 1;
    s.loop_type = 2;
    m.instruments = {xm::SingleSampleInstrument(s)};
    return testkit::WriteBytes(Scratch(std::string(name) + ".xm"), xm::Write(m));
}

struct Stopped {
    int status;    // exit code, or 128 + the signal that ended it
    double ms;     // from the signal to the end of the process
    bool started;  // it was still running when the signal was sent
};

// Runs `args` (after vokze-xm) with stdout into `out`, sends `signal` after `delay`, and times
// how long the process takes to end after it.
Stopped RunAndStop(const std::vector<std::string>& args, const std::string& out, int signal,
                   std::chrono::milliseconds delay) {
    std::vector<std::string> words = {testkit::VokzeXm()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    Stopped s{-1, 0, false};
    if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) != 0) return s;
    posix_spawn_file_actions_destroy(&files);
    std::this_thread::sleep_for(delay);
    int status = 0;
    s.started = waitpid(pid, &status, WNOHANG) == 0;
    const Clock::time_point sent = Clock::now();
    kill(pid, signal);
    if (s.started) waitpid(pid, &status, 0);
    s.ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    s.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return s;
}

TEST(StopRequests, RenderPlayAndTraceEndWithin100MsWhateverTheSongCosts) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // play's device: paced, writes nothing
    const std::string songs[] = {LongSong("heavy", 32, 96), LongSong("fast", 65535, 49)};
    const std::string out = Scratch("out");
    const std::string wav = Scratch("out.wav");
    for (const std::string& song : songs)
        for (const char* command : {"render", "play", "trace"})
            for (const auto& [signal, code] : {std::pair{SIGINT, 130}, {SIGTERM, 143}}) {
                std::vector<std::string> args = {command, song};
                if (std::string(command) == "render")
                    args.insert(args.end(),
                                {"--loop", "--seconds", "1000000", "--force", "-o", wav});
                if (std::string(command) == "trace")
                    args.insert(args.end(), {"--ticks", "100000000000"});
                const std::string what =
                    std::string(command) + " " + song + " signal " + std::to_string(signal);
                // The time to stop is the work between two looks at the request plus the
                // exit; a busy machine can delay any process by more than that, so three
                // tries get the chance, while a request that is never looked at fails all.
                const double bound =
                    STOP_MS + (std::string(command) == "play" ? DEVICE_CLOSE_MS : 0.0);
                Stopped s{};
                for (int attempt = 0; attempt < 3; ++attempt) {
                    std::remove(wav.c_str());
                    s = RunAndStop(args, out, signal, std::chrono::milliseconds(400));
                    if (s.ms <= bound) break;
                }
                EXPECT_TRUE(s.started) << what << ": ended before the signal";
                EXPECT_EQ(s.status, code) << what;
                EXPECT_LE(s.ms, bound) << what;
                // A render stopped while it still measures the song (slow under sanitizers)
                // has written nothing and leaves no file; one that has begun leaves a WAV
                // whose header matches its data.
                if (std::string(command) == "render" && std::filesystem::exists(wav)) {
                    const uint64_t size = std::filesystem::file_size(wav);
                    EXPECT_GT(size, 80u) << what;
                    EXPECT_EQ(testkit::SoxFrames(wav) * 4 + 80, static_cast<long long>(size))
                        << what;
                }
                if (std::string(command) == "trace") {
                    EXPECT_GT(std::filesystem::file_size(out), 0u) << what << ": no lines";
                }
            }
    for (const std::string& song : songs)
        std::remove(song.c_str());
    std::remove(out.c_str());
    std::remove(wav.c_str());
}

}  // namespace
