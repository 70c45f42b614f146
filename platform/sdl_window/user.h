// The Win32 windowing and GDI subset that the shell is written against, over SDL2, SDL2_ttf
// and fontconfig (window_sdl.cpp and gdi_sdl.cpp, over the records both share in
// user_internal.cpp). Included through platform/win32_user.h.
//
// What each call does here, and how it differs from the real one:
//
// Windows and messages (window_sdl.cpp)
// - [x] RegisterClassA: keeps the class in a table (name compared case-insensitively). Only
//       lpfnWndProc, style, hbrBackground and lpszClassName are used; the rest is ignored.
//       Registering a name twice fails (returns 0), as in Win32.
// - [x] CreateWindowExA: an SDL window, created hidden, with a persistent software surface
//       as its one device context (every class behaves as CS_OWNDC). WS_POPUP makes it
//       borderless and WS_EX_TOPMOST always on top; it is in the taskbar and the window list
//       unless it is a WS_EX_TOOLWINDOW (a popup is listed, as on Win32). A WS_EX_LAYERED
//       window gets alpha 0 while still hidden, so that a compositor never shows it opaque
//       (Win32 shows a layered window only once SetLayeredWindowAttributes has been called).
//       Position and size are client coordinates (a popup has no frame). WM_CREATE (with a
//       CREATESTRUCTA) is sent during the call; -1 from it destroys the window and returns
//       null; then WS_VISIBLE shows it. No WM_NCCREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW or
//       WM_ACTIVATE is sent. Parent, menu and instance are ignored; every window is a
//       top-level window. Without a display the window is a record with nothing on screen:
//       it gets its messages (so a quit request closes it), draws nowhere, and
//       SetLayeredWindowAttributes and MoveWindow return FALSE for it. Null only when SDL
//       refuses to make a window on the display.
// - [x] DestroyWindow: sends WM_DESTROY, closes the SDL window and drops the window's
//       messages still in the queue.
// - [x] SetLayeredWindowAttributes: LWA_ALPHA only, as SDL_SetWindowOpacity (visible only
//       with a compositor); the colour key is ignored. Where the video driver cannot do it
//       the call returns FALSE and says so once on stderr; the window stays opaque.
//       Under X11 the alpha is the window's _NET_WM_WINDOW_OPACITY (alpha / 255 of the full
//       32-bit scale; removed at 255).
// - [x] ShowWindow: SW_HIDE hides, every other command shows; returns the previous
//       visibility. No minimise or maximise.
// - [x] SetFocus: gives the window the keyboard focus (raising it where the driver cannot
//       set focus alone); returns the window that had it according to this layer. No
//       WM_SETFOCUS/WM_KILLFOCUS messages.
// - [x] UpdateWindow: sends WM_PAINT at once when the window has an update region, and then
//       always presents the window's surface, so that what was painted before the system
//       had mapped the window also reaches the screen.
// - [x] InvalidateRect: the update region is a single rectangle (the bounding box of
//       everything invalidated); a null window invalidates all windows.
// - [x] PeekMessageA: one queue for the whole program (one thread). Each call pumps SDL's
//       events and translates them: keys become WM_KEYDOWN/WM_KEYUP (WM_SYSKEYDOWN/UP
//       while Alt is held) with Win32 virtual-key codes (letters and digits from the key's
//       symbol, the rest from its position on a US keyboard) and the scan code in lparam;
//       mouse buttons become WM_[LRM]BUTTONDOWN/UP and motion WM_MOUSEMOVE, with the client
//       position packed in lparam (x low 16 bits, y high 16 bits) and MK_ flags in wparam;
//       a window's close request and SDL's quit request (also SIGINT/SIGTERM, with or without a
//       display) become WM_CLOSE for each window. While the left button is held after a press in a
//       window, every call reads the global cursor and posts WM_MOUSEMOVE to that window whenever
//       it moved, and SDL's own motion events are not used (they can repeat stale positions after
//       the window moved). WM_PAINT is generated when nothing else waits and a window has an update
//       region. The window and range filters work; WM_QUIT is never generated (there is no
//       PostQuitMessage). No double clicks, wheel, WM_CHAR, WM_TIMER or non-client messages.
//       Uncovered parts of a window are restored from its surface, not repainted.
// - [x] DispatchMessageA: calls the window procedure of msg->hwnd; messages for no window or
//       for a destroyed one are dropped (result 0).
// - [x] DefWindowProcA: WM_CLOSE destroys the window; WM_ERASEBKGND fills the update
//       rectangle with the class brush; WM_PAINT validates; Alt+F4 (WM_SYSKEYDOWN) sends
//       WM_CLOSE; everything else returns 0.
// - [x] GetCursorPos: the global cursor position (SDL_GetGlobalMouseState); FALSE without a
//       display.
// - [x] MoveWindow: moves (and resizes) the window; a size change invalidates it with erase;
//       with repaint TRUE the surface is presented at once.
// - [x] GetSystemMetrics: SM_CXSCREEN and SM_CYSCREEN from the bounds of the first display;
//       every other index, and every index without a display, gives 0.
//
// GDI (gdi_sdl.cpp); a device context is the window's surface, colours are COLORREF
// 0x00BBGGRR as in Win32, coordinates are client pixels, and there is no mapping mode.
// - [x] GetStockObject: WHITE_BRUSH, BLACK_BRUSH, NULL_BRUSH, WHITE_PEN, BLACK_PEN, NULL_PEN;
//       other indexes give null.
// - [x] CreateFontA: the face name is resolved through fontconfig (the closest installed
//       face, e.g. Liberation Serif for "Times New Roman"). A positive height is the cell
//       height: the point size is the largest whose TTF_FontHeight does not exceed it
//       (Liberation Serif: 36 for 40); a negative height is the character (em) height; 0
//       gives a 16-pixel cell. Width, escapement, orientation, charset, precision and
//       pitch-and-family are ignored; weight >= FW_SEMIBOLD, italic, underline and
//       strike-out are synthesised by SDL_ttf. Antialiased unless NONANTIALIASED_QUALITY.
//       Null when the face cannot be resolved or opened (one line on stderr).
// - [x] CreateSolidBrush.
// - [x] BeginPaint/EndPaint: BeginPaint sends WM_ERASEBKGND first when the region was
//       invalidated with erase, clips drawing to the update rectangle and validates the
//       window; EndPaint presents the surface. The PAINTSTRUCT's reserved fields are zero.
// - [x] SetTextColor, SetBkColor: return the previous colour. The background mode is always
//       OPAQUE (there is no SetBkMode): text cells are filled with the background colour.
// - [x] SetTextAlign: TA_LEFT/TA_CENTER/TA_RIGHT with TA_TOP/TA_BOTTOM/TA_BASELINE;
//       TA_UPDATECP and the reading-order flags are ignored.
// - [x] SelectObject: fonts, brushes and pens; returns the object it replaced. A DC starts
//       with no font (TextOutA then draws nothing and returns FALSE), the white brush and
//       the black pen, as Win32's (except the system font).
// - [x] TextOutA: one line, no tabs or control characters interpreted.
// - [x] Rectangle: filled with the selected brush and outlined with the selected pen, which
//       is always 1 pixel wide; right and bottom are exclusive as in GDI; reversed corners
//       are put in order; an empty rectangle draws nothing.
// - [ ] DeleteObject, GetDC/ReleaseDC, pens other than the stock ones: not provided.
//
#pragma once

