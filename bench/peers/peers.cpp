// vokze beside two established module players, side by side in one run on one core: the
// render speed of every module of a folder (the developers' set by default), the same per
// voice-frame beside the bare loop (bench/ceiling.h), then start-up and peak memory. The libraries
// are used only through their public interfaces, with the settings closest to ours: linear
// interpolation (a 2-tap filter), no dither, 48000 Hz 16-bit stereo. Figures to read, never a
// pass/fail check.
#include <sched.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xmp.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/ceiling.h"
#include "mixer/cpu.h"
#include "player/player.h"
#include "player/session.h"
#include "song/song.h"

const unsigned char* EmbeddedSong();  // shell/song.xm, linked in by the build
unsigned EmbeddedSong_size();

namespace {

constexpr uint32_t RATE = 48000;
constexpr uint32_t CHUNK_FRAMES = 4096;        // frames asked of an engine per call
constexpr uint32_t FIRST_BLOCK_FRAMES = 1024;  // the first block of the start-up figures
constexpr double LONG_MODULE_SECONDS = 10;     // "a module of 10 s or more"
constexpr uint32_t CEILING_VOICES = 16;        // voices of the bare loop's workload
constexpr double CEILING_SECONDS = 0.1;        // CPU time of one run of the bare loop
// The bare loop beside each module's runs: one short run after each round of the engines, the
// best kept, so that a module's ratio to it is taken under the same load as its own renders.
constexpr double CEILING_SECONDS_BESIDE = 0.02;
// What the table is measured against: vokze's realtime factor over libxmp's at the median and
// at the lowest among the modules of 10 s or more, and vokze's ns per voice-frame at the median
// over the bare loop's.
constexpr double TARGET_MEDIAN_RATIO = 4.5;
constexpr double TARGET_LOWEST_RATIO = 3;
constexpr double TARGET_CEILING_FACTOR = 1.6;

using Bytes = std::vector<uint8_t>;

// One engine: a fresh load from memory, rendering, and the release. `render` gives fewer
// frames than asked only at the song's end.
struct Engine {
    const char* name;
    bool (*open)(const Bytes& module);
    uint32_t (*render)(int16_t* stereo, uint32_t frames);
    void (*close)();
};

// vokze: the offline session, played once.
bool VokzeOpen(const Bytes& m) {
    return OpenSong(m.data(), m.size(), PLAY_FROM_MEMORY | PLAY_NO_LOOP);
}
uint32_t VokzeRender(int16_t* out, uint32_t frames) {
    return RenderFrames(out, frames);
}
void VokzeClose() {
    CloseSong();
}

// libxmp: linear interpolation, its default mixer otherwise; looping, so that it gives any
// length asked of it.
xmp_context xmp = nullptr;
bool XmpOpen(const Bytes& m) {
    xmp = xmp_create_context();
    if (xmp_load_module_from_memory(xmp, m.data(), static_cast<long>(m.size())) != 0 ||
        xmp_start_player(xmp, RATE, 0) != 0) {
        xmp_free_context(xmp);
        xmp = nullptr;
        return false;
    }
    xmp_set_player(xmp, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
    return true;
}
uint32_t XmpRender(int16_t* out, uint32_t frames) {
    return xmp_play_buffer(xmp, out, static_cast<int>(frames * 4), 0) == 0 ? frames : 0;
}
void XmpClose() {
    xmp_end_player(xmp);
    xmp_release_module(xmp);
    xmp_free_context(xmp);
    xmp = nullptr;
}

// libopenmpt: a 2-tap interpolation filter, no dither, repeating for ever.
std::unique_ptr<openmpt::module> mpt;
std::ostringstream mpt_log;  // its messages, kept out of the table
bool MptOpen(const Bytes& m) {
    try {
        mpt_log.str("");
        mpt = std::make_unique<openmpt::module>(m.data(), m.size(), mpt_log);
        mpt->set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, 2);
        mpt->ctl_set_integer("dither", 0);
        mpt->set_repeat_count(-1);
        return true;
    } catch (const std::exception&) {
        mpt.reset();
        return false;
    }
}
uint32_t MptRender(int16_t* out, uint32_t frames) {
    return static_cast<uint32_t>(mpt->read_interleaved_stereo(RATE, frames, out));
}
void MptClose() {
    mpt.reset();
}

const Engine ENGINES[] = {
    {"vokze", VokzeOpen, VokzeRender, VokzeClose},
    {"libxmp", XmpOpen, XmpRender, XmpClose},
    {"libopenmpt", MptOpen, MptRender, MptClose},
};
constexpr size_t ENGINE_COUNT = std::size(ENGINES);

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double WallMs(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from)
        .count();
}

