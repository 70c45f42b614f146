// What every start of a song shares (start.cpp), for the player's own files: the settings and
// flags it takes, the clearing it needs, and why it failed.
#pragma once

#include <cstdint>

#include "player/player.h"

// Readies a start before its load: the failure of the last one forgotten, the song layer set
// to `rate` with the start settings' memory limit, the module's texts kept or not, and the
// measurement cleared unless it is kept. Controlling thread, while nothing renders.
void PrepareStart(uint32_t rate, bool keep_texts, bool keep_measure);
// After a successful load: block rendering from block 0 and the song's clock from 0.
void BeginRendering();
// Records why the start failed; returns false, for the caller to return.
bool StartFailed(StartError error, int system_error = 0);
// Records why the load failed (LastLoadFailure of the song layer); returns false.
bool LoadFailed();
