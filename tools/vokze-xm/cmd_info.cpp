// vokze-xm info FILE...: loads each module through the file source and prints its header
// figures as `key: value` lines in a fixed order, ending with the song's duration; with
// --verbose also the tracker that wrote it, the format version, the file size, and every
// instrument that is not empty with its samples; with --json one JSON object per module.
#include <cstdio>
#include <string>
#include <vector>

#include "player/player.h"
#include "player/session.h"
#include "song/song.h"
#include "tools/vokze-xm/args.h"
#include "tools/vokze-xm/command.h"
#include "tools/vokze-xm/module_file.h"
#include "tools/vokze-xm/system.h"

namespace {

#include "tools/vokze-xm/help_info.inc"

void PrintFigures(const SongFigures& figures) {
    std::printf("title: %s\n", figures.title);
    std::printf("channels: %u\n", figures.channels);
    std::printf("orders: %u\n", figures.orders);
    std::printf("restart: %u\n", figures.restart);
    std::printf("patterns: %u\n", figures.patterns);
    std::printf("instruments: %u\n", figures.instruments);
    std::printf("samples: %u\n", figures.samples);
    std::printf("frequencies: %s\n", figures.linear ? "linear" : "amiga");
    std::printf("speed: %u\n", figures.speed);
    std::printf("bpm: %u\n", figures.bpm);
}

const char* LoopText(const Sample& s) {
    switch (s.loop_type) {
        case LOOP_NONE:
            return "no loop";
        case LOOP_FORWARD:
            return "forward loop";
        case LOOP_PINGPONG:
            return "ping-pong loop";
        default:
            return "loop type 3 (plays to the loop end)";
    }
}

void PrintInstruments() {
    const uint32_t count = InstrumentsInUse();
    uint32_t empty = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Instrument& in = song.instruments[i];
        const uint32_t samples = SongInstrumentSamples(i);
        const std::string name = SongInstrumentName(i);
        // A slot without a name or a sample is only counted: trackers save all of them.
        if (samples == 0 && name.empty()) {
            ++empty;
            continue;
        }
        std::printf("instrument %u: \"%s\", %u sample%s\n", i + 1, name.c_str(), samples,
                    samples == 1 ? "" : "s");
        for (uint32_t k = 0; k < samples; ++k) {
            const Sample& s = *in.samples[k];
            const char* sample_name = SongSampleName(i, k);
            const char* depth = s.packing == PACKED_SAMPLE_MARK ? "4-bit packed"
                                : s.is_16bit                    ? "16-bit"
                                                                : "8-bit";
            std::printf("  sample %u: \"%s\", %s, %u values, %s", k + 1, sample_name, depth,
                        s.length, LoopText(s));
            if (s.loop_type != LOOP_NONE)
                std::printf(" %u..%u", s.loop_start, s.loop_start + s.loop_length);
            std::printf(", volume %u, finetune %d, relative note %d, panning %u\n", s.volume,
                        s.finetune, s.relative_note, s.panning);
        }
    }
    if (empty > 0)
        std::printf("empty instruments: %u (without a name or a sample, not listed)\n", empty);
}

// 0x0104 as "1.04".
std::string VersionText(uint16_t version) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%02x", version >> 8, version & 0xFFu);
    return text;
}

// Frames at the song's rate as milliseconds, to the nearest.
uint64_t Milliseconds(uint64_t frames) {
    return (frames * 1000 + OutputRate() / 2) / OutputRate();
}

