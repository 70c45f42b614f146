// The commands' system services on POSIX: raw keys through termios, stop requests from
// SIGINT, SIGTERM and SIGHUP, the terminal's width, the process's CPU clock, files by stat.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vokze/vokze.h>

#include <csignal>
#include <cstring>
#include <ctime>

#include "tools/vokze-xm/system.h"

// Answers the commands' questions about terminal, files and CPU time through direct POSIX calls.
// State lives in two places: stop_request, which OnStop sets once CatchStopRequests has installed
// it and StopRequest reads, and a RawKeys object, whose saved_ holds the termios settings followed
// by the descriptor flags until its destructor restores both. This check keeps the pair within
// saved_: 128 bytes where unsigned long has 8, 64 where it has 4.
static_assert(sizeof(termios) + sizeof(int) <= sizeof(unsigned long) * 16,
              "RawKeys keeps the terminal's settings in place");

namespace {

volatile std::sig_atomic_t stop_request = 0;
// Runs inside the signal, so whatever is added here must be async-signal-safe. A later signal
// replaces an earlier one: 2 and then 15 leaves 15.
void OnStop(int signal_number) {
    stop_request = signal_number;
    vokze_interrupt(1);  // an open measuring a long song ends too
}

}  // namespace

bool IsTerminal(Stream stream) {
    return isatty(stream == Stream::in    ? STDIN_FILENO
                  : stream == Stream::out ? STDOUT_FILENO
                                          : STDERR_FILENO) != 0;
}

size_t TerminalColumns() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

// An early return leaves active_ false, so the destructor restores nothing and Read() takes no
// bytes from a redirected stdin.
RawKeys::RawKeys() {
    termios saved{};
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);  // ISIG stays: Ctrl-C is a signal
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
    const int flags = fcntl(STDIN_FILENO, F_GETFL);
    // The flag belongs to the open file description, which the shell may share, so it could
    // outlast this process if the destructor did not put the old flags back.
    fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK);
    std::memcpy(saved_, &saved, sizeof saved);
    std::memcpy(reinterpret_cast<char*>(saved_) + sizeof saved, &flags, sizeof flags);
    active_ = true;
}

RawKeys::~RawKeys() {
    if (!active_) return;
    termios saved{};
    int flags = 0;
    std::memcpy(&saved, saved_, sizeof saved);
    std::memcpy(&flags, reinterpret_cast<char*>(saved_) + sizeof saved, sizeof flags);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    fcntl(STDIN_FILENO, F_SETFL, flags);
}

std::string RawKeys::Read() {
    std::string bytes;
    char buffer[64];
    // 70 waiting bytes arrive as 64 and then 6; the next read gives 0 or an error, which ends the
    // loop.
    for (ssize_t n; active_ && (n = read(STDIN_FILENO, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<size_t>(n));
    return bytes;
}

void CatchStopRequests() {
    std::signal(SIGINT, OnStop);
    std::signal(SIGTERM, OnStop);
    std::signal(SIGHUP, OnStop);
}

int StopRequest() {
    return stop_request;
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

bool SameFile(const char* a, const char* b) {
    struct stat x {
    }, y{};
    // Inode numbers are unique only within one device, so both must match. A path that stat cannot
    // reach gives false, even against itself.
    return stat(a, &x) == 0 && stat(b, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

long long FileSize(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

void SetBinaryStdout() {}

bool IsRegularFile(std::FILE* stream) {
    struct stat st {};
    return fstat(fileno(stream), &st) == 0 && S_ISREG(st.st_mode);
}

bool SeekTo(std::FILE* stream, uint64_t offset) {
    return fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool SetFileLength(std::FILE* stream, uint64_t bytes) {
    // Flushes first, because buffered bytes written after the cut would lengthen the file again.
    return std::fflush(stream) == 0 && ftruncate(fileno(stream), static_cast<off_t>(bytes)) == 0;
}

bool RemoveFile(const char* path) {
    return unlink(path) == 0;
}

bool PathExists(const char* path) {
    struct stat st {};
    // lstat does not follow a link, so a link whose target is gone still counts as existing.
    return lstat(path, &st) == 0;
}

bool IsFolder(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::FILE* OpenFile(const char* path, const char* mode) {
    return std::fopen(path, mode);
}

bool IsRegularFilePath(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}
