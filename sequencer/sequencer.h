// The row and tick sequencer, as the player uses it: one tick at a time, the song played once
// or looping, a jump to an order position asked for from any thread, and a watcher of the
// ticks for the tools. It walks orders, rows and ticks, applies the cells and runs the effects
// through three dispatch tables indexed by effect number (sequencer.cpp, dispatch.cpp).
#pragma once

#include <cstdint>

// Runs one tick: a row tick when song.tick is 0, else an ordinary tick. False when the song
// has ended instead: the row tick after the last row of the order list under no_loop (nothing
// is processed), or a tick that the tick observer ended. None of that tick's frames belong to
// the song, and every later call returns false too. The sequencer releases nothing: its caller
// decides what the end means. Rendering thread only: no allocation, no blocking, no I/O.
bool SequencerTick();

// Whether the song ends after the last row of its order list (true) instead of going to the
// restart position (no_loop). Set before a song renders; read at the end of the list.
void SetNoLoop(bool no_loop);

// How the tick that SequencerTick last ran reached its row, for the player's clock.
enum class RowMove : uint8_t {
    none,     // an ordinary tick, not a row tick (or no tick yet)
    onward,   // the next row, or the next order position (also through a break or a jump)
    jump,     // elsewhere in the order list (or back to the same position): a position jump or
              // break, or the loop to the restart position
    request,  // a RequestJump taken here
};
RowMove LastRowMove();

// Mutes (true) or unmutes channel `channel` (0..63; others do nothing) of whatever song plays:
// from its next tick on the update aims the channel's voice at silence and keeps it playing,
// so that unmuting finds it in time. Mutes outlast songs; ClearChannelMutes clears them. Any
// thread, any time: one atomic word.
void SetChannelMuted(uint32_t channel, bool muted);
void ClearChannelMutes();

// Asks for a jump to `order_pos` (0..65535) at the next row tick, where a position at or past
// the song length gives 0; a later request replaces an earlier one. Any thread, any time: the
// request is one atomic word that the row tick takes whole. CancelJump drops a pending one.
void RequestJump(uint32_t order_pos);
void CancelJump();

// Tools may watch the sequencer: `after_tick`, where set, is called at the end of every tick
// that the song plays, with row_tick true for a row tick; returning false ends the song at
// this tick (SequencerTick then returns false, as at the end of the order list). Null, the
// default, watches nothing. Only while nothing renders.
void SetTickObserver(bool (*after_tick)(void* context, bool row_tick), void* context);

// Puts the whole layer back as the program starts: looping, no jump pending, no observer, no
// channel muted. For tests, while nothing renders.
void ResetSequencer();
