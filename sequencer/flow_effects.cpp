// Song-flow and global effects: position jump, pattern break, pattern loop and delay, speed
// and tempo, global volume and its slide, and set envelope position. The flow routines never
// move the position themselves: they write next_order / next_row, which the next row tick
// takes. Channels run in order, so a later channel's target replaces an earlier one's.
// Runs on the rendering thread inside SequencerTick: no allocation, no blocking, no I/O.
#include <cstdint>

#include "sequencer/effect_math.h"
#include "sequencer/effects.h"
#include "sequencer/envelope.h"
#include "song/song.h"

namespace {

constexpr uint8_t TEMPO_FIRST = 32;  // F: 0..31 speed, 32..255 BPM

// tick_length = TickFrames(bpm) at the output rate: what effect F does with 32 and more.
void SetTempo(uint32_t bpm) {
    song.tick_length = TickFrames(bpm, OutputRate());
}

// An order position past the list goes to 0 (not to the restart position).
int32_t WrapOrder(int32_t order) {
    return order < song.song_length ? order : 0;
}

}  // namespace

void PositionJump(Channel&, uint8_t param, RowContext& row) {
    song.next_row = 0;
    song.next_order = WrapOrder(param);
    row.jump_seen = true;
}

void PatternBreak(Channel&, uint8_t param, RowContext& row) {
    // Two decimal digits whose nibbles are not limited to 9: up to 165. A row past the
    // pattern's end plays as an empty row (the sequencer never reads outside the pattern).
    song.next_row = 10 * (param >> 4) + (param & 15);
    // After a jump on a lower-numbered channel of this row the jump's order stands.
    if (!row.jump_seen) song.next_order = WrapOrder(song.order_pos + 1);
}

void PatternLoop(Channel& channel, uint8_t y, RowContext&) {
    if (y == 0) {
        channel.loop_row = song.row;  // kept across patterns until the next mark
        return;
    }
    if (channel.loop_count == 0) {
        channel.loop_count = y;
    } else if (--channel.loop_count == 0) {
        return;  // the loop is over: play goes on
    }
    song.next_row = channel.loop_row;  // next_order untouched: stay in this pattern
}

void PatternDelay(Channel&, uint8_t y, RowContext&) {
    // With the speed of this moment; EE0 cancels an earlier channel's delay. Speeds come from
    // a 16-bit header word or F (0..31), so the product stays below 2^20.
    song.row_delay_ticks = y * song.speed;
}

void SetSpeedOrTempo(Channel&, uint8_t param, RowContext&) {
    // Both apply at once: the speed already ends the current row, and the sequencer reads
    // tick_length after the effects, so the tempo already sizes the current tick.
    if (param < TEMPO_FIRST)
        song.speed = param;  // 0 makes every tick a row tick
    else
        SetTempo(param);
}

void SetGlobalVolume(Channel&, uint8_t param, RowContext&) {
    song.global_volume = param;  // unclamped: above 64 raises quieter channels
}

void GlobalVolSlideRow(Channel&, uint8_t param, RowContext&) {
    if (param != 0) song.global_vol_slide = param;  // one memory for the whole song
}

void GlobalVolSlideTick(Channel&, uint8_t, uint8_t, TickContext&) {
    const uint8_t m = song.global_vol_slide;
    const int32_t up = m >> 4;
    // Up wins when both nibbles are set; no limit either way, only saturation.
    song.global_volume = Saturate(int64_t{song.global_volume} + (up != 0 ? up : -(m & 15)));
}

void SetEnvelopePosition(Channel& channel, uint8_t param, RowContext& row) {
    // Only a volume envelope that is on moves; the maths is the envelope's own.
    if (row.instrument->vol_env_flags & ENV_ON)
        EnvelopeSetPosition(channel, *row.instrument, Envelope::volume, param);
}
