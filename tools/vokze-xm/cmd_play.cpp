// vokze-xm play: plays modules through the audio device, one after another, with a status line
// that fits the terminal and a few keys. Built on the library's C interface: opening a file
// reports a bad one before the device is touched and measures the song's duration, and the
// position's time is that of the frame the device is playing, following jumps, loops and
// pauses.
#include <vokze/vokze.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/stand_ins.h"
#include "platform/win32_mm.h"
#include "platform/win32_thread.h"
#include "player/player.h"
#include "tools/vokze-xm/args.h"
#include "tools/vokze-xm/command.h"
#include "tools/vokze-xm/song_options.h"
#include "tools/vokze-xm/system.h"

namespace {

constexpr DWORD REDRAW_MS = 50;  // about 20 redraws a second
// The wait between redraws is taken in naps this long, so that a stop request (a signal) ends
// it at once rather than at the next redraw.
constexpr DWORD NAP_MS = 5;
// With the song running, play time is non-zero within one block (21 ms) of the start or of a
// resume; still 0 this long after means the player has stopped itself.
constexpr DWORD STOPPED_AFTER_MS = 500;
constexpr int METER_CELLS = 10;
constexpr double METER_FLOOR_DB = -48.0;  // the meter's empty end; full is 0 dB (32767)

#include "tools/vokze-xm/help_play.inc"

enum class Key {
    pause,
    louder,
    softer,
    previous_order,
    next_order,
    previous_file,
    next_file,
    quit
};

// Every key waiting on the terminal, in order: a burst of key presses arrives as one read.
// Arrow keys arrive as ESC [ C / ESC [ D; a lone ESC quits.
std::vector<Key> ReadKeys(RawKeys& terminal) {
    const std::string bytes = terminal.Read();
    std::vector<Key> keys;
    for (size_t i = 0; i < bytes.size(); ++i) {
        switch (bytes[i]) {
            case ' ':
                keys.push_back(Key::pause);
                break;
            case '+':
            case '=':
                keys.push_back(Key::louder);
                break;
            case '-':
            case '_':
                keys.push_back(Key::softer);
                break;
            case 'n':
            case 'N':
                keys.push_back(Key::next_file);
                break;
            case 'p':
            case 'P':
                keys.push_back(Key::previous_file);
                break;
            case 'q':
            case 'Q':
                keys.push_back(Key::quit);
                break;
            case 0x1B:
                if (i + 2 < bytes.size() && bytes[i + 1] == '[') {
                    if (bytes[i + 2] == 'C') keys.push_back(Key::next_order);
                    if (bytes[i + 2] == 'D') keys.push_back(Key::previous_order);
                    i += 2;  // other sequences (up, down, ...) do nothing
                } else if (i + 1 == bytes.size() || bytes[i + 1] != '[') {
                    keys.push_back(Key::quit);
                }
                break;
            default:
                break;
        }
    }
    return keys;
}

// One side of the meter: the mean level 0..32767 on a dB scale from -48 dB to 0 dB.
std::string Meter(uint32_t level) {
    int cells = 0;
    if (level > 0) {
        const double db = 20.0 * std::log10(level / 32767.0);
        cells = static_cast<int>((db - METER_FLOOR_DB) / -METER_FLOOR_DB * METER_CELLS + 0.5);
        cells = cells < 0 ? 0 : cells > METER_CELLS ? METER_CELLS : cells;
    }
    return std::string(static_cast<size_t>(cells), '#') +
           std::string(static_cast<size_t>(METER_CELLS - cells), '.');
}

std::string Clock(uint64_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%02llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}

// One file of the play list, open.
struct PlaylistEntry {
    const char* path;
    vokze_song* song;
    vokze_info info;
};

// The status line, most important first, cut to one column less than the terminal has, so
// that it never wraps: redrawn in place with a carriage return.
void Draw(const PlaylistEntry& s, size_t index, size_t count, uint32_t level, bool is_paused) {
    vokze_position position{};
    vokze_get_position(s.song, &position);
    // The clock counts down to the frame, the duration to the nearest millisecond: at the
    // song's last frame both read the duration.
    const uint64_t heard_ms =
        position.time_ms + 1 >= s.info.duration_ms ? s.info.duration_ms : position.time_ms;
    std::string line;
    if (count > 1) line += "[" + std::to_string(index + 1) + "/" + std::to_string(count) + "] ";
    line += BaseName(s.path);
    if (*s.info.title) line += std::string(" \"") + s.info.title + "\"";
    line += "  " + Clock(heard_ms / 1000) + " / " + Clock(s.info.duration_ms / 1000);
    line += "  order " + std::to_string(position.order) + "/" + std::to_string(s.info.orders) +
            " row " + std::to_string(position.row);
    line += "  vol " + std::to_string(level);
    if (is_paused) line += "  paused";
    line += "  L " + Meter(position.left_level) + " R " + Meter(position.right_level);
    const size_t columns = TerminalColumns();
    if (line.size() > columns - 1) line.resize(columns - 1);
    std::printf("\r%s\x1b[K", line.c_str());
    std::fflush(stdout);
}

enum class Next { following, previous, quit };

int RunPlay(int argc, char** argv) {
    bool start_paused = false;
    SongOptions options;
    std::vector<const char*> files;
    CommandLine line("play", HELP);
    AddSongOptions(line, options, false);
    line.Flag("--paused", nullptr, start_paused);
    line.Operands("FILE", 1, SIZE_MAX, files);
    if (const auto exit_code = line.Parse(argc, argv)) return *exit_code;
    if (const auto exit_code = CheckSongOptions(line, options)) return *exit_code;
    if (start_paused && !IsTerminal(Stream::in)) {
        PrintError("--paused", "nothing could resume playback: stdin is not a terminal");
        return 2;
    }

    CatchStopRequests();
    RawKeys terminal;
    const bool show = !options.quiet && IsTerminal(Stream::out);
    uint64_t level = options.volume;

    int status = 0;
    bool quit = false;
    for (size_t index = 0; index < files.size() && !quit && !StopRequest();) {
        // Paused at the start of the first song only: the later ones follow on.
        bool is_paused = start_paused && index == 0;
        options.volume = level;  // the keys' level goes on to the next song
        PlaylistEntry s{files[index], OpenWithOptions(files[index], options, is_paused), {}};
        if (!s.song) {
            if (StopRequest()) break;  // asked while measuring: the song is not started
            status = 1;
            ++index;
            continue;
        }
        vokze_get_info(s.song, &s.info);
        if (StopRequest()) {
            vokze_close(s.song);
            break;
        }
        if (vokze_play(s.song) != VOKZE_OK) {
            // The file was just read; what remains is the device (one try: no second probe).
            const char* reason = WaveOutLastError();
            vokze_close(s.song);
            PrintError(nullptr, (std::string("no audio device") +
                                 (*reason != '\0' ? std::string(": ") + reason : ""))
                                    .c_str());
            status = 1;
            break;
        }
        DWORD running_ms = 0;  // time since the start or the last resume
        DWORD played_ms = 0;   // time played, pauses left out (--seconds)
        const DWORD limit_ms =
            options.seconds > 0 ? static_cast<DWORD>(options.seconds * 1000 + 0.5) : 0;
        Next next = Next::following;
        for (bool playing = true; playing && !StopRequest();) {
            if (terminal.active()) {
                for (const Key key : ReadKeys(terminal)) {
                    vokze_position position{};
                    vokze_get_position(s.song, &position);
                    switch (key) {
                        case Key::pause:
                            is_paused = !is_paused;
                            vokze_pause(s.song, is_paused);
                            if (!is_paused) running_ms = 0;
                            break;
                        case Key::louder:
                            if (level < 25)
                                vokze_set_volume(s.song, static_cast<unsigned>(++level));
                            break;
                        case Key::softer:
                            if (level > 0) vokze_set_volume(s.song, static_cast<unsigned>(--level));
                            break;
                        case Key::previous_order:
                            vokze_jump_to_order(s.song,
                                                position.order > 0 ? position.order - 1 : 0);
                            break;
                        case Key::next_order:
                            vokze_jump_to_order(s.song, position.order + 1);  // past the end: 0
                            break;
                        case Key::next_file:
                            playing = false;
                            break;
                        case Key::previous_file:
                            next = Next::previous;
                            playing = false;
                            break;
                        case Key::quit:
                            next = Next::quit;
                            playing = false;
                            break;
                    }
                    if (!playing) break;
                }
            }
            // The player stops itself after the song's end: play time back at 0. The line
            // shows where it ended.
            const bool ended = !is_paused && running_ms >= STOPPED_AFTER_MS && GetPlayTime() == 0;
            if (!playing) break;
            if (show) Draw(s, index, files.size(), static_cast<uint32_t>(level), is_paused);
            if (ended || (limit_ms && played_ms >= limit_ms)) break;
            for (DWORD napped = 0; napped < REDRAW_MS && !StopRequest(); napped += NAP_MS)
                Sleep(NAP_MS);
            running_ms += REDRAW_MS;
            if (!is_paused) played_ms += REDRAW_MS;
        }
        vokze_close(s.song);
        if (show) std::printf("\n");
        if (next == Next::quit) quit = true;
        if (next == Next::previous)
            index = index > 0 ? index - 1 : 0;
        else
            ++index;
    }
    // Ended by a signal: 128 + its number (130 for Ctrl-C), as shells expect.
    if (StopRequest()) return 128 + StopRequest();
    return status;
}

}  // namespace

REGISTER_COMMAND(play, {"play", USAGE, SUMMARY, &RunPlay});
