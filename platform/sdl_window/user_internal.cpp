// The records that the window calls and the GDI calls share: the list of live windows with
// the lookups from a handle, the stock GDI objects, and filling a surface with a colour. Main
// thread only.
#ifndef _WIN32
#include "platform/sdl_window/user_internal.h"

namespace sdl_user {
namespace {

// Turns handles back into live records and colours into pixels. The lookups walk one shared list
// of windows; a brush fill goes from FillWithBrush through WindowSurface to Fill, and
// PresentWindow then puts the surface on screen. The stock objects are static, so every device
// context can point at the same ones.
GdiObject stock_white_brush{GdiObject::Kind::brush, 0xFFFFFF};
GdiObject stock_black_brush{GdiObject::Kind::brush, 0x000000};
GdiObject stock_null_brush{GdiObject::Kind::brush, 0, true};
GdiObject stock_white_pen{GdiObject::Kind::pen, 0xFFFFFF};
GdiObject stock_black_pen{GdiObject::Kind::pen, 0x000000};
GdiObject stock_null_pen{GdiObject::Kind::pen, 0, true};

Uint32 MapColor(const SDL_Surface* surface, COLORREF color) {
    return SDL_MapRGB(surface->format, GetRValue(color), GetGValue(color), GetBValue(color));
}

}  // namespace

std::vector<Window*> windows;

// Compares addresses without dereferencing the handle, so a destroyed window's handle can be
// passed in.
Window* FindWindow(HWND handle) {
    for (Window* window : windows)
        if (Handle(window) == handle) return window;
    return nullptr;
}

Window* FindWindowOfDc(HDC dc) {
    for (Window* window : windows)
        if (DcHandle(window) == dc) return window;
    return nullptr;
}

// The procedure may destroy the window (DefWindowProcA does on WM_CLOSE), so look the handle up
// again before using the record afterwards.
LRESULT SendToWindow(Window* window, UINT message, WPARAM wparam, LPARAM lparam) {
    return window->proc(Handle(window), message, wparam, lparam);
}

// Asked for anew each time, because resizing the window invalidates SDL's earlier surface.
SDL_Surface* WindowSurface(Window* window) {
    return window->sdl != nullptr ? SDL_GetWindowSurface(window->sdl) : nullptr;
}

// A hidden window is skipped; its pixels wait in the surface.
void PresentWindow(Window* window) {
    if (window->visible && WindowSurface(window) != nullptr) SDL_UpdateWindowSurface(window->sdl);
}

GdiObject* StockBrush(int index) {
    switch (index) {
        case WHITE_BRUSH:
            return &stock_white_brush;
        case BLACK_BRUSH:
            return &stock_black_brush;
        case NULL_BRUSH:
            return &stock_null_brush;
        default:
            return nullptr;
    }
}

GdiObject* StockPen(int index) {
    switch (index) {
        case WHITE_PEN:
            return &stock_white_pen;
        case BLACK_PEN:
            return &stock_black_pen;
        case NULL_PEN:
            return &stock_null_pen;
        default:
            return nullptr;
    }
}

void Fill(SDL_Surface* surface, int left, int top, int right, int bottom, COLORREF color) {
    if (right <= left || bottom <= top) return;
    // Exclusive edges become a size: left 10 and right 13 give width 3, pixels 10 to 12.
    SDL_Rect area{left, top, right - left, bottom - top};
    SDL_FillRect(surface, &area, MapColor(surface, color));
}

void FillWithBrush(Window* window, const RECT& rect, GdiObject* brush) {
    SDL_Surface* surface = WindowSurface(window);
    // The null brush holds colour 0, so without the empty test it would paint black.
    if (surface == nullptr || brush == nullptr || brush->empty) return;
    Fill(surface, rect.left, rect.top, rect.right, rect.bottom, brush->color);
}

}  // namespace sdl_user
#endif
