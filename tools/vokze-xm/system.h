// What the commands need of the system beyond the player: the terminal (is a stream one, its
// width, raw keys), stop requests (Ctrl-C, SIGTERM, a closed console), the process's CPU time,
// and files (same file, size, seekable, binary stdout). One implementation for POSIX
// (system_posix.cpp), one for Windows consoles (system_win32.cpp).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

enum class Stream { in, out, err };
bool IsTerminal(Stream stream);
// Columns of the terminal on stdout (80 when it does not say).
size_t TerminalColumns();

// Keys from the terminal on stdin, one key press after another, without echo or line editing.
// Arrow keys read as ESC [ C (right) and ESC [ D (left), Esc as a lone ESC.
class RawKeys {
  public:
    RawKeys();   // switches the terminal to raw keys when stdin is one
    ~RawKeys();  // and back
    RawKeys(const RawKeys&) = delete;
    RawKeys& operator=(const RawKeys&) = delete;
    bool active() const { return active_; }
    // Every key waiting now, as bytes; "" when none (never waits).
    std::string Read();

  private:
    bool active_ = false;
    unsigned long saved_[16] = {};  // the terminal's settings before
};

// Asks for stop requests to be recorded: Ctrl-C (SIGINT, 2), SIGTERM (15), a hang-up (SIGHUP,
// 1). StopRequest() is then the signal's number, 0 while none came.
void CatchStopRequests();
int StopRequest();

// CPU time of the process so far, in seconds.
double ProcessCpuSeconds();

// True when the two paths name the same file, however they are spelled (links included).
bool SameFile(const char* a, const char* b);
// The file's size in bytes, or -1.
long long FileSize(const char* path);
// True when the stream's start can be rewritten (a file, not a pipe or a terminal).
bool IsSeekable(std::FILE* stream);
// Binary mode for stdout: raw PCM goes out byte for byte.
void SetBinaryStdout();
