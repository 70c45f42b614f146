// TEMPORARY link placeholders while the player is written. Each definition moves out of this
// file when its real implementation lands; the file is deleted when empty.
#include "player/loader.h"
#include "player/player.h"
#include "player/player_internal.h"

bool LoadModule() { return false; }
void SetTempo(uint32_t) {}
void* AllocZeroed(size_t) { return nullptr; }
bool LoadSong(const void*, uintptr_t, uint32_t) { return false; }
void UnloadSong() {}
