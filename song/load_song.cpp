// Loading and unloading the one song: the heap, the source and the loader in the order every
// caller needs them, and the layer's reset. The player and the tests use these.
#include <cstring>

#include "platform/win32_kernel.h"
#include "song/loader.h"
#include "song/song.h"
#include "song/song_state.h"
#include "song/source.h"

bool CreateSongHeap() {
    if (song_state.player_heap) UnloadSong();      // never two songs' heaps at once
    song_state.player_heap = HeapCreate(0, 0, 0);  // growable
    return song_state.player_heap != nullptr;
}

bool LoadSong(const void* module, uintptr_t size_or_handle, SourceKind kind) {
    if (!CreateSongHeap()) return false;
    ChooseSource(module, size_or_handle, kind);
    const bool loaded = LoadModule();
    song_state.song_missing_bytes = SourceShortfall();
    song_state.module_source->Close();  // whatever the result
    if (!loaded) UnloadSong();
    return loaded;
}

void UnloadSong() {
    if (HANDLE heap = song_state.player_heap) {
        song_state.player_heap = nullptr;
        HeapDestroy(heap);  // the whole song at once
    }
    std::memset(song_state.title, 0, sizeof song_state.title);
}

uint64_t SongMissingBytes() {
    return song_state.song_missing_bytes;
}

void ResetSongState() {
    UnloadSong();
    ForgetSource();
    song = Song{};
    SongState& s = song_state;
    s.EMPTY_SAMPLE.finetune = 0;  // the one field that is ever written (E5); data stays
    s.load_observer = {};
    s.song_missing_bytes = 0;
    std::memset(s.read_cache, 0, sizeof s.read_cache);
}
