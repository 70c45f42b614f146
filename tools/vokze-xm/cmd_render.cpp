// vokze-xm render: plays a module offline through the offline session, the very bytes the
// device would get, into a WAV file or raw PCM on stdout; --bench times the render loop instead.
// The output is always a valid WAV when the program ends: the header is rewritten with the
// final size, also after SIGINT or SIGTERM; an output that cannot be rewritten (a pipe) gets a
// streaming header from the start. The module itself is never overwritten.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "player/player.h"
#include "player/session.h"
#include "song/song.h"
#include "tools/vokze-xm/args.h"
#include "tools/vokze-xm/command.h"
#include "tools/vokze-xm/module_file.h"
#include "tools/vokze-xm/system.h"
#include "tools/vokze-xm/wav.h"

namespace {

static_assert(std::endian::native == std::endian::little,
              "the ring's samples are written as they are");

constexpr uint32_t CHUNK_FRAMES = 4096;                // frames per write
constexpr uint64_t PROGRESS_FRAMES = OUTPUT_RATE / 2;  // half a second of audio between updates
constexpr uint32_t PIECE_FRAMES = 2048 * 1024;         // --bench keeps the song in 8 MB pieces

constexpr const char* HELP =
    "usage: vokze-xm render FILE -o OUT.wav [--loop] [--seconds S] [--volume LEVEL]\n"
    "       vokze-xm render FILE --bench [--loop] [--seconds S]\n"
    "\n"
    "Renders FILE as 16-bit stereo PCM at 48000 Hz, block by block as the player does.\n"
    "  -o, --output OUT  the WAV file to write; '-' writes raw little-endian PCM to stdout\n"
    "  --loop            keep looping the order list until the time limit (default: play it\n"
    "                    once, to the end of the order list or the first return to a row)\n"
    "  --seconds S       time limit in seconds, exactly round(S x 48000) frames (default 1200)\n"
    "  --volume LEVEL    master volume level 0..25 in 2 dB steps (default 25, full volume)\n"
    "  --bench           render to memory and print the render loop's CPU time and realtime\n"
    "                    factor instead of writing anything\n"
    "SIGINT or SIGTERM stops the render: the WAV keeps what was written (exit code 130/143).\n";

struct Progress {
    uint64_t frames = 0;  // written so far
    uint64_t limit = 0;   // the time limit in frames
    bool ended = false;   // the song ended before the limit
};

// Renders up to `count` more frames into `out` (within the limit); false once nothing is left
// or a stop was asked for.
bool RenderNext(Progress& p, int16_t* out, uint32_t count, uint32_t& got) {
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(count, p.limit - p.frames));
    got = want ? RenderFrames(out, want) : 0;
    p.frames += got;
    if (got < want) p.ended = true;
    return got == want && p.frames < p.limit && StopRequest() == 0;
}

void ShowProgress(const Progress& p, bool done) {
    const double seconds = static_cast<double>(p.frames) / OUTPUT_RATE;
    if (done)
        std::fprintf(stderr, "\r%8.1f s rendered%-24s\n", seconds, "");
    else
        std::fprintf(stderr, "\r%8.1f s rendered  order %3d row %3d   ", seconds, song.order_pos,
                     song.row);
    std::fflush(stderr);
}

// Renders the opened song (`flags` open it again) as often as it takes to gather a quarter
// of a second of CPU time, since a system clock may count in coarse steps (15.6 ms on
// Windows), and prints the figures of one pass.
int Bench(const char* path, uint32_t flags, Progress& p) {
    constexpr double LEAST_CPU_SECONDS = 0.25;
    constexpr int MOST_PASSES = 1000;
    // The song stays in memory, in pieces allocated and touched outside the timed loop, so
    // that the figure is the render loop alone.
    std::vector<std::unique_ptr<int16_t[]>> pieces;
    const size_t piece_values = size_t{PIECE_FRAMES} * 2;
    const uint64_t limit = p.limit;
    double cpu = 0;
    uint64_t frames = 0;
    int passes = 0;
    for (; passes < MOST_PASSES && (passes == 0 || cpu < LEAST_CPU_SECONDS); ++passes) {
        if (passes > 0 && !OpenSong(path, 0, PLAY_FROM_FILE | flags)) break;
        SetSongTickHook(EndAtStopRequest, nullptr);
        p = Progress{};
        p.limit = limit;
        size_t used = 0;
        for (bool more = true; more; ++used) {
            if (used == pieces.size()) {
                pieces.emplace_back(new int16_t[piece_values]);
                std::memset(pieces.back().get(), 0, piece_values * sizeof(int16_t));
            }
            uint32_t got = 0;
            const double start = ProcessCpuSeconds();
            more = RenderNext(p, pieces[used].get(), PIECE_FRAMES, got);
            cpu += ProcessCpuSeconds() - start;
        }
        frames += p.frames;
    }
    const double audio = static_cast<double>(frames) / OUTPUT_RATE;
    std::printf("%s\n", path);
    std::printf("audio seconds: %.3f\n", audio / passes);
    std::printf("cpu seconds: %.6f\n", cpu / passes);
    std::printf("realtime factor: %.0f\n", cpu > 0 ? audio / cpu : 0.0);
    return 0;
}

