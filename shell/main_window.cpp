// The executable song's shell: a small borderless window that fades in, shows the caption
// and a progress bar driven by the clock, can be dragged with the left button, and ends
// the process on Esc, on close, or a second after the song's length has passed.
#include "shell/main_window.h"

#include <cstdint>

#include "platform/win32_kernel.h"
#include "platform/win32_mm.h"
#include "platform/win32_thread.h"
#include "platform/win32_user.h"
#include "player/player.h"
#include "shell/embedded_song.h"
#include "shell/progress.h"
#include "shell/unpack.h"

namespace {

constexpr char CLASS_NAME[] = "quite";
constexpr char CAPTION[] = "vok - ze";
constexpr int CAPTION_LENGTH = 8;
constexpr int WINDOW_WIDTH = 400;
constexpr int WINDOW_HEIGHT = 128;
constexpr int CAPTION_X = 200;  // the centre of the text (TA_CENTER)
constexpr int CAPTION_Y = 40;   // the top of the text cell
constexpr COLORREF WHITE = 0xFFFFFF;
constexpr COLORREF BLACK = 0x000000;
constexpr COLORREF BAR_GREY = 0x333333;
// The fade steps the layered alpha 0, 5, ... 250 (51 steps), and the window stays at 250.
constexpr int FADE_STEP = 5;
constexpr int FADE_END = 255;
constexpr DWORD FADE_DELAY_MS = 10;
constexpr DWORD IDLE_MS = 10;

int32_t app_running = 1;
HWND main_window = nullptr;
HFONT caption_font = nullptr;
HBRUSH bar_brush = nullptr;
int32_t dragging = 0;
// The lparam of the press: client x in the low 16 bits, y in the high 16 bits, each a
// signed 16-bit value.
uint32_t drag_anchor = 0;
float progress = 0.0f;

void Repaint() {
    UpdateWindow(main_window);
}

}  // namespace

void CreateMainWindow() {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA window_class{};
    window_class.style = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
    window_class.lpfnWndProc = MainWindowProc;
    window_class.hInstance = instance;
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    window_class.lpszClassName = CLASS_NAME;
    RegisterClassA(&window_class);

    // Centred; the halving is an arithmetic shift, so a screen narrower than the window
    // puts it at a negative position rounded down.
    int x = (GetSystemMetrics(SM_CXSCREEN) - WINDOW_WIDTH) >> 1;
    int y = (GetSystemMetrics(SM_CYSCREEN) - WINDOW_HEIGHT) >> 1;
    main_window =
        CreateWindowExA(WS_EX_LAYERED | WS_EX_TOPMOST, CLASS_NAME, CAPTION, WS_POPUP | WS_VISIBLE,
                        x, y, WINDOW_WIDTH, WINDOW_HEIGHT, nullptr, nullptr, instance, nullptr);

    SetLayeredWindowAttributes(main_window, 0, 0, LWA_ALPHA);
    ShowWindow(main_window, SW_SHOW);
    SetFocus(main_window);
    // Messages are not pumped during the fade: the forced repaint paints directly.
    for (int alpha = 0; alpha < FADE_END; alpha += FADE_STEP) {
        SetLayeredWindowAttributes(main_window, 0, static_cast<BYTE>(alpha), LWA_ALPHA);
        Sleep(FADE_DELAY_MS);
        Repaint();
    }
    ShowWindow(main_window, SW_SHOW);
    SetFocus(main_window);
    Repaint();
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CREATE:
            caption_font = CreateFontA(40, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, ANSI_CHARSET,
                                       OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, 0,
                                       "Times New Roman");
            bar_brush = CreateSolidBrush(BAR_GREY);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            SetTextColor(dc, WHITE);
            SetBkColor(dc, BLACK);
            SetTextAlign(dc, TA_CENTER);
            SelectObject(dc, caption_font);
            TextOutA(dc, CAPTION_X, CAPTION_Y, CAPTION, CAPTION_LENGTH);
            SelectObject(dc, bar_brush);
            Rectangle(dc, BAR_LEFT, BAR_TOP, BarRight(progress), BAR_BOTTOM);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_CLOSE:
        case WM_QUIT:
            app_running = 0;
            return DefWindowProcA(window, message, wparam, lparam);
        case WM_KEYDOWN:
            if (wparam == VK_ESCAPE) app_running = 0;
            return 0;  // every other key is swallowed
        case WM_LBUTTONDOWN:
            dragging = 1;
            drag_anchor = static_cast<uint32_t>(lparam);
            return 0;
        case WM_LBUTTONUP:
            dragging = 0;
            return 0;
        case WM_MOUSEMOVE:
            if (dragging) {
                POINT cursor{};
                GetCursorPos(&cursor);
                // Keep the pressed client point under the cursor.
                int anchor_x = static_cast<int16_t>(drag_anchor & 0xFFFF);
                int anchor_y = static_cast<int16_t>(drag_anchor >> 16);
                MoveWindow(window, cursor.x - anchor_x, cursor.y - anchor_y, WINDOW_WIDTH,
                           WINDOW_HEIGHT, TRUE);
            }
            return 0;
        default:
            return DefWindowProcA(window, message, wparam, lparam);
    }
}

void AppMain() {
    // Sleep(10) and Sleep(5) mean 10 and 5 ms only with the system timer at 1 ms (Windows
    // otherwise rounds them up to its 15.6 ms tick, and the fade would take 0.8 s).
    timeBeginPeriod(1);
    CreateMainWindow();
    // The song is stored packed. It is unpacked into a heap of the shell's own (the song, then
    // the decoder's scratch space), which goes as soon as the player has loaded it. No failure
    // stops the program: without a song PlayModule only returns, and the window and the bar
    // still run.
    const uint32_t song_size = UnpackedSize(PackedSong(), PackedSong_size());
    HANDLE heap = HeapCreate(0, 0, 0);
    auto* song = heap && song_size < (1u << 30)
                     ? static_cast<uint8_t*>(HeapAlloc(heap, 0, 2 * song_size))
                     : nullptr;
    if (song && !Unpack(PackedSong(), PackedSong_size(), song, song + song_size, song_size))
        song = nullptr;
    // The result is not looked at either.
    PlayModule(song, song_size, PLAY_FROM_MEMORY);
    if (heap) HeapDestroy(heap);
    uint32_t start_time = timeGetTime();
    RECT client{0, 0, WINDOW_WIDTH, WINDOW_HEIGHT};
    while (app_running) {
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&msg);
            continue;
        }
        progress = SongProgress(ElapsedSeconds(start_time, timeGetTime()));
        if (progress > 1.0f) app_running = 0;
        InvalidateRect(main_window, &client, FALSE);
        Repaint();
        Sleep(IDLE_MS);
    }
    timeEndPeriod(1);
    ExitProcess(0);
}
