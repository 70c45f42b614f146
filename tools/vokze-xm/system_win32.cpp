// The commands' system services on a Windows console.
#include <fcntl.h>
#include <io.h>
#include <vokze/vokze.h>

#include <cstring>

#include "platform/win32_kernel.h"
#include "tools/vokze-xm/system.h"

namespace {

volatile LONG stop_request = 0;

// The console's own thread calls this: Ctrl-C is SIGINT (2), Ctrl-Break and closing the
// console SIGTERM (15).
BOOL WINAPI OnConsoleEvent(DWORD event) {
    InterlockedExchange(&stop_request, event == CTRL_C_EVENT ? 2 : 15);
    vokze_interrupt(1);  // an open measuring a long song ends too
    return TRUE;
}

HANDLE Handle(Stream stream) {
    return GetStdHandle(stream == Stream::in    ? STD_INPUT_HANDLE
                        : stream == Stream::out ? STD_OUTPUT_HANDLE
                                                : STD_ERROR_HANDLE);
}

}  // namespace

bool IsTerminal(Stream stream) {
    DWORD mode = 0;
    return GetConsoleMode(Handle(stream), &mode) != 0;
}

size_t TerminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(Handle(Stream::out), &info) && info.dwSize.X > 0)
        return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
    return 80;
}

RawKeys::RawKeys() {
    DWORD in_mode = 0, out_mode = 0;
    if (!GetConsoleMode(Handle(Stream::in), &in_mode)) return;
    SetConsoleMode(Handle(Stream::in), ENABLE_PROCESSED_INPUT);  // keys one by one, Ctrl-C
    // The status line redraws with escape sequences; consoles take them when asked.
    if (GetConsoleMode(Handle(Stream::out), &out_mode))
        SetConsoleMode(Handle(Stream::out), out_mode | 0x0004 /* virtual terminal */);
    saved_[0] = in_mode;
    saved_[1] = out_mode;
    active_ = true;
}

RawKeys::~RawKeys() {
    if (!active_) return;
    SetConsoleMode(Handle(Stream::in), static_cast<DWORD>(saved_[0]));
    SetConsoleMode(Handle(Stream::out), static_cast<DWORD>(saved_[1]));
}

std::string RawKeys::Read() {
    std::string bytes;
    const HANDLE in = Handle(Stream::in);
    for (DWORD waiting = 0; active_ && GetNumberOfConsoleInputEvents(in, &waiting) && waiting;) {
        INPUT_RECORD record{};
        DWORD got = 0;
        if (!ReadConsoleInputA(in, &record, 1, &got) || got == 0) break;
        if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        for (WORD n = key.wRepeatCount ? key.wRepeatCount : 1; n > 0; --n) {
            if (key.wVirtualKeyCode == VK_RIGHT)
                bytes += "\x1b[C";
            else if (key.wVirtualKeyCode == VK_LEFT)
                bytes += "\x1b[D";
            else if (key.uChar.AsciiChar != 0)
                bytes += key.uChar.AsciiChar;
        }
    }
    return bytes;
}

void CatchStopRequests() {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

int StopRequest() {
    return static_cast<int>(stop_request);
}

double ProcessCpuSeconds() {
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0;
    const auto seconds = [](const FILETIME& t) {  // 100 ns units
        return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime) *
               1e-7;
    };
    return seconds(kernel) + seconds(user);
}

namespace {

bool Identity(const char* path, BY_HANDLE_FILE_INFORMATION& info) {
    const HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    return known;
}

}  // namespace

bool SameFile(const char* a, const char* b) {
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    return Identity(a, x) && Identity(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

long long FileSize(const char* path) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!Identity(path, info)) return -1;
    return static_cast<long long>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) |
                                  info.nFileSizeLow);
}

bool IsSeekable(std::FILE* stream) {
    return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)))) == FILE_TYPE_DISK;
}

void SetBinaryStdout() {
    _setmode(_fileno(stdout), _O_BINARY);
}
