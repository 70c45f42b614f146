// Loads arbitrary bytes as a module from memory, renders up to five seconds of it with the
// tick trace formatted after every tick, and unloads it. Whatever the bytes, nothing may
// crash, read outside the input or the song, overflow, or hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "player/player.h"
#include "player/player_internal.h"
#include "render/render.h"
#include "sequencer/sequencer.h"
#include "tools/trace/trace_line.h"

namespace {

// Five seconds at 48000 frames a second, in whole blocks.
constexpr int RENDER_BLOCKS = 5 * 48000 / 1024;
// Trace lines formatted per input. A header tempo near 65535 BPM makes a tick of one frame,
// 240000 ticks in five seconds; formatting every one of them only repeats the same code
// and makes such inputs slow enough to pass for hangs.
constexpr uint32_t TRACE_TICKS = 20000;

struct Trace {
    std::string line;
    int32_t tick = 0;
    uint32_t lines = 0;
};

void AfterTick(void* context, bool row_tick) {
    Trace& trace = *static_cast<Trace*>(context);
    trace.tick = row_tick ? 0 : trace.tick + 1;
    if (trace.lines++ >= TRACE_TICKS) return;
    trace.line.clear();
    AppendTraceLine(trace.line, trace.tick);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!LoadSong(data, size, PLAY_FROM_MEMORY)) return 0;
    // Played once, so that the end of the order list and its teardown are reached too.
    no_loop.store(1, std::memory_order_relaxed);
    paused.store(0, std::memory_order_relaxed);
    master_volume.store(FULL_VOLUME, std::memory_order_relaxed);
    stop_requested.store(0, std::memory_order_relaxed);
    render_block = 0;
    Trace trace;
    trace.line.reserve(1 << 14);
    tick_observer = {AfterTick, &trace};
    bool playing = true;
    for (int block = 0; block < RENDER_BLOCKS && playing; ++block) {
        RenderBlock();
        playing = stop_requested.load(std::memory_order_acquire) == 0;
    }
    tick_observer = {};
    render_block = 0;
    UnloadSong();  // nothing left to free when the song ended by itself
    return 0;
}
