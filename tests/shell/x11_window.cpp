/*
 * Talks to the X server as a separate client, to close a window, read its opacity and state, and
 * record how it fades in. The free functions each open a connection of their own and close it
 * before returning, so they share nothing. FadeWatcher instead keeps one connection from Start to
 * its destructor: Start claims the root window's map requests, then Watch answers them and logs
 * opacity changes. X errors reach it through a process-wide handler and a file-level flag. Both
 * opacity paths go through Alpha, so their values compare directly.
 */
#include "tests/shell/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cmath>

namespace {

// Reads a 32-bit CARDINAL property: nothing when the window has none.
std::optional<unsigned long> Cardinal(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> value;
    // A missing property still returns Success, with type None, so the type, format and count are
    // checked before the data is read.
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 1)
        value = *reinterpret_cast<unsigned long*>(data);  // Xlib hands out 32-bit items as long
    // Freed outside the check, since Xlib can hand back a buffer even when the type or count is
    // not the wanted one.
    if (data) XFree(data);
    return value;
}

// The opacity as an alpha: the property is alpha / 255 of 0xFFFFFFFF, so the nearest alpha
// gives it back exactly; no property is full opacity.
int Alpha(Display* display, Window window, Atom opacity) {
    std::optional<unsigned long> value = Cardinal(display, window, opacity);
    if (!value) return 255;
    // Rounded, not truncated: 0x33333333 gives 51, and 0x33333332, just under it, still gives 51
    // and not 50.
    return static_cast<int>(std::lround(static_cast<double>(*value) * 255.0 / 0xFFFFFFFFu));
}

}  // namespace

bool SendDeleteWindow(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window. True therefore means the request was sent, not that the window has closed.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    return true;
}

std::optional<int> WindowAlpha(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::nullopt;
    int alpha = Alpha(display, window, XInternAtom(display, "_NET_WM_WINDOW_OPACITY", False));
    XCloseDisplay(display);
    return alpha;
}

std::vector<std::string> WindowStates(unsigned long window) {
    std::vector<std::string> names;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return names;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so at most 64 atoms are read.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), 0, 64,
                           False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        type == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            char* name = XGetAtomName(display, atoms[i]);
            // An atom without a name becomes an empty string, which keeps one entry per atom.
            names.emplace_back(name ? name : "");
            if (name) XFree(name);
        }
    }
    if (data) XFree(data);
    XCloseDisplay(display);
    return names;
}

// Defined here so that the header needs no Xlib types. A null display also means that no error
// handler was replaced.
struct FadeWatcher::State {
    Display* display = nullptr;
    Atom opacity = None;
    XErrorHandler previous_handler = nullptr;
};

FadeWatcher::FadeWatcher() : state_(new State) {}

namespace {
// Errors are noted, never fatal: a window that went away while it was read (the program
// ended) must not end the test.
bool redirect_refused = false;
// Xlib passes no user data to an error handler, hence the file-level flag; it ignores the return
// value.
int NoteError(Display*, XErrorEvent* error) {
    if (error->error_code == BadAccess) redirect_refused = true;
    return 0;
}
}  // namespace

FadeWatcher::~FadeWatcher() {
    if (state_->display) {
        // Closed before the old handler returns, because closing syncs with the server and may
        // still deliver errors.
        XCloseDisplay(state_->display);
        XSetErrorHandler(state_->previous_handler);
    }
    delete state_;
}

bool FadeWatcher::Start(std::string* why) {
    state_->display = XOpenDisplay(nullptr);
    if (state_->display == nullptr) {
        *why = std::string("cannot open display ") + XDisplayName(nullptr);
        return false;
    }
    Display* display = state_->display;
    state_->opacity = XInternAtom(display, "_NET_WM_WINDOW_OPACITY", False);
    // Only one client may redirect the root's map requests: BadAccess when one already does.
    redirect_refused = false;
    // Installed before the selection below: Xlib's default handler would end the process on
    // BadAccess.
    state_->previous_handler = XSetErrorHandler(NoteError);
    XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask);
    // Errors arrive asynchronously; the round trip makes sure a refusal has been noted before the
    // flag is read.
    XSync(display, False);
    if (redirect_refused) *why = "another client manages the windows of this display";
    return !redirect_refused;
}

FadeRecord FadeWatcher::Watch(double seconds) {
    FadeRecord record;
    Display* display = state_->display;
    if (display == nullptr) return record;
    const Window root = DefaultRootWindow(display);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        // XPending comes first because events may already sit in Xlib's queue, where poll on the
        // socket cannot see them. The 5 ms wait lets the loop recheck its deadline, which a
        // blocking XNextEvent would not.
        if (XPending(display) == 0) {
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, 5);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
            case MapRequest: {
                const Window window = event.xmaprequest.window;
                if (record.window == 0) {
                    // The client waits for its map while the request is held: what the
                    // opacity is now is what a compositor would first show.
                    record.window = window;
                    record.alpha_at_show = Alpha(display, window, state_->opacity);
                    // Selected before the window is mapped, so that no change made once it is
                    // shown goes unreported.
                    XSelectInput(display, window, PropertyChangeMask);
                    // Back to an unmanaged display: later requests are carried out directly.
                    XSelectInput(display, root, NoEventMask);
                }
                // Outside the first-window branch: requests already redirected before the role was
                // given up must be answered too, or those windows would stay hidden.
                XMapWindow(display, window);
                XFlush(display);
                break;
            }
            case ConfigureRequest: {
                const XConfigureRequestEvent& request = event.xconfigurerequest;
                XWindowChanges changes{};
                changes.x = request.x;
                changes.y = request.y;
                changes.width = request.width;
                changes.height = request.height;
                changes.border_width = request.border_width;
                changes.sibling = request.above;
                changes.stack_mode = request.detail;
                // The server leaves a redirected configure request undone, so it is repeated as
                // asked. The value mask selects the fields that count, which is why all of them
                // can be copied.
                XConfigureWindow(display, request.window, static_cast<unsigned>(request.value_mask),
                                 &changes);
                XFlush(display);
                break;
            }
            case PropertyNotify:
                if (event.xproperty.window == record.window &&
                    event.xproperty.atom == state_->opacity) {
                    ++record.changes;
                    // The event carries no value, so the property is read again. Deleting it also
                    // counts as a change and reads as 255.
                    record.alphas.push_back(Alpha(display, record.window, state_->opacity));
                }
                break;
            default:
                break;
        }
    }
    return record;
}
