// Win32 windows and the message loop over SDL2: classes, top-level windows on SDL windows
// with a software surface each, and one message queue fed from SDL's events. Main thread
// only; see user.h for how each call differs from the real one.
#ifndef _WIN32
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/posix/timer.h"
#include "platform/sdl_window/user.h"
#include "platform/sdl_window/user_internal.h"

namespace sdl_user {
namespace {

std::vector<WindowClass*> classes;
std::deque<MSG> queue;
Window* focus_window = nullptr;

// The window that took a left-button press, while the button is held: the queue then
// follows the global cursor for it (see TrackDrag).
Window* drag_window = nullptr;
int drag_last_x = 0;
int drag_last_y = 0;

enum class Video { untried, ready, failed };
Video video = Video::untried;
// Without a display, SDL's event queue alone: it turns SIGINT and SIGTERM into its quit
// request, which reaches the windows (records with nothing on screen) as WM_CLOSE.
bool quit_events = false;

void StartQuitEvents() {
    quit_events = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
}

// Opens SDL's video subsystem once. Without a display SDL falls back to its offscreen
// driver, which would run the program invisibly: unless that driver was asked for, it
// counts as no display, and the window calls then fail as they would without a desktop.
bool EnsureVideo() {
    if (video != Video::untried) return video == Video::ready;
    video = Video::failed;
    // Let a compositor apply the layered alpha, deliver the click that focuses the window
    // as a button press (as Win32 does), and leave the screen saver alone.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "vokze: no display: %s\n", SDL_GetError());
        StartQuitEvents();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    if ((wanted == nullptr || *wanted == '\0') && driver != nullptr &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        std::fprintf(stderr, "vokze: no display: only SDL's %s video driver is available\n",
                     driver);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        StartQuitEvents();
        return false;
    }
    video = Video::ready;
    return true;
}

Window* FromSdlId(Uint32 id) {
    SDL_Window* sdl = SDL_GetWindowFromID(id);
    if (sdl == nullptr) return nullptr;
    for (Window* window : windows)
        if (window->sdl == sdl) return window;
    return nullptr;
}

LRESULT Send(Window* window, UINT message, WPARAM wparam, LPARAM lparam) {
    return SendToWindow(window, message, wparam, lparam);
}

POINT GlobalCursor() {
    int x = 0;
    int y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    return POINT{x, y};
}

void Post(Window* window, UINT message, WPARAM wparam, LPARAM lparam, POINT pt) {
    queue.push_back(MSG{Handle(window), message, wparam, lparam, timeGetTime(), pt});
}

// The MK_ flags of a mouse message: held buttons and modifier keys.
WPARAM MouseKeys() {
    Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    SDL_Keymod mods = SDL_GetModState();
    WPARAM keys = 0;
    if (buttons & SDL_BUTTON_LMASK) keys |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK) keys |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK) keys |= MK_MBUTTON;
    if (mods & KMOD_SHIFT) keys |= MK_SHIFT;
    if (mods & KMOD_CTRL) keys |= MK_CONTROL;
    return keys;
}

// While the left button is held, posts WM_MOUSEMOVE whenever the global cursor moved.
// SDL's window-relative motion events are not enough here: after the window itself moved
// under a resting cursor they repeat the same relative position, and some X servers never
// send them for synthetic pointer moves.
void TrackDrag() {
    if (drag_window == nullptr) return;
    POINT cursor = GlobalCursor();
    if (cursor.x == drag_last_x && cursor.y == drag_last_y) return;
    drag_last_x = cursor.x;
    drag_last_y = cursor.y;
    int wx = 0;
    int wy = 0;
    SDL_GetWindowPosition(drag_window->sdl, &wx, &wy);
    Post(drag_window, WM_MOUSEMOVE, MouseKeys() | MK_LBUTTON,
         MAKELPARAM(cursor.x - wx, cursor.y - wy), cursor);
}

