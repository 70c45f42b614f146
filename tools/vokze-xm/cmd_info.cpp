// vokze-xm info FILE: loads a module through the file source and prints its header figures
// as `key: value` lines, one per line, in a fixed order.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "player/player.h"
#include "player/player_internal.h"
#include "player/song.h"
#include "render/render.h"
#include "tools/vokze-xm/command.h"
#include "tools/vokze-xm/song_end.h"

namespace {

constexpr const char* USAGE = "info FILE";

void Usage(FILE* out) {
    std::fprintf(out, "usage: vokze-xm %s\n", USAGE);
    if (out == stdout)
        std::fprintf(out,
                     "\nLoads FILE as an XM module and prints its title, channels, orders,\n"
                     "restart position, patterns, instruments, samples, frequency table,\n"
                     "speed and BPM, one `key: value` line each, and last its duration: the\n"
                     "seconds played until the song ends or first comes back to a row it has\n"
                     "already played (as `vokze-xm render` without --loop stops).\n");
}

// Null when the file can be opened and read, else the reason. The loader itself never reports
// why a file gave it nothing, so the question is asked here first.
const char* Unreadable(const char* path) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) return std::strerror(errno);
    char byte;
    const ssize_t n = ::read(fd, &byte, 1);
    const int error = errno;
    ::close(fd);
    return n < 0 ? std::strerror(error) : nullptr;
}

uint32_t SampleTotal() {
    uint32_t total = 0;
    for (uint32_t i = 0; i < (song.instrument_count & 0xFFu); ++i)
        for (const Sample* s : song.instruments[i].samples)
            total += s != nullptr;
    return total;
}

// Every line of the report, in order. Needs the song loaded.
void PrintInfo(FILE* out) {
    std::fprintf(out, "title: %s\n", title);
    std::fprintf(out, "channels: %u\n", song.channel_count);
    std::fprintf(out, "orders: %u\n", song.song_length);
    std::fprintf(out, "restart: %u\n", song.restart_pos);
    std::fprintf(out, "patterns: %u\n", song.pattern_count);
    std::fprintf(out, "instruments: %u\n", song.instrument_count & 0xFFu);
    std::fprintf(out, "samples: %u\n", SampleTotal());
    std::fprintf(out, "frequencies: %s\n", (song.flags & SONG_LINEAR) ? "linear" : "amiga");
    std::fprintf(out, "speed: %u\n", song.initial_speed);
    std::fprintf(out, "bpm: %u\n", song.initial_bpm);
}

int RunInfo(int argc, char** argv) {
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            Usage(stdout);
            return 0;
        }
        if (argv[i][0] == '-' || path) {
            Usage(stderr);
            return 2;
        }
        path = argv[i];
    }
    if (!path) {
        Usage(stderr);
        return 2;
    }
    if (const char* reason = Unreadable(path)) {
        PrintError(path, reason);
        return 1;
    }
    if (!LoadSong(path, 0, PLAY_FROM_FILE)) {
        PrintError(path, "not a playable XM module");
        return 1;
    }
    PrintInfo(stdout);
    // Last, because measuring plays the song, which frees it at the end of its order list.
    stop_requested.store(0, std::memory_order_relaxed);
    const uint64_t frames =
        SongLengthFrames(static_cast<uint64_t>(SONG_SECONDS_LIMIT * OUTPUT_RATE));
    std::fprintf(stdout, "duration: %s\n", SecondsText(frames).c_str());
    if (stop_requested.load(std::memory_order_acquire) == 0) UnloadSong();
    return 0;
}

}  // namespace

REGISTER_COMMAND(info, {"info", USAGE, "print a module's header figures", RunInfo});
