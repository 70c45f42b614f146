// vokze_open_file: the module's file read whole, then opened as from memory (the library keeps
// the bytes anyway, to open the song again for a seek back).
#include <vokze/vokze.h>

#include "library/module_file.h"
#include "library/song_handle.h"

extern "C" int vokze_open_file(const char* path, const vokze_options* options, vokze_song** song) {
    uint32_t rate = 0, flags = 0;
    uint64_t max_memory = 0;
    if (const int error = CheckOpen(options, song, rate, flags, max_memory)) return error;
    if (!path) return VOKZE_ERROR_ARGUMENT;
    uint8_t* bytes = nullptr;
    size_t size = 0;
    if (const int error = ReadModuleFile(path, max_memory, &bytes, &size)) return error;
    return OpenOwned(bytes, size, rate, flags, max_memory, song);
}
