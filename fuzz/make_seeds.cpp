// Writes the fuzzer's seed modules into a folder: small fixtures that reach every part of the
// loader (packed and plain cells, every sample form and loop type, envelopes, short headers,
// empty pattern slots). Each is well under 4 KB.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/xmwriter/xm_writer.h"

namespace {

xm::Sample Wave(xm::SampleFormat format, uint8_t loop_type) {
    xm::Sample s;
    s.format = format;
    for (int i = 0; i < 48; ++i)
        s.values.push_back(static_cast<int16_t>((i * 1361) % 30000 - 15000));
    s.loop_start = 8;
    s.loop_length = 32;
    s.loop_type = loop_type;
    if (format == xm::SampleFormat::packed4) {
        for (size_t i = 0; i < 16; ++i)
            s.step_table[i] = static_cast<int8_t>(static_cast<int>(i) * 9 - 64);
        for (int i = 0; i < 24; ++i)
            s.packed_bytes.push_back(static_cast<uint8_t>(i * 37));
    }
    return s;
}

xm::Module Song(uint16_t channels, uint16_t rows) {
    xm::Module m;
    m.name = "seed";
    m.channels = channels;
    m.orders = {0, 1, 0};
    m.patterns.resize(2);
    for (auto& p : m.patterns)
        p.rows = rows;
    // The last cell sets the envelope position (Lxx) of instrument 1, whose volume envelope is
    // on: a long fuzzing run from the other cells alone never got there.
    const xm::Cell cells[] = {
        {49, 1, 0x40, 0, 0},       {61, 2, 0, 0x0C, 0x20},    {97, 0, 0, 0, 0},
        {50, 1, 0x1F, 0x04, 0x44}, {0, 0, 0xC8, 0x0A, 0x0F},  {37, 3, 0, 0x09, 2},
        {0, 0, 0, 0x0E, 0xD2},     {55, 2, 0x90, 0x1B, 0x13}, {52, 1, 0, 0x15, 0x06}};
    constexpr int CELLS = sizeof cells / sizeof cells[0];
    for (uint16_t r = 0; r < rows; ++r)
        for (uint16_t c = 0; c < channels; ++c)
            if ((r + c) % 3 == 0) m.patterns[r & 1].At(r, c, channels) = cells[(r * 3 + c) % CELLS];
    xm::Instrument a = xm::SingleSampleInstrument(Wave(xm::SampleFormat::pcm8, 1));
    a.volume_envelope.points = {{0, 64}, {4, 40}, {12, 20}, {30, 0}};
    a.volume_envelope.sustain = 1;
    a.volume_envelope.loop_start = 1;
    a.volume_envelope.loop_end = 2;
    a.volume_envelope.flags = 7;
    a.fadeout = 0x200;
    a.vibrato_depth = 4;
    a.vibrato_rate = 8;
    xm::Instrument b = xm::SingleSampleInstrument(Wave(xm::SampleFormat::pcm16, 2));
    b.panning_envelope.points = {{0, 0}, {10, 64}};
    b.panning_envelope.flags = 1;
    b.samples.push_back(Wave(xm::SampleFormat::packed4, 0));
    for (size_t n = 48; n < 96; ++n)
        b.note_samples[n] = 1;
    xm::Instrument empty;
    m.instruments = {a, b, empty};
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds DIR\n");
        return 2;
    }
    std::vector<std::pair<std::string, xm::Module>> seeds;
    seeds.emplace_back("basic.xm", Song(4, 16));
    seeds.emplace_back("wide.xm", Song(12, 4));
    xm::Module amiga = Song(2, 8);
    amiga.flags = 0;
    amiga.orders = {0, 5, 1};  // slots 2..5 are empty patterns
    amiga.restart = 1;
    seeds.emplace_back("amiga_slots.xm", amiga);
    xm::Module shorts = Song(3, 6);
    shorts.header_size = 20 + 8;
    shorts.instruments[2].header_size = 29;
    shorts.instruments[0].sample_header_size = 18;
    shorts.patterns[1].no_data = true;
    seeds.emplace_back("short_headers.xm", shorts);
    xm::Module cut = Song(4, 16);
    cut.truncate_to = 700;
    seeds.emplace_back("truncated.xm", cut);
    // A forward loop of one value at 6400 Hz (Amiga period 2237) brings a voice a fraction of
    // 2^-27 short of its loop end: the input that once hung the mixer.
    xm::Module one_value = Song(2, 4);
    one_value.flags = 0;
    one_value.patterns[0].At(0, 0, 2) = {45, 4, 0, 0, 0};
    xm::Sample single;
    single.format = xm::SampleFormat::pcm16;
    single.values = {12000};
    single.loop_length = 1;
    single.loop_type = 1;
    single.finetune = -80;
    one_value.instruments.push_back(xm::SingleSampleInstrument(single));
    seeds.emplace_back("one_value_loop.xm", one_value);
    for (const auto& [name, module] : seeds) {
        const std::vector<uint8_t> bytes = xm::Write(module);
        const std::string path = std::string(argv[1]) + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) return 1;
        std::fclose(f);
        std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
    }
    return 0;
}
