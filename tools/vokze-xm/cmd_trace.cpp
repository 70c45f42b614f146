// vokze-xm trace: plays a module offline to its end and prints the sequencer's state after
// every tick as one JSON object per line, for comparing engines and bisecting changes.
// The song runs through the same render loop that playback uses and ends where `render` and
// `info` end it; nothing is sent to a device.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "player/player.h"
#include "player/session.h"
#include "tools/trace/trace_line.h"
#include "tools/vokze-xm/args.h"
#include "tools/vokze-xm/command.h"
#include "tools/vokze-xm/module_file.h"
#include "tools/vokze-xm/system.h"

namespace {

constexpr uint64_t DEFAULT_TICK_LIMIT = 100000;
constexpr size_t FLUSH_AT = 1 << 16;         // bytes of output gathered before one fwrite
constexpr uint32_t RENDER_FRAMES = 1 << 16;  // frames rendered (and dropped) per call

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

// Prints the line of every tick the song plays, and ends the song once `limit` lines are out
// (that tick is neither printed nor rendered).
bool AfterTick(void* context, bool row_tick) {
    TraceState& s = *static_cast<TraceState*>(context);
    if (s.ticks >= s.limit || !EndAtStopRequest(nullptr, row_tick)) return false;
    ++s.ticks;
    s.tick = row_tick ? 0 : s.tick + 1;
    AppendTraceLine(s.out, s.tick);
    if (s.out.size() >= FLUSH_AT) s.Flush();
    return true;
}

#include "tools/vokze-xm/help_trace.inc"

int RunTrace(int argc, char** argv) {
    std::vector<const char*> files;
    uint64_t limit = DEFAULT_TICK_LIMIT;
    CommandLine line("trace", HELP);
    line.Unsigned("--ticks", nullptr, 0, UINT64_MAX, "a whole number of ticks", limit);
    line.Operands("FILE", 1, 1, files);
    if (const auto exit_code = line.Parse(argc, argv)) return *exit_code;
    const char* path = files[0];
    CatchStopRequests();
    if (!OpenModuleOrReport(path, PLAY_NO_LOOP | SONG_END_AT_RETURN)) return 1;

    TraceState state;
    state.limit = limit;
    SetSongTickHook(AfterTick, &state);
    while (RenderFrames(nullptr, RENDER_FRAMES) == RENDER_FRAMES) {
    }
    CloseSong();
    state.Flush();
    // Stopped by a signal: 128 + its number, as shells expect.
    return StopRequest() != 0 ? 128 + StopRequest() : 0;
}

}  // namespace

REGISTER_COMMAND(trace, {"trace", USAGE, SUMMARY, RunTrace});
