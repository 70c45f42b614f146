// vokze-xm play: plays modules through the audio device, one after another, with a status line
// that fits the terminal and a few keys. Built on the player's public interface; each file is
// first opened offline once, to report a bad file before the device is touched and to measure
// the song's duration.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/stand_ins.h"
#include "platform/win32_mm.h"
#include "platform/win32_thread.h"
#include "player/player.h"
#include "player/session.h"
#include "song/song.h"
#include "tools/vokze-xm/args.h"
#include "tools/vokze-xm/command.h"
#include "tools/vokze-xm/module_file.h"
#include "tools/vokze-xm/system.h"

namespace {

constexpr DWORD REDRAW_MS = 50;  // about 20 redraws a second
// With the song running, play time is non-zero within one block (21 ms) of the start or of a
// resume; still 0 this long after means the player has stopped itself.
constexpr DWORD STOPPED_AFTER_MS = 500;
// The play time counts what was rendered, which runs this far ahead of what is heard: the 16
// blocks of the ring.
constexpr uint32_t RING_AHEAD_MS = 341;
constexpr int METER_CELLS = 10;
constexpr double METER_FLOOR_DB = -48.0;  // the meter's empty end; full is 0 dB (32767)

constexpr const char* HELP =
    "usage: vokze-xm play [--loop] [--volume L] [--paused] FILE...\n"
    "\n"
    "Plays each FILE through the audio device, one after another.\n"
    "  --loop       play each song's order list again and again (default: once)\n"
    "  --volume L   volume level 0..25 (2 dB steps; 25 is full, 0 mutes)\n"
    "  --paused     start paused (needs a terminal on stdin to resume)\n"
    "keys: space pause/resume, + - volume, left/right previous/next order position,\n"
    "      n/p next/previous file, q or Esc quit; Ctrl-C quits with exit code 130\n";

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

// One file of the play list, as measured before it plays.
struct PlaylistEntry {
    const char* path;
    std::string title;
    uint64_t duration_seconds;
    uint32_t orders;
};

// The status line, most important first, cut to one column less than the terminal has, so
// that it never wraps: redrawn in place with a carriage return.
void Draw(const PlaylistEntry& s, size_t index, size_t count, uint32_t level, bool is_paused) {
    const uint32_t position = GetSongPosition();
    const uint32_t levels = GetLevels();
    const uint32_t heard_ms = GetPlayTime() > RING_AHEAD_MS ? GetPlayTime() - RING_AHEAD_MS : 0;
    std::string line;
    if (count > 1) line += "[" + std::to_string(index + 1) + "/" + std::to_string(count) + "] ";
    line += s.title.empty() ? "(untitled)" : s.title;
    line += "  " + Clock(heard_ms / 1000) + " / " + Clock(s.duration_seconds);
    line += "  order " + std::to_string(position >> 16) + "/" + std::to_string(s.orders) + " row " +
            std::to_string(position & 0xFFFF);
    line += "  vol " + std::to_string(level);
    if (is_paused) line += "  paused";
    line += "  L " + Meter(levels >> 16) + " R " + Meter(levels & 0xFFFF);
    const size_t columns = TerminalColumns();
    if (line.size() > columns - 1) line.resize(columns - 1);
    std::printf("\r%s\x1b[K", line.c_str());
    std::fflush(stdout);
}

// Opens the file offline: reports a bad file, takes the title and measures the duration.
bool Prepare(PlaylistEntry& s) {
    if (!OpenModuleOrReport(s.path, PLAY_NO_LOOP | SONG_END_AT_RETURN)) return false;
    s.title = TitleText();
    s.orders = song.song_length;
    SetSongTickHook(EndAtStopRequest, nullptr);  // a long measurement ends at a stop request
    s.duration_seconds =
        (MeasureSong(SecondsToFrames(SONG_SECONDS_LIMIT)) + OUTPUT_RATE / 2) / OUTPUT_RATE;
    CloseSong();
    return true;
}

enum class Next { following, previous, quit };

int RunPlay(int argc, char** argv) {
    bool loop = false, start_paused = false;
    uint64_t level = MAX_VOLUME_LEVEL;
    std::vector<const char*> files;
    CommandLine line("play", HELP);
    line.Flag("--loop", nullptr, loop);
    line.Flag("--paused", nullptr, start_paused);
    line.Unsigned("--volume", nullptr, 0, MAX_VOLUME_LEVEL, "a level from 0 to 25", level);
    line.Operands("FILE", 1, SIZE_MAX, files);
    if (const auto exit_code = line.Parse(argc, argv)) return *exit_code;
    if (start_paused && !IsTerminal(Stream::in)) {
        PrintError("--paused", "nothing could resume playback: stdin is not a terminal");
        return 2;
    }

    CatchStopRequests();
    RawKeys terminal;
    const bool show = IsTerminal(Stream::out);
    SetMasterVolume(static_cast<uint32_t>(level));

    int status = 0;
    bool quit = false;
    for (size_t index = 0; index < files.size() && !quit && !StopRequest();) {
        PlaylistEntry s{files[index], "", 0, 0};
        if (!Prepare(s)) {
            status = 1;
            ++index;
            continue;
        }
        if (StopRequest()) break;  // asked while measuring: the song is not started
        // Paused at the start of the first song only: the later ones follow on.
        bool is_paused = start_paused && index == 0;
        const uint32_t flags =
            PLAY_FROM_FILE | (loop ? 0 : PLAY_NO_LOOP) | (is_paused ? PLAY_PAUSED : 0);
        if (!PlayModule(s.path, 0, flags)) {
            // The file was just read; what remains is the device (one try: no second probe).
            const char* reason = WaveOutLastError();
            if (*reason != '\0') {
                PrintError(nullptr, (std::string("no audio device: ") + reason).c_str());
                status = 1;
                break;
            }
            PrintError(s.path, "playback did not start");
            status = 1;
            ++index;
            continue;
        }
        DWORD running_ms = 0;  // time since the start or the last resume
        Next next = Next::following;
        for (bool playing = true; playing && !StopRequest();) {
            if (terminal.active()) {
                for (const Key key : ReadKeys(terminal)) {
                    switch (key) {
                        case Key::pause:
                            is_paused = !is_paused;
                            if (is_paused) {
                                PausePlayback();
                            } else {
                                ResumePlayback();
                                running_ms = 0;
                            }
                            break;
                        case Key::louder:
                            if (level < MAX_VOLUME_LEVEL)
                                SetMasterVolume(static_cast<uint32_t>(++level));
                            break;
                        case Key::softer:
                            if (level > 0) SetMasterVolume(static_cast<uint32_t>(--level));
                            break;
                        case Key::previous_order: {
                            const uint32_t order = GetSongPosition() >> 16;
                            JumpToOrder(order > 0 ? order - 1 : 0);
                            break;
                        }
                        case Key::next_order:
                            JumpToOrder((GetSongPosition() >> 16) + 1);  // past the end: 0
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
            // The player stops itself after the song's end: play time back at 0.
            if (!is_paused && running_ms >= STOPPED_AFTER_MS && GetPlayTime() == 0) break;
            if (!playing) break;
            if (show) Draw(s, index, files.size(), static_cast<uint32_t>(level), is_paused);
            Sleep(REDRAW_MS);
            running_ms += REDRAW_MS;
        }
        StopPlayback();
        if (show) std::printf("\n");
        if (next == Next::quit) quit = true;
        if (next == Next::previous)
            index = index > 0 ? index - 1 : 0;
        else
            ++index;
    }
    StopPlayback();
    // Ended by a signal: 128 + its number (130 for Ctrl-C), as shells expect.
    if (StopRequest()) return 128 + StopRequest();
    return status;
}

}  // namespace

REGISTER_COMMAND(play,
                 {"play", "play [--loop] [--volume L] [--paused] FILE...",
                  "play modules through the audio device, with a status line and keys", &RunPlay});
