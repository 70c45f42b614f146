// Loading and unloading the one song: the heap, the source and the loader in the order every
// caller needs them, why a load failed, and the layer's reset. The player and the tests use
// these.
#include <cstring>

#include "platform/win32_kernel.h"
#include "song/loader.h"
#include "song/song.h"
#include "song/song_state.h"
#include "song/source.h"

bool CreateSongHeap() {
    SongState& s = song_state;
    if (s.player_heap) UnloadSong();      // never two songs' heaps at once
    s.player_heap = HeapCreate(0, 0, 0);  // growable
    s.memory_used = 0;
    s.allocation_refused = false;
    return s.player_heap != nullptr;
}

bool LoadSong(const void* module, uintptr_t size_or_handle, SourceKind kind) {
    SongState& s = song_state;
    s.load_failure = {};
    if (!CreateSongHeap()) {
        s.load_failure = {LoadError::no_memory, 0};
        return false;
    }
    ChooseSource(module, size_or_handle, kind);
    const bool loaded = LoadModule();
    s.song_missing_bytes = SourceShortfall();
    s.module_source->Close();  // whatever the result
    if (!loaded) {
        int system_error = 0;
        if (SourceFailed(system_error))
            s.load_failure = {LoadError::unreadable, system_error};
        else if (s.allocation_refused)
            s.load_failure = {LoadError::no_memory, 0};
        else
            s.load_failure = {LoadError::not_a_module, 0};
        UnloadSong();
    }
    return loaded;
}

void UnloadSong() {
    SongState& s = song_state;
    if (HANDLE heap = s.player_heap) {
        s.player_heap = nullptr;
        HeapDestroy(heap);  // the whole song at once
    }
    std::memset(s.title, 0, sizeof s.title);
    std::memset(s.tracker, 0, sizeof s.tracker);
    s.format_version = 0;
    s.names = nullptr;  // it lay in the heap
    s.named_instruments = 0;
}

bool SongLoaded() {
    return song_state.player_heap != nullptr;
}

uint64_t SongMissingBytes() {
    return song_state.song_missing_bytes;
}

LoadFailure LastLoadFailure() {
    return song_state.load_failure;
}

void ResetSongState() {
    UnloadSong();
    ForgetSource();
    song = Song{};
    SongState& s = song_state;
    s.EMPTY_SAMPLE.finetune = 0;  // the one field that is ever written (E5); data stays
    s.song_missing_bytes = 0;
    s.load_failure = {};
    s.output_rate = 0;
    s.memory_limit = 0;
    s.keep_texts = false;
    s.memory_used = 0;
    s.allocation_refused = false;
    std::memset(s.read_cache, 0, sizeof s.read_cache);
}