int Render(int argc, char** argv) {
    std::vector<const char*> files;
    const char* out_path = nullptr;
    bool loop = false, bench = false;
    double seconds = SONG_SECONDS_LIMIT;
    uint64_t level = MAX_VOLUME_LEVEL;
    CommandLine line("render", HELP);
    line.Text("--output", "-o", "a file name (or - for raw PCM on stdout)", out_path);
    line.Flag("--loop", nullptr, loop);
    line.Flag("--bench", nullptr, bench);
    line.Seconds("--seconds", nullptr, 1e7, seconds);
    line.Unsigned("--volume", nullptr, 0, MAX_VOLUME_LEVEL, "a level from 0 to 25", level);
    line.Operands("FILE", 1, 1, files);
    if (const auto exit_code = line.Parse(argc, argv)) return *exit_code;
    if (bench && out_path) {
        PrintError("--bench", "writes nothing; leave out -o");
        return 2;
    }
    if (!bench && !out_path) {
        PrintError("render", "no output given (-o OUT.wav, or -o - for raw PCM)");
        return 2;
    }
    const char* path = files[0];
    const bool to_stdout = out_path && std::strcmp(out_path, "-") == 0;
    if (out_path && !to_stdout && SameFile(path, out_path)) {
        PrintError(out_path, "is the module being rendered; it is not overwritten");
        return 1;
    }

    SetMasterVolume(static_cast<uint32_t>(level));
    // Without --loop the song plays as a listener hears it: once, to the end of its order
    // list or its first return to a row already played.
    const uint32_t flags = loop ? 0 : PLAY_NO_LOOP | SONG_END_AT_RETURN;
    if (!OpenModuleOrReport(path, flags)) return 1;
    // Opened only once the module has loaded, so that a failed load leaves no empty file.
    FILE* out = nullptr;
    if (!bench) {
        out = to_stdout ? stdout : std::fopen(out_path, "wb");
        if (!out) {
            PrintError(out_path, std::strerror(errno));
            CloseSong();
            return 1;
        }
    }
    CatchStopRequests();
    SetSongTickHook(EndAtStopRequest, nullptr);
    if (to_stdout) SetBinaryStdout();

    Progress p;
    // Exactly round(S x 48000) frames, never more than a WAV file can describe.
    p.limit = std::min<uint64_t>(SecondsToFrames(seconds), wav::MAX_DATA_BYTES / 4);

    int status = 0;
    if (bench) {
        status = Bench(path, flags, p);
    } else {
        const bool progress = IsTerminal(Stream::err);
        // A file whose start can be rewritten gets its sizes at the end; anything else (a pipe,
        // a terminal) a streaming header now.
        const bool seekable = !to_stdout && IsSeekable(out);
        if (!to_stdout) {
            const auto header = wav::Header(seekable ? 0 : wav::STREAMING_SIZE);
            std::fwrite(header.data(), 1, header.size(), out);
        }
        std::vector<int16_t> buffer(size_t{CHUNK_FRAMES} * 2);
        uint64_t shown = 0;
        for (bool more = true; more;) {
            uint32_t got = 0;
            more = RenderNext(p, buffer.data(), CHUNK_FRAMES, got);
            std::fwrite(buffer.data(), 4, got, out);
            if (progress && (p.frames - shown >= PROGRESS_FRAMES || !more)) {
                ShowProgress(p, false);
                shown = p.frames;
            }
        }
        if (progress) ShowProgress(p, true);
        if (seekable) {
            const auto header = wav::Header(static_cast<uint32_t>(p.frames * 4));
            if (std::fseek(out, 0, SEEK_SET) == 0)
                std::fwrite(header.data(), 1, header.size(), out);
        }
        const bool failed = std::ferror(out) != 0;
        if ((to_stdout ? std::fflush(out) : std::fclose(out)) != 0 || failed) {
            PrintError(to_stdout ? "stdout" : out_path, "write failed");
            status = 1;
        }
    }
    CloseSong();
    // Stopped by a signal: what was written is kept, and the exit code says why it ended.
    if (StopRequest() != 0 && status == 0) status = 128 + StopRequest();
    return status;
}

}  // namespace

REGISTER_COMMAND(render,
                 {"render", "render FILE -o OUT.wav [--loop] [--seconds S] [--volume L]",
                  "render a module to a WAV file (or raw PCM, or --bench for speed)", Render});