bool ReadFile(const std::string& path, Bytes& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The song's duration as vokze plays it once, up to `limit` frames.
uint64_t VokzeFrames(const Bytes& m, uint64_t limit) {
    if (!VokzeOpen(m)) return 0;
    const uint64_t frames = MeasureSong(limit);
    VokzeClose();
    return frames;
}

// The work of a render, the same count for every engine: after each tick, before its frames
// are mixed, the voices that sound times the tick's frames, up to `limit` frames in all. A
// voice sounds while it plays a sample that is not empty and a target volume is above 0; one
// whose targets are 0 but whose volume is not yet counts the 128 frames of its ramp down at
// most. Silent voices (volumes and targets 0) are not counted.
struct VoiceCount {
    uint64_t limit = 0, frames = 0, voice_frames = 0;
};
bool CountVoices(void* context, bool) {
    VoiceCount& c = *static_cast<VoiceCount*>(context);
    const uint64_t n = std::min<uint64_t>(song.tick_length, c.limit - std::min(c.limit, c.frames));
    for (uint32_t k = 0; k < song.channel_count * 2; ++k) {
        const Voice& v = song.voices[k];
        if (v.sample == nullptr || v.sample->length == 0) continue;
        if (v.target_left != 0 || v.target_right != 0)
            c.voice_frames += n;
        else if (v.current_left != 0 || v.current_right != 0)
            c.voice_frames += std::min<uint64_t>(n, 128);
    }
    c.frames += n;
    return true;
}

// The voice-frames of vokze's render of the first `frames` frames (an untimed run of its own).
uint64_t VokzeVoiceFrames(const Bytes& m, uint64_t frames, std::vector<int16_t>& buffer) {
    VoiceCount count;
    count.limit = frames;
    if (!VokzeOpen(m)) return 0;
    SetSongTickHook(CountVoices, &count);
    for (uint64_t got = 0; got < frames;) {
        const uint32_t want =
            static_cast<uint32_t>(std::min<uint64_t>(buffer.size() / 2, frames - got));
        const uint32_t n = VokzeRender(buffer.data(), want);
        got += n;
        if (n < want) break;
    }
    SetSongTickHook(nullptr, nullptr);
    VokzeClose();
    return count.voice_frames;
}

// One timed render of `frames` frames from a fresh load: the CPU seconds of the render loop
// alone, or a negative value when the engine refused the module. `got` is what it rendered.
double TimeRender(const Engine& e, const Bytes& m, uint64_t frames, int16_t* buffer,
                  uint64_t& got) {
    got = 0;
    if (!e.open(m)) return -1;
    const double start = ThreadCpuSeconds();
    while (got < frames) {
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(CHUNK_FRAMES, frames - got));
        const uint32_t n = e.render(buffer, want);
        got += n;
        if (n < want) break;
    }
    const double cpu = ThreadCpuSeconds() - start;
    e.close();
    return cpu;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Row {
    std::string name;
    double seconds = 0;             // audio rendered by each engine (the same length)
    double factor[ENGINE_COUNT]{};  // realtime factors, best of the runs; 0: refused
    double cpu[ENGINE_COUNT]{};     // CPU seconds of the best run; 0: refused
    uint64_t voice_frames = 0;      // the work of the render (VoiceCount)
    double ceiling = 0;             // ns per voice-frame of the bare loop beside the runs
    double ceiling_wide = 0;        // the same of its AVX-512 form (0 without AVX-512)
    bool short_render = false;      // an engine ended before the length asked
    double Ratio(size_t peer) const { return factor[peer] > 0 ? factor[0] / factor[peer] : 0; }
    // ns per voice-frame of an engine's best run (0: refused, or no voice ever sounds).
    double Ns(size_t engine) const {
        return cpu[engine] > 0 && voice_frames > 0
                   ? cpu[engine] * 1e9 / static_cast<double>(voice_frames)
                   : 0;
    }
};

void PrintRow(const char* name, double seconds, const double* factor, double r1, double r2,
              const char* mark) {
    std::printf("%-38s %7.1f %9.0f %9.0f %10.0f %8.2f %8.2f%s\n", name, seconds, factor[0],
                factor[1], factor[2], r1, r2, mark);
}

std::vector<Row> SpeedTable(const std::vector<std::string>& files, uint32_t runs,
                            double limit_seconds) {
    std::vector<Row> rows;
    std::vector<int16_t> buffer(size_t{CHUNK_FRAMES} * 2);
    std::fill(buffer.begin(), buffer.end(), int16_t{0});  // touched before any timing
    std::printf("%-38s %7s %9s %9s %10s %8s %8s\n", "module", "seconds", "vokze", "libxmp",
                "libopenmpt", "v/xmp", "v/mpt");
    for (const std::string& path : files) {
        Bytes m;
        if (!ReadFile(path, m)) {
            std::fprintf(stderr, "peers: %s: cannot read\n", path.c_str());
            continue;
        }
        Row row;
        row.name = std::filesystem::path(path).filename().string();
        const uint64_t frames = VokzeFrames(m, SecondsToFrames(limit_seconds));
        if (frames == 0) {
            std::fprintf(stderr, "peers: %s: not a module vokze plays\n", path.c_str());
            continue;
        }
        row.seconds = static_cast<double>(frames) / RATE;
        row.voice_frames = VokzeVoiceFrames(m, frames, buffer);
        double best[ENGINE_COUNT];
        std::fill(std::begin(best), std::end(best), -1.0);
        for (uint32_t r = 0; r < runs; ++r) {
            for (size_t k = 0; k < ENGINE_COUNT; ++k) {
                uint64_t got = 0;
                const double cpu = TimeRender(ENGINES[k], m, frames, buffer.data(), got);
                if (cpu < 0) continue;
                if (got != frames) row.short_render = true;
                if (best[k] < 0 || cpu < best[k]) best[k] = cpu;
            }
            const double bare = ceiling::NsPerVoiceFrame(ceiling::Fetch::adjacent, CEILING_VOICES,
                                                         CEILING_SECONDS_BESIDE, 1);
            if (bare > 0 && (row.ceiling == 0 || bare < row.ceiling)) row.ceiling = bare;
            const double wide = ceiling::NsPerVoiceFrame(ceiling::Fetch::adjacent_wide,
                                                         CEILING_VOICES, CEILING_SECONDS_BESIDE, 1);
            if (wide > 0 && (row.ceiling_wide == 0 || wide < row.ceiling_wide))
                row.ceiling_wide = wide;
        }
        for (size_t k = 0; k < ENGINE_COUNT; ++k) {
            row.factor[k] = best[k] > 0 ? row.seconds / best[k] : 0;
            row.cpu[k] = std::max(best[k], 0.0);
        }
        PrintRow(row.name.c_str(), row.seconds, row.factor, row.Ratio(1), row.Ratio(2),
                 row.short_render ? "  (an engine ended early)" : "");
        std::fflush(stdout);
        rows.push_back(row);
    }
    return rows;
}

void PrintSummary(const std::vector<Row>& rows) {
    if (rows.empty()) return;
    std::vector<double> columns[ENGINE_COUNT + 2];
    std::vector<double> seconds;
    for (const Row& row : rows) {
        seconds.push_back(row.seconds);
        for (size_t k = 0; k < ENGINE_COUNT; ++k)
            columns[k].push_back(row.factor[k]);
        columns[ENGINE_COUNT].push_back(row.Ratio(1));
        columns[ENGINE_COUNT + 1].push_back(row.Ratio(2));
    }
    double median[ENGINE_COUNT];
    for (size_t k = 0; k < ENGINE_COUNT; ++k)
        median[k] = Median(columns[k]);
    std::printf("\n");
    const double median_ratio = Median(columns[ENGINE_COUNT]);
    PrintRow("median", Median(seconds), median, median_ratio, Median(columns[ENGINE_COUNT + 1]),
             "");

    // Among the modules of 10 s or more: the one vokze renders slowest, and the lowest ratios.
    const Row* slowest = nullptr;
    double lowest[2] = {0, 0};
    const char* lowest_name[2] = {"", ""};
    for (const Row& row : rows) {
        if (row.seconds < LONG_MODULE_SECONDS) continue;
        if (!slowest || row.factor[0] < slowest->factor[0]) slowest = &row;
        for (size_t p = 0; p < 2; ++p) {
            if (lowest_name[p][0] == '\0' || row.Ratio(p + 1) < lowest[p]) {
                lowest[p] = row.Ratio(p + 1);
                lowest_name[p] = row.name.c_str();
            }
        }
    }
    if (slowest) {
        std::printf("slowest of %.0f s or more: %s, vokze/libxmp %.2f, vokze/libopenmpt %.2f\n",
                    LONG_MODULE_SECONDS, slowest->name.c_str(), slowest->Ratio(1),
                    slowest->Ratio(2));
        std::printf(
            "lowest ratios of %.0f s or more: vokze/libxmp %.2f (%s), vokze/libopenmpt %.2f "
            "(%s)\n",
            LONG_MODULE_SECONDS, lowest[0], lowest_name[0], lowest[1], lowest_name[1]);
    }

    // The same renders per unit of work, beside the bare loop on this core.
    const double ceiling_loads =
        ceiling::NsPerVoiceFrame(ceiling::Fetch::adjacent, CEILING_VOICES, CEILING_SECONDS, 5);
    const double ceiling_gathers =
        ceiling::NsPerVoiceFrame(ceiling::Fetch::gather, CEILING_VOICES, CEILING_SECONDS, 5);
    std::printf(
        "\nns per voice-frame (voice-frames: the voices that sound x output frames, counted in "
        "vokze's render)\n\n");
    std::printf("%-38s %12s %9s %9s %10s %9s %9s\n", "module", "voice-frames", "vokze", "libxmp",
                "libopenmpt", "v/bare", "v/wide");
    std::vector<double> ns[ENGINE_COUNT], over_ceiling, over_wide, beside, beside_wide;
    std::vector<double> voice_frames;
    for (const Row& row : rows) {
        // Against the bare loop timed beside the module's own runs.
        const double over = row.ceiling > 0 ? row.Ns(0) / row.ceiling : 0;
        const double wide = row.ceiling_wide > 0 ? row.Ns(0) / row.ceiling_wide : 0;
        beside.push_back(row.ceiling);
        beside_wide.push_back(row.ceiling_wide);
        std::printf("%-38s %12llu %9.3f %9.3f %10.3f %9.2f %9.2f\n", row.name.c_str(),
                    static_cast<unsigned long long>(row.voice_frames), row.Ns(0), row.Ns(1),
                    row.Ns(2), over, wide);
        over_wide.push_back(wide);
        for (size_t k = 0; k < ENGINE_COUNT; ++k)
            ns[k].push_back(row.Ns(k));
        over_ceiling.push_back(over);
        voice_frames.push_back(static_cast<double>(row.voice_frames));
    }
    std::printf("\n%-38s %12.0f %9.3f %9.3f %10.3f %9.2f %9.2f\n", "median", Median(voice_frames),
                Median(ns[0]), Median(ns[1]), Median(ns[2]), Median(over_ceiling),
                Median(over_wide));
    if (ceiling_loads > 0)
        std::printf(
            "bare loop (AVX2, %u voices): %.3f ns per voice-frame with two loads beside the "
            "modules' runs (their median; %.3f to %.3f), %.3f at the end (best of 5), %.3f with a "
            "gather\n",
            CEILING_VOICES, Median(beside), *std::min_element(beside.begin(), beside.end()),
            *std::max_element(beside.begin(), beside.end()), ceiling_loads, ceiling_gathers);
    else
        std::printf("bare loop: not measured (no AVX2)\n");
    if (Median(beside_wide) > 0)
        std::printf(
            "the same loop sixteen frames a block (AVX-512, v/wide): %.3f ns per voice-frame "
            "beside the modules' runs (their median; %.3f to %.3f)\n",
            Median(beside_wide), *std::min_element(beside_wide.begin(), beside_wide.end()),
            *std::max_element(beside_wide.begin(), beside_wide.end()));

    std::printf("\ntargets: vokze/libxmp at the median %.2f (%.1f or more)", median_ratio,
                TARGET_MEDIAN_RATIO);
    if (slowest)
        std::printf(", lowest of %.0f s or more %.2f (%.0f or more)", LONG_MODULE_SECONDS,
                    lowest[0], TARGET_LOWEST_RATIO);
    if (ceiling_loads > 0)
        std::printf(
            "; vokze ns per voice-frame at the median %.2f x the bare loop's beside it (%.1f or "
            "less)",
            Median(over_ceiling), TARGET_CEILING_FACTOR);
    if (Median(over_wide) > 0) std::printf(" and %.2f x its AVX-512 form's", Median(over_wide));
    std::printf("\n");
}

// Start-up: PlayModule on the embedded song (load, device open, priming the ring), and load
// plus the first block for every engine. Wall-clock milliseconds, the first call and the best.
void StartUp(uint32_t runs) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // a device that needs no sound card
    const Bytes song(EmbeddedSong(), EmbeddedSong() + EmbeddedSong_size());
    std::vector<int16_t> block(size_t{FIRST_BLOCK_FRAMES} * 2);
    std::printf("\nstart-up, embedded song (%u bytes), wall ms  %9s %9s\n", EmbeddedSong_size(),
                "first", "best");
    auto report = [&](const char* what, auto&& once) {
        double first = 0, best = 0;
        for (uint32_t r = 0; r < runs; ++r) {
            const double ms = once();
            if (r == 0) first = best = ms;
            best = std::min(best, ms);
        }
        std::printf("  %-43s %9.3f %9.3f\n", what, first, best);
    };
    report("vokze PlayModule (load, device, priming)", [] {
        const auto start = std::chrono::steady_clock::now();
        const bool started =
            PlayModule(EmbeddedSong(), EmbeddedSong_size(), PLAY_FROM_MEMORY) != nullptr;
        const double ms = WallMs(start);
        StopPlayback();
        return started ? ms : -1.0;
    });
    for (const Engine& e : ENGINES) {
        const std::string what = std::string(e.name) + " load and first block";
        report(what.c_str(), [&] {
            const auto start = std::chrono::steady_clock::now();
            const bool opened = e.open(song);
            if (opened) e.render(block.data(), FIRST_BLOCK_FRAMES);
            const double ms = WallMs(start);
            if (opened) e.close();
            return opened ? ms : -1.0;
        });
    }
}

