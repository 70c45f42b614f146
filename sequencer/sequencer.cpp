// The row and tick sequencer: walks the order list, the rows of each pattern and the ticks
// of each row; on row ticks it applies every channel's cell (note, instrument, volume column,
// key-off, effect), on other ticks the continuous effects; every tick ends with the
// channel-to-voice update. Effects are reached only through the dispatch tables.
// Everything here runs on the rendering thread: no allocation, no blocking, no I/O.
#include "sequencer/sequencer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "sequencer/effect_math.h"
#include "sequencer/effects.h"
#include "sequencer/envelope.h"
#include "sequencer/note_reset.h"
#include "sequencer/periods.h"
#include "sequencer/sequencer_state.h"
#include "sequencer/update.h"
#include "song/song.h"

namespace {

// Effect numbers the sequencer itself looks at.
constexpr uint8_t EFFECT_TONE_PORTA = 3;
constexpr uint8_t EFFECT_TONE_PORTA_VOL_SLIDE = 5;
constexpr uint8_t EFFECT_TREMOLO = 7;
constexpr uint8_t EFFECT_KEY_OFF = 20;

constexpr uint8_t NOTE_KEY_OFF = 97;  // cell notes 97..255 release the key
constexpr uint8_t LAST_NOTE = 96;

// A row at or past its pattern's row_count (a break to row 165, a loop row remembered from a
// longer pattern) has no cells: it plays as an empty row, every channel processed with this
// cell, and the pattern's cells are never read.
constexpr PatternCell EMPTY_CELL = {0, 0, 0, 0, 0};

// A song with no instruments, or a latched index at or past the instrument count, selects this
// instrument: no samples (so the empty sample), envelopes off, no auto-vibrato, no fade-out.
// Every channel stays silent and the instrument table is never indexed out of range.
constexpr Instrument EMPTY_INSTRUMENT = {};

// The pattern named at the current order position. The loader sizes the pattern table to
// every order entry in use; the check only guards against a table it did not size.
const Pattern* CurrentPattern() {
    static const Pattern MISSING = {EMPTY_PATTERN_ROWS, nullptr};
    const uint32_t index = song.order_table[static_cast<uint8_t>(song.order_pos)];
    if (song.patterns == nullptr || index >= song.pattern_count) return &MISSING;
    return &song.patterns[index];
}

// The cell of channel k in the current row, or EMPTY_CELL for a row outside the pattern.
const PatternCell& CellAt(const Pattern& pattern, uint32_t k) {
    if (song.row < 0 || song.row >= pattern.row_count) return EMPTY_CELL;
    return pattern.cells[static_cast<uint32_t>(song.row) * song.channel_count + k];
}

struct Selection {
    const Instrument* instrument;
    Sample* sample;  // never null
};

// The latched instrument, and the sample that the latched note selects in it.
inline __attribute__((always_inline)) Selection Select(const Channel& channel) {
    const uint32_t count = InstrumentsInUse();
    const Instrument* instrument = (song.instruments != nullptr && channel.instrument < count)
                                       ? &song.instruments[channel.instrument]
                                       : &EMPTY_INSTRUMENT;
    // The latched note is 0..95 (cell note - 1), within note_samples.
    const uint8_t s = instrument->note_samples[channel.note % LAST_NOTE];
    Sample* sample = s < MAX_INSTRUMENT_SAMPLES ? instrument->samples[s] : nullptr;
    return {instrument, sample != nullptr ? sample : &EmptySample()};
}

// After a key-off the note fades linearly by the instrument's fadeout (twice the file value)
// per tick; 0 never fades. Clamped at 0 (silence).
void Fadeout(Channel& channel, const Instrument& instrument) {
    channel.fadeout_vol =
        std::max(channel.fadeout_vol - static_cast<int32_t>(instrument.fadeout), 0);
}

void ResetInstrument(Channel& channel, const Sample& sample) {
    channel.volume = sample.volume;
    channel.panning = sample.panning;
    channel.vol_env_out = 64;
    channel.pan_env_out = 32;
    channel.fadeout_vol = FADEOUT_FULL;
    RestartEnvelopes(channel);
    ResetWavePositions(channel);
    channel.update_flags |= FLAG_VOLUME | FLAG_PANNING;
}

// The row tick for every channel. Returns the pattern played, whose row_count bounds the
// advance.
const Pattern& ProcessRow() {
    const Pattern& pattern = *CurrentPattern();
    // A pattern stored without data still lasts its rows, but nothing on it is processed.
    if (pattern.cells == nullptr) return pattern;

    RowContext row = {};
    row.jump_seen = false;
    const bool linear = (song.flags & SONG_LINEAR) != 0;
    for (uint32_t k = 0; k < song.channel_count; ++k) {
        Channel& channel = song.channels[k];
        const PatternCell& cell = CellAt(pattern, k);
        const bool has_note = cell.note >= 1 && cell.note <= LAST_NOTE;

        row.tone_porta =
            cell.effect == EFFECT_TONE_PORTA || cell.effect == EFFECT_TONE_PORTA_VOL_SLIDE;
        if (!row.tone_porta) {
            // The loader has already cleared instruments above the count to 0.
            if (cell.instrument >= 1 && cell.instrument <= 128)
                channel.instrument = cell.instrument - 1;
            if (has_note) channel.note = cell.note - 1;
        }
        const Selection sel = Select(channel);
        row.cell = &cell;
        row.instrument = sel.instrument;
        row.sample = sel.sample;
        row.saved_period = channel.period;
        row.saved_volume = channel.volume;
        row.saved_panning = channel.panning;

        // The last tremolo offset of the previous row becomes part of the volume.
        if (cell.effect != EFFECT_TREMOLO && channel.last_effect == EFFECT_TREMOLO)
            // Saturated like every effect's store, so that it can never overflow.
            channel.volume = Saturate(int64_t{channel.volume} + channel.volume_delta);
        channel.last_effect = cell.effect;

        channel.volume_delta = 0;
        channel.period_delta = 0;
        channel.update_flags = FLAG_PITCH | FLAG_VOLUME;

        if (has_note) {
            // Real note: may be negative or above 95, used whole; only its low byte is kept.
            const int32_t n = (cell.note - 1) + sel.sample->relative_note;
            channel.real_note = static_cast<uint8_t>(n);
            const int32_t p =
                linear ? LinearPeriod(n, sel.sample->finetune) : AmigaPeriod(n, *sel.sample);
            channel.note_period = p;
            if (!row.tone_porta) channel.period = p;
            channel.update_flags |= FLAG_TRIGGER;  // 3 and 5 take it away again
        }
        // Tested on the cell itself, also when tone portamento latched nothing.
        if (cell.instrument != 0) ResetInstrument(channel, *sel.sample);

        VolumeColumnRow(channel, cell.volume);

        if (cell.note >= NOTE_KEY_OFF || cell.effect == EFFECT_KEY_OFF) channel.key_off = 1;

        const Instrument& instrument = *sel.instrument;
        if (instrument.vol_env_flags & ENV_ON)
            EnvelopeStep(channel, instrument, Envelope::volume);
        else if (channel.key_off)
            channel.vol_env_out = 0;  // no envelope to release into: the note is cut
        if (instrument.pan_env_flags & ENV_ON) EnvelopeStep(channel, instrument, Envelope::panning);
        if (channel.key_off) Fadeout(channel, instrument);

        if (cell.effect >= 1 && cell.effect < ROW_EFFECT_COUNT)
            ROW_EFFECTS[cell.effect](channel, cell.param, row);

        UpdateChannelVoice(channel, *sel.sample, instrument);
        ApplyMute(k, *channel.voice);
    }
    return pattern;
}

// Every tick after the row tick, for every channel.
void ProcessTick() {
    const Pattern& pattern = *CurrentPattern();
    if (pattern.cells == nullptr) return;

    for (uint32_t k = 0; k < song.channel_count; ++k) {
        Channel& channel = song.channels[k];
        const PatternCell& cell = CellAt(pattern, k);
        const Selection sel = Select(channel);
        const Instrument& instrument = *sel.instrument;

        channel.volume_delta = 0;
        channel.period_delta = 0;
        channel.update_flags = 0;

        // Unlike the row tick, a key-off here does not force vol_env_out to 0.
        if (instrument.vol_env_flags & ENV_ON) EnvelopeStep(channel, instrument, Envelope::volume);
        if (instrument.pan_env_flags & ENV_ON) EnvelopeStep(channel, instrument, Envelope::panning);
        if (channel.key_off) {
            Fadeout(channel, instrument);
            channel.update_flags |= FLAG_VOLUME;
        }

        VolumeColumnTick(channel, cell.volume);

        // An empty effect column (arpeggio 00) does nothing on a tick.
        if ((cell.effect != 0 || cell.param != 0) && cell.effect < TICK_EFFECT_COUNT) {
            TickContext tick = {&cell, sel.instrument, sel.sample};
            TICK_EFFECTS[cell.effect](channel, cell.param >> 4, cell.param & 15, tick);
        }

        UpdateChannelVoice(channel, *sel.sample, instrument);
        ApplyMute(k, *channel.voice);
    }
}

// Chooses the position after a row that set no target of its own.
void Advance(const Pattern& pattern) {
    // Compared as signed 16-bit values: a row count of 0, or of 32768 and more (possible for
    // a pattern stored without data, whose count is never range-checked), lasts one row.
    if (static_cast<int16_t>(song.row + 1) < static_cast<int16_t>(pattern.row_count)) {
        song.next_row = song.row + 1;
        return;
    }
    song.next_row = 0;
    if (song.order_pos + 1 < song.song_length) {
        song.next_order = song.order_pos + 1;
        return;
    }
    // The last row of the last order position: it plays all its ticks like any other row, and
    // the song ends where a looping one would go to the restart position. no_loop is read
    // once, here.
    if (sequencer_state.no_loop.load(std::memory_order_relaxed)) {
        song.next_order = SONG_END;
        return;
    }
    song.next_order = song.restart_pos < song.song_length ? song.restart_pos : 0;
}

}  // namespace

