// Test helpers for the sequencer and the effects: a small module to start from, cell access,
// and stepping SequencerTick on the loaded song while reading channel and voice state.
//
//   xm::Module m = testkit::SimpleModule(1, 8);
//   testkit::CellAt(m, 0, 0, 0) = {49, 1, 0, 0xA, 0x0F};   // note, instrument, vol, effect, param
//   ASSERT_TRUE(testkit::LoadXm(m));
//   testkit::PlayRows(1);                                   // right after row 0's row tick
//   auto volumes = testkit::Record(5, [] { return song.channels[0].volume; });
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "song/song.h"
#include "tests/support/song_fixture.h"
#include "tools/xmwriter/xm_writer.h"

namespace testkit {

// `channels` channels, one pattern of `rows` empty rows, order list {0}, linear table, speed 6,
// 125 BPM, and one instrument whose one sample (8-bit, 32 values, forward loop over all of
// them, volume 64, panning 128) is mapped to every note.
xm::Module SimpleModule(uint16_t channels = 1, uint16_t rows = 16);

// The cell of `row` and `channel` in pattern `pattern` (the pattern's cells grow as needed).
xm::Cell& CellAt(xm::Module& module, size_t pattern, uint16_t row, uint16_t channel);

// Runs SequencerTick `n` times. False as soon as one ends playback.
bool StepTicks(int n = 1);
// Runs ticks until `n` row ticks have been processed and stops right after the last of them,
// so song and channels show that row tick's result. False if playback ended.
bool PlayRows(int n = 1);
// Runs the rest of the current row: afterwards the next tick is a row tick.
bool FinishRow();

// Runs `ticks` ticks and returns `read()` after each (stops early if playback ends).
std::vector<int32_t> Record(int ticks, const std::function<int32_t()>& read);

inline Channel& Chan(uint32_t k) {
    return song.channels[k];
}
inline Voice& VoiceOf(uint32_t k) {
    return *song.channels[k].voice;
}

}  // namespace testkit
