// The song's length as listeners expect it. Many songs never reach the end of their order
// list: they jump back (B, D) to an earlier position for ever. A SongEndWatch, attached to the
// sequencer's tick observer, says the song has ended at the moment it comes back to a row it
// has already played in the same song-flow state: the same order position, row and
// per-channel pattern-loop counters. A pattern loop that is still counting therefore is not a
// return. This is tool logic around the player; the player itself never stops on it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

class SongEndWatch {
  public:
    // Attaches to tick_observer for the loaded song (one watch at a time); detaches when gone.
    SongEndWatch();
    ~SongEndWatch();
    SongEndWatch(const SongEndWatch&) = delete;
    SongEndWatch& operator=(const SongEndWatch&) = delete;

    // True from the row tick that returned to a played row on.
    bool ended() const { return ended_; }
    // Output frames of the ticks before the end (the returning row tick is not counted), or of
    // every tick so far while the song plays on: tick-exact, tick_length per tick.
    uint64_t frames() const { return frames_; }

  private:
    static void AfterTick(void* context, bool row_tick);
    void OnTick(bool row_tick);

    std::unordered_set<std::string> seen_;  // song-flow states of the rows played
    std::string key_;                       // scratch, reused for every row
    uint64_t frames_ = 0;
    bool ended_ = false;
};

// Default limit of the tools, in seconds: a song that never ends stops here.
constexpr double SONG_SECONDS_LIMIT = 1200.0;

// Plays the loaded song under the rule that `vokze-xm render` applies without --loop (the
// order list once, stopping at a return to a played row), running the sequencer without
// mixing, and returns the frames that rendering would produce: up to the first of the end of
// the order list, the return, or `limit_frames`. When the order list ended, the song has been
// torn down.
uint64_t SongLengthFrames(uint64_t limit_frames);

// Frames as seconds with three decimals, rounded to the nearest millisecond: "12.345".
std::string SecondsText(uint64_t frames);
