#include "tools/vokze-xm/module_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "player/player.h"
#include "player/session.h"
#include "song/song.h"
#include "tools/vokze-xm/command.h"
#include "tools/vokze-xm/system.h"

namespace {

// The bytes of the module last read, which the song opens from (again, for --bench).
std::vector<uint8_t> module_bytes;

}  // namespace

ModuleOpen OpenModuleFile(const char* path, uint32_t flags) {
    // Read here, by its UTF-8 name, rather than by the player's file source, which takes the
    // system's narrow names (the ANSI code page on Windows).
    std::FILE* file = OpenFile(path, "rb");
    if (file == nullptr) return {ModuleError::unreadable, errno};
    module_bytes.clear();
    uint8_t buffer[1 << 16];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        module_bytes.insert(module_bytes.end(), buffer, buffer + n);
    const int error = std::ferror(file) ? errno : 0;  // a folder opens, but its read fails
    std::fclose(file);
    if (error != 0) return {ModuleError::unreadable, error};
    if (!OpenModuleAgain(flags)) return {ModuleError::not_a_module, 0};
    return {ModuleError::none, 0};
}

bool OpenModuleAgain(uint32_t flags) {
    // An empty file is no module; the memory source wants a place to point at.
    static const uint8_t nothing = 0;
    return OpenSong(module_bytes.empty() ? &nothing : module_bytes.data(), module_bytes.size(),
                    PLAY_FROM_MEMORY | flags);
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
    if (const uint64_t missing = SongMissingBytes(); missing > 0) WarnMissingBytes(path, missing);
    return true;
}

void WarnMissingBytes(const char* path, uint64_t missing) {
    std::fprintf(stderr,
                 "vokze-xm: warning: %s ends %llu bytes early; the missing data plays as silence\n",
                 path, static_cast<unsigned long long>(missing));
}

bool EndAtStopRequest(void*, bool) {
    return StopRequest() == 0;
}
