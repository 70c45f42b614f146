// The commands' system services on a Windows console. Every name is UTF-8 inside the program
// (main gets its arguments from the wide command line) and wide at the system's calls, so
// that any file name works whatever the ANSI code page.
#include <fcntl.h>
#include <io.h>
#include <vokze/vokze.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/win32_kernel.h"
#include "tools/vokze-xm/system.h"

namespace {

// Serves the same calls through console handles, file handles and attributes, with path names
// passing through Wide() on their way to the system. The stop number crosses threads:
// OnConsoleEvent stores it on the console's thread, and StopRequest reads it on the caller's.
// RawKeys holds the two console modes from construction to destruction, and Read() turns key
// events into the bytes a POSIX terminal would send.
volatile LONG stop_request = 0;

// The console's own thread calls this: Ctrl-C is SIGINT (2), Ctrl-Break and closing the
// console SIGTERM (15).
BOOL WINAPI OnConsoleEvent(DWORD event) {
    InterlockedExchange(&stop_request, event == CTRL_C_EVENT ? 2 : 15);
    vokze_interrupt(1);  // an open measuring a long song ends too
    // TRUE marks the event as handled, so that Ctrl-C and Ctrl-Break do not reach the default
    // handler, which would end the process at once.
    return TRUE;
}

// UTF-8 to UTF-16; empty (errno EINVAL) for invalid UTF-8.
std::wstring Wide(const char* text) {
    // The -1 makes the count include the closing zero: "a.xm" gives 5, and the resize below cuts
    // the string back to 4. An empty text gives 1 and so also returns an empty string, but leaves
    // errno alone.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (length <= 0) {
        errno = EINVAL;
        return {};
    }
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide.data(), length);
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

HANDLE Handle(Stream stream) {
    return GetStdHandle(stream == Stream::in    ? STD_INPUT_HANDLE
                        : stream == Stream::out ? STD_OUTPUT_HANDLE
                                                : STD_ERROR_HANDLE);
}

}  // namespace

bool IsTerminal(Stream stream) {
    DWORD mode = 0;
    // The call succeeds only on a console handle, so a file or a pipe gives false.
    return GetConsoleMode(Handle(stream), &mode) != 0;
}

size_t TerminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    // The screen buffer can be wider than the window, so the window's edges count. Both are
    // inclusive: left 0 and right 119 make 120 columns.
    if (GetConsoleScreenBufferInfo(Handle(Stream::out), &info) && info.dwSize.X > 0)
        return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
    return 80;
}

RawKeys::RawKeys() {
    DWORD in_mode = 0, out_mode = 0;
    if (!GetConsoleMode(Handle(Stream::in), &in_mode)) return;
    // Setting this flag alone clears line input and echo, which would otherwise hold keys back
    // until Enter and print them.
    SetConsoleMode(Handle(Stream::in), ENABLE_PROCESSED_INPUT);  // keys one by one, Ctrl-C
    // The status line redraws with escape sequences; consoles take them when asked.
    if (GetConsoleMode(Handle(Stream::out), &out_mode))
        SetConsoleMode(Handle(Stream::out), out_mode | 0x0004 /* virtual terminal */);
    // With stdout redirected, out_mode is still 0 here, and the destructor's call on that handle
    // fails without effect.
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
    // ReadConsoleInputW waits when the queue is empty, so the count is asked before each record.
    // It counts events of every kind, and key releases, mouse moves and the like are taken out and
    // skipped.
    for (DWORD waiting = 0; active_ && GetNumberOfConsoleInputEvents(in, &waiting) && waiting;) {
        INPUT_RECORD record{};
        DWORD got = 0;
        if (!ReadConsoleInputW(in, &record, 1, &got) || got == 0) break;
        if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        // A held key can arrive as one record with a count: right arrow with count 3 adds its
        // three bytes three times, 9 in all.
        for (WORD n = key.wRepeatCount ? key.wRepeatCount : 1; n > 0; --n) {
            // Arrows carry no character, so they are told by key code. Other keys pass only as
            // ASCII; Shift alone (character 0) or an accented letter adds nothing.
            if (key.wVirtualKeyCode == VK_RIGHT)
                bytes += "\x1b[C";
            else if (key.wVirtualKeyCode == VK_LEFT)
                bytes += "\x1b[D";
            else if (key.wVirtualKeyCode == VK_ESCAPE)
                bytes += '\x1b';
            else if (key.uChar.UnicodeChar != 0 && key.uChar.UnicodeChar < 0x80)
                bytes += static_cast<char>(key.uChar.UnicodeChar);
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
    // Joins the two 32-bit halves before scaling: 15,000,000 units are 1.5 seconds.
    const auto seconds = [](const FILETIME& t) {  // 100 ns units
        return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime) *
               1e-7;
    };
    // Both times are sums over all threads, so the result can grow faster than the clock on the
    // wall.
    return seconds(kernel) + seconds(user);
}

namespace {

// Access 0 asks for the file's metadata only, and the backup flag is what lets a folder be opened
// as well. A name that is not valid UTF-8 becomes empty and fails to open.
bool Identity(const char* path, BY_HANDLE_FILE_INFORMATION& info) {
    const HANDLE file =
        CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    return known;
}

}  // namespace

bool SameFile(const char* a, const char* b) {
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    // A file index is unique only within its volume, so the serial number must match too. Hard
    // links to one file share both.
    return Identity(a, x) && Identity(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

long long FileSize(const char* path) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!Identity(path, info)) return -1;
    // The high word counts units of 4 GiB: high 1 and low 0 give 4,294,967,296.
    return static_cast<long long>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) |
                                  info.nFileSizeLow);
}

void SetBinaryStdout() {
    // In text mode each 0x0A byte in the samples would go out as 0x0D 0x0A and shift all that
    // follows.
    _setmode(_fileno(stdout), _O_BINARY);
}

bool IsRegularFile(std::FILE* stream) {
    return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)))) == FILE_TYPE_DISK;
}

bool SeekTo(std::FILE* stream, uint64_t offset) {
    return _fseeki64(stream, static_cast<__int64>(offset), SEEK_SET) == 0;
}

bool SetFileLength(std::FILE* stream, uint64_t bytes) {
    // Flushed first, or bytes still in the buffer would land after the length was set and could
    // extend the file again.
    return std::fflush(stream) == 0 && _chsize_s(_fileno(stream), static_cast<__int64>(bytes)) == 0;
}

bool RemoveFile(const char* path) {
    return DeleteFileW(Wide(path).c_str()) != 0;
}

bool PathExists(const char* path) {
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const char* path) {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    // The failure value has all bits set, the folder bit among them, so without the first test a
    // missing path would pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsRegularFilePath(const char* path) {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

std::FILE* OpenFile(const char* path, const char* mode) {
    const std::wstring wide = Wide(path);
    // Stops here for an invalid name, leaving the EINVAL that Wide() set as the reason the caller
    // finds in errno.
    if (wide.empty()) return nullptr;
    return _wfopen(wide.c_str(), Wide(mode).c_str());
}