// The peak resident memory (VmHWM) of a process, in KB; 0 when it cannot be read.
long PeakKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Runs `args` as a child and returns its peak resident memory in KB (0 when it failed). The
// child is traced and read at its exit stop, while its memory is still there: getrusage's
// ru_maxrss of a child would also count the pages it shared with this process before exec.
long ChildPeakKb(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) return 0;
    if (pid == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    long peak = 0;
    bool traced = false;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return 0;
        if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? peak : 0;
        if (WIFSIGNALED(status)) return 0;
        long signal = WSTOPSIG(status);
        if (!traced) {
            // The stop after exec: from here on, stop once more at the exit.
            ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
            traced = true;
            signal = 0;
        } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            peak = PeakKb(pid);
            signal = 0;
        }
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(signal));
    }
}

// The child of the memory figures: renders `seconds` of the module with one engine into a
// small buffer, or only starts and ends ("none": the floor of this program).
int RenderChild(const std::string& engine, const std::string& path, double seconds) {
    if (engine == "none") return 0;
    Bytes m;
    if (!ReadFile(path, m)) return 1;
    for (const Engine& e : ENGINES) {
        if (engine != e.name) continue;
        std::vector<int16_t> buffer(size_t{CHUNK_FRAMES} * 2);
        uint64_t got = 0;
        const uint64_t frames = static_cast<uint64_t>(seconds * RATE + 0.5);
        return TimeRender(e, m, frames, buffer.data(), got) < 0 ? 1 : 0;
    }
    return 2;
}

