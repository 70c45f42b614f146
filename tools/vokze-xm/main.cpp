// vokze-xm: command-line tools around the player: inspect, trace, render and play modules.
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/vokze-xm/command.h"

namespace {

std::vector<Command>& Commands() {
    static std::vector<Command> commands;
    return commands;
}

void PrintUsage(FILE* out) {
    std::fprintf(out, "usage: vokze-xm COMMAND [ARGS]\n\ncommands:\n");
    for (const Command& c : Commands())
        std::fprintf(out, "  vokze-xm %s\n      %s\n", c.usage, c.summary);
    std::fprintf(out, "\nvokze-xm COMMAND --help shows the options of one command.\n");
}

}  // namespace

CommandRegistration::CommandRegistration(const Command& command) {
    Commands().push_back(command);
}

void PrintError(const char* file, const char* what) {
    if (file)
        std::fprintf(stderr, "vokze-xm: %s: %s\n", file, what);
    else
        std::fprintf(stderr, "vokze-xm: %s\n", what);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        PrintUsage(stdout);
        return 0;
    }
    for (const Command& c : Commands())
        if (!std::strcmp(argv[1], c.name)) return c.run(argc - 1, argv + 1);
    std::fprintf(stderr, "vokze-xm: unknown command '%s'\n", argv[1]);
    PrintUsage(stderr);
    return 2;
}
