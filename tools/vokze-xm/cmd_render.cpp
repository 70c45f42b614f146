// vokze-xm render: plays a module offline through RenderBlock, the very bytes the device
// would get, into a WAV file or raw PCM on stdout; --bench times the render loop instead.
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/player.h"
#include "player/player_internal.h"
#include "player/song.h"
#include "player/volume_curve.h"
#include "render/render.h"
#include "tools/vokze-xm/command.h"
#include "tools/vokze-xm/song_end.h"
#include "tools/vokze-xm/wav.h"

namespace {

static_assert(std::endian::native == std::endian::little,
              "the ring's samples are written as they are");

constexpr double DEFAULT_SECONDS = 1200;
constexpr uint32_t PROGRESS_BLOCKS = 24;     // about half a second of audio between updates
constexpr uint64_t BLOCKS_PER_PIECE = 2048;  // --bench keeps the song in 8 MB pieces

struct Options {
    const char* path = nullptr;
    const char* out = nullptr;
    bool loop = false;
    bool bench = false;
    double seconds = DEFAULT_SECONDS;
    uint32_t volume = FULL_VOLUME;
};

void Usage(FILE* f) {
    std::fprintf(
        f,
        "usage: vokze-xm render FILE -o OUT.wav [--loop] [--seconds S] [--volume LEVEL]\n"
        "       vokze-xm render --bench FILE [--loop] [--seconds S]\n"
        "\n"
        "Renders FILE as 16-bit stereo PCM at 48000 Hz, block by block as the player does.\n"
        "  -o OUT.wav      the WAV file to write; '-' writes raw little-endian PCM to stdout\n"
        "  --loop          keep looping the order list until the time limit\n"
        "                  (default: play it once and end with the song)\n"
        "  --seconds S     time limit in seconds (default 1200)\n"
        "  --volume LEVEL  master volume level 0..25 (default 25, full volume)\n"
        "  --bench         render to memory and print the render loop's CPU time and\n"
        "                  realtime factor\n");
}

bool ParseUnsigned(const char* s, uint32_t& value) {
    const char* end = s + std::strlen(s);
    return *s != '\0' && std::from_chars(s, end, value).ptr == end;
}

bool ParseSeconds(const char* s, double& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(s, &end);
    return *s != '\0' && *end == '\0' && errno == 0 && value > 0 && value <= 1e7;
}

// 2 = bad usage, 0 = parsed, 1 = --help shown.
int Parse(int argc, char** argv, Options& o) {
    auto bad = [](const std::string& what) {
        PrintError(nullptr, ("render: " + what).c_str());
        Usage(stderr);
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 1;
        } else if (a == "-o") {
            if (!has_value) return bad("-o needs a file name");
            o.out = argv[++i];
        } else if (a == "--loop") {
            o.loop = true;
        } else if (a == "--bench") {
            o.bench = true;
        } else if (a == "--seconds") {
            if (!has_value || !ParseSeconds(argv[++i], o.seconds))
                return bad("--seconds needs a positive number");
        } else if (a == "--volume") {
            uint32_t level = 0;
            if (!has_value || !ParseUnsigned(argv[++i], level) || level > MAX_VOLUME_LEVEL)
                return bad("--volume needs a level from 0 to 25");
            o.volume = VOLUME_CURVE[level];
        } else if ((a.size() > 1 && a[0] == '-') || o.path) {
            return bad("unexpected argument '" + a + "'");
        } else {
            o.path = argv[i];
        }
    }
    if (!o.path) return bad("no module given");
    if (!o.bench && !o.out) return bad("no output given (-o OUT.wav or -o -)");
    return 0;
}

// The one place that decides whether rendering goes on: the song has not ended by itself
// (no_loop), has not come back to a row it already played (without --loop), and the time
// limit has not been reached.
struct Progress {
    uint64_t blocks = 0;
    uint64_t block_limit = 0;
    bool song_ended = false;
    const SongEndWatch* end_watch = nullptr;  // without --loop
};
bool KeepRendering(const Progress& p) {
    return !p.song_ended && p.blocks < p.block_limit && !(p.end_watch && p.end_watch->ended());
}
// Frames to output so far: whole blocks, cut at the returning tick once the song came back.
uint64_t OutputFrames(const Progress& p) {
    const uint64_t rendered = p.blocks * BLOCK_FRAMES;
    if (p.end_watch && p.end_watch->ended() && p.end_watch->frames() < rendered)
        return p.end_watch->frames();
    return rendered;
}

// Renders the next ring block and returns it, or null when the song ended inside it (the
// block is then not converted: the song is gone and nothing of it is output).
const int16_t* RenderNext(Progress& p) {
    const uint32_t block = render_block;
    RenderBlock();
    if (stop_requested.load(std::memory_order_acquire) != 0) {
        p.song_ended = true;
        return nullptr;
    }
    ++p.blocks;
    return &OutputRing[block * BLOCK_FRAMES * 2];
}