void PrintKb(const char* what, long kb) {
    if (kb > 0)
        std::printf("  %-43s %9ld\n", what, kb);
    else
        std::printf("  %-43s %9s\n", what, "n/a");
}

void Memory(const std::vector<std::string>& files, const std::string& self,
            const std::string& vokze_xm, double limit_seconds) {
    std::string largest;
    uintmax_t size = 0;
    for (const std::string& f : files) {
        std::error_code error;
        const uintmax_t s = std::filesystem::file_size(f, error);
        if (!error && s > size) size = s, largest = f;
    }
    if (largest.empty()) return;
    Bytes m;
    if (!ReadFile(largest, m)) return;
    const double seconds =
        static_cast<double>(VokzeFrames(m, SecondsToFrames(limit_seconds))) / RATE;
    const std::string secs = std::to_string(seconds);
    std::printf("\npeak resident memory, %s (%ju bytes, %.1f s rendered), KB\n",
                std::filesystem::path(largest).filename().c_str(), size, seconds);
    PrintKb("vokze-xm render -o /dev/null",
            ChildPeakKb({vokze_xm, "render", largest, "-o", "/dev/null", "--seconds", secs}));
    std::printf("  this program, for the same render:\n");
    for (const char* engine : {"none", "vokze", "libxmp", "libopenmpt"}) {
        const std::string what =
            std::string("  ") + engine +
            (std::strcmp(engine, "none") == 0 ? " (load nothing, render nothing)" : "");
        PrintKb(what.c_str(), ChildPeakKb({self, "--render-child", engine, largest, secs}));
    }
}

