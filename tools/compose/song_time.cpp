// How long one pass through a module's order list lasts: a walk over rows that follows the
// song-flow effects (pattern loop, break, jump, pattern delay) and speed and tempo changes.
// The composer prints it so the end of the song can be placed on the shell's 117 seconds.
#include <array>
#include <cstdint>

#include "tools/compose/compose.h"

namespace compose {

uint64_t SongFrames(const xm::Module& module) {
    constexpr uint32_t TEMPO_FRAMES = 120000;  // 48000 frames/s x 2.5 s / BPM = frames per tick
    constexpr int ROW_LIMIT = 1 << 20;         // stops a walk that never reaches the end
    const int song_length = static_cast<int>(module.orders.size());
    const int channels = module.channels;
    uint32_t tick_frames = module.bpm ? TEMPO_FRAMES / module.bpm : TEMPO_FRAMES;
    int speed = module.speed;
    std::array<int, 64> loop_row{};
    std::array<int, 64> loop_count{};
    int order = 0, row = 0;
    uint64_t frames = 0;
    for (int guard = 0; guard < ROW_LIMIT && order < song_length; ++guard) {
        const xm::Pattern& pattern = module.patterns.at(module.orders[order]);
        int next_order = -1, next_row = -1, delay_rows = 0;
        bool jumped = false;
        const bool has_cells = !pattern.no_data && row < pattern.rows &&
                               pattern.cells.size() >= size_t(pattern.rows) * channels;
        for (int ch = 0; has_cells && ch < channels && ch < 64; ++ch) {
            const xm::Cell& c = pattern.cells[size_t(row) * channels + ch];
            const int x = c.param >> 4, y = c.param & 15;
            switch (c.effect) {
                case 0x0B:  // position jump
                    next_order = c.param < song_length ? c.param : 0;
                    next_row = 0;
                    jumped = true;
                    break;
                case 0x0D:  // pattern break, two decimal digits
                    next_row = 10 * x + y;
                    if (!jumped) next_order = order + 1 < song_length ? order + 1 : 0;
                    break;
                case 0x0E:
                    if (x == 6 && y == 0) loop_row[ch] = row;
                    if (x == 6 && y > 0) {
                        if (loop_count[ch] == 0) loop_count[ch] = y + 1;
                        if (--loop_count[ch] > 0) next_row = loop_row[ch];
                    }
                    if (x == 0xE) delay_rows = y;
                    break;
                case 0x0F:
                    if (c.param < 32)
                        speed = c.param;
                    else
                        tick_frames = TEMPO_FRAMES / c.param;
                    break;
                default:
                    break;
            }
        }
        const int ticks = speed > 0 ? speed * (1 + delay_rows) : 1;  // speed 0 plays one tick
        frames += uint64_t(ticks) * tick_frames;
        if (next_row < 0) {
            if (row + 1 < pattern.rows) {
                ++row;
                continue;
            }
            ++order;  // past the last order position the pass is over
            row = 0;
            continue;
        }
        if (next_order >= 0) {
            if (next_order < order) break;  // a jump back: the loop
            order = next_order;
        }
        row = next_row;
    }
    return frames;
}

}  // namespace compose
