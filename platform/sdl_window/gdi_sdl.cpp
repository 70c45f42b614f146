// GDI painting over SDL2 surfaces: stock and solid brushes, the stock pens, TrueType fonts
// found through fontconfig and drawn with SDL_ttf, text and rectangles. Main thread only;
// see user.h for how each call differs from the real one.
#ifndef _WIN32
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/sdl_window/user.h"
#include "platform/sdl_window/user_internal.h"

namespace sdl_user {
namespace {

SDL_Color ToSdlColor(COLORREF color) {
    return SDL_Color{GetRValue(color), GetGValue(color), GetBValue(color), 255};
}

bool EnsureTtf() {
    static int state = 0;  // 0 untried, 1 ready, -1 failed
    if (state == 0) {
        state = TTF_Init() == 0 ? 1 : -1;
        if (state < 0) std::fprintf(stderr, "vokze: no font rendering: %s\n", TTF_GetError());
    }
    return state > 0;
}

// The file and face index of the installed font closest to a face name, through
// fontconfig's usual matching (aliases such as "Times New Roman" to a metric-compatible
// face). False when fontconfig finds nothing.
bool ResolveFace(const char* face, int weight, bool italic, std::string* file, int* index) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(face ? face : ""));
    if (pattern == nullptr) return false;
    if (weight >= FW_SEMIBOLD) FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
    if (italic) FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ITALIC);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return false;
    FcChar8* path = nullptr;
    bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
    if (found) *file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
    FcPatternDestroy(match);
    return found;
}

}  // namespace
}  // namespace sdl_user

using namespace sdl_user;

HGDIOBJ WINAPI GetStockObject(int index) {
    if (GdiObject* brush = StockBrush(index)) return brush;
    return StockPen(index);
}

HFONT WINAPI CreateFontA(int height, int, int, int, int weight, DWORD italic, DWORD underline,
                         DWORD strike_out, DWORD, DWORD, DWORD, DWORD quality, DWORD,
                         LPCSTR face_name) {
    if (!EnsureTtf()) return nullptr;
    std::string file;
    int index = 0;
    if (!ResolveFace(face_name, weight, italic != 0, &file, &index)) {
        std::fprintf(stderr, "vokze: no font for \"%s\"\n", face_name ? face_name : "");
        return nullptr;
    }
    // GDI heights: positive is the cell height (ascent + descent), negative the em height,
    // 0 a default. SDL_ttf's point size at 72 dpi is the em height in pixels.
    int em = height < 0 ? -height : 0;
    int cell = height > 0 ? height : 16;
    TTF_Font* font = TTF_OpenFontIndex(file.c_str(), em > 0 ? em : cell, index);
    if (font == nullptr) {
        std::fprintf(stderr, "vokze: font %s: %s\n", file.c_str(), TTF_GetError());
        return nullptr;
    }
    if (em == 0) {
        // The largest point size whose cell height does not exceed the GDI cell height
        // (the cell is taller than the em for every usual face, so start at the cell).
        int size = cell;
        while (size > 1 && TTF_FontHeight(font) > cell)
            TTF_SetFontSize(font, --size);
        while (true) {
            TTF_SetFontSize(font, size + 1);
            if (TTF_FontHeight(font) > cell) break;
            ++size;
        }
        TTF_SetFontSize(font, size);
    }
    int styles = TTF_STYLE_NORMAL;
    if (underline) styles |= TTF_STYLE_UNDERLINE;
    if (strike_out) styles |= TTF_STYLE_STRIKETHROUGH;
    TTF_SetFontStyle(font, styles);
    auto* object = new GdiObject{GdiObject::Kind::font};
    object->font = font;
    object->antialiased = quality != NONANTIALIASED_QUALITY;
    return reinterpret_cast<HFONT>(object);
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    auto* brush = new GdiObject{GdiObject::Kind::brush, color & 0xFFFFFF};
    return reinterpret_cast<HBRUSH>(brush);
}

HDC WINAPI BeginPaint(HWND handle, LPPAINTSTRUCT paint) {
    Window* window = FindWindow(handle);
    if (window == nullptr || paint == nullptr) return nullptr;
    *paint = PAINTSTRUCT{};
    paint->hdc = DcHandle(window);
    paint->rcPaint = window->invalid ? window->update : RECT{0, 0, 0, 0};
    if (SDL_Surface* surface = WindowSurface(window)) {
        const RECT& r = paint->rcPaint;
        SDL_Rect clip{r.left, r.top, r.right - r.left, r.bottom - r.top};
        SDL_SetClipRect(surface, &clip);
    }
    if (window->invalid && window->erase) {
        window->erase = false;
        // fErase stays TRUE when the procedure did not erase the background itself.
        paint->fErase =
            SendToWindow(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) == 0
                ? TRUE
                : FALSE;
        window = FindWindow(handle);
        if (window == nullptr) return nullptr;
    }
    window->invalid = false;
    return paint->hdc;
}

