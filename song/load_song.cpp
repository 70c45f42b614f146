// Loading and unloading the one song: the heap, the source and the loader in the order every
// caller needs them. The player and the tests use these.
#include <cstring>

#include "platform/win32_kernel.h"
#include "song/loader.h"
#include "song/song.h"
#include "song/source.h"

HANDLE player_heap;
uint64_t song_missing_bytes;

bool LoadSong(const void* module, uintptr_t size_or_handle, SourceKind kind) {
    if (player_heap) UnloadSong();      // never two songs' heaps at once
    player_heap = HeapCreate(0, 0, 0);  // growable
    if (!player_heap) return false;
    ChooseSource(module, size_or_handle, kind);
    const bool loaded = LoadModule();
    song_missing_bytes = SourceShortfall();
    module_source->Close();  // whatever the result
    if (!loaded) UnloadSong();
    return loaded;
}

void UnloadSong() {
    if (HANDLE heap = player_heap) {
        player_heap = nullptr;
        HeapDestroy(heap);  // the whole song at once
    }
    std::memset(title, 0, sizeof title);
}
