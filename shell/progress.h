// The progress bar's arithmetic: wall-clock time against the song's fixed length.
#pragma once

#include <cstdint>

// The embedded song reaches its end after this many seconds; the bar is full then, and
// the program ends a second later.
constexpr uint32_t SONG_SECONDS = 117;
constexpr int BAR_LEFT = 64;
constexpr int BAR_TOP = 88;
constexpr int BAR_BOTTOM = 96;
constexpr double BAR_WIDTH = 272.0;  // pixels for the whole song

// Whole seconds between two millisecond clock readings. The subtraction is unsigned 32-bit,
// so it stays right when the clock wraps between them; the division rounds down, so the
// bar moves in one-second steps.
constexpr uint32_t ElapsedSeconds(uint32_t start_ms, uint32_t now_ms) {
    return (now_ms - start_ms) / 1000u;
}

// The fraction of the song played: 0.0 at the start, exactly 1.0 at 117 s, above 1.0 after.
constexpr float SongProgress(uint32_t seconds) {
    return static_cast<float>(seconds / static_cast<double>(SONG_SECONDS));
}

// The bar's right edge (exclusive) in client pixels: 64 for 0.0 up to 336 for 1.0, rounded
// toward zero, computed in double from the 32-bit progress.
constexpr int BarRight(float progress) {
    return static_cast<int>(static_cast<double>(progress) * BAR_WIDTH + BAR_LEFT);
}
