// The composer of the program's song: instruments synthesized in code and a score written
// row by row, turned into an XM module with the XM writer. Everything is deterministic: the
// same build writes the same bytes (shell/song.xm is checked against it).
#pragma once

#include <cstdint>
#include <vector>

#include "tools/xmwriter/xm_writer.h"

namespace compose {

// Instrument numbers as they appear in the pattern cells (1-based).
enum Instrument : uint8_t {
    KICK = 1,
    SNARE,
    HAT,
    OPEN_HAT,
    BASS,
    PAD,
    PLUCK,
    LEAD,
    FLUTE,
    INSTRUMENT_COUNT = FLUTE,
};

// The nine instruments, in the order of the enum above.
std::vector<xm::Instrument> MakeInstruments();

// The whole song: header, order list, patterns and instruments.
xm::Module ComposeSong();

// The song's bytes as written to shell/song.xm.
std::vector<uint8_t> ComposeBytes();

// Length of one pass through the order list, following pattern loops, breaks, jumps back
// and speed/tempo changes, in output frames at 48000 per second.
uint64_t SongFrames(const xm::Module& module);

}  // namespace compose
