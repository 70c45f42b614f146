// The decoder of the packed song (the form is described in unpack.h). Built for size: it runs
// once, on about 45 KB, before the song starts.
#include "shell/unpack.h"

namespace {

uint32_t ReadLittleEndian(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint32_t ReadBigEndian(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// The range decoder and the stream's model. The small fields come first, so that the code
// reaches them with short displacements.
struct Decoder {
    const uint8_t* next;
    const uint8_t* end;
    uint32_t range;
    uint32_t code;
    bool overrun;  // a byte past the end was asked for (and read as 0)
    CoderModel model;
};

uint32_t Bit(Decoder& d, uint16_t& p) {
    // bound: the part of the range that stands for 0, p / 4096 of it (rounded down).
    const uint32_t bound = (d.range >> PROBABILITY_BITS) * p;
    uint32_t bit = 0;
    if (d.code < bound) {
        d.range = bound;
        p = AdaptToZero(p);
    } else {
        d.code -= bound;
        d.range -= bound;
        p = AdaptToOne(p);
        bit = 1;
    }
    while (d.range < RANGE_BOTTOM) {
        uint8_t byte = 0;
        if (d.next == d.end)
            d.overrun = true;
        else
            byte = *d.next++;
        d.range <<= 8;
        d.code = d.code << 8 | byte;
    }
    return bit;
}

// 1 .. 2^31 - 1: at most NUMBER_BITS bits follow the leading 1.
uint32_t Number(Decoder& d, NumberModel& m) {
    uint32_t n = 1;
    for (uint32_t i = 0; i < NUMBER_BITS && Bit(d, m.more[i]); ++i)
        n = n << 1 | Bit(d, m.bit[i]);
    return n;
}

// The operations, until `size` bytes are out. Every one adds at least one byte, so this ends
// after at most `size` of them.
bool Operations(Decoder& d, uint8_t* out, uint32_t size) {
    uint32_t pos = 0;
    uint32_t offset = 0;  // of the last match; 0 (none) before the first
    uint32_t after_match = 0;
    while (pos < size) {
        if (!Bit(d, d.model.is_match[after_match])) {
            uint16_t* tree = d.model.literal[LiteralContext(out, pos)];
            uint32_t symbol = 1;  // the leading 1, then the bits so far
            while (symbol < 256)
                symbol = symbol << 1 | Bit(d, tree[symbol]);
            out[pos++] = static_cast<uint8_t>(symbol);
            after_match = 0;
            continue;
        }
        const uint32_t repeat = after_match ? 0 : Bit(d, d.model.is_repeat);
        if (!repeat) offset = Number(d, d.model.offset);
        const uint32_t length = Number(d, d.model.length[repeat]) + 1;  // 2 .. 2^31
        if (offset - 1 >= pos || length > size - pos) return false;
        for (uint32_t i = 0; i < length; ++i, ++pos)
            out[pos] = out[pos - offset];
        after_match = 1;
    }
    return true;
}

// Restores a region's values from `stored` (values x width bytes) into out.
void RestoreRegion(const uint8_t* stored, uint8_t* out, uint32_t values, uint32_t kind) {
    const uint32_t wide = kind & 1;
    const uint32_t form = kind >> 1;
    uint32_t before = 0;  // the value before: as stored for sums, as restored otherwise
    for (uint32_t i = 0; i < values; ++i) {
        const uint32_t v = uint32_t{stored[i]} | (wide ? uint32_t{stored[values + i]} << 8 : 0u);
        uint32_t x = form == SAMPLE_SUMMED ? v - before : v;
        if (form == SAMPLE_DIFFERENCED) x += before;
        before = form == SAMPLE_SUMMED ? v : x;
        *out++ = static_cast<uint8_t>(x);
        if (wide) *out++ = static_cast<uint8_t>(x >> 8);
    }
}

// The sample regions, restored in out. Every region starts at or after the end of the one
// before and holds at least one value, so this too ends after at most `size` of them.
bool Regions(Decoder& d, uint8_t* out, uint8_t* scratch, uint32_t size) {
    uint32_t cursor = 0;
    while (Bit(d, d.model.more_regions)) {
        const uint32_t gap = Number(d, d.model.region) - 1;
        const uint32_t values = Number(d, d.model.region);
        const uint32_t kind = Number(d, d.model.region) - 1;
        const uint32_t width = (kind & 1) + 1;
        if (kind >= SAMPLE_KIND_LIMIT || gap > size - cursor ||
            values > (size - cursor - gap) / width)
            return false;
        uint8_t* region = out + cursor + gap;
        const uint32_t bytes = values * width;
        for (uint32_t i = 0; i < bytes; ++i)
            scratch[i] = region[i];
        RestoreRegion(scratch, region, values, kind);
        cursor += gap + bytes;
    }
    return true;
}

}  // namespace

uint32_t UnpackedChecksum(const uint8_t* bytes, uint32_t count) {
    uint32_t h = 2166136261u;
    for (uint32_t i = 0; i < count; ++i)
        h = (h ^ bytes[i]) * 16777619u;
    return h;
}

uint32_t UnpackedSize(const uint8_t* packed, uint32_t packed_size) {
    return packed_size < PACKED_HEADER_BYTES ? 0 : ReadLittleEndian(packed);
}

bool Unpack(const uint8_t* packed, uint32_t packed_size, uint8_t* out, uint8_t* scratch,
            uint32_t capacity) {
    if (packed_size < PACKED_HEADER_BYTES) return false;
    const uint32_t size = ReadLittleEndian(packed);
    if (size > capacity) return false;
    Decoder d;
    // The stream's first four bytes are the code's start, most significant first.
    d.overrun = packed_size < PACKED_HEADER_BYTES + 4;
    d.next = packed + (d.overrun ? packed_size : PACKED_HEADER_BYTES + 4);
    d.end = packed + packed_size;
    d.range = 0xFFFFFFFF;
    d.code = d.overrun ? 0 : ReadBigEndian(packed + PACKED_HEADER_BYTES);
    uint16_t* probability = reinterpret_cast<uint16_t*>(&d.model);
    for (uint32_t i = 0; i < PROBABILITY_SLOTS; ++i)
        probability[i] = PROBABILITY_START;
    return Operations(d, out, size) && Regions(d, out, scratch, size) && !d.overrun &&
           d.next == d.end && UnpackedChecksum(out, size) == ReadLittleEndian(packed + 4);
}