// Frames as minutes:seconds.milliseconds, to the nearest millisecond: "1:57.000".
std::string MinutesText(uint64_t frames) {
    const uint64_t ms = Milliseconds(frames);
    char text[48];
    std::snprintf(text, sizeof text, "%llu:%02llu.%03llu",
                  static_cast<unsigned long long>(ms / 60000),
                  static_cast<unsigned long long>(ms / 1000 % 60),
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}

// `text` as a JSON string.
std::string Json(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// One line: the module's figures, every instrument slot (empty ones too, so that the index is
// the instrument's number less one) with its samples, and the duration.
void PrintJson(const char* path, const SongFigures& figures, uint64_t frames) {
    std::string line = "{\"file\":" + Json(path) + ",\"title\":" + Json(figures.title) +
                       ",\"tracker\":" + Json(figures.tracker) +
                       ",\"version\":" + Json(VersionText(figures.version)) +
                       ",\"channels\":" + std::to_string(figures.channels) +
                       ",\"orders\":" + std::to_string(figures.orders) +
                       ",\"restart\":" + std::to_string(figures.restart) +
                       ",\"patterns\":" + std::to_string(figures.patterns) + ",\"instruments\":[";
    const uint32_t count = InstrumentsInUse();
    for (uint32_t i = 0; i < count; ++i) {
        const Instrument& in = song.instruments[i];
        const uint32_t samples = SongInstrumentSamples(i);
        line += i ? ",{" : "{";
        line += "\"name\":" + Json(SongInstrumentName(i)) + ",\"samples\":[";
        for (uint32_t k = 0; k < samples; ++k) {
            const Sample& s = *in.samples[k];
            const bool looped = s.loop_type != LOOP_NONE;
            line += k ? ",{" : "{";
            line += "\"name\":" + Json(SongSampleName(i, k)) +
                    ",\"length\":" + std::to_string(s.length) +
                    ",\"bits\":" + (s.is_16bit ? "16" : "8") + ",\"loop\":" +
                    Json(s.loop_type == LOOP_NONE       ? "none"
                         : s.loop_type == LOOP_PINGPONG ? "ping-pong"
                                                        : "forward") +
                    // A sample without a loop plays to its end: no loop to tell.
                    ",\"loop_start\":" + std::to_string(looped ? s.loop_start : 0) +
                    ",\"loop_length\":" + std::to_string(looped ? s.loop_length : 0) +
                    ",\"volume\":" + std::to_string(s.volume) +
                    ",\"finetune\":" + std::to_string(s.finetune) +
                    ",\"relative_note\":" + std::to_string(s.relative_note) +
                    ",\"panning\":" + std::to_string(s.panning) + "}";
        }
        line += "]}";
    }
    line += "],\"samples\":" + std::to_string(figures.samples) +
            ",\"frequencies\":" + Json(figures.linear ? "linear" : "amiga") +
            ",\"speed\":" + std::to_string(figures.speed) +
            ",\"tempo\":" + std::to_string(figures.bpm) +
            ",\"duration_ms\":" + std::to_string(Milliseconds(frames)) +
            ",\"missing_bytes\":" + std::to_string(figures.missing_bytes) + "}";
    std::printf("%s\n", line.c_str());
}

// One file's report; false when it could not be loaded (its error line is out).
bool Report(const char* path, bool verbose, bool json) {
    if (!OpenModuleOrReport(
            path, PLAY_NO_LOOP | SONG_END_AT_RETURN | (verbose || json ? SONG_KEEP_TEXTS : 0)))
        return false;
    SongFigures figures{};
    GetSongFigures(figures);
    SetSongTickHook(EndAtStopRequest, nullptr);  // a long measurement ends at a stop request
    if (json) {
        PrintJson(path, figures, MeasureSong(SecondsToFrames(DURATION_LIMIT_SECONDS)));
        CloseSong();
        return true;
    }
    PrintFigures(figures);
    if (verbose) {
        std::printf("tracker: %s\n", figures.tracker);
        std::printf("format version: %s\n", VersionText(figures.version).c_str());
        if (const long long size = FileSize(path); size >= 0)
            std::printf("file size: %lld\n", size);
        PrintInstruments();
    }
    // Last, because measuring plays the song through.
    const uint64_t frames = MeasureSong(SecondsToFrames(DURATION_LIMIT_SECONDS));
    if (verbose)
        std::printf("duration: %s (%s s)\n", MinutesText(frames).c_str(),
                    SecondsText(frames).c_str());
    else
        std::printf("duration: %s\n", SecondsText(frames).c_str());
    CloseSong();
    return true;
}

int RunInfo(int argc, char** argv) {
    bool verbose = false, json = false;
    std::vector<const char*> files;
    CommandLine line("info", HELP);
    line.Flag("--verbose", "-v", verbose);
    line.Flag("--json", nullptr, json);
    line.Operands("FILE", 1, SIZE_MAX, files);
    if (const auto exit_code = line.Parse(argc, argv)) return *exit_code;
    if (verbose && json) {
        PrintError("--json", "and -v exclude each other (the JSON holds everything)");
        return 2;
    }
    CatchStopRequests();
    int status = 0;
    for (size_t i = 0; i < files.size() && StopRequest() == 0; ++i) {
        if (files.size() > 1 && !json) std::printf("%sfile: %s\n", i ? "\n" : "", files[i]);
        std::fflush(stdout);  // in order with the error lines of stderr
        if (!Report(files[i], verbose, json)) status = 1;
    }
    return StopRequest() != 0 ? 128 + StopRequest() : status;
}

}  // namespace

REGISTER_COMMAND(info, {"info", USAGE, SUMMARY, RunInfo});
