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

const void* PlayModule(const void*, uintptr_t, uint32_t) { return nullptr; }
void StopPlayback() {}
void PausePlayback() {}
void ResumePlayback() {}
void SetMasterVolume(uint32_t) {}
void JumpToOrder(uint32_t) {}
uint32_t GetLevels() { return 0; }
uint32_t GetSongPosition() { return 0; }
uint32_t GetPlayTime() { return 0; }
const char* GetTitle() { return ""; }