bool SequencerTick() {
    SequencerState& state = sequencer_state;
    const bool row_tick = song.tick == 0;
    state.last_move = static_cast<uint8_t>(RowMove::none);
    if (row_tick) {
        // A pending JumpToOrder, taken whole: it wins over the previous row's targets, and
        // an order at or past the song length goes to 0, so order_pos stays in the list.
        const uint32_t jump = state.jump_request.exchange(0, std::memory_order_relaxed);
        RowMove move = RowMove::onward;
        if (jump & JUMP_VALID) {
            const uint32_t order = jump & ~JUMP_VALID;
            song.next_row = 0;
            song.next_order = order < song.song_length ? static_cast<int32_t>(order) : 0;
            move = RowMove::request;
        } else if (song.next_order >= 0 && song.next_order != song.order_pos + 1) {
            move = RowMove::jump;
        }
        // The end waits in next_order like any target (a jump during the last row wins over
        // it); taking it processes nothing, and it stays, so every later tick ends too.
        if (song.next_order == SONG_END) return false;
        state.last_move = static_cast<uint8_t>(move);
        if (song.next_order >= 0) song.order_pos = song.next_order;
        if (song.next_row >= 0) song.row = song.next_row;
        song.next_order = -1;
        song.next_row = -1;

        const Pattern& pattern = ProcessRow();
        if (song.next_row == -1) Advance(pattern);
    } else {
        ProcessTick();
    }

    // A speed of 0 behaves like 1: every tick is a row tick.
    ++song.tick;
    if (song.tick >= song.speed + song.row_delay_ticks) {
        song.tick = 0;
        song.row_delay_ticks = 0;
    }

    const TickObserver& observer = state.tick_observer;
    if (observer.after_tick != nullptr && !observer.after_tick(observer.context, row_tick)) {
        // Ended by the observer: the tick has run, but none of its frames play. The end waits
        // at the next row tick, so that every later call ends at once.
        song.next_order = SONG_END;
        song.tick = 0;
        return false;
    }
    return true;
}

