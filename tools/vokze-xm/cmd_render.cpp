// vokze-xm render: plays modules offline through the library's C interface, the very frames
// the device would get (at 48000 Hz), into a WAV, FLAC or Opus file, a folder of them, or raw
// PCM on stdout; --bench times the render loop instead. A WAV is valid whenever the program
// ends: after SIGINT or SIGTERM, after a failed write (a full disk), and beyond 4 GiB (RF64).
// The modules are never overwritten, and nothing else is without --force.
#include <vokze/vokze.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "player/player.h"
#include "player/session.h"
#include "tools/vokze-xm/args.h"
#include "tools/vokze-xm/command.h"
#include "tools/vokze-xm/module_file.h"
#include "tools/vokze-xm/output.h"
#include "tools/vokze-xm/song_options.h"
#include "tools/vokze-xm/system.h"

namespace {

constexpr uint32_t CHUNK_FRAMES = 4096;         // frames per write
constexpr uint32_t PIECE_FRAMES = 2048 * 1024;  // --bench keeps the song in 8 MB pieces

#include "tools/vokze-xm/help_render.inc"

void ShowProgress(vokze_song* song, uint64_t frames, uint32_t rate, bool done) {
    const double seconds = static_cast<double>(frames) / rate;
    if (done) {
        std::fprintf(stderr, "\r%8.1f s rendered%-24s\n", seconds, "");
    } else {
        vokze_position position{};
        vokze_get_position(song, &position);
        std::fprintf(stderr, "\r%8.1f s rendered  order %3u row %3u   ", seconds, position.order,
                     position.row);
    }
    std::fflush(stderr);
}

// Renders the song as often as it takes to gather a quarter of a second of CPU time, since a
// system clock may count in coarse steps (15.6 ms on Windows), and prints the figures of one
// pass. Through the offline session, whose frames the library hands on.
int RunBench(const char* path, const SongOptions& options) {
    constexpr double LEAST_CPU_SECONDS = 0.25;
    constexpr int MOST_PASSES = 1000;
    SetStartSettings({static_cast<uint32_t>(options.rate), 0});
    const uint32_t flags = options.loop ? 0 : PLAY_NO_LOOP | SONG_END_AT_RETURN;
    SetMasterVolume(static_cast<uint32_t>(options.volume));
    if (!OpenModuleOrReport(path, flags)) return 1;
    CatchStopRequests();
    const uint64_t limit =
        SecondsToFrames(options.seconds > 0 ? options.seconds : DURATION_LIMIT_SECONDS);
    // The song stays in memory, in pieces allocated and touched outside the timed loop, so
    // that the figure is the render loop alone.
    std::vector<std::unique_ptr<int16_t[]>> pieces;
    const size_t piece_values = size_t{PIECE_FRAMES} * 2;
    double cpu = 0;
    uint64_t frames = 0;
    int passes = 0;
    for (; passes < MOST_PASSES && (passes == 0 || cpu < LEAST_CPU_SECONDS); ++passes) {
        if (passes > 0 && !OpenModuleAgain(flags)) break;
        SetSongTickHook(EndAtStopRequest, nullptr);
        uint64_t done = 0;
        for (size_t used = 0; done < limit && StopRequest() == 0; ++used) {
            if (used == pieces.size()) {
                pieces.emplace_back(new int16_t[piece_values]);
                std::memset(pieces.back().get(), 0, piece_values * sizeof(int16_t));
            }
            const auto want = static_cast<uint32_t>(std::min<uint64_t>(PIECE_FRAMES, limit - done));
            const double start = ProcessCpuSeconds();
            const uint32_t got = RenderFrames(pieces[used].get(), want);
            cpu += ProcessCpuSeconds() - start;
            done += got;
            if (got < want) break;
        }
        frames += done;
    }
    CloseSong();
    const double audio = static_cast<double>(frames) / static_cast<double>(options.rate);
    std::printf("%s\n", path);
    std::printf("audio seconds: %.3f\n", audio / passes);
    std::printf("cpu seconds: %.6f\n", cpu / passes);
    std::printf("realtime factor: %.0f\n", cpu > 0 ? audio / cpu : 0.0);
    return StopRequest() != 0 ? 128 + StopRequest() : 0;
}

// One module's render into `out_path` in `format`; the exit status (0, 1, or 128 + a stop
// request's signal).
int RenderOne(const char* path, const std::string& out_path, Format format,
              const SongOptions& options) {
    vokze_song* song = OpenWithOptions(path, options, false);
    if (!song) return StopRequest() ? 128 + StopRequest() : 1;
    vokze_info info{};
    vokze_get_info(song, &info);
    const uint16_t channels = options.mono ? 1 : 2;
    // Opened only once the module has loaded, so that a failed load leaves no empty file.
    std::string error;
    const std::unique_ptr<Output> out = OpenOutput(format, out_path, info.rate, channels, error);
    if (!out) {
        PrintError(out_path == "-" ? "stdout" : out_path.c_str(), error.c_str());
        vokze_close(song);
        return 1;
    }
    // Exactly round(S x rate) frames; without --seconds a song that never ends stops after
    // the tools' limit for each pass.
    const double passes = options.repeat_given ? static_cast<double>(options.repeat) + 1 : 1;
    const double seconds = options.seconds > 0 ? options.seconds : DURATION_LIMIT_SECONDS * passes;
    const uint64_t limit = static_cast<uint64_t>(std::llround(seconds * info.rate));
    const bool progress = !options.quiet && IsTerminal(Stream::err);
    std::vector<int16_t> buffer(size_t{CHUNK_FRAMES} * 2);
    uint64_t frames = 0, shown = 0;
    bool written = true;
    while (frames < limit && StopRequest() == 0) {
        const auto want = static_cast<uint32_t>(std::min<uint64_t>(CHUNK_FRAMES, limit - frames));
        const auto got = static_cast<uint32_t>(vokze_render(song, buffer.data(), want));
        if (channels == 1)  // the mean of left and right, rounded towards zero
            for (uint32_t i = 0; i < got; ++i)
                buffer[i] = static_cast<int16_t>((buffer[2 * i] + buffer[2 * i + 1]) / 2);
        frames += got;
        if (got > 0 && !(written = out->Write(buffer.data(), got))) break;
        if (progress && (frames - shown >= info.rate / 2 || got < want)) {
            ShowProgress(song, frames, info.rate, false);
            shown = frames;
        }
        if (got < want) break;  // the song has ended
    }
    if (progress) ShowProgress(song, frames, info.rate, true);
    vokze_close(song);
    if (!out->Finish() || !written) {
        PrintError(out_path == "-" ? "stdout" : out_path.c_str(), out->Error().c_str());
        return 1;
    }
    // Stopped by a signal: what was written is kept, and the exit code says why it ended.
    return StopRequest() != 0 ? 128 + StopRequest() : 0;
}

// The output's path for `module` in `folder`: its name with the format's extension.
std::string OutputInFolder(const std::string& folder, const std::string& module, Format format) {
    std::string name = BaseName(module);
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    std::string joined = folder;
    if (!joined.empty() && joined.back() != '/' && joined.back() != '\\') joined += '/';
    return joined + name + "." + FormatExtension(format);
}

int Render(int argc, char** argv) {
    std::vector<const char*> files;
    const char* out_path = nullptr;
    const char* folder = nullptr;
    const char* format_name = nullptr;
    bool bench = false, force = false;
    SongOptions options;
    CommandLine line("render", HELP);
    line.Text("--output", "-o", "a file name (or - for stdout)", out_path);
    line.Text("--output-dir", "-O", "a folder", folder);
    line.Text("--format", "-f", "a format name (wav, flac, opus, raw)", format_name);
    line.Flag("--force", nullptr, force);
    line.Flag("--bench", nullptr, bench);
    AddSongOptions(line, options, true);
    line.Operands("FILE", 1, SIZE_MAX, files);
    if (const auto exit_code = line.Parse(argc, argv)) return *exit_code;
    if (const auto exit_code = CheckSongOptions(line, options)) return *exit_code;
    if (bench && (out_path || folder)) {
        PrintError("--bench", "writes nothing; leave out -o and -O");
        return 2;
    }
    if (out_path && folder) {
        PrintError("-O", "and -o exclude each other (-o for one file, -O for a folder)");
        return 2;
    }
    if (!bench && !out_path && !folder) {
        PrintError("render", "no output given (-o OUT.wav, -o - for raw PCM, or -O FOLDER)");
        return 2;
    }
    if (files.size() > 1 && !folder) {
        PrintError(files[1], "unexpected argument: several files render into a folder (-O DIR)");
        return 2;
    }
    if (bench) {
        if (files.size() > 1) {
            PrintError(files[1], "unexpected argument: --bench takes one file");
            return 2;
        }
        return RunBench(files[0], options);
    }
    const bool to_stdout = out_path && std::strcmp(out_path, "-") == 0;
    if (out_path && !to_stdout && SameFile(files[0], out_path)) {
        PrintError(out_path, "is the module being rendered; it is not overwritten");
        return 1;
    }
    std::optional<Format> format;
    if (format_name && !(format = FormatNamed(format_name))) {
        PrintError("--format", (std::string("unknown output format '") + format_name +
                                "' (known: " + KNOWN_FORMATS + ")")
                                   .c_str());
        return 2;
    }
    if (!format && out_path) {
        format = to_stdout ? std::optional(Format::raw) : FormatOfPath(out_path);
        if (!format) {
            PrintError(out_path, (std::string("unknown output format (known: ") + KNOWN_FORMATS +
                                  "; or say it with --format)")
                                     .c_str());
            return 2;
        }
    }
    if (!format) format = Format::wav;
    if (const std::string problem = FormatProblem(*format, static_cast<uint32_t>(options.rate));
        !problem.empty()) {
        // Named as the user chose the format: by --format, or by the output's extension.
        PrintError(format_name || !out_path ? "--format" : out_path, problem.c_str());
        return 2;
    }
    if (folder && !IsFolder(folder)) {
        PrintError(folder, PathExists(folder) ? "is not a folder" : "no such folder");
        return 1;
    }
    if (to_stdout && IsTerminal(Stream::out)) {
        PrintError("stdout", "is a terminal; redirect it to a file or a pipe, or give -o FILE");
        return 1;
    }
    // Every output is checked before anything renders: the modules are never overwritten, and
    // nothing else without --force.
    std::vector<std::string> outputs;
    for (const char* file : files) {
        const std::string target = folder ? OutputInFolder(folder, file, *format) : out_path;
        if (target != "-" && SameFile(file, target.c_str())) {
            PrintError(target.c_str(), "is the module being rendered; it is not overwritten");
            return 1;
        }
        if (target != "-" && !force && IsRegularFilePath(target.c_str())) {
            PrintError(target.c_str(), "exists; --force overwrites it");
            return 1;
        }
        for (const std::string& other : outputs)
            if (other == target && target != "-") {
                PrintError(target.c_str(), "would be written twice (two modules of one name)");
                return 1;
            }
        outputs.push_back(target);
    }

    CatchStopRequests();
    int status = 0;
    for (size_t i = 0; i < files.size() && StopRequest() == 0; ++i) {
        const int result = RenderOne(files[i], outputs[i], *format, options);
        if (result > status) status = result;
    }
    if (StopRequest() != 0) status = 128 + StopRequest();
    return status;
}

}  // namespace

REGISTER_COMMAND(render, {"render", USAGE, SUMMARY, Render});
