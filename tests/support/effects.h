// Shared by the effect tests: a fixture that starts and ends with the song and the sequencer as
// the program starts, and a way to play a few rows of one channel and look at the channel
// after every tick.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "sequencer/sequencer.h"
#include "song/song.h"
#include "tests/support/tick_stepper.h"

namespace testkit {

using EffectsTest = testkit::SongTest;

// A one-channel module at `speed` whose rows are `rows`, in order, on channel 0.
inline xm::Module Rows(int speed, const std::vector<xm::Cell>& rows, uint16_t channels = 1) {
    xm::Module m = testkit::SimpleModule(channels, static_cast<uint16_t>(rows.size()));
    m.speed = static_cast<uint16_t>(speed);
    for (size_t r = 0; r < rows.size(); ++r)
        testkit::CellAt(m, 0, static_cast<uint16_t>(r), 0) = rows[r];
    return m;
}

// Loads the module and returns `read(channel 0)` after each of the next `ticks` ticks.
inline std::vector<int32_t> Trace(const xm::Module& m, int ticks,
                                  const std::function<int32_t(const Channel&)>& read) {
    if (!testkit::LoadXm(m)) {
        ADD_FAILURE() << "the module did not load";
        return {};
    }
    return testkit::Record(ticks, [&] { return read(song.channels[0]); });
}

}  // namespace testkit
