// The XM loader and the two helpers it shares with the effects.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads the module through the chosen source (opened here, closed by the caller) and builds
// the whole song in the player's heap. False when the module is rejected or memory runs out.
bool LoadModule();
// tick_length = 120000 / bpm frames (rounded down); a bpm of 0 gives 120000.
void SetTempo(uint32_t bpm);
// A zero-filled block of the player's heap; ends the load with failure when there is none.
void* AllocZeroed(size_t size);
