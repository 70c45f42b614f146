// One line of the tick trace: the sequencer's and the voices' state after a tick, as a JSON
// object with a fixed key order. Shared by `vokze-xm trace` and the fuzz target that renders
// (fuzz_play).
#pragma once

#include <cstdint>
#include <string>

// Appends the line for the tick just processed (`tick` is its number within the row, 0 on
// a row tick), ending in a newline.
void AppendTraceLine(std::string& out, int32_t tick);