// Win32 virtual-key codes of the keys that are neither letters, digits nor function keys, by
// their position on a US keyboard.
struct KeyCode {
    SDL_Scancode scancode;
    WPARAM vk;
};
constexpr KeyCode KEY_CODES[] = {
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE},   {SDL_SCANCODE_RETURN, VK_RETURN},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN}, {SDL_SCANCODE_BACKSPACE, VK_BACK},
    {SDL_SCANCODE_TAB, VK_TAB},         {SDL_SCANCODE_SPACE, VK_SPACE},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT},    {SDL_SCANCODE_RSHIFT, VK_SHIFT},
    {SDL_SCANCODE_LCTRL, VK_CONTROL},   {SDL_SCANCODE_RCTRL, VK_CONTROL},
    {SDL_SCANCODE_LALT, VK_MENU},       {SDL_SCANCODE_RALT, VK_MENU},
    {SDL_SCANCODE_LGUI, 0x5B},          {SDL_SCANCODE_RGUI, 0x5C},
    {SDL_SCANCODE_APPLICATION, 0x5D},   {SDL_SCANCODE_PAUSE, 0x13},
    {SDL_SCANCODE_CAPSLOCK, 0x14},      {SDL_SCANCODE_PAGEUP, 0x21},
    {SDL_SCANCODE_PAGEDOWN, 0x22},      {SDL_SCANCODE_END, 0x23},
    {SDL_SCANCODE_HOME, 0x24},          {SDL_SCANCODE_LEFT, VK_LEFT},
    {SDL_SCANCODE_UP, VK_UP},           {SDL_SCANCODE_RIGHT, VK_RIGHT},
    {SDL_SCANCODE_DOWN, VK_DOWN},       {SDL_SCANCODE_PRINTSCREEN, 0x2C},
    {SDL_SCANCODE_INSERT, 0x2D},        {SDL_SCANCODE_DELETE, 0x2E},
    {SDL_SCANCODE_KP_0, 0x60},          {SDL_SCANCODE_KP_MULTIPLY, 0x6A},
    {SDL_SCANCODE_KP_PLUS, 0x6B},       {SDL_SCANCODE_KP_MINUS, 0x6D},
    {SDL_SCANCODE_KP_PERIOD, 0x6E},     {SDL_SCANCODE_KP_DIVIDE, 0x6F},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90},  {SDL_SCANCODE_SCROLLLOCK, 0x91},
    {SDL_SCANCODE_SEMICOLON, 0xBA},     {SDL_SCANCODE_EQUALS, 0xBB},
    {SDL_SCANCODE_COMMA, 0xBC},         {SDL_SCANCODE_MINUS, 0xBD},
    {SDL_SCANCODE_PERIOD, 0xBE},        {SDL_SCANCODE_SLASH, 0xBF},
    {SDL_SCANCODE_GRAVE, 0xC0},         {SDL_SCANCODE_LEFTBRACKET, 0xDB},
    {SDL_SCANCODE_BACKSLASH, 0xDC},     {SDL_SCANCODE_RIGHTBRACKET, 0xDD},
    {SDL_SCANCODE_APOSTROPHE, 0xDE},
};

// Win32 virtual-key code of a key: letters and digits by the symbol the layout gives them,
// everything else by its position on a US keyboard. 0 for keys Win32 has no code for.
WPARAM VirtualKey(const SDL_Keysym& key) {
    // Each range is tested first, so every difference below is small and not negative.
    const auto from = [](WPARAM first, int offset) { return first + static_cast<WPARAM>(offset); };
    if (key.sym >= SDLK_a && key.sym <= SDLK_z) return from('A', key.sym - SDLK_a);
    if (key.sym >= SDLK_0 && key.sym <= SDLK_9) return from('0', key.sym - SDLK_0);
    SDL_Scancode code = key.scancode;
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12)
        return from(VK_F1, code - SDL_SCANCODE_F1);
    if (code >= SDL_SCANCODE_F13 && code <= SDL_SCANCODE_F24)
        return from(0x7C, code - SDL_SCANCODE_F13);
    if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9)
        return from(0x61, code - SDL_SCANCODE_KP_1);
    for (const KeyCode& k : KEY_CODES)
        if (k.scancode == code) return k.vk;
    return 0;
}

void TranslateKey(const SDL_KeyboardEvent& event) {
    Window* window = FromSdlId(event.windowID);
    if (window == nullptr) window = focus_window;
    if (window == nullptr) return;
    WPARAM vk = VirtualKey(event.keysym);
    if (vk == 0) return;
    bool down = event.type == SDL_KEYDOWN;
    bool alt = (event.keysym.mod & KMOD_ALT) != 0 || vk == VK_MENU;
    // lparam: repeat count 1 (bits 0..15), context code (bit 29, Alt held), previous key
    // state (bit 30) and transition state (bit 31). The OEM scan code (bits 16..23) is 0.
    DWORD bits = 1;
    if (alt) bits |= 1u << 29;
    if (!down || event.repeat) bits |= 1u << 30;
    if (!down) bits |= 1u << 31;
    UINT message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    Post(window, message, vk, static_cast<LPARAM>(bits), GlobalCursor());
}

