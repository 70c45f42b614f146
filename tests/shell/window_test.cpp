// The real program on a virtual X display (run under xvfb-run): its fade as a compositor would
// see it, what the window shows after the fade, the keys and the close that end it, the signals
// that end it without a display, dragging, its sound through SDL's disk driver, and runs to its
// natural end with and without sound. Needs xdotool and ImageMagick's import/convert.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "player/session.h"
#include "shell/progress.h"
#include "tests/shell/x11_window.h"
#include "tests/support/files.h"
#include "tests/support/song_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using Env = std::vector<std::pair<std::string, std::string>>;

constexpr const char* PROGRAM = VOKZE_BINARY_DIR "/shell/vokze";

// The program under test: this build's, or the command in VOKZE_WINDOW_PROGRAM (words
// apart by spaces: "wine .../vokze.exe" runs the Windows build under Wine).
std::vector<std::string> ProgramCommand() {
    std::vector<std::string> words;
    const char* command = std::getenv("VOKZE_WINDOW_PROGRAM");
    std::string text = command && *command ? command : PROGRAM;
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) words.push_back(text.substr(start, end - start));
    }
    return words;
}

// How long the program may take to end after Esc or a close: a second here, a second and a
// half under Wine, whose processes take longer to go.
double ExitSeconds() {
    const char* command = std::getenv("VOKZE_WINDOW_PROGRAM");
    return command && *command ? 1.5 : 1.0;
}
constexpr int SCREEN_W = 1024;
constexpr int SCREEN_H = 768;
// (1024 - 400) >> 1 and (768 - 128) >> 1.
constexpr int WINDOW_X = 312;
constexpr int WINDOW_Y = 320;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}
void SleepSeconds(double s) {
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

struct Point {
    int x = -1;
    int y = -1;
};

// The running program; killed at the end of the test if it is still there. In `env` an empty
// value removes the variable. Its standard error goes to `stderr_path` when one is given.
class Program {
  public:
    explicit Program(const Env& env, const std::string& stderr_path = "") : started_(Clock::now()) {
        pid_ = fork();
        if (pid_ == 0) {
            for (const auto& [name, value] : env)
                value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
            if (!stderr_path.empty()) freopen(stderr_path.c_str(), "w", stderr);
            // As a shell starts a program in the foreground, whatever this process inherited.
            signal(SIGINT, SIG_DFL);
            signal(SIGTERM, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            const std::vector<std::string> words = ProgramCommand();
            std::vector<char*> argv;
            for (const std::string& word : words)
                argv.push_back(const_cast<char*>(word.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // The exit code once the process has ended within `seconds`, 128 + signal when a signal
    // ended it, nothing while it still runs.
    std::optional<int> WaitExit(double seconds) {
        auto until = Clock::now() + std::chrono::duration<double>(seconds);
        do {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                ended_ = Clock::now();
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            SleepSeconds(0.005);
        } while (Clock::now() < until);
        return std::nullopt;
    }
    void Signal(int number) const {
        if (pid_ > 0) kill(pid_, number);
    }
    double Age() const { return Seconds(Clock::now() - started_); }
    double Lifetime() const { return Seconds(ended_ - started_); }

  private:
    pid_t pid_ = -1;
    Clock::time_point started_;
    Clock::time_point ended_;
};

// The program's window id, waiting until it is mapped (0 when it never is).
unsigned long FindProgramWindow() {
    std::string id = Shell("timeout 10 xdotool search --sync --onlyvisible --name '^vok - ze$'");
    return std::strtoul(id.c_str(), nullptr, 10);
}

Point WindowPosition(unsigned long window) {
    std::string text = Shell("xdotool getwindowgeometry " + std::to_string(window));
    Point p;
    if (const char* at = std::strstr(text.c_str(), "Position: "))
        std::sscanf(at, "Position: %d,%d", &p.x, &p.y);
    return p;
}

Point WindowSize(unsigned long window) {
    std::string text = Shell("xdotool getwindowgeometry " + std::to_string(window));
    Point p;
    if (const char* at = std::strstr(text.c_str(), "Geometry: "))
        std::sscanf(at, "Geometry: %dx%d", &p.x, &p.y);
    return p;
}

Point MousePosition() {
    Point p;
    std::sscanf(Shell("xdotool getmouselocation").c_str(), "x:%d y:%d", &p.x, &p.y);
    return p;
}

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    uint32_t At(int x, int y) const {  // 0xRRGGBB
        const size_t at =
            static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
        const uint8_t* p = &rgb[at * 3];
        return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | uint32_t{p[2]};
    }
};

// A screenshot of the whole screen, also kept as a PNG for looking at.
Image Screenshot(const std::string& png) {
    std::string raw = png + ".rgb";
    Shell("import -window root '" + png + "' && convert '" + png + "' -depth 8 'rgb:" + raw + "'");
    Image image{SCREEN_W, SCREEN_H, testkit::ReadBytes(raw)};
    std::remove(raw.c_str());
    return image;
}

const Env QUIET = {{"SDL_AUDIODRIVER", "dummy"}};

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bar in a screenshot of the window at (WINDOW_X, WINDOW_Y): a black 1-pixel outline
// (invisible on black) around a 0x333333 fill, rows 88..95, from x = 64. Fails unless every
// pixel of the rows from 88 down has that shape; gives the rectangle's right edge.
void MeasureBar(const Image& shot, int* right) {
    auto at = [&](int x, int y) { return shot.At(WINDOW_X + x, WINDOW_Y + y); };
    int fill_end = 65;
    while (fill_end < 400 && at(fill_end, 92) == 0x333333)
        ++fill_end;
    *right = fill_end + 1;  // the outline's column is right - 1
    for (int y = BAR_TOP; y < 128; ++y)
        for (int x = 0; x < 400; ++x) {
            bool fill = y > BAR_TOP && y < BAR_BOTTOM - 1 && x > BAR_LEFT && x < *right - 1;
            ASSERT_EQ(at(x, y), fill ? 0x333333u : 0u) << "at " << x << "," << y;
        }
}

// The bar's right edge for a screenshot taken between `before` and `after` seconds of the
// program's age, its window seen shown at `shown`: the clock starts after the fade (0.5 s) and
// the song's start, so it had run at most `after`, and by generous measure at least `before` -
// `shown` - 1.5 s. (How long a program takes to show its window varies: Wine's start-up alone
// can take over a second.)
::testing::AssertionResult BarFitsTheClock(int right, double shown, double before, double after) {
    uint32_t least = static_cast<uint32_t>(std::max(0.0, before - shown - 1.5));
    uint32_t most = static_cast<uint32_t>(after);
    for (uint32_t s = least; s <= most; ++s)
        if (BarRight(SongProgress(s)) == right) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "right edge " << right << " for " << least << ".." << most << " s";
}

class Window : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
        // Without a display SDL silently takes its offscreen driver; these tests need X11.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        std::string driver = SDL_GetCurrentVideoDriver();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        ASSERT_EQ(driver, "x11");
    }
};

TEST_F(Window, AfterTheFadeShowsCaptionAndBarAtTheCentre) {
    Program program(QUIET);
    unsigned long window = FindProgramWindow();
    ASSERT_NE(window, 0u);
    const double shown = program.Age();
    // Late enough for a bar with a visible fill (3 s or more).
    SleepSeconds(shown + 4.0 - program.Age());
    double before = program.Age();
    Image shot = Screenshot(VOKZE_BINARY_DIR "/tests/shell/window.png");
    double after = program.Age();
    ASSERT_EQ(shot.rgb.size(), size_t{SCREEN_W} * SCREEN_H * 3);

    Point position = WindowPosition(window);
    Point size = WindowSize(window);
    EXPECT_EQ(position.x, WINDOW_X);
    EXPECT_EQ(position.y, WINDOW_Y);
    EXPECT_EQ(size.x, 400);
    EXPECT_EQ(size.y, 128);

    // Nothing is drawn outside the window; inside, only greys (the caption's antialiased
    // edges and the bar).
    int outside = 0;
    for (int y = 0; y < SCREEN_H; ++y)
        for (int x = 0; x < SCREEN_W; ++x) {
            bool inside =
                x >= WINDOW_X && x < WINDOW_X + 400 && y >= WINDOW_Y && y < WINDOW_Y + 128;
            if (!inside && shot.At(x, y) != 0) ++outside;
        }
    EXPECT_EQ(outside, 0);
    auto at = [&](int x, int y) { return shot.At(WINDOW_X + x, WINDOW_Y + y); };

    // The caption: white ink with grey edges in the 40-pixel cell from y = 40, centred on
    // x = 200.
    int min_x = 400, max_x = -1, min_y = 128, max_y = -1, white = 0, edge = 0, coloured = 0;
    for (int y = 0; y < BAR_TOP; ++y)
        for (int x = 0; x < 400; ++x) {
            uint32_t c = at(x, y);
            if (c == 0) continue;
            uint32_t r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
            if (r != g || g != b) ++coloured;
            (r == 255 ? white : edge)++;
            min_x = std::min(min_x, x), max_x = std::max(max_x, x);
            min_y = std::min(min_y, y), max_y = std::max(max_y, y);
        }
    EXPECT_EQ(coloured, 0);
    EXPECT_GT(white, 200);
    EXPECT_GT(edge, 50) << "no antialiased edges";
    EXPECT_GE(min_y, 40);
    EXPECT_LT(max_y, 80);
    EXPECT_NEAR((min_x + max_x + 1) / 2.0, 200.0, 3.0);
    EXPECT_GT(max_x - min_x, 80) << "caption too narrow";

    // The bar, to the right edge for the whole seconds elapsed.
    int right = 0;
    ASSERT_NO_FATAL_FAILURE(MeasureBar(shot, &right));
    EXPECT_TRUE(BarFitsTheClock(right, shown, before, after));
    EXPECT_GE(right, BarRight(SongProgress(2)));
}

// A compositor sees the window first at alpha 0: the layered window is given alpha 0 before it
// is shown. The fade then sets 0 once more and 0, 5, ... 250, 10 ms apart, and the window stays
// at 250. It is listed in the taskbar and the window list, as a popup is on a desktop.
TEST_F(Window, FadesInFromAlphaZeroBeforeItIsShownAndStaysAt250) {
    FadeWatcher watcher;
    std::string why;
    ASSERT_TRUE(watcher.Start(&why)) << why;
    Program program(QUIET);
    // The fade is over about a second after the start: the rest shows that nothing follows.
    FadeRecord fade = watcher.Watch(3.0);
    ASSERT_NE(fade.window, 0u) << "the window never asked to be shown";
    EXPECT_EQ(fade.alpha_at_show, std::optional<int>(0)) << "shown before its alpha was 0";

    // The shell's SetLayeredWindowAttributes(0) after the show, then its 51 steps. Each change
    // was read as it arrived; a late read sees a later step, so the reads only have to be
    // steps of the fade, in order, from the first to the last.
    EXPECT_EQ(fade.changes, 1 + 51);
    ASSERT_FALSE(fade.alphas.empty());
    EXPECT_EQ(fade.alphas.front(), 0);
    EXPECT_EQ(fade.alphas.back(), 250);
    EXPECT_TRUE(std::is_sorted(fade.alphas.begin(), fade.alphas.end()));
    for (int alpha : fade.alphas)
        EXPECT_TRUE(alpha % 5 == 0 && alpha <= 250) << "alpha " << alpha << " is not a step";
    EXPECT_EQ(WindowAlpha(fade.window), std::optional<int>(250));

    std::vector<std::string> states = WindowStates(fade.window);
    auto has = [&](const char* name) {
        return std::find(states.begin(), states.end(), name) != states.end();
    };
    EXPECT_TRUE(has("_NET_WM_STATE_ABOVE")) << "the state was not read: WS_EX_TOPMOST is there";
    EXPECT_FALSE(has("_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_FALSE(has("_NET_WM_STATE_SKIP_PAGER"));
}

// Without a display there is no window to close, yet Ctrl-C and SIGTERM end the program as a
// close would: at once, with exit code 0.
TEST_F(Window, WithoutADisplaySigintAndSigtermEndItWithCodeZero) {
    const std::string err = VOKZE_BINARY_DIR "/tests/shell/no-display.err";
    for (int number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(number));
        Program program({{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_AUDIODRIVER", "dummy"}},
                        err);
        SleepSeconds(1.5);  // past the fade and the song's start
        ASSERT_FALSE(program.WaitExit(0).has_value()) << "ended by itself";
        program.Signal(number);
        EXPECT_EQ(program.WaitExit(1.0), std::optional<int>(0));
        EXPECT_NE(ReadText(err).find("vokze: no display"), std::string::npos) << ReadText(err);
    }
}

TEST_F(Window, OtherKeysDoNothingAndEscapeEndsWithCodeZero) {
    Program program(QUIET);
    ASSERT_NE(FindProgramWindow(), 0u);
    SleepSeconds(1.0);
    Shell("xdotool key a space Return Left F1 shift+q");
    EXPECT_FALSE(program.WaitExit(0.5).has_value());
    auto pressed = Clock::now();
    Shell("xdotool key Escape");
    std::optional<int> code = program.WaitExit(ExitSeconds());
    ASSERT_TRUE(code.has_value()) << "still running " << ExitSeconds() << " s after Esc";
    EXPECT_EQ(*code, 0);
    EXPECT_LT(Seconds(Clock::now() - pressed), ExitSeconds());
}

TEST_F(Window, ClosingTheWindowEndsWithCodeZero) {
    // The close a window manager sends, and Alt+F4 (handled by the default procedure).
    for (bool alt_f4 : {false, true}) {
        SCOPED_TRACE(alt_f4 ? "Alt+F4" : "WM_DELETE_WINDOW");
        Program program(QUIET);
        unsigned long window = FindProgramWindow();
        ASSERT_NE(window, 0u);
        SleepSeconds(1.0);
        if (alt_f4)
            Shell("xdotool key alt+F4");
        else
            ASSERT_TRUE(SendDeleteWindow(window));
        std::optional<int> code = program.WaitExit(ExitSeconds());
        ASSERT_TRUE(code.has_value()) << "still running " << ExitSeconds() << " s after the close";
        EXPECT_EQ(*code, 0);
    }
}

TEST_F(Window, DragMovesByTheMouseTravelAndKeepsThePressedPoint) {
    Program program(QUIET);
    unsigned long window = FindProgramWindow();
    ASSERT_NE(window, 0u);
    SleepSeconds(1.0);
    Point start = WindowPosition(window);
    ASSERT_EQ(start.x, WINDOW_X);

    // Moving without a press does not move the window.
    Shell("xdotool mousemove " + std::to_string(start.x + 100) + " " +
          std::to_string(start.y + 60));
    Shell("xdotool mousemove_relative 30 20");
    SleepSeconds(0.2);
    Point idle = WindowPosition(window);
    EXPECT_EQ(idle.x, start.x);
    EXPECT_EQ(idle.y, start.y);

    // Press at client (100, 60), move by 5 x (20, 10), release.
    Shell("xdotool mousemove " + std::to_string(start.x + 100) + " " +
          std::to_string(start.y + 60) + " mousedown 1");
    for (int i = 0; i < 5; ++i) {
        Shell("xdotool mousemove_relative 20 10");
        SleepSeconds(0.05);
    }
    Shell("xdotool mouseup 1");
    SleepSeconds(0.2);
    Point moved = WindowPosition(window);
    EXPECT_EQ(moved.x, start.x + 100);
    EXPECT_EQ(moved.y, start.y + 50);
    Point mouse = MousePosition();
    EXPECT_EQ(mouse.x - moved.x, 100);
    EXPECT_EQ(mouse.y - moved.y, 60);

    // After the release, moving no longer drags.
    Shell("xdotool mousemove_relative 40 40");
    SleepSeconds(0.2);
    Point after = WindowPosition(window);
    EXPECT_EQ(after.x, moved.x);
    EXPECT_EQ(after.y, moved.y);
}

TEST_F(Window, SoundIsTheOfflineRenderOfTheEmbeddedSong) {
    std::string wav = VOKZE_BINARY_DIR "/tests/shell/disk-audio.raw";
    std::remove(wav.c_str());
    {
        Program program({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", wav}});
        ASSERT_NE(FindProgramWindow(), 0u);
        SleepSeconds(3.5 - program.Age());
        Shell("xdotool key Escape");
        ASSERT_EQ(program.WaitExit(2.0), std::optional<int>(0));
    }
    std::vector<uint8_t> heard = testkit::ReadBytes(wav);
    ASSERT_GE(heard.size(), size_t{192000}) << "less than a second of sound";

    // The same song rendered without a device, as PlayModule starts it: memory source,
    // looping, not paused, at full volume.
    SetMasterVolume(MAX_VOLUME_LEVEL);
    const std::vector<uint8_t> song_bytes = testkit::ReadBytes(VOKZE_SONG_FILE);
    ASSERT_TRUE(OpenSong(song_bytes.data(), song_bytes.size(), PLAY_FROM_MEMORY));
    std::vector<uint8_t> expected(heard.size() + 4);
    RenderFrames(reinterpret_cast<int16_t*>(expected.data()),
                 static_cast<uint32_t>(expected.size() / 4));
    CloseSong();

    // The disk driver may write whole device buffers of zeros before the first callback
    // and after the last: heard = k zero buffers + a prefix of expected + zeros.
    constexpr size_t DEVICE_BUFFER = 960 * 4;
    size_t best = 0;
    bool rest_silent = false;
    for (size_t k = 0; k <= 4 && k * DEVICE_BUFFER < heard.size(); ++k) {
        size_t lead = k * DEVICE_BUFFER;
        const auto at = [&](size_t offset) {
            return heard.begin() + static_cast<std::ptrdiff_t>(offset);
        };
        bool zeros = std::all_of(heard.begin(), at(lead), [](uint8_t b) { return !b; });
        if (!zeros) break;
        size_t n = 0;
        while (lead + n < heard.size() && heard[lead + n] == expected[n])
            ++n;
        if (n > best) {
            best = n;
            rest_silent = std::all_of(at(lead + n), heard.end(), [](uint8_t b) { return !b; });
        }
    }
    EXPECT_GE(best, size_t{192000}) << "the first second differs from the offline render";
    EXPECT_TRUE(rest_silent) << "sound after the matching stretch is not the song";
    EXPECT_TRUE(std::any_of(expected.begin(), expected.begin() + 192000, [](uint8_t b) {
        return b;
    })) << "the song's first second is silent: the comparison proves nothing";
}

// The one long case, in a suite of its own so that quick runs can leave it out.
using WindowLong = Window;

TEST_F(WindowLong, RunsToTheSongEndAndExitsWithCodeZero) {
    Program program(QUIET);
    std::optional<int> code = program.WaitExit(125.0);
    ASSERT_TRUE(code.has_value()) << "still running after 125 s";
    EXPECT_EQ(*code, 0);
    EXPECT_GE(program.Lifetime(), 118.0);
    EXPECT_LE(program.Lifetime(), 120.0);
}

// When the audio device cannot be opened (SDL is given an audio driver that does not exist, so
// no device can be) the shell carries on regardless, silently: the window fades in, the bar
// runs with the clock, and the program ends at 118 s as always.
TEST_F(WindowLong, WithoutSoundStillFadesInRunsTheBarAndEndsAt118Seconds) {
    const std::string err = VOKZE_BINARY_DIR "/tests/shell/no-sound.err";
    Program program({{"SDL_AUDIODRIVER", "no-such-driver"}}, err);
    unsigned long window = FindProgramWindow();
    ASSERT_NE(window, 0u);
    const double shown = program.Age();
    SleepSeconds(shown + 4.0 - program.Age());
    double before = program.Age();
    Image shot = Screenshot(VOKZE_BINARY_DIR "/tests/shell/window-no-sound.png");
    double after = program.Age();
    ASSERT_EQ(shot.rgb.size(), size_t{SCREEN_W} * SCREEN_H * 3);
    EXPECT_EQ(WindowAlpha(window), std::optional<int>(250));
    int right = 0;
    ASSERT_NO_FATAL_FAILURE(MeasureBar(shot, &right));
    EXPECT_TRUE(BarFitsTheClock(right, shown, before, after));
    EXPECT_GE(right, BarRight(SongProgress(2)));
    EXPECT_EQ(ReadText(err).find("vokze"), std::string::npos) << "not silent: " << ReadText(err);

    std::optional<int> code = program.WaitExit(125.0 - program.Age());
    ASSERT_TRUE(code.has_value()) << "still running after 125 s";
    EXPECT_EQ(*code, 0);
    EXPECT_GE(program.Lifetime(), 118.0);
    EXPECT_LE(program.Lifetime(), 120.0);
}

}  // namespace
