// Loads arbitrary bytes as a module from memory, renders up to five seconds of it through the
// offline session with the tick trace formatted after every tick, and closes it. Whatever the
// bytes, nothing may crash, read outside the input or the song, overflow, or hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "player/player.h"
#include "player/session.h"
#include "tools/trace/trace_line.h"

namespace {

constexpr uint32_t RENDER_FRAMES = 5 * 48000;  // five seconds
// A header tempo near 65535 BPM makes a tick of one frame, 240000 ticks in five seconds: the
// song ends after this many (a song at 125 BPM plays 250 in that time), and only the first
// are formatted as trace lines, since every further one only repeats the same code. Every
// input then takes well under a second, so that libFuzzer's per-input timeout of a few
// seconds reports only what does not return: a hang is a finding.
constexpr uint32_t SONG_TICKS = 20000;
constexpr uint32_t TRACE_TICKS = 2000;

struct Trace {
    std::string line;
    int32_t tick = 0;
    uint32_t ticks = 0;
};

bool AfterTick(void* context, bool row_tick) {
    Trace& trace = *static_cast<Trace*>(context);
    trace.tick = row_tick ? 0 : trace.tick + 1;
    if (trace.ticks >= SONG_TICKS) return false;
    if (trace.ticks++ >= TRACE_TICKS) return true;
    trace.line.clear();
    AppendTraceLine(trace.line, trace.tick);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Played once, so that the end of the order list is reached too.
    if (!OpenSong(data, size, PLAY_FROM_MEMORY | PLAY_NO_LOOP)) return 0;
    Trace trace;
    trace.line.reserve(1 << 14);
    SetSongTickHook(AfterTick, &trace);
    RenderFrames(nullptr, RENDER_FRAMES);
    CloseSong();
    return 0;
}
