// The embedded song's packed form and its decoder. The packer (tools/pack) turns the module
// into one range-coded LZ77 stream when the program is built; the program unpacks it once,
// before it starts the song. The decoder trusts nothing in the packed bytes: whatever they
// hold, it reads only them, writes only the two buffers it is given, and returns after at
// most one operation per unpacked byte.
//
// The packed form:
//   0..3  the unpacked size, little-endian
//   4..7  the checksum of the unpacked bytes (UnpackedChecksum), little-endian
//   8..   one range-coded stream of binary decisions, each coded under an adaptive
//         probability of its own (CoderModel); the decoder consumes it to its last byte:
//         - operations until the unpacked size is reached: a literal byte; a match, an offset
//           back into what is already unpacked and a length of at least 2; or, right after a
//           literal, a match that repeats the last offset;
//         - then the sample regions: stretches of sample values that the packer stored in
//           another form because that form packs better (SampleForm), each named by its
//           distance from the end of the one before, its count of values and its kind.
// Numbers (offsets, lengths, the regions' figures) are Elias-gamma codes: the bits below the
// leading 1, each preceded by a decision "one more bit".
#pragma once

#include <cstdint>

constexpr uint32_t PACKED_HEADER_BYTES = 8;

// Probabilities are of the decision being 0, in units of 1/4096; adaptation keeps them within
// 31..4065.
constexpr uint32_t PROBABILITY_BITS = 12;
constexpr uint16_t PROBABILITY_START = 1 << (PROBABILITY_BITS - 1);  // one half
// Each decision moves its probability 1/32 of the way towards what was decided.
constexpr uint32_t ADAPT_SHIFT = 5;
// The range is renormalised (shifted up a byte) while it is below this.
constexpr uint32_t RANGE_BOTTOM = 1u << 24;

constexpr uint16_t AdaptToZero(uint16_t p) {
    return static_cast<uint16_t>(p + (((1u << PROBABILITY_BITS) - p) >> ADAPT_SHIFT));
}
constexpr uint16_t AdaptToOne(uint16_t p) {
    return static_cast<uint16_t>(p - (p >> ADAPT_SHIFT));
}

// A literal's eight bits are coded from the top down, each under the bits above it and the
// top LITERAL_CONTEXT_BITS bits of the byte before it (0 before the first byte).
constexpr uint32_t LITERAL_CONTEXT_BITS = 3;
// The context of the literal at `pos` of `bytes`.
constexpr uint32_t LiteralContext(const uint8_t* bytes, uint32_t pos) {
    return pos != 0 ? bytes[pos - 1] >> (8 - LITERAL_CONTEXT_BITS) : 0;
}
// Numbers have at most this many bits below their leading 1: 1 .. 2^31 - 1.
constexpr uint32_t NUMBER_BITS = 30;

struct NumberModel {
    uint16_t more[NUMBER_BITS];  // "one more bit follows", by the count of bits so far
    uint16_t bit[NUMBER_BITS];   // that bit, by the same count
};

// Every probability of the stream, all PROBABILITY_START when a stream begins.
struct CoderModel {
    uint16_t is_match[2];  // [the operation before was a match]
    uint16_t is_repeat;    // after a literal: the match repeats the last offset
    uint16_t more_regions;
    NumberModel offset;
    NumberModel length[2];  // [the offset repeats]; the length less 1
    NumberModel region;
    uint16_t literal[1 << LITERAL_CONTEXT_BITS][256];  // [byte before][1, then the bits so far]
};
// The model holds nothing but 16-bit probabilities: this many.
static_assert(sizeof(CoderModel) % sizeof(uint16_t) == 0);
constexpr uint32_t PROBABILITY_SLOTS = sizeof(CoderModel) / sizeof(uint16_t);

// A sample region's kind: bit 0 set for 16-bit values (stored low bytes first, then high
// bytes), bits 1 and 2 the form. An XM file stores each value as its difference from the one
// before (the first from 0); the packer may store instead
enum SampleForm : uint32_t {
    SAMPLE_AS_STORED = 0,    // those differences themselves
    SAMPLE_SUMMED = 1,       // their running sums, the sample's own values
    SAMPLE_DIFFERENCED = 2,  // the differences between consecutive differences
};
constexpr uint32_t SAMPLE_KIND_LIMIT = (SAMPLE_DIFFERENCED << 1 | 1) + 1;

// FNV-1a over the bytes: any one changed byte changes it.
uint32_t UnpackedChecksum(const uint8_t* bytes, uint32_t count);

// The unpacked size that the packed bytes state; 0 when there are fewer than 8 of them.
uint32_t UnpackedSize(const uint8_t* packed, uint32_t packed_size);

// Unpacks packed[0 .. packed_size - 1] into out, using scratch for the sample regions; both
// hold `capacity` bytes. True when the packed bytes are whole: their size fits the capacity,
// every match and region lies inside what is unpacked, the stream ends exactly at their end,
// and the checksum matches. On false, out holds anything.
bool Unpack(const uint8_t* packed, uint32_t packed_size, uint8_t* out, uint8_t* scratch,
            uint32_t capacity);
