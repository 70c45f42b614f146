// vokze-xm: command-line tools around the player: inspect, trace, render and play modules.
#include <cstdio>
#include <cstring>
#include <vector>

#include "song/song.h"
#include "tools/vokze-xm/command.h"

namespace {

#include "tools/vokze-xm/help_vokze-xm.inc"

// The list lives inside the function so that it is built on first use. Registrations run during
// static initialisation, whose order between files is not fixed, so a plain global vector could be
// used before it was constructed.
std::vector<Command>& Commands() {
    static std::vector<Command> commands;
    return commands;
}

void PrintUsage(FILE* out) {
    std::fprintf(out, "usage: vokze-xm COMMAND [ARGS]   (vokze-xm --version: the version)\n\n");
    std::fprintf(out, "vokze-xm: %s.\n\ncommands:\n", SUMMARY);
    for (const Command& c : Commands())
        std::fprintf(out, "  vokze-xm %s\n      %s\n", c.usage, c.summary);
    std::fprintf(out, "\nvokze-xm COMMAND --help shows the options of one command.\n\n%s", HELP);
}

}  // namespace

// Copies the struct, so the temporary made by REGISTER_COMMAND may go away. Its text pointers are
// copied as pointers and must stay valid for the whole run, as string literals do.
CommandRegistration::CommandRegistration(const Command& command) {
    Commands().push_back(command);
}

const char* VersionText() {
    return "vokze-xm " VOKZE_VERSION;
}

void PrintError(const char* file, const char* what) {
    if (file)
        std::fprintf(stderr, "vokze-xm: %s: %s\n", file, what);
    else
        std::fprintf(stderr, "vokze-xm: %s\n", what);
}

std::string SecondsText(uint64_t frames) {
    // Rounded to the nearest millisecond, halves up; frames x 1000 fits easily in 64 bits.
    const uint64_t ms = (frames * 1000 + OUTPUT_RATE / 2) / OUTPUT_RATE;
    // Room for the worst case: 20 digits, the point, three digits and the terminator. The zero
    // padding matters: 12005 ms must read "12.005", not "12.5".
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%03llu", static_cast<unsigned long long>(ms / 1000),
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}

namespace {

int Run(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        PrintUsage(stdout);
        return 0;
    }
    if (!std::strcmp(argv[1], "--version") || !std::strcmp(argv[1], "-V")) {
        std::printf("%s\n", VersionText());
        return 0;
    }
    // The command sees its own name as argv[0], and what it returns becomes the exit code.
    for (const Command& c : Commands())
        if (!std::strcmp(argv[1], c.name)) return c.run(argc - 1, argv + 1);
    PrintError(argv[1], "unknown command (vokze-xm --help lists them)");
    return 2;
}

}  // namespace

#ifdef _WIN32
#include <windows.h>

#include <string>

// The arguments as the wide command line has them, in UTF-8 (the ANSI code page would turn
// what it cannot show into '?'); the console shows UTF-8 text.
int wmain(int argc, wchar_t** wargv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        // With -1 as input length the count includes the terminator; a failed conversion gives 0
        // and ends up as an empty argument.
        const int length =
            WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<size_t>(length > 0 ? length : 1), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, text.data(), length, nullptr, nullptr);
        text.resize(std::strlen(text.c_str()));
        arguments.push_back(text);
    }
    // Pointers are taken only once the list is complete: growing it moves the strings, and short
    // ones may hold their text inside the object.
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    // Keeps the C rule that argv[argc] is null.
    argv.push_back(nullptr);
    SetConsoleOutputCP(CP_UTF8);
    return Run(argc, argv.data());
}
#else
int main(int argc, char** argv) {
    return Run(argc, argv);
}
#endif
