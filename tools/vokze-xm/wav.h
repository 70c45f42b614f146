// The 44-byte header of a canonical RIFF WAVE file in the player's output format: PCM,
// 2 channels, 48000 frames per second, 16-bit little-endian samples.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace wav {

constexpr uint32_t HEADER_BYTES = 44;
constexpr uint16_t CHANNELS = 2;
constexpr uint32_t RATE = 48000;
constexpr uint16_t BITS = 16;
constexpr uint16_t FRAME_BYTES = CHANNELS * BITS / 8;  // 4
// The largest data size whose RIFF size (data + 36) still fits 32 bits, in whole frames.
constexpr uint32_t MAX_DATA_BYTES = (UINT32_MAX - 36) / FRAME_BYTES * FRAME_BYTES;
// The sizes a header carries when the data's length is not known yet and the header cannot
// be rewritten (a pipe): the largest values, which readers take as "to the end of the stream".
constexpr uint32_t STREAMING_SIZE = UINT32_MAX;

// The header for `data_bytes` of PCM, or with STREAMING_SIZE for a stream of unknown length.
inline std::array<uint8_t, HEADER_BYTES> Header(uint32_t data_bytes) {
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
    text("RIFF");
    // The rest of the file after this field.
    u32(data_bytes == STREAMING_SIZE ? STREAMING_SIZE : 36 + data_bytes);
    text("WAVE");
    text("fmt ");
    u32(16);  // size of the PCM format chunk
    u16(1);   // PCM
    u16(CHANNELS);
    u32(RATE);
    u32(RATE * FRAME_BYTES);  // bytes per second: 192000
    u16(FRAME_BYTES);
    u16(BITS);
    text("data");
    u32(data_bytes);
    return h;
}

}  // namespace wav
