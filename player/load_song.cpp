// Loading and unloading the one song without a device: the heap, the source and the loader
// in the order PlayModule needs them. The tools and tests use these directly.
#include <cstring>

#include "platform/win32_kernel.h"
#include "player/loader.h"
#include "player/player_internal.h"
#include "player/song.h"
#include "player/source.h"
#include "render/render.h"

bool LoadSong(const void* module, uintptr_t size_or_handle, uint32_t flags) {
    if (player_heap) UnloadSong();      // never two songs' heaps at once
    player_heap = HeapCreate(0, 0, 0);  // growable
    if (!player_heap) return false;
    ChooseSource(module, size_or_handle, flags);
    const bool loaded = LoadModule();
    module_source->Close();  // whatever the result
    if (!loaded) UnloadSong();
    return loaded;
}

void UnloadSong() {
    if (HANDLE heap = player_heap) {
        player_heap = nullptr;
        HeapDestroy(heap);  // the whole song at once
    }
    PlayerStats.stats_index.store(0, std::memory_order_relaxed);
    PlayerStats.play_time_ms.store(0, std::memory_order_relaxed);
    for (StatsEntry& entry : PlayerStats.entries) {
        entry.levels.store(0, std::memory_order_relaxed);
        entry.song_pos.store(0, std::memory_order_relaxed);
    }
    std::memset(title, 0, sizeof title);
}
