// The Windows library of this build's sources under Wine: a C99 program compiled with the
// Windows build's own compiler against libvokze.a and again against vokze.dll (through its
// import library) renders 30 s of a module to the bytes of the Linux `vokze-xm render`; a
// path in UTF-8 with letters outside ASCII opens; and the DLL exports, and the static
// library defines as global, the C interface's names alone, the same as libvokze.so.
// Run by scripts/test.sh, which builds the libraries and sets up Wine:
//   VOKZE_WINDOWS_BUILDS   the Windows build folders (build-windows-i686 build-windows-x86_64)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run.h"
#include "tests/support/song_fixture.h"
#include "tests/windows/windows_builds.h"

namespace {

using testkit::Quoted;
using testkit::WindowsBuilds;

// The prefix of the cross tools a build folder was configured with, ".../ARCH-w64-mingw32-",
// from the objdump its CMakeCache.txt names.
std::string ToolPrefixOf(const std::string& build) {
    std::ifstream cache(build + "/CMakeCache.txt");
    const std::string key = "CMAKE_OBJDUMP:FILEPATH=";
    for (std::string line; std::getline(cache, line);)
        if (line.rfind(key, 0) == 0 && line.size() > key.size() + 7)
            return line.substr(key.size(), line.size() - key.size() - 7);  // less "objdump"
    return "";
}

// The words of a command's output, one a line, sorted.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(WineLibrary, CProgramsRenderTheLinuxBytesAndOnlyTheInterfaceIsExported) {
    const std::vector<std::string> builds = WindowsBuilds();
    if (builds.empty()) GTEST_SKIP() << "VOKZE_WINDOWS_BUILDS is not set";
    std::string module = VOKZE_SOURCE_DIR "/shell/song.xm";
    for (const std::string& file : testkit::CorpusFiles())
        if (file.find("heroes-sound-tracks__intro") != std::string::npos) module = file;
    const std::string scratch = testkit::ScratchPath("wine_library");
    std::filesystem::create_directories(scratch);
    const std::string reference = scratch + "/render.raw";
    ASSERT_EQ(testkit::RunCommand(testkit::VokzeXm() + " render " + Quoted(module) +
                                  " --loop --seconds 30 -o - >" + Quoted(reference))
                  .status,
              0);
    const std::vector<uint8_t> expected = testkit::ReadBytes(reference);
    ASSERT_EQ(expected.size(), 30u * 48000 * 4);
    // The names of the C interface, as the Linux shared library exports them.
    const std::vector<std::string> names =
        Lines(testkit::RunCommand("nm -D --defined-only " VOKZE_BINARY_DIR
                                  "/libvokze.so.1.0.0 | awk '{print $3}'")
                  .out);
    ASSERT_FALSE(names.empty());

    const std::string pull = VOKZE_SOURCE_DIR "/examples/pull/pull.c";
    const std::string flags =
        " -std=c99 -Wall -Wextra -pedantic -Werror -I" VOKZE_SOURCE_DIR "/include ";
    for (const std::string& build : builds) {
        SCOPED_TRACE(build);
        const std::string tools = ToolPrefixOf(build);
        ASSERT_FALSE(tools.empty());
        const std::string cc = tools + "gcc";
        const std::string dir = scratch + "/" + std::filesystem::path(build).filename().string();
        std::filesystem::create_directories(dir);
        const std::string out = dir + "/pull.raw";

        struct Way {
            const char* what;
            std::string link;
        };
        const Way ways[] = {
            {"static", Quoted(build + "/libvokze.a") + " -lstdc++ -lwinmm -static"},
            {"dll", Quoted(build + "/libvokze.dll.a")},
        };
        std::filesystem::copy_file(build + "/vokze.dll", dir + "/vokze.dll",
                                   std::filesystem::copy_options::overwrite_existing);
        for (const Way& way : ways) {
            SCOPED_TRACE(way.what);
            const std::string exe = dir + "/pull_" + way.what + ".exe";
            const testkit::Run compiled = testkit::RunCommand(cc + flags + Quoted(pull) + " " +
                                                              way.link + " -o " + Quoted(exe));
            ASSERT_EQ(compiled.status, 0) << compiled.err;
            std::remove(out.c_str());
            const testkit::Run run =
                testkit::RunCommand("cd " + Quoted(dir) + " && wine " + Quoted(exe) + " " +
                                    Quoted(module) + " " + Quoted(out));
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(testkit::ReadBytes(out) == expected) << "the render differs";
        }

        // A path in UTF-8, from a program that has it in UTF-16.
        const std::string named = dir +
                                  "/m\xc3\xb6"
                                  "dul \xe6\x9b\xb2.xm";  // "mödul 曲.xm"
        std::filesystem::copy_file(module, named,
                                   std::filesystem::copy_options::overwrite_existing);
        const std::string utf8 = dir + "/utf8_path.exe";
        ASSERT_EQ(testkit::RunCommand(cc + flags + "-municode " +
                                      Quoted(VOKZE_SOURCE_DIR "/tests/windows/utf8_path.c") + " " +
                                      Quoted(build + "/libvokze.a") +
                                      " -lstdc++ -lwinmm -static -o " + Quoted(utf8))
                      .status,
                  0);
        EXPECT_EQ(testkit::RunCommand("wine " + Quoted(utf8) + " " + Quoted(named)).status, 0);
        EXPECT_EQ(
            testkit::RunCommand("wine " + Quoted(utf8) + " " + Quoted(dir + "/none.xm")).status, 1);

        // The DLL's exports and the static library's global definitions: the same names.
        EXPECT_EQ(Lines(testkit::RunCommand(tools + "objdump -p " + Quoted(build + "/vokze.dll") +
                                            " | sed -n '/Ordinal\\/Name Pointer/,/^$/ "
                                            "s/^\\s*\\[ *[0-9]*\\] //p'")
                            .out),
                  names);
        EXPECT_EQ(Lines(testkit::RunCommand(tools + "nm -g --defined-only " +
                                            Quoted(build + "/libvokze.a") +
                                            " | awk 'NF == 3 {sub(/^_/, \"\", $3); print $3}'")
                            .out),
                  names);
    }
    std::filesystem::remove_all(scratch);
}

}  // namespace
