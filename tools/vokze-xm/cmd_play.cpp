// vokze-xm play: plays a module through the audio device with a one-line status display and a
// few keys. Built on the player's public interface; LoadSong is used once, before the start,
// only to tell a module the player rejects from a device that does not open.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32_mm.h"
#include "platform/win32_thread.h"
#include "player/player.h"
#include "player/player_internal.h"
#include "tools/vokze-xm/command.h"

namespace {

constexpr DWORD REDRAW_MS = 50;  // about 20 redraws a second
// With the song running, play time is non-zero within one block (21 ms) of the start or of a
// resume; still 0 this long after means the player has stopped itself.
constexpr DWORD STOPPED_AFTER_MS = 500;
constexpr int METER_CELLS = 16;
constexpr double METER_FLOOR_DB = -48.0;  // the meter's empty end; full is 0 dB (32767)

volatile std::sig_atomic_t quit_signal = 0;
void OnSignal(int) {
    quit_signal = 1;
}

// Raw keys from a terminal, restored on every way out (the signals only set a flag, and the
// main loop restores the terminal as it leaves).
struct RawTerminal {
    bool active = false;
    termios saved{};
    int saved_flags = 0;

    void Enter() {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) return;
        termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);  // ISIG stays: Ctrl-C quits
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
        saved_flags = fcntl(STDIN_FILENO, F_GETFL);
        fcntl(STDIN_FILENO, F_SETFL, saved_flags | O_NONBLOCK);
        active = true;
    }
    void Leave() {
        if (!active) return;
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        fcntl(STDIN_FILENO, F_SETFL, saved_flags);
        active = false;
    }
};

enum class Key { none, pause, louder, softer, previous, next, quit };

// Reads one key press, if any. Arrow keys arrive as ESC [ C / ESC [ D; a lone ESC quits.
Key ReadKey() {
    unsigned char bytes[8];
    ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n <= 0) return Key::none;
    switch (bytes[0]) {
        case ' ':
            return Key::pause;
        case '+':
        case '=':
            return Key::louder;
        case '-':
        case '_':
            return Key::softer;
        case 'q':
        case 'Q':
            return Key::quit;
        case 0x1B:
            if (n == 1) return Key::quit;
            if (n >= 3 && bytes[1] == '[' && bytes[2] == 'C') return Key::next;
            if (n >= 3 && bytes[1] == '[' && bytes[2] == 'D') return Key::previous;
            return Key::none;
        default:
            return Key::none;
    }
}

// One side of the meter: the mean level 0..32767 on a dB scale from -48 dB to 0 dB.
std::string Meter(uint32_t level) {
    int cells = 0;
    if (level > 0) {
        double db = 20.0 * std::log10(level / 32767.0);
        cells = static_cast<int>((db - METER_FLOOR_DB) / -METER_FLOOR_DB * METER_CELLS + 0.5);
        if (cells < 0) cells = 0;
        if (cells > METER_CELLS) cells = METER_CELLS;
    }
    return std::string(cells, '#') + std::string(METER_CELLS - cells, '.');
}

void Draw(const std::string& title, uint32_t volume_level, bool is_paused) {
    uint32_t position = GetSongPosition();
    uint32_t levels = GetLevels();
    uint32_t seconds = GetPlayTime() / 1000;
    std::printf("\r%-20s  order %3u row %3u  %02u:%02u  L %s R %s  vol %2u%s\x1b[K", title.c_str(),
                position >> 16, position & 0xFFFF, seconds / 60, seconds % 60,
                Meter(levels >> 16).c_str(), Meter(levels & 0xFFFF).c_str(), volume_level,
                is_paused ? "  paused" : "");
    std::fflush(stdout);
}

bool ParseLevel(const char* text, uint32_t& level) {
    char* end = nullptr;
    errno = 0;
    unsigned long value = std::strtoul(text, &end, 10);
    if (errno || end == text || *end || value > MAX_VOLUME_LEVEL) return false;
    level = static_cast<uint32_t>(value);
    return true;
}

// The reason a device does not open, found by opening one the way the player does.
std::string DeviceProblem() {
    const WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR) {
        waveOutClose(device);
        return "";
    }
    return WaveOutLastError();
}

