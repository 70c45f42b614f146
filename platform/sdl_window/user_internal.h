// What the SDL window layer (window_sdl.cpp) and its GDI drawing (gdi_sdl.cpp) both need,
// kept below both (user_internal.cpp): the live windows, their one device context each,
// the GDI objects with the stock ones, and filling with a colour. Main thread only.
#pragma once

#ifndef _WIN32
#include <SDL.h>
#include <SDL_ttf.h>

#include <vector>

#include "platform/sdl_window/user.h"

namespace sdl_user {

struct GdiObject {
    enum class Kind { font, brush, pen } kind;
    COLORREF color = 0;        // brushes and pens
    bool empty = false;        // NULL_BRUSH / NULL_PEN: draws nothing
    TTF_Font* font = nullptr;  // fonts; lives until the process ends (no DeleteObject)
    bool antialiased = true;
};

struct Window;

// Every window owns one device context for its life (as CS_OWNDC), drawing into the
// window's SDL surface.
struct DeviceContext {
    Window* window = nullptr;
    COLORREF text_color = 0x000000;
    COLORREF bk_color = 0xFFFFFF;
    UINT text_align = TA_LEFT | TA_TOP;
    GdiObject* font = nullptr;
    GdiObject* brush = nullptr;  // set to the white stock brush at creation
    GdiObject* pen = nullptr;    // set to the black stock pen at creation
};

struct WindowClass;

struct Window {
    SDL_Window* sdl = nullptr;  // null for a window made without a display
    SDL_Point headless_size{};  // the client size of such a window
    const WindowClass* window_class = nullptr;
    WNDPROC proc = nullptr;
    DeviceContext dc;
    bool visible = false;
    // The update region, kept as one bounding rectangle in client pixels.
    bool invalid = false;
    bool erase = false;
    RECT update{};
};

struct WindowClass {
    char name[256];
    UINT style;
    WNDPROC proc;
    HBRUSH background;
};

// The live windows, oldest first: CreateWindowExA adds, DestroyWindow removes.
extern std::vector<Window*> windows;

// The live window behind a handle, or null for a destroyed or foreign one.
Window* FindWindow(HWND handle);
// The live window whose device context this is, or null.
Window* FindWindowOfDc(HDC dc);
inline HWND Handle(Window* window) {
    return reinterpret_cast<HWND>(window);
}
inline HDC DcHandle(Window* window) {
    return reinterpret_cast<HDC>(&window->dc);
}

// Calls the window's procedure at once (SendMessage).
LRESULT SendToWindow(Window* window, UINT message, WPARAM wparam, LPARAM lparam);

// The window's drawing surface (null when the driver has none) and its presentation.
SDL_Surface* WindowSurface(Window* window);
void PresentWindow(Window* window);

// The stock objects (GetStockObject), which the device contexts start with; null for an
// index that is not one.
GdiObject* StockBrush(int index);
GdiObject* StockPen(int index);
// Fills the pixels x in [left, right), y in [top, bottom) with a colour, within the clip.
void Fill(SDL_Surface* surface, int left, int top, int right, int bottom, COLORREF color);
// Fills `rect` (client pixels, right and bottom exclusive) with a brush; no-op for none.
void FillWithBrush(Window* window, const RECT& rect, GdiObject* brush);

}  // namespace sdl_user
#endif