// Re-runs this program under taskset on one core, once, unless told not to.
void PinToOneCore(int argc, char** argv, const std::string& self, int core) {
    if (std::getenv("VOKZE_PEERS_PINNED")) return;
    if (core < 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0) return;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(static_cast<size_t>(c), &set)) core = c;  // the last one it may use
        if (core < 0) return;
    }
    setenv("VOKZE_PEERS_PINNED", std::to_string(core).c_str(), 1);
    std::vector<std::string> args = {"taskset", "-c", std::to_string(core), self};
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    std::vector<char*> list;
    for (std::string& a : args)
        list.push_back(a.data());
    list.push_back(nullptr);
    execvp("taskset", list.data());
    // No taskset: carry on unpinned.
    unsetenv("VOKZE_PEERS_PINNED");
}

void Usage(FILE* f) {
    std::fprintf(f,
                 "usage: peers [FOLDER] [--runs N] [--seconds S] [--core C] [--no-pin]\n"
                 "\n"
                 "Renders every .xm file of FOLDER (default $VOKZE_CORPUS_DIR or\n"
                 "/var/cache/vokze-corpus) with vokze, libxmp and libopenmpt, each from a fresh\n"
                 "load, the three one after another, best of N runs (default 3), the first S\n"
                 "seconds (default 60) or the whole song if shorter, and prints the realtime\n"
                 "factors (CPU time of the render loop) and their ratios, then start-up and\n"
                 "peak memory. Runs on one core (C, default the last allowed) under taskset.\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--render-child") == 0)
        return RenderChild(argv[2], argv[3], std::atof(argv[4]));

    std::string folder;
    if (const char* env = std::getenv("VOKZE_CORPUS_DIR")) folder = env;
    if (folder.empty()) folder = "/var/cache/vokze-corpus";
    uint32_t runs = 3;
    double seconds = 60;
    int core = -1;
    bool pin = true;
    std::string vokze_xm = VOKZE_XM_PATH;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        } else if (a == "--runs" && has_value) {
            runs = static_cast<uint32_t>(std::max(1, std::atoi(argv[++i])));
        } else if (a == "--seconds" && has_value) {
            seconds = std::atof(argv[++i]);
        } else if (a == "--core" && has_value) {
            core = std::atoi(argv[++i]);
        } else if (a == "--no-pin") {
            pin = false;
        } else if (a == "--vokze-xm" && has_value) {
            vokze_xm = argv[++i];
        } else if (a[0] != '-') {
            folder = a;
        } else {
            std::fprintf(stderr, "peers: unexpected argument '%s'\n", a.c_str());
            Usage(stderr);
            return 2;
        }
    }
    if (!(seconds > 0)) {
        std::fprintf(stderr, "peers: --seconds needs a positive number\n");
        return 2;
    }
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (pin && !self.empty()) PinToOneCore(argc, argv, self, core);

    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".xm") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "peers: %s: no .xm files\n", folder.c_str());
        return 1;
    }

    const char* pinned = std::getenv("VOKZE_PEERS_PINNED");
    std::printf("vokze (%s path) against libxmp %s and libopenmpt %s: %zu modules of %s\n",
                CpuPathName(BestCpuPath()), xmp_version,
                openmpt::string::get("library_version").c_str(), files.size(), folder.c_str());
    std::printf(
        "realtime factors (audio seconds / CPU seconds of the render loop), best of %u, "
        "first %.0f s at most, %s\n\n",
        runs, seconds, pinned ? ("pinned to core " + std::string(pinned)).c_str() : "not pinned");
    const std::vector<Row> rows = SpeedTable(files, runs, seconds);
    PrintSummary(rows);
    StartUp(std::max<uint32_t>(runs, 5));
    Memory(files, self, vokze_xm, seconds);
    return 0;
}