#include "platform/posix/types.h"

using ATOM = WORD;
using COLORREF = DWORD;  // 0x00BBGGRR
using HWND = struct HWND__*;
using HDC = struct HDC__*;
using HMENU = struct HMENU__*;
using HICON = struct HICON__*;
using HCURSOR = HICON;
using HGDIOBJ = void*;
using HFONT = struct HFONT__*;
using HBRUSH = struct HBRUSH__*;
using HPEN = struct HPEN__*;

using WNDPROC = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

struct POINT {
    LONG x;
    LONG y;
};
using LPPOINT = POINT*;

struct RECT {
    LONG left;
    LONG top;
    LONG right;   // exclusive
    LONG bottom;  // exclusive
};
using LPRECT = RECT*;

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

struct CREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;  // timeGetTime() when the message was queued
    POINT pt;    // cursor position in screen coordinates
};
using LPMSG = MSG*;

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

// Window and class styles.
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_EX_TOPMOST = 0x00000008u;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080u;
constexpr DWORD WS_EX_LAYERED = 0x00080000u;
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_OWNDC = 0x0020;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// Messages.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;

// wparam of the mouse messages.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// Virtual-key codes used by name (letters and digits are their upper-case ASCII codes).
constexpr WPARAM VK_BACK = 0x08;
constexpr WPARAM VK_TAB = 0x09;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_SHIFT = 0x10;
constexpr WPARAM VK_CONTROL = 0x11;
constexpr WPARAM VK_MENU = 0x12;  // Alt
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_SPACE = 0x20;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;
constexpr WPARAM VK_F1 = 0x70;
constexpr WPARAM VK_F4 = 0x73;

