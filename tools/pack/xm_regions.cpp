// Where an XM module keeps its sample data: the headers walked as the player's loader walks
// them (pattern data cell by cell, instrument headers by their own sizes, sample data after
// each instrument's sample headers).
#include <algorithm>
#include <bit>
#include <cstring>

#include "tools/pack/pack.h"

namespace pack {
namespace {

constexpr uint32_t MAX_CHANNELS = 64;
constexpr uint32_t MAX_PATTERN_ROWS = 256;
constexpr uint32_t MAX_INSTRUMENT_SAMPLES = 16;
constexpr uint32_t MAX_SAMPLE_HEADER_SIZE = 40;
constexpr uint32_t SAMPLE_LENGTH_LIMIT = 1u << 22;  // values; the loader refuses more
constexpr uint8_t PACKED_SAMPLE_MARK = 0xAD;        // 4-bit steps: not a list of differences

// Little-endian reads that give 0 for bytes past the end.
struct Reader {
    const Bytes& bytes;
    uint32_t U8(uint64_t at) const { return at < bytes.size() ? bytes[at] : 0; }
    uint32_t U16(uint64_t at) const { return U8(at) | U8(at + 1) << 8; }
    uint32_t U32(uint64_t at) const { return U16(at) | U16(at + 2) << 16; }
};

}  // namespace

std::vector<SampleRegion> FindSampleRegions(const Bytes& module) {
    std::vector<SampleRegion> regions;
    static const char SIGNATURE[] = "Extended Module:";
    if (module.size() < 336 || std::memcmp(module.data(), SIGNATURE, sizeof SIGNATURE - 1) != 0)
        return regions;
    const Reader r{module};
    const uint64_t size = module.size();
    const uint32_t channels = r.U8(68);
    if (channels == 0 || channels > MAX_CHANNELS) return regions;
    uint64_t at = 60 + uint64_t{r.U32(60)};

    const uint32_t patterns = r.U16(70);
    for (uint32_t p = 0; p < patterns; ++p) {
        const uint32_t rows = r.U16(at + 5);
        const bool has_cells = r.U16(at + 7) != 0;
        at += 9;
        if (!has_cells) continue;
        if (rows == 0 || rows > MAX_PATTERN_ROWS) return regions;
        for (uint32_t cell = 0; cell < rows * channels; ++cell) {
            const uint32_t b = r.U8(at++);
            // A packed cell names the fields that follow in bits 0-4; a plain one has five.
            at += b & 0x80 ? static_cast<uint32_t>(std::popcount(b & 0x1Fu)) : 4u;
        }
        if (at > size) return regions;
    }

    const uint32_t instruments = r.U16(72) & 0xFF;
    for (uint32_t i = 0; i < instruments && at < size; ++i) {
        const uint32_t header_size = r.U32(at);
        const uint32_t samples = r.U16(at + 27) & 0xFF;
        const uint32_t sample_header_size = r.U32(at + 29);
        // The loader reads 33 bytes, or 241 with samples, and then seeks by the header size
        // less that (backwards for a short header).
        at += header_size;
        if (samples == 0) continue;
        if (samples > MAX_INSTRUMENT_SAMPLES || sample_header_size > MAX_SAMPLE_HEADER_SIZE)
            return regions;
        struct Header {
            uint32_t bytes;
            bool wide;
            bool packed;
        } headers[MAX_INSTRUMENT_SAMPLES];
        for (uint32_t k = 0; k < samples; ++k) {
            const uint64_t h = at + uint64_t{k} * sample_header_size;
            // Fields past the header's size read as 0.
            const auto field = [&](uint32_t offset) {
                return offset < sample_header_size ? r.U8(h + offset) : 0;
            };
            const uint32_t length = sample_header_size >= 4 ? r.U32(h) : 0;
            headers[k].wide = field(14) & 0x10;
            headers[k].packed = field(17) == PACKED_SAMPLE_MARK;
            headers[k].bytes = headers[k].wide ? length & ~1u : length;
        }
        at += uint64_t{samples} * sample_header_size;
        for (uint32_t k = 0; k < samples; ++k) {
            const Header& s = headers[k];
            const uint32_t values = s.wide ? s.bytes / 2 : s.bytes;
            if (values >= SAMPLE_LENGTH_LIMIT) return regions;
            if (s.packed) {
                at += 16 + (uint64_t{values} + 1) / 2;
                continue;
            }
            if (at >= size) return regions;
            // Cut at the end of the file; a cut 16-bit sample keeps whole values only.
            uint64_t bytes = std::min<uint64_t>(s.bytes, size - at);
            if (s.wide) bytes &= ~uint64_t{1};
            const uint32_t width = s.wide ? 2 : 1;
            if (bytes > 0) {
                regions.push_back({static_cast<uint32_t>(at), static_cast<uint32_t>(bytes / width),
                                   s.wide ? 1u : 0u});
            }
            at += s.bytes;
        }
    }
    return regions;
}

}  // namespace pack
