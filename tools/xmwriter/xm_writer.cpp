// Writes an XM module from an `xm::Module` description: the module header with its order
// table, the patterns packed cell by cell, the instruments with their sample headers, and the
// sample data as 8-bit or 16-bit differences or as 4-bit packed steps. Every override in the
// description replaces the value that would be derived, so tests can falsify single fields.
#include "tools/xmwriter/xm_writer.h"

#include <algorithm>
#include <cstring>

namespace xm {

namespace {

// Fixed sizes of the format as this writer lays it out.
constexpr uint32_t MODULE_HEADER_SIZE = 276;    // from offset 60: 20 bytes of words + 256 orders
constexpr uint32_t INSTRUMENT_FULL_SIZE = 263;  // 241 used bytes + 22 reserved
constexpr uint32_t INSTRUMENT_SHORT_SIZE = 29;  // size word, name, type, sample count
constexpr uint32_t SAMPLE_HEADER_SIZE = 40;
constexpr uint32_t PATTERN_HEADER_SIZE = 9;
constexpr size_t MAX_PADDING = 1u << 20;

class Bytes {
  public:
    void U8(uint8_t v) { out_.push_back(v); }
    void U16(uint16_t v) {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
    // `text` cut or zero-padded to exactly `width` bytes.
    void Text(const std::string& text, size_t width) {
        for (size_t i = 0; i < width; ++i)
            U8(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
    }
    void Append(const std::vector<uint8_t>& bytes) {
        out_.insert(out_.end(), bytes.begin(), bytes.end());
    }
    // Cuts or zero-pads everything written since `start` to `size` bytes. A size past
    // MAX_PADDING is a falsified header word: the bytes stay as written, unpadded.
    void Fit(size_t start, size_t size) {
        if (size <= MAX_PADDING || size < out_.size() - start) out_.resize(start + size, 0);
    }
    size_t Size() const { return out_.size(); }
    std::vector<uint8_t>& Data() { return out_; }

  private:
    std::vector<uint8_t> out_;
};

bool IsEmpty(const Cell& c) {
    return c.note == 0 && c.instrument == 0 && c.volume == 0 && c.effect == 0 && c.param == 0;
}

// The shortest form of a cell: a lone 0x80 when empty, the five plain bytes when every field
// is set (and the note leaves bit 7 clear), else bit 7 plus one flag bit per non-zero field.
void PackCell(const Cell& c, std::vector<uint8_t>& out) {
    if (IsEmpty(c)) {
        out.push_back(0x80);
        return;
    }
    const uint8_t fields[5] = {c.note, c.instrument, c.volume, c.effect, c.param};
    const bool all = std::all_of(fields, fields + 5, [](uint8_t f) { return f != 0; });
    if (all && c.note < 0x80) {
        out.insert(out.end(), fields, fields + 5);
        return;
    }
    uint8_t mask = 0x80;
    for (int i = 0; i < 5; ++i)
        if (fields[i]) mask |= static_cast<uint8_t>(1u << i);
    out.push_back(mask);
    for (uint8_t f : fields)
        if (f) out.push_back(f);
}

void WritePattern(Bytes& b, const Pattern& p, uint16_t channels) {
    std::vector<uint8_t> packed;
    if (p.packed_override) {
        packed = *p.packed_override;
    } else if (!p.no_data) {
        const size_t cell_count = static_cast<size_t>(p.rows) * channels;
        const Cell empty{};
        for (size_t i = 0; i < cell_count; ++i)
            PackCell(i < p.cells.size() ? p.cells[i] : empty, packed);
    }
    b.U32(PATTERN_HEADER_SIZE);
    b.U8(0);  // packing type
    b.U16(p.rows);
    // The loader only asks whether the size is 0; a pattern too big for the word keeps a
    // non-zero size so that its data is still read.
    b.U16(p.no_data ? 0 : static_cast<uint16_t>(std::min<size_t>(packed.size(), 0xFFFF)));
    if (!p.no_data) b.Append(packed);
}

void WriteEnvelopePoints(Bytes& b, const Envelope& e) {
    for (size_t i = 0; i < 12; ++i) {
        const bool used = i < e.points.size();
        b.U16(used ? e.points[i][0] : 0);
        b.U16(used ? e.points[i][1] : 0);
    }
}

uint8_t EnvelopeCount(const Envelope& e) {
    if (e.count_override) return *e.count_override;
    return static_cast<uint8_t>(std::min<size_t>(e.points.size(), 12));
}

// Header length, in bytes as the file counts them.
uint32_t SampleLengthBytes(const Sample& s) {
    if (s.length_bytes) return *s.length_bytes;
    switch (s.format) {
        case SampleFormat::pcm8:
            return static_cast<uint32_t>(s.values.size());
        case SampleFormat::pcm16:
            return static_cast<uint32_t>(s.values.size() * 2);
        case SampleFormat::packed4:
            return static_cast<uint32_t>(s.packed_bytes.size() * 2);
    }
    return 0;
}

void WriteSampleHeader(Bytes& b, const Sample& s, uint32_t header_size) {
    const size_t start = b.Size();
    const uint32_t unit = s.format == SampleFormat::pcm16 ? 2 : 1;
    b.U32(SampleLengthBytes(s));
    b.U32(s.loop_start_bytes ? *s.loop_start_bytes : s.loop_start * unit);
    b.U32(s.loop_length_bytes ? *s.loop_length_bytes : s.loop_length * unit);
    b.U8(s.volume);
    b.U8(static_cast<uint8_t>(s.finetune));
    const uint8_t type =
        static_cast<uint8_t>((s.loop_type & 3) | (s.format == SampleFormat::pcm16 ? 0x10 : 0));
    b.U8(s.type_byte ? *s.type_byte : type);
    b.U8(s.panning);
    b.U8(static_cast<uint8_t>(s.relative_note));
    const uint8_t packing = s.format == SampleFormat::packed4 ? 0xAD : 0;
    b.U8(s.packing_byte ? *s.packing_byte : packing);
    b.Text(s.name, 22);
    b.Fit(start, header_size);
}

void WriteSampleData(Bytes& b, const Sample& s) {
    switch (s.format) {
        case SampleFormat::pcm8: {
            // Differences of the high bytes, wrapping in 8 bits as the decoder sums them.
            uint8_t last = 0;
            for (int16_t v : s.values) {
                const uint8_t high = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
                b.U8(static_cast<uint8_t>(high - last));
                last = high;
            }
            break;
        }
        case SampleFormat::pcm16: {
            uint16_t last = 0;
            for (int16_t v : s.values) {
                const uint16_t now = static_cast<uint16_t>(v);
                b.U16(static_cast<uint16_t>(now - last));
                last = now;
            }
            break;
        }
        case SampleFormat::packed4:
            for (int8_t step : s.step_table)
                b.U8(static_cast<uint8_t>(step));
            b.Append(s.packed_bytes);
            break;
    }
}

void WriteInstrument(Bytes& b, const Instrument& in) {
    const size_t start = b.Size();
    const bool has_samples = !in.samples.empty();
    const uint32_t header_size = in.header_size
                                     ? *in.header_size
                                     : (has_samples ? INSTRUMENT_FULL_SIZE : INSTRUMENT_SHORT_SIZE);
    const uint32_t sample_header_size =
        in.sample_header_size ? *in.sample_header_size : SAMPLE_HEADER_SIZE;

    b.U32(header_size);
    b.Text(in.name, 22);
    b.U8(0);  // instrument type
    b.U16(in.sample_count ? *in.sample_count : static_cast<uint16_t>(in.samples.size()));
    b.U32(sample_header_size);
    for (uint8_t n : in.note_samples)
        b.U8(n);
    WriteEnvelopePoints(b, in.volume_envelope);
    WriteEnvelopePoints(b, in.panning_envelope);
    b.U8(EnvelopeCount(in.volume_envelope));
    b.U8(EnvelopeCount(in.panning_envelope));
    b.U8(in.volume_envelope.sustain);
    b.U8(in.volume_envelope.loop_start);
    b.U8(in.volume_envelope.loop_end);
    b.U8(in.panning_envelope.sustain);
    b.U8(in.panning_envelope.loop_start);
    b.U8(in.panning_envelope.loop_end);
    b.U8(in.volume_envelope.flags);
    b.U8(in.panning_envelope.flags);
    b.U8(in.vibrato_type);
    b.U8(in.vibrato_sweep);
    b.U8(in.vibrato_depth);
    b.U8(in.vibrato_rate);
    b.U16(in.fadeout);
    b.Fit(start, header_size);  // pads the reserved bytes, or cuts a short header

    for (const Sample& s : in.samples)
        WriteSampleHeader(b, s, sample_header_size);
    for (const Sample& s : in.samples)
        WriteSampleData(b, s);
}

}  // namespace

Cell& Pattern::At(uint16_t row, uint16_t channel, uint16_t channel_count) {
    const size_t index = static_cast<size_t>(row) * channel_count + channel;
    const size_t full = static_cast<size_t>(rows) * channel_count;
    if (cells.size() < full) cells.resize(full);
    if (cells.size() <= index) cells.resize(index + 1);
    return cells[index];
}

std::vector<uint8_t> Write(const Module& m) {
    Bytes b;
    b.Text("Extended Module: ", 17);
    b.Text(m.name, 20);
    b.U8(0x1A);
    b.Text("vokze xmwriter", 20);
    b.U16(0x0104);  // format version 1.04

    const size_t header_start = b.Size();
    const uint32_t header_size = m.header_size ? *m.header_size : MODULE_HEADER_SIZE;
    b.U32(header_size);
    b.U16(m.song_length ? *m.song_length : static_cast<uint16_t>(m.orders.size()));
    b.U16(m.restart);
    b.U16(m.channel_word ? *m.channel_word : m.channels);
    b.U16(m.pattern_count ? *m.pattern_count : static_cast<uint16_t>(m.patterns.size()));
    b.U16(m.instrument_count ? *m.instrument_count : static_cast<uint16_t>(m.instruments.size()));
    b.U16(m.flags);
    b.U16(m.speed);
    b.U16(m.bpm);
    for (size_t i = 0; i < 256; ++i)
        b.U8(i < m.orders.size() ? m.orders[i] : 0);
    b.Fit(header_start, header_size);  // a short header cuts the order table

    for (const Pattern& p : m.patterns)
        WritePattern(b, p, m.channels);
    for (const Instrument& in : m.instruments)
        WriteInstrument(b, in);

    std::vector<uint8_t>& out = b.Data();
    if (out.size() > m.truncate_to) out.resize(m.truncate_to);
    return std::move(out);
}

Instrument SingleSampleInstrument(Sample sample, std::string name) {
    Instrument in;
    in.name = std::move(name);
    in.samples.push_back(std::move(sample));
    in.note_samples.fill(0);
    return in;
}

}  // namespace xm
