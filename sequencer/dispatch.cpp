// The three effect dispatch tables, generated from one list each, which names every routine
// by its effect. An entry of "nothing" is a named no-op, so every entry is a routine.
#include <array>
#include <cstddef>

#include "sequencer/effects.h"

namespace {

// Effect E on the row tick: chosen by x from EXTENDED_EFFECTS, given y.
using ExtendedEffect = void (*)(Channel& channel, uint8_t y, RowContext& row);

// The parameter types must match RowEffect exactly, because the tables hold plain function
// pointers. It stands both for unused numbers and for effects with no row-tick part in their table
// entry, such as arpeggio and key off.
void NoRow(Channel&, uint8_t, RowContext&) {}
// Fills the E slots that do nothing on the row tick. E9 and EC use it although they are real
// effects: their work is done on the other ticks, through EXTENDED_TICK_EFFECTS.
void NoExtended(Channel&, uint8_t, RowContext&) {}
// Serves the outer tick table and the nested E table alike, since both hold TickEffect pointers.
// Effects that finish on the row tick, such as set volume, pair their row routine with this one.
void NoTick(Channel&, uint8_t, uint8_t, TickContext&) {}

// Effect E on the other ticks: only retrigger, note cut and note delay act there.
constexpr std::array<TickEffect, 16> EXTENDED_TICK_EFFECTS = {
    NoTick, NoTick,        NoTick, NoTick, NoTick,      NoTick,        NoTick, NoTick,
    NoTick, RetriggerTick, NoTick, NoTick, NoteCutTick, NoteDelayTick, NoTick, NoTick,
};

// Second dispatch level for effect E on the other ticks. The parameter arrives already split,
// unlike in ExtendedRow: E93 comes in as x = 9, y = 3 and ends in RetriggerTick.
void ExtendedTick(Channel& channel, uint8_t x, uint8_t y, TickContext& tick) {
    // The index is not checked, so x must be a nibble, 0..15. It is passed on even though it has
    // already chosen the routine, because every entry shares the TickEffect signature.
    EXTENDED_TICK_EFFECTS[x](channel, x, y, tick);
}

// clang-format off
// number, name, row-tick routine, other-tick routine
#define VOKZE_EFFECTS(X)                                                  \
    X(0, "arpeggio", NoRow, ArpeggioTick)                                 \
    X(1, "portamento up", PortaUpRow, PortaUpTick)                        \
    X(2, "portamento down", PortaDownRow, PortaDownTick)                  \
    X(3, "tone portamento", TonePortaRow, TonePortaTick)                  \
    X(4, "vibrato", VibratoRow, VibratoTick)                              \
    X(5, "tone portamento + volume slide", TonePortaVolSlideRow,          \
      TonePortaVolSlideTick)                                              \
    X(6, "vibrato + volume slide", VibratoVolSlideRow, VibratoVolSlideTick) \
    X(7, "tremolo", TremoloRow, TremoloTick)                              \
    X(8, "set panning", SetPanningRow, NoTick)                            \
    X(9, "sample offset", SampleOffsetRow, NoTick)                        \
    X(10, "volume slide", VolumeSlideRow, VolumeSlideTick)                \
    X(11, "position jump", PositionJump, NoTick)                          \
    X(12, "set volume", SetVolumeRow, NoTick)                             \
    X(13, "pattern break", PatternBreak, NoTick)                          \
    X(14, "extended", ExtendedRow, ExtendedTick)                          \
    X(15, "set speed/tempo", SetSpeedOrTempo, NoTick)                     \
    X(16, "set global volume", SetGlobalVolume, NoTick)                   \
    X(17, "global volume slide", GlobalVolSlideRow, GlobalVolSlideTick)   \
    X(18, "-", NoRow, NoTick)                                             \
    X(19, "-", NoRow, NoTick)                                             \
    X(20, "key off", NoRow, NoTick)                                       \
    X(21, "set envelope position", SetEnvelopePosition, NoTick)           \
    X(22, "-", NoRow, NoTick)                                             \
    X(23, "-", NoRow, NoTick)                                             \
    X(24, "-", NoRow, NoTick)                                             \
    X(25, "panning slide", PanSlideRow, PanSlideTick)                     \
    X(26, "-", NoRow, NoTick)                                             \
    X(27, "multi retrigger", MultiRetrigRow, MultiRetrigTick)             \
    X(28, "-", NoRow, NoTick)                                             \
    X(29, "tremor", TremorRow, TremorTick)                                \
    X(30, "-", NoRow, NoTick)                                             \
    X(31, "-", NoRow, NoTick)                                             \
    X(32, "-", NoRow, NoTick)                                             \
    X(33, "extra-fine portamento", ExtraFinePortaRow, NoTick)

// x, name, row-tick routine of effect Ex
#define VOKZE_EXTENDED_EFFECTS(X)                  \
    X(0, "-", NoExtended)                          \
    X(1, "fine portamento up", FinePortaUpRow)     \
    X(2, "fine portamento down", FinePortaDownRow) \
    X(3, "-", NoExtended)                          \
    X(4, "vibrato control", VibratoControlRow)     \
    X(5, "set finetune", SetFinetuneRow)           \
    X(6, "pattern loop", PatternLoop)              \
    X(7, "tremolo control", TremoloControlRow)     \
    X(8, "set panning", SetPanningCoarseRow)       \
    X(9, "retrigger", NoExtended)                  \
    X(10, "fine volume up", FineVolSlideUpRow)     \
    X(11, "fine volume down", FineVolSlideDownRow) \
    X(12, "note cut", NoExtended)                  \
    X(13, "note delay", NoteDelayRow)              \
    X(14, "pattern delay", PatternDelay)           \
    X(15, "-", NoExtended)
// clang-format on

#define ROW_ENTRY(n, name, row, tick) row,
// Keeps only the fourth column. The number n is dropped, so a routine's index is its position in
// the list: rows must stay in ascending order without gaps, or later effects shift to the wrong
// number.
#define TICK_ENTRY(n, name, row, tick) tick,
// Takes three columns, so it fits only the extended list. Here too the position, not n, sets the
// index.
#define EXT_ENTRY(n, name, row) row,

// Sixteen entries cover every value of a nibble. A longer list would not compile, but a shorter
// one would, leaving null pointers at the end, so unused slots need their NoExtended row.
constexpr std::array<ExtendedEffect, 16> EXTENDED_EFFECTS = {VOKZE_EXTENDED_EFFECTS(EXT_ENTRY)};

// Splits the parameter byte itself: 0xA3 gives x = 10 and y = 3, which calls FineVolSlideUpRow
// with 3.
void ExtendedRow(Channel& channel, uint8_t param, RowContext& row) {
    // An 8-bit value shifted right by 4 is at most 15, so the index cannot leave the table.
    EXTENDED_EFFECTS[param >> 4](channel, param & 15, row);
}

// Built at the full 34 entries because the shared list has that many rows. Entries 30..33 are all
// NoTick, so cutting them off for TICK_EFFECTS loses no routine.
constexpr std::array<TickEffect, ROW_EFFECT_COUNT> ALL_TICK_ROUTINES = {VOKZE_EFFECTS(TICK_ENTRY)};

// Copies the first N entries of a longer array. N is given by the caller, while T and M are
// deduced from the argument; here 30 entries are taken from 34. Being constexpr, it lets the table
// be built at compile time.
template <size_t N, typename T, size_t M>
constexpr std::array<T, N> Prefix(const std::array<T, M>& all) {
    // A larger N would make the loop read past the end of the source; this turns it into a compile
    // error.
    static_assert(N <= M);
    // The braces matter: before C++20 a constexpr function may not declare an uninitialised
    // variable.
    std::array<T, N> out{};
    for (size_t i = 0; i < N; ++i)
        out[i] = all[i];
    return out;
}

}  // namespace

const std::array<RowEffect, ROW_EFFECT_COUNT> ROW_EFFECTS = {VOKZE_EFFECTS(ROW_ENTRY)};
// Effects 30 and above do nothing on the other ticks.
const std::array<TickEffect, TICK_EFFECT_COUNT> TICK_EFFECTS =
    Prefix<TICK_EFFECT_COUNT>(ALL_TICK_ROUTINES);
