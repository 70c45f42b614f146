#include "tools/vokze-xm/module_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "player/player.h"
#include "player/session.h"
#include "song/song.h"
#include "tools/vokze-xm/command.h"
#include "tools/vokze-xm/system.h"

ModuleOpen OpenModuleFile(const char* path, uint32_t flags) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return {ModuleError::unreadable, errno};
    std::fgetc(file);  // a folder opens, but its first read fails
    const int error = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (error != 0) return {ModuleError::unreadable, error};
    if (!OpenSong(path, 0, PLAY_FROM_FILE | flags)) return {ModuleError::not_a_module, 0};
    return {ModuleError::none, 0};
}

const char* ModuleErrorText(const ModuleOpen& result) {
    switch (result.error) {
        case ModuleError::none:
            return "";
        case ModuleError::unreadable:
            return std::strerror(result.system_error);
        case ModuleError::not_a_module:
            return "not a playable XM module";
    }
    return "";
}

bool OpenModuleOrReport(const char* path, uint32_t flags) {
    const ModuleOpen result = OpenModuleFile(path, flags);
    if (result.error != ModuleError::none) {
        PrintError(path, ModuleErrorText(result));
        return false;
    }
    if (const uint64_t missing = SongMissingBytes(); missing > 0)
        std::fprintf(
            stderr,
            "vokze-xm: warning: %s ends %llu bytes early; the missing data plays as silence\n",
            path, static_cast<unsigned long long>(missing));
    return true;
}

bool EndAtStopRequest(void*, bool) {
    return StopRequest() == 0;
}

std::string TitleText() {
    std::string text = GetTitle();
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}
