// The starts of a song, PlayModule's and OpenSong's alike: what they take from their flags and
// from the start settings, and why the last one failed. Relies on the song layer's settings
// and load failures, the sequencer's no_loop, and block rendering's and the clock's resets.
#include "player/start.h"

#include <atomic>

#include "player/player.h"
#include "player/player_internal.h"
#include "player/player_state.h"
#include "sequencer/sequencer.h"
#include "song/song.h"

void TakeStartFlags(uint32_t flags) {
    PlayerState& p = player_state;
    SetNoLoop((flags & PLAY_NO_LOOP) != 0);
    p.paused.store((flags & PLAY_PAUSED) ? 1 : 0, std::memory_order_relaxed);
    // A level set earlier (even before the first start) stays; 0 means never set. The
    // exchange keeps a SetMasterVolume from another thread at this moment.
    uint32_t never_set = 0;
    p.master_volume.compare_exchange_strong(never_set, FULL_VOLUME, std::memory_order_relaxed);
}

SourceKind SourceKindOf(uint32_t flags) {
    return (flags & PLAY_FROM_MEMORY) ? SourceKind::memory
           : (flags & PLAY_FROM_FILE) ? SourceKind::file
                                      : SourceKind::resource;
}

void PrepareStart(uint32_t rate, bool keep_texts, bool keep_measure) {
    PlayerState& p = player_state;
    p.start_error = static_cast<uint8_t>(StartError::none);
    p.start_system_error = 0;
    SetOutputRate(rate);
    SetSongMemoryLimit(p.start_memory_limit);
    KeepSongTexts(keep_texts);
    if (!keep_measure) p.measure = {};
}

void BeginRendering() {
    ResetRendering();
    ResetSongClock();
}

bool StartFailed(StartError error, int system_error) {
    player_state.start_error = static_cast<uint8_t>(error);
    player_state.start_system_error = system_error;
    return false;
}

bool LoadFailed() {
    const LoadFailure failure = LastLoadFailure();
    switch (failure.error) {
        case LoadError::unreadable:
            return StartFailed(StartError::unreadable, failure.system_error);
        case LoadError::no_memory:
            return StartFailed(StartError::no_memory);
        case LoadError::none:
        case LoadError::not_a_module:
            break;
    }
    return StartFailed(StartError::not_a_module);
}

StartFailure LastStartFailure() {
    return {static_cast<StartError>(player_state.start_error), player_state.start_system_error};
}