void TranslateButton(const SDL_MouseButtonEvent& event) {
    Window* window = FromSdlId(event.windowID);
    if (window == nullptr) return;
    bool down = event.type == SDL_MOUSEBUTTONDOWN;
    UINT message;
    switch (event.button) {
        case SDL_BUTTON_LEFT:
            message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            break;
        case SDL_BUTTON_RIGHT:
            message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            break;
        case SDL_BUTTON_MIDDLE:
            message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            break;
        default:
            return;
    }
    int wx = 0;
    int wy = 0;
    SDL_GetWindowPosition(window->sdl, &wx, &wy);
    POINT pt{wx + event.x, wy + event.y};
    if (event.button == SDL_BUTTON_LEFT) {
        if (down) {
            // Start following the global cursor from where SDL reads it now, so that a
            // press without motion never produces a move.
            POINT cursor = GlobalCursor();
            drag_window = window;
            drag_last_x = cursor.x;
            drag_last_y = cursor.y;
        } else {
            // The last moves of a drag come before its release.
            TrackDrag();
            drag_window = nullptr;
        }
    }
    Post(window, message, MouseKeys(), MAKELPARAM(event.x, event.y), pt);
}

void TranslateMotion(const SDL_MouseMotionEvent& event) {
    if (drag_window != nullptr) return;  // TrackDrag follows the cursor meanwhile
    Window* window = FromSdlId(event.windowID);
    if (window == nullptr) return;
    int wx = 0;
    int wy = 0;
    SDL_GetWindowPosition(window->sdl, &wx, &wy);
    Post(window, WM_MOUSEMOVE, MouseKeys(), MAKELPARAM(event.x, event.y),
         POINT{wx + event.x, wy + event.y});
}

bool CloseQueued(Window* window) {
    return std::any_of(queue.begin(), queue.end(), [&](const MSG& msg) {
        return msg.hwnd == Handle(window) && msg.message == WM_CLOSE;
    });
}

void Translate(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            TranslateKey(event.key);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            TranslateButton(event.button);
            break;
        case SDL_MOUSEMOTION:
            TranslateMotion(event.motion);
            break;
        case SDL_QUIT:
            for (Window* window : windows)
                if (!CloseQueued(window)) Post(window, WM_CLOSE, 0, 0, GlobalCursor());
            break;
        case SDL_WINDOWEVENT: {
            Window* window = FromSdlId(event.window.windowID);
            if (window == nullptr) break;
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    if (!CloseQueued(window)) Post(window, WM_CLOSE, 0, 0, GlobalCursor());
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                    PresentWindow(window);
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    InvalidateRect(Handle(window), nullptr, TRUE);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    focus_window = window;
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    if (focus_window == window) focus_window = nullptr;
                    break;
                default:
                    break;
            }
            break;
        }
        default:
            break;
    }
}

bool Matches(const MSG& msg, HWND filter, UINT low, UINT high) {
    if (filter != nullptr && msg.hwnd != filter) return false;
    if (low == 0 && high == 0) return true;
    return msg.message >= low && msg.message <= high;
}

void ClientSize(Window* window, int* width, int* height) {
    if (window->sdl == nullptr) {
        *width = window->headless_size.x;
        *height = window->headless_size.y;
        return;
    }
    SDL_GetWindowSize(window->sdl, width, height);
}

}  // namespace
}  // namespace sdl_user

using namespace sdl_user;

ATOM WINAPI RegisterClassA(const WNDCLASSA* window_class) {
    if (window_class == nullptr || window_class->lpszClassName == nullptr ||
        window_class->lpfnWndProc == nullptr)
        return 0;
    if (std::strlen(window_class->lpszClassName) >= sizeof(WindowClass::name)) return 0;
    for (WindowClass* known : classes)
        if (strcasecmp(known->name, window_class->lpszClassName) == 0) return 0;
    auto* entry = new WindowClass{};
    std::strcpy(entry->name, window_class->lpszClassName);
    entry->style = window_class->style;
    entry->proc = window_class->lpfnWndProc;
    entry->background = window_class->hbrBackground;
    classes.push_back(entry);
    // Atoms of registered classes start at 0xC000 in Win32.
    return static_cast<ATOM>(0xC000 + classes.size() - 1);
}