RowMove LastRowMove() {
    return static_cast<RowMove>(sequencer_state.last_move);
}

// Any thread: one word, read by the update on every tick. Relaxed is enough: nothing else is
// published with it.
void SetChannelMuted(uint32_t channel, bool muted) {
    if (channel >= MAX_CHANNELS) return;
    const uint64_t bit = uint64_t{1} << channel;
    if (muted)
        sequencer_state.muted.fetch_or(bit, std::memory_order_relaxed);
    else
        sequencer_state.muted.fetch_and(~bit, std::memory_order_relaxed);
}

void ClearChannelMutes() {
    sequencer_state.muted.store(0, std::memory_order_relaxed);
}

void SetNoLoop(bool no_loop) {
    sequencer_state.no_loop.store(no_loop ? 1 : 0, std::memory_order_relaxed);
}

// Any thread: one word, so the row tick never sees half a jump; it checks the position against
// the song length when it takes the request. Relaxed is enough: nothing else is published
// with it.
void RequestJump(uint32_t order_pos) {
    sequencer_state.jump_request.store(JUMP_VALID | (order_pos & 0xFFFF),
                                       std::memory_order_relaxed);
}

void CancelJump() {
    sequencer_state.jump_request.store(0, std::memory_order_relaxed);
}

void SetTickObserver(bool (*after_tick)(void* context, bool row_tick), void* context) {
    sequencer_state.tick_observer = {after_tick, context};
}

void ResetSequencer() {
    SetNoLoop(false);
    CancelJump();
    SetTickObserver(nullptr, nullptr);
    sequencer_state.last_move = static_cast<uint8_t>(RowMove::none);
    ClearChannelMutes();
    sequencer_state.silenced = 0;
}
