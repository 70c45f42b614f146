// Running the project's programs from a test: the command line goes through the shell, stdout
// and stderr are caught apart, and the exit code is the program's (128 + N after signal N).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

struct Run {
    int status;       // exit code, or 128 + the signal that ended it
    std::string out;  // stdout
    std::string err;  // stderr
};

// `command` runs under /bin/sh with stdin from /dev/null unless it redirects stdin itself.
Run RunCommand(const std::string& command);
// The path of vokze-xm in the build folder.
std::string VokzeXm();
// Quotes `text` for the shell.
std::string Quoted(const std::string& text);
// The frames that sox's header reader finds in a sound file, or -1.
long long SoxFrames(const std::string& file);
// What `vokze-xm render MODULE ARGS -o -` writes: the raw PCM. An exit other than 0 fails the
// test that asked.
std::vector<uint8_t> RenderRaw(const std::string& module, const std::string& args = "");

}  // namespace testkit
