/*
 * Builds a one-pattern module in memory and advances the global song by calling SequencerTick in
 * loops. The stepping helpers read song.tick before a call: 0 means that the coming tick is a row
 * tick, which PlayRows counts and FinishRow stops short of. When SequencerTick returns false they
 * stop at once, and Record keeps the values read so far.
 */
#include "tests/support/tick_stepper.h"

#include "sequencer/sequencer.h"

namespace testkit {

xm::Module SimpleModule(uint16_t channels, uint16_t rows) {
    xm::Module m;
    m.channels = channels;
    m.patterns.resize(1);
    m.patterns[0].rows = rows;
    m.patterns[0].cells.resize(static_cast<size_t>(rows) * channels);
    xm::Sample s;
    s.format = xm::SampleFormat::pcm8;
    // A rising ramp with each 8-bit value in the high byte: i = 0 gives -32768, i = 31 gives
    // 30720.
    for (int i = 0; i < 32; ++i)
        s.values.push_back(static_cast<int16_t>((i * 8 - 128) << 8));
    s.loop_start = 0;
    s.loop_length = 32;
    s.loop_type = 1;
    xm::Instrument inst;
    inst.samples.push_back(s);
    inst.note_samples.fill(0);
    m.instruments.push_back(inst);
    return m;
}

xm::Cell& CellAt(xm::Module& module, size_t pattern, uint16_t row, uint16_t channel) {
    xm::Pattern& p = module.patterns.at(pattern);
    const size_t index = static_cast<size_t>(row) * module.channels + channel;
    if (p.cells.size() <= index) p.cells.resize(static_cast<size_t>(p.rows) * module.channels);
    // Still too short when the row lies beyond p.rows; p.rows itself stays unchanged.
    if (p.cells.size() <= index) p.cells.resize(index + 1);
    return p.cells[index];
}

bool StepTicks(int n) {
    for (int i = 0; i < n; ++i)
        if (!SequencerTick()) return false;
    return true;
}

bool PlayRows(int n) {
    for (int rows = 0; rows < n;) {
        const bool row_tick = song.tick == 0;
        if (!SequencerTick()) return false;
        if (row_tick) ++rows;
    }
    return true;
}

bool FinishRow() {
    while (song.tick != 0)
        if (!SequencerTick()) return false;
    return true;
}

std::vector<int32_t> Record(int ticks, const std::function<int32_t()>& read) {
    std::vector<int32_t> out;
    for (int i = 0; i < ticks; ++i) {
        if (!SequencerTick()) break;
        out.push_back(read());
    }
    return out;
}

}  // namespace testkit