void ShowProgress(const Progress& p, bool done) {
    const double seconds = static_cast<double>(p.blocks * BLOCK_FRAMES) / OUTPUT_RATE;
    if (done || p.song_ended)
        std::fprintf(stderr, "\r%8.1f s rendered%-24s\n", seconds, "");
    else
        std::fprintf(stderr, "\r%8.1f s rendered  order %3d row %3d   ", seconds, song.order_pos,
                     song.row);
    std::fflush(stderr);
}

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

int Bench(const Options& o, Progress& p) {
    // The song stays in memory, in pieces allocated and touched outside the timed loop, so
    // that the figure is the render loop alone.
    std::vector<std::unique_ptr<int16_t[]>> pieces;
    const size_t piece_values = BLOCKS_PER_PIECE * BLOCK_FRAMES * 2;
    double cpu = 0;
    while (KeepRendering(p)) {
        pieces.emplace_back(new int16_t[piece_values]);
        int16_t* piece = pieces.back().get();
        std::memset(piece, 0, piece_values * sizeof(int16_t));
        const double start = CpuSeconds();
        for (uint64_t k = 0; k < BLOCKS_PER_PIECE && KeepRendering(p); ++k) {
            const int16_t* block = RenderNext(p);
            if (block) std::memcpy(piece + k * BLOCK_FRAMES * 2, block, BLOCK_BYTES);
        }
        cpu += CpuSeconds() - start;
    }
    const double audio = static_cast<double>(p.blocks * BLOCK_FRAMES) / OUTPUT_RATE;
    std::printf("%s\n", o.path);
    std::printf("audio seconds: %.3f\n", audio);
    std::printf("cpu seconds: %.6f\n", cpu);
    std::printf("realtime factor: %.0f\n", cpu > 0 ? audio / cpu : 0.0);
    return 0;
}

int Render(int argc, char** argv) {
    Options o;
    if (const int parsed = Parse(argc, argv, o)) return parsed == 1 ? 0 : 2;

    if (FILE* f = std::fopen(o.path, "rb")) {
        std::fclose(f);
    } else {
        PrintError(o.path, std::strerror(errno));
        return 1;
    }
    if (!LoadSong(o.path, 0, PLAY_FROM_FILE)) {
        PrintError(o.path, "not a playable XM module");
        return 1;
    }
    // Opened only once the module has loaded, so that a failed load leaves no empty file.
    const bool to_stdout = o.out && std::strcmp(o.out, "-") == 0;
    FILE* out = nullptr;
    if (!o.bench) {
        out = to_stdout ? stdout : std::fopen(o.out, "wb");
        if (!out) {
            PrintError(o.out, std::strerror(errno));
            UnloadSong();
            return 1;
        }
    }
    render_block = 0;
    no_loop.store(o.loop ? 0 : 1, std::memory_order_relaxed);
    paused.store(0, std::memory_order_relaxed);
    master_volume.store(o.volume, std::memory_order_relaxed);
    stop_requested.store(0, std::memory_order_relaxed);

    Progress p;
    std::optional<SongEndWatch> end_watch;
    if (!o.loop) p.end_watch = &end_watch.emplace();
    // Whole blocks, rounded up; never more than a WAV file can describe.
    p.block_limit = static_cast<uint64_t>(o.seconds * OUTPUT_RATE / BLOCK_FRAMES + 0.999999);
    p.block_limit = std::min<uint64_t>(p.block_limit, wav::MAX_DATA_BYTES / BLOCK_BYTES);

    int status = 0;
    if (o.bench) {
        status = Bench(o, p);
    } else {
        const bool progress = isatty(STDERR_FILENO) != 0;
        if (!to_stdout) {
            const auto header = wav::Header(0);  // rewritten with the sizes at the end
            std::fwrite(header.data(), 1, header.size(), out);
        }
        while (KeepRendering(p)) {
            const uint64_t before = OutputFrames(p);
            const int16_t* block = RenderNext(p);
            if (block) std::fwrite(block, 1, (OutputFrames(p) - before) * 4, out);
            if (progress && (p.blocks % PROGRESS_BLOCKS == 0 || p.song_ended))
                ShowProgress(p, false);
        }
        if (progress) ShowProgress(p, true);
        if (!to_stdout) {
            const auto header = wav::Header(static_cast<uint32_t>(OutputFrames(p) * 4));
            if (std::fseek(out, 0, SEEK_SET) == 0)
                std::fwrite(header.data(), 1, header.size(), out);
        }
        const bool failed = std::ferror(out) != 0;
        if ((to_stdout ? std::fflush(out) : std::fclose(out)) != 0 || failed) {
            PrintError(to_stdout ? "stdout" : o.out, "write failed");
            status = 1;
        }
    }
    if (!p.song_ended) UnloadSong();  // else the end of the song has already freed it
    return status;
}

}  // namespace

REGISTER_COMMAND(render,
                 {"render", "render FILE -o OUT.wav [--loop] [--seconds S] [--volume LEVEL]",
                  "render a module to a WAV file (or raw PCM, or --bench for speed)", Render});
