// vokze-xm trace: plays a module offline to its end and prints the sequencer's state after
// every tick as one JSON object per line, for comparing engines and bisecting changes.
// The song runs through the same render loop that playback uses; nothing is sent to a device.
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "player/player.h"
#include "player/player_internal.h"
#include "player/song.h"
#include "render/render.h"
#include "sequencer/sequencer.h"
#include "tools/trace/trace_line.h"
#include "tools/vokze-xm/command.h"

namespace {

constexpr uint64_t DEFAULT_TICK_LIMIT = 100000;
constexpr size_t FLUSH_AT = 1 << 16;  // bytes of output gathered before one fwrite

struct TraceState {
    std::string out;
    uint64_t ticks = 0;
    uint64_t limit = DEFAULT_TICK_LIMIT;
    int32_t tick = 0;  // the tick just processed within its row

    TraceState() { out.reserve(FLUSH_AT * 2); }
    ~TraceState() { Flush(); }
    void Flush() {
        if (!out.empty()) std::fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
    }
};

void AfterTick(void* context, bool row_tick) {
    TraceState& s = *static_cast<TraceState*>(context);
    s.tick = row_tick ? 0 : s.tick + 1;
    if (s.ticks >= s.limit) return;  // the last block's remaining ticks are not printed
    ++s.ticks;
    AppendTraceLine(s.out, s.tick);
    if (s.out.size() >= FLUSH_AT) s.Flush();
}

// One step of the render loop that playback uses: RenderBlock runs SequencerTick at each tick
// edge and mixes in between. False once the song has ended (the end of the order list tears
// the song down and sets stop_requested).
bool RenderStep() {
    RenderBlock();
    return stop_requested.load(std::memory_order_acquire) == 0;
}

void Usage(FILE* out) {
    std::fprintf(
        out,
        "usage: vokze-xm trace FILE [--ticks N]\n"
        "Plays FILE once, offline, and prints the sequencer state after every tick as one\n"
        "JSON object per line. Stops at the song's end or after N ticks (default %llu).\n",
        static_cast<unsigned long long>(DEFAULT_TICK_LIMIT));
}

int RunTrace(int argc, char** argv) {
    const char* path = nullptr;
    uint64_t limit = DEFAULT_TICK_LIMIT;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            Usage(stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--ticks")) {
            const char* value = i + 1 < argc ? argv[++i] : nullptr;
            const char* end = value ? value + std::strlen(value) : nullptr;
            if (!value || *value == '\0' || std::from_chars(value, end, limit).ptr != end) {
                PrintError(nullptr, "trace: --ticks needs a whole number");
                Usage(stderr);
                return 2;
            }
        } else if (argv[i][0] == '-' || path) {
            PrintError(nullptr,
                       (std::string("trace: unexpected argument '") + argv[i] + "'").c_str());
            Usage(stderr);
            return 2;
        } else {
            path = argv[i];
        }
    }
    if (!path) {
        Usage(stderr);
        return 2;
    }
    // Unreadable files (missing, a folder, no permission) report the system's reason.
    FILE* f = std::fopen(path, "rb");
    if (f) std::fgetc(f);
    if (!f || std::ferror(f)) {
        const int error = errno;
        if (f) std::fclose(f);
        PrintError(path, std::strerror(error));
        return 1;
    }
    std::fclose(f);
    if (!LoadSong(path, 0, PLAY_FROM_FILE)) {
        PrintError(path, "not a playable XM module");
        return 1;
    }

    TraceState state;
    state.limit = limit;
    no_loop.store(1, std::memory_order_relaxed);
    paused.store(0, std::memory_order_relaxed);
    stop_requested.store(0, std::memory_order_relaxed);
    tick_observer = {AfterTick, &state};
    bool playing = true;
    while (playing && state.ticks < state.limit)
        playing = RenderStep();
    tick_observer = {};
    if (playing) UnloadSong();  // else the end of the song has already freed it
    state.Flush();
    return 0;
}

}  // namespace

REGISTER_COMMAND(trace, {"trace", "trace FILE [--ticks N]",
                         "print the sequencer state after every tick as JSON lines", RunTrace});