int Usage(FILE* out, int code) {
    std::fprintf(out,
                 "usage: vokze-xm play [--loop] [--volume L] [--paused] FILE\n"
                 "  --loop       play the order list again and again (default: once)\n"
                 "  --volume L   volume level 0..25 (2 dB steps; 25 is full, 0 mutes)\n"
                 "  --paused     start paused\n"
                 "keys: space pause/resume, + - volume, left/right previous/next order "
                 "position, q or Esc quit\n");
    return code;
}

int RunPlay(int argc, char** argv) {
    bool loop = false;
    bool start_paused = false;
    uint32_t volume_level = MAX_VOLUME_LEVEL;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) return Usage(stdout, 0);
        if (!std::strcmp(argv[i], "--loop")) {
            loop = true;
        } else if (!std::strcmp(argv[i], "--paused")) {
            start_paused = true;
        } else if (!std::strcmp(argv[i], "--volume")) {
            if (i + 1 >= argc || !ParseLevel(argv[++i], volume_level)) return Usage(stderr, 2);
        } else if (argv[i][0] == '-' && argv[i][1]) {
            return Usage(stderr, 2);
        } else if (!path) {
            path = argv[i];
        } else {
            return Usage(stderr, 2);
        }
    }
    if (!path) return Usage(stderr, 2);

    // The causes that PlayModule's null result does not tell apart, checked in turn.
    if (FILE* file = std::fopen(path, "rb")) {
        char byte;
        bool readable = std::fread(&byte, 1, 1, file) == 1 || !std::ferror(file);
        int error = errno;
        std::fclose(file);
        if (!readable) {
            PrintError(path, std::strerror(error));
            return 1;
        }
    } else {
        PrintError(path, std::strerror(errno));
        return 1;
    }
    if (!LoadSong(path, 0, PLAY_FROM_FILE)) {
        PrintError(path, "not a playable XM module");
        return 1;
    }
    // Copied now, while no song plays: the title is emptied when a song ends by itself.
    std::string title = GetTitle();
    UnloadSong();

    SetMasterVolume(volume_level);
    uint32_t flags = PLAY_FROM_FILE | (loop ? 0 : PLAY_NO_LOOP) | (start_paused ? PLAY_PAUSED : 0);
    if (!PlayModule(path, 0, flags)) {
        std::string problem = DeviceProblem();
        if (!problem.empty()) {
            PrintError(nullptr, ("no audio device: " + problem).c_str());
        } else {
            PrintError(path, "the song ends before playback can start");
        }
        return 1;
    }

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGHUP, OnSignal);
    RawTerminal terminal;
    terminal.Enter();
    bool show = isatty(STDOUT_FILENO);

    bool is_paused = start_paused;
    DWORD running_ms = 0;  // time since the start or the last resume
    bool quit = false;
    while (!quit && !quit_signal) {
        if (terminal.active) {
            for (Key key; !quit && (key = ReadKey()) != Key::none;) {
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
                        if (volume_level < MAX_VOLUME_LEVEL) SetMasterVolume(++volume_level);
                        break;
                    case Key::softer:
                        if (volume_level > 0) SetMasterVolume(--volume_level);
                        break;
                    case Key::previous: {
                        uint32_t order = GetSongPosition() >> 16;
                        JumpToOrder(order > 0 ? order - 1 : 0);
                        break;
                    }
                    case Key::next:
                        JumpToOrder((GetSongPosition() >> 16) + 1);  // past the end: order 0
                        break;
                    case Key::quit:
                        quit = true;
                        break;
                    case Key::none:
                        break;
                }
            }
        }
        // The player stops itself at the end of the order list: play time back at 0.
        if (!is_paused && running_ms >= STOPPED_AFTER_MS && GetPlayTime() == 0) break;
        if (show) Draw(title, volume_level, is_paused);
        Sleep(REDRAW_MS);
        running_ms += REDRAW_MS;
    }

    StopPlayback();
    terminal.Leave();
    if (show) std::printf("\n");
    return 0;
}

}  // namespace

REGISTER_COMMAND(play,
                 {"play", "play [--loop] [--volume L] [--paused] FILE",
                  "play a module through the audio device, with a status line and keys", &RunPlay});
