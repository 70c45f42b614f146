// The header of the WAV files that render writes: RIFF WAVE with 16-bit PCM, one or two
// channels, at the song's rate, and room for a file beyond 4 GiB. A reserved `JUNK` chunk
// after "WAVE" holds the place of the `ds64` chunk of RF64: a file whose data outgrows 32-bit
// sizes is finished as RF64 by writing `RF64` over `RIFF` and the 64-bit sizes into that
// chunk; a smaller one stays a plain RIFF WAVE that every reader takes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace wav {

constexpr uint32_t JUNK_BYTES = 28;  // the ds64 chunk's body: three sizes and a table length
constexpr uint32_t HEADER_BYTES = 12 + (8 + JUNK_BYTES) + (8 + 16) + 8;  // 80
constexpr uint16_t BITS = 16;
// The largest data size whose RIFF size (the rest of the file) still fits 32 bits.
constexpr uint64_t MAX_RIFF_DATA_BYTES = UINT32_MAX - (HEADER_BYTES - 8);
// The sizes a header carries when the data's length is not known yet and the header cannot
// be rewritten (a pipe): the largest values, which readers take as "to the end of the stream".
constexpr uint64_t STREAMING_SIZE = UINT64_MAX;

// The header for `data_bytes` of PCM (STREAMING_SIZE: a stream of unknown length): RIFF with
// the JUNK chunk up to MAX_RIFF_DATA_BYTES, RF64 with its ds64 chunk beyond.
inline std::array<uint8_t, HEADER_BYTES> Header(uint32_t rate, uint16_t channels,
                                                uint64_t data_bytes) {
    std::array<uint8_t, HEADER_BYTES> h{};
    size_t at = 0;
    auto text = [&](const char* s) {
        for (int k = 0; k < 4; ++k)
            h[at++] = static_cast<uint8_t>(s[k]);
    };
    auto u16 = [&](uint32_t v) {
        h[at++] = static_cast<uint8_t>(v);
        h[at++] = static_cast<uint8_t>(v >> 8);
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    auto u64 = [&](uint64_t v) {
        u32(static_cast<uint32_t>(v));
        u32(static_cast<uint32_t>(v >> 32));
    };
    const bool streaming = data_bytes == STREAMING_SIZE;
    const bool rf64 = !streaming && data_bytes > MAX_RIFF_DATA_BYTES;
    const uint16_t frame_bytes = static_cast<uint16_t>(channels * BITS / 8);
    text(rf64 ? "RF64" : "RIFF");
    // The rest of the file after this field; in RF64 the ds64 chunk says it.
    u32(streaming || rf64 ? UINT32_MAX : static_cast<uint32_t>(HEADER_BYTES - 8 + data_bytes));
    text("WAVE");
    text(rf64 ? "ds64" : "JUNK");
    u32(JUNK_BYTES);
    if (rf64) {
        u64(HEADER_BYTES - 8 + data_bytes);  // the RIFF size
        u64(data_bytes);                     // the data chunk's size
        u64(data_bytes / frame_bytes);       // frames
        u32(0);                              // no table of other chunks' sizes
    } else {
        at += JUNK_BYTES;  // zeros
    }
    text("fmt ");
    u32(16);  // size of the PCM format chunk
    u16(1);   // PCM
    u16(channels);
    u32(rate);
    u32(rate * frame_bytes);  // bytes per second
    u16(frame_bytes);
    u16(BITS);
    text("data");
    u32(streaming || rf64 ? UINT32_MAX : static_cast<uint32_t>(data_bytes));
    return h;
}

}  // namespace wav
