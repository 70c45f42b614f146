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
// Binary mode for stdout: raw PCM goes out byte for byte.
void SetBinaryStdout();

// A regular file (whose holes and length can be set), not a device, a pipe or a terminal.
bool IsRegularFile(std::FILE* stream);
// Moves the stream's position to byte `offset` from the start (64-bit); false on failure.
bool SeekTo(std::FILE* stream, uint64_t offset);
// Sets the length of the stream's file to `bytes` (shortening or extending with a hole).
bool SetFileLength(std::FILE* stream, uint64_t bytes);
// Removes a file; false when it could not.
bool RemoveFile(const char* path);
// True when something exists at `path` (a file, a folder, a device).
bool PathExists(const char* path);
// True when `path` is a folder.
bool IsFolder(const char* path);
// Opens a file by its UTF-8 name (`mode` as fopen takes it).
std::FILE* OpenFile(const char* path, const char* mode);
// True when `path` is a regular file (not a device such as /dev/null, nor a folder).
bool IsRegularFilePath(const char* path);
