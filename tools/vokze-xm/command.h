// vokze-xm subcommands register themselves here, one file each, so that main() needs no
// edit when a command is added. Exit codes: 0 done, 1 failed, 2 bad usage.
#pragma once

#include <cstdint>
#include <string>

struct Command {
    const char* name;
    const char* usage;                  // one line, after "vokze-xm "
    const char* summary;                // one line for --help
    int (*run)(int argc, char** argv);  // argv[0] is the command name
};

// Use at namespace scope in a command's file: REGISTER_COMMAND(info, {...});
struct CommandRegistration {
    explicit CommandRegistration(const Command& command);
};
#define REGISTER_COMMAND(id, ...) \
    static const CommandRegistration command_registration_##id(Command __VA_ARGS__)

// "vokze-xm 1.0.0"
const char* VersionText();

// The common error line: "vokze-xm: FILE: what went wrong".
void PrintError(const char* file, const char* what);

// Frames as seconds with three decimals, rounded to the nearest millisecond: "12.345".
std::string SecondsText(uint64_t frames);
