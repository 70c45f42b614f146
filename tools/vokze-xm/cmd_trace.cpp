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
#include "tools/vokze-xm/command.h"

namespace {

constexpr uint64_t DEFAULT_TICK_LIMIT = 100000;
constexpr size_t FLUSH_AT = 1 << 16;  // bytes of output gathered before one fwrite

// Appends JSON pieces to one output buffer; written out in large chunks.
class Out {
  public:
    Out() { buffer_.reserve(FLUSH_AT * 2); }
    ~Out() { Flush(); }
    void Text(const char* s) { buffer_.append(s); }
    template <typename T>
    void Field(const char* key, T value) {
        buffer_.append(key);
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        buffer_.append(digits, result.ptr);
    }
    void Bool(const char* key, bool value) {
        buffer_.append(key);
        buffer_.append(value ? "true" : "false");
    }
    void EndLine() {
        buffer_.push_back('\n');
        if (buffer_.size() >= FLUSH_AT) Flush();
    }
    void Flush() {
        if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
        buffer_.clear();
    }

  private:
    std::string buffer_;
};

struct TraceState {
    Out out;
    uint64_t ticks = 0;
    uint64_t limit = DEFAULT_TICK_LIMIT;
    int32_t tick = 0;  // the tick just processed within its row
};

void PrintTick(TraceState& s) {
    Out& o = s.out;
    o.Field("{\"order_pos\":", song.order_pos);
    o.Field(",\"row\":", song.row);
    o.Field(",\"tick\":", s.tick);
    o.Field(",\"speed\":", song.speed);
    o.Field(",\"tick_length\":", song.tick_length);
    o.Field(",\"global_volume\":", song.global_volume);
    o.Text(",\"channels\":[");
    for (uint32_t k = 0; k < song.channel_count; ++k) {
        const Channel& c = song.channels[k];
        o.Field(k ? ",{\"note\":" : "{\"note\":", c.note);
        o.Field(",\"instrument\":", c.instrument);
        o.Field(",\"period\":", c.period);
        o.Field(",\"period_delta\":", c.period_delta);
        o.Field(",\"volume\":", c.volume);
        o.Field(",\"volume_delta\":", c.volume_delta);
        o.Field(",\"panning\":", c.panning);
        o.Field(",\"vol_env_out\":", c.vol_env_out);
        o.Field(",\"pan_env_out\":", c.pan_env_out);
        o.Field(",\"fadeout_vol\":", c.fadeout_vol);
        o.Field(",\"key_off\":", c.key_off);
        o.Field(",\"update_flags\":", c.update_flags);
        o.Field(",\"voice\":", static_cast<long long>(c.voice - song.voices));
        o.Text("}");
    }
    o.Text("],\"voices\":[");
    for (uint32_t v = 0; v < 2 * song.channel_count; ++v) {
        const Voice& voice = song.voices[v];
        o.Field(v ? ",{\"volume\":" : "{\"volume\":", voice.volume);
        o.Field(",\"panning\":", voice.panning);
        o.Field(",\"target_left\":", voice.target_left);
        o.Field(",\"target_right\":", voice.target_right);
        o.Field(",\"step\":", voice.step);
        o.Bool(",\"playing\":", voice.sample != nullptr);
        o.Text("}");
    }
    o.Text("]}");
    o.EndLine();
}

void AfterTick(void* context, bool row_tick) {
    TraceState& s = *static_cast<TraceState*>(context);
    s.tick = row_tick ? 0 : s.tick + 1;
    if (s.ticks >= s.limit) return;  // the last block's remaining ticks are not printed
    ++s.ticks;
    PrintTick(s);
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
    state.out.Flush();
    return 0;
}

}  // namespace

REGISTER_COMMAND(trace, {"trace", "trace FILE [--ticks N]",
                         "print the sequencer state after every tick as JSON lines", RunTrace});