HWND WINAPI CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
    const WindowClass* window_class = nullptr;
    for (WindowClass* known : classes)
        if (class_name != nullptr && strcasecmp(known->name, class_name) == 0) window_class = known;
    if (window_class == nullptr) return nullptr;

    // Without a display the window is a record with nothing on screen (sdl stays null): it
    // still gets its messages, so that a quit request closes it as it would a real one.
    SDL_Window* sdl = nullptr;
    if (EnsureVideo()) {
        // Created hidden; WS_VISIBLE shows it below, once it is set up. In the taskbar and
        // the window list unless it is a tool window (a popup is listed, as on Win32).
        Uint32 flags = SDL_WINDOW_HIDDEN;
        if (style & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
        if (ex_style & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
        if (ex_style & WS_EX_TOOLWINDOW) flags |= SDL_WINDOW_SKIP_TASKBAR;
        int sdl_x = x == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : x;
        int sdl_y = y == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : y;
        // SDL refuses empty windows; Win32 allows them. One pixel is the nearest.
        sdl = SDL_CreateWindow(window_name != nullptr ? window_name : "", sdl_x, sdl_y,
                               std::max(width, 1), std::max(height, 1), flags);
        if (sdl == nullptr) {
            std::fprintf(stderr, "vokze: cannot create a window: %s\n", SDL_GetError());
            return nullptr;
        }
        // The first surface may make SDL re-create the system window (for an accelerated
        // framebuffer), which drops its alpha and maps a fresh, opaque window: taken now, while
        // the window is hidden, so that the one shown is the one kept.
        SDL_GetWindowSurface(sdl);
        // A layered window shows nothing until its alpha is set (Win32 keeps it invisible
        // until SetLayeredWindowAttributes): alpha 0 while it is still hidden, so that a
        // compositor never shows it opaque first. Where the driver cannot, the first
        // SetLayeredWindowAttributes says so.
        if (ex_style & WS_EX_LAYERED) SDL_SetWindowOpacity(sdl, 0.0f);
    }
    auto* window = new Window{};
    window->sdl = sdl;
    window->headless_size = SDL_Point{std::max(width, 1), std::max(height, 1)};
    window->window_class = window_class;
    window->proc = window_class->proc;
    window->dc.window = window;
    window->dc.brush = StockBrush(WHITE_BRUSH);
    window->dc.pen = StockPen(BLACK_PEN);
    // A new window needs painting, background first.
    window->invalid = true;
    window->erase = true;
    window->update = RECT{0, 0, std::max(width, 1), std::max(height, 1)};
    windows.push_back(window);

    CREATESTRUCTA create{
        param,       instance,   menu,    parent, height, width, y, x, static_cast<LONG>(style),
        window_name, class_name, ex_style};
    HWND handle = Handle(window);
    if (Send(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    if (FindWindow(handle) == nullptr) return nullptr;  // destroyed during WM_CREATE
    if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
    return handle;
}

BOOL WINAPI DestroyWindow(HWND handle) {
    Window* window = FindWindow(handle);
    if (window == nullptr) return FALSE;
    Send(window, WM_DESTROY, 0, 0);
    if (FindWindow(handle) == nullptr) return TRUE;  // destroyed again during WM_DESTROY
    std::erase_if(queue, [&](const MSG& msg) { return msg.hwnd == handle; });
    if (drag_window == window) drag_window = nullptr;
    if (focus_window == window) focus_window = nullptr;
    std::erase(windows, window);
    if (window->sdl != nullptr) SDL_DestroyWindow(window->sdl);
    delete window;
    return TRUE;
}

BOOL WINAPI SetLayeredWindowAttributes(HWND handle, COLORREF, BYTE alpha, DWORD flags) {
    Window* window = FindWindow(handle);
    if (window == nullptr || window->sdl == nullptr) return FALSE;
    if (!(flags & LWA_ALPHA)) return TRUE;
    // alpha 0..255 becomes SDL's opacity 0.0..1.0.
    if (SDL_SetWindowOpacity(window->sdl, alpha / 255.0f) != 0) {
        static bool said = false;
        if (!said) std::fprintf(stderr, "vokze: no window transparency: %s\n", SDL_GetError());
        said = true;
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI ShowWindow(HWND handle, int command) {
    Window* window = FindWindow(handle);
    if (window == nullptr) return FALSE;
    BOOL was_visible = window->visible ? TRUE : FALSE;
    if (command == SW_HIDE) {
        if (window->sdl != nullptr) SDL_HideWindow(window->sdl);
        window->visible = false;
    } else if (!window->visible) {
        if (window->sdl != nullptr) SDL_ShowWindow(window->sdl);
        window->visible = true;
    }
    return was_visible;
}

HWND WINAPI SetFocus(HWND handle) {
    Window* window = FindWindow(handle);
    HWND previous = focus_window != nullptr ? Handle(focus_window) : nullptr;
    if (window == nullptr) return nullptr;
    if (window->sdl != nullptr && SDL_SetWindowInputFocus(window->sdl) != 0)
        SDL_RaiseWindow(window->sdl);
    focus_window = window;
    return previous;
}

BOOL WINAPI UpdateWindow(HWND handle) {
    Window* window = FindWindow(handle);
    if (window == nullptr) return FALSE;
    if (window->invalid) Send(window, WM_PAINT, 0, 0);
    window = FindWindow(handle);
    if (window != nullptr) PresentWindow(window);
    return TRUE;
}

BOOL WINAPI InvalidateRect(HWND handle, const RECT* rect, BOOL erase) {
    if (handle == nullptr) {
        for (Window* window : windows)
            InvalidateRect(Handle(window), rect, erase);
        return TRUE;
    }
    Window* window = FindWindow(handle);
    if (window == nullptr) return FALSE;
    int width = 0;
    int height = 0;
    ClientSize(window, &width, &height);
    RECT area{0, 0, width, height};
    if (rect != nullptr) {
        area.left = std::max(rect->left, LONG{0});
        area.top = std::max(rect->top, LONG{0});
        area.right = std::min(rect->right, static_cast<LONG>(width));
        area.bottom = std::min(rect->bottom, static_cast<LONG>(height));
        if (area.left >= area.right || area.top >= area.bottom) return TRUE;  // nothing left
    }
    if (window->invalid) {
        window->update.left = std::min(window->update.left, area.left);
        window->update.top = std::min(window->update.top, area.top);
        window->update.right = std::max(window->update.right, area.right);
        window->update.bottom = std::max(window->update.bottom, area.bottom);
    } else {
        window->update = area;
    }
    window->invalid = true;
    if (erase) window->erase = true;
    return TRUE;
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND filter, UINT filter_min, UINT filter_max, UINT remove) {
    if (msg == nullptr) return FALSE;
    if (video == Video::ready || quit_events) {
        SDL_PumpEvents();
        TrackDrag();
        SDL_Event event;
        while (SDL_PollEvent(&event))
            Translate(event);
    }
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!Matches(*it, filter, filter_min, filter_max)) continue;
        *msg = *it;
        if (remove & PM_REMOVE) queue.erase(it);
        return TRUE;
    }
    // WM_PAINT only when nothing else waits; it stays until BeginPaint validates.
    for (Window* window : windows) {
        MSG paint{Handle(window), WM_PAINT, 0, 0, timeGetTime(), GlobalCursor()};
        if (window->invalid && Matches(paint, filter, filter_min, filter_max)) {
            *msg = paint;
            return TRUE;
        }
    }
    return FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    if (msg == nullptr) return 0;
    Window* window = FindWindow(msg->hwnd);
    if (window == nullptr) return 0;
    return Send(window, msg->message, msg->wParam, msg->lParam);
}

LRESULT WINAPI DefWindowProcA(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
    Window* window = FindWindow(handle);
    if (window == nullptr) return 0;
    switch (message) {
        case WM_CLOSE:
            DestroyWindow(handle);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(handle, &paint);
            EndPaint(handle, &paint);
            return 0;
        }
        case WM_ERASEBKGND: {
            if (window->window_class->background == nullptr) return 0;
            auto* brush = reinterpret_cast<GdiObject*>(window->window_class->background);
            FillWithBrush(window, window->update, brush);
            return 1;
        }
        case WM_SYSKEYDOWN:
            // Alt+F4 closes, as the system menu's Close does.
            if (wparam == VK_F4 && (lparam & (1 << 29))) Send(window, WM_CLOSE, 0, 0);
            return 0;
        default:
            return 0;
    }
}

BOOL WINAPI GetCursorPos(LPPOINT point) {
    if (point == nullptr || video != Video::ready) return FALSE;
    *point = GlobalCursor();
    return TRUE;
}

BOOL WINAPI MoveWindow(HWND handle, int x, int y, int width, int height, BOOL repaint) {
    Window* window = FindWindow(handle);
    if (window == nullptr || window->sdl == nullptr) return FALSE;
    SDL_SetWindowPosition(window->sdl, x, y);
    int old_width = 0;
    int old_height = 0;
    ClientSize(window, &old_width, &old_height);
    if (width != old_width || height != old_height) {
        SDL_SetWindowSize(window->sdl, std::max(width, 1), std::max(height, 1));
        InvalidateRect(handle, nullptr, TRUE);
    }
    if (repaint) PresentWindow(window);
    return TRUE;
}

int WINAPI GetSystemMetrics(int index) {
    if (index != SM_CXSCREEN && index != SM_CYSCREEN) return 0;
    if (!EnsureVideo()) return 0;
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) != 0) return 0;
    return index == SM_CXSCREEN ? bounds.w : bounds.h;
}
#endif