BOOL WINAPI EndPaint(HWND handle, const PAINTSTRUCT*) {
    Window* window = FindWindow(handle);
    if (window == nullptr) return FALSE;
    if (SDL_Surface* surface = WindowSurface(window)) SDL_SetClipRect(surface, nullptr);
    PresentWindow(window);
    return TRUE;
}

COLORREF WINAPI SetTextColor(HDC dc, COLORREF color) {
    Window* window = FindWindowOfDc(dc);
    if (window == nullptr) return 0xFFFFFFFF;  // CLR_INVALID
    return std::exchange(window->dc.text_color, color & 0xFFFFFF);
}

COLORREF WINAPI SetBkColor(HDC dc, COLORREF color) {
    Window* window = FindWindowOfDc(dc);
    if (window == nullptr) return 0xFFFFFFFF;  // CLR_INVALID
    return std::exchange(window->dc.bk_color, color & 0xFFFFFF);
}

UINT WINAPI SetTextAlign(HDC dc, UINT align) {
    Window* window = FindWindowOfDc(dc);
    if (window == nullptr) return 0xFFFFFFFF;  // GDI_ERROR
    return std::exchange(window->dc.text_align, align);
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ handle) {
    Window* window = FindWindowOfDc(dc);
    auto* object = static_cast<GdiObject*>(handle);
    if (window == nullptr || object == nullptr) return nullptr;
    GdiObject** slot = nullptr;
    switch (object->kind) {
        case GdiObject::Kind::font:
            slot = &window->dc.font;
            break;
        case GdiObject::Kind::brush:
            slot = &window->dc.brush;
            break;
        case GdiObject::Kind::pen:
            slot = &window->dc.pen;
            break;
    }
    return std::exchange(*slot, object);
}

BOOL WINAPI TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
    Window* window = FindWindowOfDc(dc);
    if (window == nullptr || text == nullptr || length < 0) return FALSE;
    const DeviceContext& state = window->dc;
    SDL_Surface* surface = WindowSurface(window);
    if (surface == nullptr || state.font == nullptr || state.font->font == nullptr) return FALSE;
    if (length == 0) return TRUE;
    std::string line(text, static_cast<size_t>(length));
    TTF_Font* font = state.font->font;
    SDL_Color fg = ToSdlColor(state.text_color);
    SDL_Color bg = ToSdlColor(state.bk_color);
    // Shaded text is antialiased against the opaque background colour; solid text is
    // drawn with a colour key, so its cell is filled with the background first.
    SDL_Surface* glyphs = state.font->antialiased
                              ? TTF_RenderText_Shaded(font, line.c_str(), fg, bg)
                              : TTF_RenderText_Solid(font, line.c_str(), fg);
    if (glyphs == nullptr) return FALSE;
    int width = glyphs->w;
    int height = glyphs->h;
    int left = x;
    switch (state.text_align & TA_CENTER) {
        case TA_CENTER:
            left = x - width / 2;
            break;  // width >= 0: rounds down
        case TA_RIGHT:
            left = x - width;
            break;
        default:
            break;
    }
    int top = y;
    switch (state.text_align & TA_BASELINE) {
        case TA_BASELINE:
            top = y - TTF_FontAscent(font);
            break;
        case TA_BOTTOM:
            top = y - height;
            break;
        default:
            break;
    }
    if (!state.font->antialiased)
        Fill(surface, left, top, left + width, top + height, state.bk_color);
    SDL_Rect target{left, top, width, height};
    int result = SDL_BlitSurface(glyphs, nullptr, surface, &target);
    SDL_FreeSurface(glyphs);
    return result == 0 ? TRUE : FALSE;
}

BOOL WINAPI Rectangle(HDC dc, int left, int top, int right, int bottom) {
    Window* window = FindWindowOfDc(dc);
    if (window == nullptr) return FALSE;
    SDL_Surface* surface = WindowSurface(window);
    if (surface == nullptr) return FALSE;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (left == right || top == bottom) return TRUE;
    const GdiObject* brush = window->dc.brush;
    const GdiObject* pen = window->dc.pen;
    if (pen == nullptr || pen->empty) {
        // Without a pen GDI fills one pixel less on the right and at the bottom.
        if (brush != nullptr && !brush->empty)
            Fill(surface, left, top, right - 1, bottom - 1, brush->color);
        return TRUE;
    }
    // The 1-pixel outline covers the outermost pixels of [left, right) x [top, bottom);
    // the brush fills what lies inside it.
    if (brush != nullptr && !brush->empty)
        Fill(surface, left + 1, top + 1, right - 1, bottom - 1, brush->color);
    Fill(surface, left, top, right, top + 1, pen->color);
    Fill(surface, left, bottom - 1, right, bottom, pen->color);
    Fill(surface, left, top, left + 1, bottom, pen->color);
    Fill(surface, right - 1, top, right, bottom, pen->color);
    return TRUE;
}
#endif
