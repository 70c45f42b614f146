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
// With this flag the load keeps the module's texts that playing does not need: the tracker,
// the format version, the instrument and sample names (SongFigures, SongInstrumentName).
constexpr uint32_t SONG_KEEP_TEXTS = 0x200;
// With this flag the start keeps the last MeasureSong's findings (which a start clears
// otherwise): for opening the same module again, to seek in it or to hand it to the device.
constexpr uint32_t SONG_KEEP_MEASURE = 0x400;

// What the OpenSong calls that follow take besides their flags: the output rate in frames per
// second (MIN_OUTPUT_RATE .. MAX_OUTPUT_RATE of song.h; 0: 48000), and the most bytes the song
// may take in memory (0: no bound but the heap's own). At another rate every step, every
// tick (rate x 5 / (2 x BPM) frames, rounded down), the play time and the clock follow it;
// ramps stay 128 frames. PlayModule always plays at 48000. Controlling thread, while no song
// is open.
struct StartSettings {
    uint32_t rate;
    uint64_t memory_limit;
};
void SetStartSettings(const StartSettings& settings);

// Right after OpenSong: runs the song's ticks without mixing and returns the frames that
// rendering would give, up to the end or `limit_frames`, whichever comes first. The song has
// ended afterwards (it is only measured, not rendered). It also keeps where the song played
// this way first reached each order position and, if it ended before the limit, after how
// many ticks: the clock after a jump (GetHeardPosition) and the end of a song played once
// through the device (PlayOpenSong) use them, in the starts that keep them
// (SONG_KEEP_MEASURE).
uint64_t MeasureSong(uint64_t limit_frames);

// Hands the open song to the audio device and the playback thread, as PlayModule plays, from
// where the session stands: the block being handed out plays again from its first frame, then
// the song goes on. A song opened with PLAY_NO_LOOP and SONG_END_AT_RETURN ends where the
// measurement said (after a JumpToOrder, at the end of its order list). Only at 48000. False
// when no session is open or it is not at 48000 (nothing changes then), or the device did not
// open (the session stays as it was) or did not start (the song is then closed).
// LastStartFailure says which. Controlling thread.
bool PlayOpenSong();

// The figures of the open song (false, and nothing written, while none is loaded). The
// tracker and the version only with SONG_KEEP_TEXTS.
struct SongFigures {
    char title[21];  // as the module names it, its trailing spaces dropped
    char tracker[21];
    uint16_t version;
    uint32_t channels;
    uint32_t orders;
    uint32_t restart;
    uint32_t patterns;
    uint32_t instruments;
    uint32_t samples;  // over all instruments
    bool linear;       // the linear frequency table, else Amiga periods
    uint32_t speed;
    uint32_t bpm;
    uint64_t missing_bytes;  // what the module's headers call for beyond its end (read as 0)
};
bool GetSongFigures(SongFigures& figures);
// The names of the open song's instrument `instrument` and of its sample `sample` (0-based),
// kept with SONG_KEEP_TEXTS: padding dropped, bytes outside 0x20..0x7E shown as '?'. "" for
// an index without one. Valid until the song closes.
const char* SongInstrumentName(uint32_t instrument);
const char* SongSampleName(uint32_t instrument, uint32_t sample);
// The samples of the open song's instrument `instrument` (0-based; 0 past the instruments).
uint32_t SongInstrumentSamples(uint32_t instrument);

// Right after OpenSong: the song ends at its `passes`-th return to a row already played (the
// rows of each pass count afresh) instead of its first; opened without PLAY_NO_LOOP it goes on
// through the end of its order list to the restart position in between, so that it plays
// the order list `passes` times. MeasureSong and PlayOpenSong follow the same end.
void SetSongPasses(uint32_t passes);

// Called after every tick that the song plays (row_tick: the first tick of a row); returning
// false ends the song at that tick, none of whose frames are rendered. For the trace tool.
using SongTickHook = bool (*)(void* context, bool row_tick);
void SetSongTickHook(SongTickHook hook, void* context);

// round(seconds x the open song's rate, 48000 unless SetStartSettings chose another): the
// frame count of a time limit.
uint64_t SecondsToFrames(double seconds);
// How far a song's duration is measured, and where the tools stop a song that never ends: 20
// minutes.
constexpr double DURATION_LIMIT_SECONDS = 1200.0;
