/*
 * Runs shell commands and collects their output and exit code. RunCommand does the work; the sox
 * and render helpers build a quoted command line for it and turn the result into a number or
 * bytes.
 */
#include "tests/support/run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/support/files.h"

namespace testkit {

Run RunCommand(const std::string& command) {
    // One file per process and call: CTest runs test cases in parallel.
    static std::atomic<int> calls{0};
    const std::string err_path =
        "/tmp/vokze_test_err_" + std::to_string(getpid()) + "_" + std::to_string(++calls) + ".txt";
    Run r{-1, "", ""};
    // stdin is redirected first, so a redirection inside `command` still overrides it.
    FILE* pipe = popen(("exec </dev/null; " + command + " 2>" + err_path).c_str(), "r");
    if (pipe == nullptr) return r;
    char buffer[65536];
    // Read to the end before pclose, or a program with much output could block on a full pipe or
    // be cut off.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        r.out.append(buffer, n);
    const int status = pclose(pipe);
    // A shell killed by signal 9 gives 137.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream err(err_path);
    r.err.assign(std::istreambuf_iterator<char>(err), {});
    std::remove(err_path.c_str());
    return r;
}

std::string VokzeXm() {
#ifdef VOKZE_BINARY_DIR
    return std::string(VOKZE_BINARY_DIR) + "/tools/vokze-xm";
#else
    return "vokze-xm";
#endif
}

std::string Quoted(const std::string& text) {
    // A quote inside closes the string, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

long long SoxFrames(const std::string& file) {
    const Run r = RunCommand("soxi -s " + Quoted(file) + " 2>/dev/null");
    return r.status == 0 ? std::atoll(r.out.c_str()) : -1;
}

std::vector<uint8_t> RenderRaw(const std::string& module, const std::string& args) {
    const std::string out = ScratchPath("render.raw");
    const Run r =
        RunCommand(VokzeXm() + " render " + Quoted(module) + " " + args + " -o - >" + Quoted(out));
    EXPECT_EQ(r.status, 0) << args << ": " << r.err;
    std::vector<uint8_t> bytes = ReadBytes(out);
    std::remove(out.c_str());
    return bytes;
}

}  // namespace testkit
