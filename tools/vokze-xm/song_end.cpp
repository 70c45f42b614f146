// The song-length rule of the tools: a watch on the sequencer's tick observer that records the
// song-flow state of every row played and reports the first return to one of them.
#include "tools/vokze-xm/song_end.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "player/player_internal.h"
#include "player/song.h"
#include "render/render.h"
#include "sequencer/sequencer.h"

SongEndWatch::SongEndWatch() {
    tick_observer = {&SongEndWatch::AfterTick, this};
}

SongEndWatch::~SongEndWatch() {
    if (tick_observer.context == this) tick_observer = {};
}

void SongEndWatch::AfterTick(void* context, bool row_tick) {
    static_cast<SongEndWatch*>(context)->OnTick(row_tick);
}

void SongEndWatch::OnTick(bool row_tick) {
    if (ended_) return;
    if (row_tick) {
        // The state after the row tick: the row just played (order_pos and row name it), and
        // the loop counters as its E6 left them. Only non-zero counters are written, so the
        // key of an ordinary row is six bytes. loop_row is left out on purpose: a loop start
        // marked on the first pass would otherwise make the second pass of every such song
        // look new, and the song would be measured twice.
        key_.clear();
        const auto put = [this](uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                key_.push_back(static_cast<char>(v >> (8 * i)));
        };
        put(static_cast<uint32_t>(song.order_pos), 2);
        put(static_cast<uint32_t>(song.row), 4);
        for (uint32_t k = 0; k < song.channel_count; ++k) {
            const uint8_t count = song.channels[k].loop_count;
            if (count == 0) continue;
            put(k, 1);
            put(count, 1);
        }
        if (!seen_.insert(key_).second) {
            ended_ = true;  // this row tick was a return: none of its frames count
            return;
        }
    }
    frames_ += song.tick_length;  // read after the tick, as the renderer does
}

uint64_t SongLengthFrames(uint64_t limit_frames) {
    no_loop.store(1, std::memory_order_relaxed);
    SongEndWatch watch;
    // The tick count guards a tick length of 0, which would never reach the frame limit.
    for (uint64_t ticks = 0;
         !watch.ended() && watch.frames() < limit_frames && ticks < limit_frames; ++ticks) {
        if (!SequencerTick()) break;  // the end of the order list: nothing of it is mixed
    }
    return watch.frames() < limit_frames ? watch.frames() : limit_frames;
}

std::string SecondsText(uint64_t frames) {
    // Rounded to the nearest millisecond, halves up; frames * 1000 fits easily in 64 bits.
    const uint64_t ms = (frames * 1000 + OUTPUT_RATE / 2) / OUTPUT_RATE;
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%03llu", static_cast<unsigned long long>(ms / 1000),
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}
