// The offline session: the pull interface of player.h (OpenSong, RenderFrames, CloseSong),
// which renders one song on the caller's thread through the same RenderBlock that playback
// uses, so it gives the bytes the device would get; and what the tools, the fuzz target and
// the tests need beyond it. It shares the player's one song, so it never runs at the same
// time as PlayModule (each stops the other).
//
//   OpenSong(path, 0, PLAY_FROM_FILE | PLAY_NO_LOOP);
//   while (uint32_t n = RenderFrames(buffer, 4096)) Write(buffer, n);
//   CloseSong();
#pragma once

#include <cstdint>

#include "player/player.h"

// A flag of OpenSong beyond PlayModule's: with PLAY_NO_LOOP, the song also ends at the first
// return to a row it has already played in the same song-flow state (order position, row and
// the per-channel pattern-loop counters), as a listener hears a song that jumps back for ever.
// The tools' duration rule; the player itself never stops on it.
constexpr uint32_t SONG_END_AT_RETURN = 0x100;

// Right after OpenSong: runs the song's ticks without mixing and returns the frames that
// rendering would give, up to the end or `limit_frames`, whichever comes first. The song has
// ended afterwards (it is only measured, not rendered).
uint64_t MeasureSong(uint64_t limit_frames);

// Called after every tick that the song plays (row_tick: the first tick of a row); returning
// false ends the song at that tick, none of whose frames are rendered. For the trace tool.
using SongTickHook = bool (*)(void* context, bool row_tick);
void SetSongTickHook(SongTickHook hook, void* context);

// round(seconds x 48000): the frame count of a time limit.
uint64_t SecondsToFrames(double seconds);