// PeekMessageA, ShowWindow, SetLayeredWindowAttributes, GetSystemMetrics.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;
constexpr DWORD LWA_ALPHA = 0x00000002u;
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;

// CreateFontA.
constexpr int FW_DONTCARE = 0;
constexpr int FW_NORMAL = 400;
constexpr int FW_SEMIBOLD = 600;
constexpr int FW_BOLD = 700;
constexpr DWORD ANSI_CHARSET = 0;
constexpr DWORD OUT_TT_PRECIS = 4;
constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
constexpr DWORD DEFAULT_QUALITY = 0;
constexpr DWORD NONANTIALIASED_QUALITY = 3;
constexpr DWORD ANTIALIASED_QUALITY = 4;

// SetTextAlign: one horizontal and one vertical choice.
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;

#define LOWORD(l) (static_cast<WORD>(static_cast<std::uintptr_t>(l) & 0xFFFF))
#define HIWORD(l) (static_cast<WORD>((static_cast<std::uintptr_t>(l) >> 16) & 0xFFFF))
#define MAKELPARAM(lo, hi)                                           \
    (static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(lo)) | \
                         (static_cast<DWORD>(static_cast<WORD>(hi)) << 16)))
#define RGB(r, g, b)                                                                               \
    (static_cast<COLORREF>(static_cast<BYTE>(r) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | \
                           (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(c) (static_cast<BYTE>((c)&0xFF))
#define GetGValue(c) (static_cast<BYTE>(((c) >> 8) & 0xFF))
#define GetBValue(c) (static_cast<BYTE>(((c) >> 16) & 0xFF))

// Windows and messages.
ATOM WINAPI RegisterClassA(const WNDCLASSA* window_class);
HWND WINAPI CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param);
BOOL WINAPI DestroyWindow(HWND window);
BOOL WINAPI SetLayeredWindowAttributes(HWND window, COLORREF key, BYTE alpha, DWORD flags);
BOOL WINAPI ShowWindow(HWND window, int command);
HWND WINAPI SetFocus(HWND window);
BOOL WINAPI UpdateWindow(HWND window);
BOOL WINAPI InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filter_min, UINT filter_max, UINT remove);
LRESULT WINAPI DispatchMessageA(const MSG* msg);
LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
BOOL WINAPI GetCursorPos(LPPOINT point);
BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
int WINAPI GetSystemMetrics(int index);

// GDI.
HGDIOBJ WINAPI GetStockObject(int index);
HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight,
                         DWORD italic, DWORD underline, DWORD strike_out, DWORD charset,
                         DWORD out_precision, DWORD clip_precision, DWORD quality,
                         DWORD pitch_and_family, LPCSTR face_name);
HBRUSH WINAPI CreateSolidBrush(COLORREF color);
HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT* paint);
COLORREF WINAPI SetTextColor(HDC dc, COLORREF color);
COLORREF WINAPI SetBkColor(HDC dc, COLORREF color);
UINT WINAPI SetTextAlign(HDC dc, UINT align);
HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
BOOL WINAPI TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
BOOL WINAPI Rectangle(HDC dc, int left, int top, int right, int bottom);
