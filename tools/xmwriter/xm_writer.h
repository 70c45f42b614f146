// A small XM module writer: builds a module byte by byte from a description, so that tests
// show the bytes that matter and the song composer writes its module with the same code.
// Every header field that a malformed-file test may want to falsify has an override.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace xm {

struct Cell {
    uint8_t note = 0;  // 0 none, 1..96, 97 key-off
    uint8_t instrument = 0;
    uint8_t volume = 0;
    uint8_t effect = 0;
    uint8_t param = 0;
};

struct Pattern {
    uint16_t rows = 64;
    std::vector<Cell> cells;  // rows x channels, row-major; resized by At() on demand
    // Written as a pattern with packed data size 0 (no cells follow).
    bool no_data = false;
    // Raw packed bytes written instead of packing `cells` (the packed size is their length).
    std::optional<std::vector<uint8_t>> packed_override;

    Cell& At(uint16_t row, uint16_t channel, uint16_t channel_count);
};

struct Envelope {
    std::vector<std::array<uint16_t, 2>> points;  // (x, y), at most 12 are written
    uint8_t sustain = 0;
    uint8_t loop_start = 0;
    uint8_t loop_end = 0;
    uint8_t flags = 0;                      // bit 0 on, bit 1 sustain, bit 2 loop
    std::optional<uint8_t> count_override;  // the point-count byte, if not points.size()
};

enum class SampleFormat { pcm8, pcm16, packed4 };

struct Sample {
    SampleFormat format = SampleFormat::pcm8;
    // The sample values as they should decode: pcm16 stores them as 16-bit deltas, pcm8
    // stores value >> 8 as 8-bit deltas. Unused for packed4.
    std::vector<int16_t> values;
    // packed4 only: the 16 signed steps and the nibble bytes (low nibble first).
    std::array<int8_t, 16> step_table{};
    std::vector<uint8_t> packed_bytes;
    uint32_t loop_start = 0;   // in sample values (doubled in the file for pcm16)
    uint32_t loop_length = 0;  // in sample values
    uint8_t loop_type = 0;     // 0 none, 1 forward, 2 ping-pong (3 allowed for tests)
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relative_note = 0;
    std::string name;
    // Raw header words, written as they are instead of the values derived from the above
    // (lengths in bytes, as in the file). The data written is still `values`/`packed_bytes`.
    std::optional<uint32_t> length_bytes;
    std::optional<uint32_t> loop_start_bytes;
    std::optional<uint32_t> loop_length_bytes;
    std::optional<uint8_t> type_byte;
    std::optional<uint8_t> packing_byte;
};

struct Instrument {
    std::string name;
    std::vector<Sample> samples;
    std::array<uint8_t, 96> note_samples{};  // sample index per note 1..96
    Envelope volume_envelope;
    Envelope panning_envelope;
    uint8_t vibrato_type = 0;
    uint8_t vibrato_sweep = 0;
    uint8_t vibrato_depth = 0;
    uint8_t vibrato_rate = 0;
    uint16_t fadeout = 0;  // as in the file (the loader doubles it)
    // Overrides: the header size word (default 263 with samples, 29 without, and the header is
    // padded or cut to it), the sample-count word, the sample-header size (default 40).
    std::optional<uint32_t> header_size;
    std::optional<uint16_t> sample_count;
    std::optional<uint32_t> sample_header_size;
};

struct Module {
    std::string name;  // up to 20 bytes
    uint16_t channels = 4;
    uint16_t restart = 0;
    uint16_t flags = 1;  // bit 0: linear frequency table
    uint16_t speed = 6;
    uint16_t bpm = 125;
    std::vector<uint8_t> orders = {0};
    std::vector<Pattern> patterns;
    std::vector<Instrument> instruments;
    // Overrides of header words, written instead of the values derived from the above.
    // Default 276 (the order table has 256 entries). The header from offset 60 is padded or cut
    // to it; sizes above 1 MiB (here and in the instrument overrides) write only the word.
    std::optional<uint32_t> header_size;
    std::optional<uint16_t> song_length;       // default orders.size()
    std::optional<uint16_t> channel_word;      // default channels
    std::optional<uint16_t> pattern_count;     // default patterns.size()
    std::optional<uint16_t> instrument_count;  // default instruments.size()
    // The written bytes are cut to this length (truncated-file tests).
    size_t truncate_to = SIZE_MAX;
};

// The module's bytes.
std::vector<uint8_t> Write(const Module& module);

// Convenience: one instrument with one sample mapped to every note.
Instrument SingleSampleInstrument(Sample sample, std::string name = "");

}  // namespace xm
