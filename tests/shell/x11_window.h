// The program's window as other X11 clients see it, for the tests (kept apart from the tests
// because Xlib's macros clash with gtest's names): closing it as a window manager does, its
// opacity and window-manager state, and the record of its fade from before it is first shown.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Sends WM_DELETE_WINDOW to the X11 window; false when the display cannot be opened.
bool SendDeleteWindow(unsigned long window);

// The window's _NET_WM_WINDOW_OPACITY as an alpha 0..255 (255 when it has none: opaque);
// nothing when the display cannot be opened.
std::optional<int> WindowAlpha(unsigned long window);

// The atoms of the window's _NET_WM_STATE, by name (e.g. "_NET_WM_STATE_SKIP_TASKBAR").
std::vector<std::string> WindowStates(unsigned long window);

// How a window faded in: the watcher is the display's window manager until the first window
// asks to be shown, so that the request is held while the window's opacity is read; then it
// shows the window, gives up the role, and reads each later change of the opacity.
struct FadeRecord {
    unsigned long window = 0;          // 0: no window asked to be shown
    std::optional<int> alpha_at_show;  // as above; nothing when the property could not be read
    int changes = 0;                   // opacity changes after the window was shown
    std::vector<int> alphas;           // the alpha read after each change (a late read may
                                       // see a later value)
};

class FadeWatcher {
  public:
    FadeWatcher();
    ~FadeWatcher();
    // Takes the window manager's role on the display; false when it cannot (no display, or
    // another client has it), with the reason in `why`. Call before the program starts.
    bool Start(std::string* why);
    // Handles the display's events for `seconds` and returns what it saw.
    FadeRecord Watch(double seconds);

  private:
    struct State;
    State* state_;
};
