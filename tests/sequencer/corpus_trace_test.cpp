// Whole songs through the sequencer: every module of the developers' set to its end (or a
// tick cap) with the invariants the mixer relies on checked after each tick.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sequencer/sequencer.h"
#include "song/song.h"
#include "tests/support/song_fixture.h"

namespace {

constexpr int TICK_CAP = 100000;

// The first failed invariant of the song's state after a tick, or "".
std::string CheckState() {
    if (song.order_pos < 0 || song.order_pos >= song.song_length) return "order_pos";
    if (song.tick < 0 || song.tick_length == 0) return "tick";
    for (uint32_t k = 0; k < song.channel_count; ++k) {
        const Channel& c = song.channels[k];
        const ptrdiff_t v = c.voice - song.voices;
        if (v != 2 * k && v != 2 * k + 1) return "voice of channel " + std::to_string(k);
        if (c.vol_env_out < 0 || c.vol_env_out > 64) return "vol_env_out";
        if (c.pan_env_out < 0 || c.pan_env_out > 64) return "pan_env_out";
        if (c.vol_env_value < 0 || c.vol_env_value > (64 << 16)) return "vol_env_value";
        if (c.fadeout_vol < 0 || c.fadeout_vol > 65536) return "fadeout_vol";
    }
    for (uint32_t v = 0; v < 2 * song.channel_count; ++v) {
        const Voice& voice = song.voices[v];
        if (voice.volume > 127 || voice.panning > 255) return "voice volume or panning";
        if (voice.target_left < 0 || voice.target_left > 127 || voice.target_right < 0 ||
            voice.target_right > 127)
            return "voice targets";
    }
    return "";
}

TEST(CorpusTrace, EverySongPlaysToItsEndWithinRange) {
    const std::vector<std::string> files = testkit::CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus folder";
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(LoadSong(file.c_str(), 0, SourceKind::file));
        SetNoLoop(true);
        int ticks = 0;
        bool playing = true;
        for (; ticks < TICK_CAP && playing; ++ticks) {
            playing = SequencerTick();
            if (!playing) break;
            const std::string fault = CheckState();
            ASSERT_EQ(fault, "") << "after tick " << ticks;
        }
        EXPECT_GT(ticks, 0);
        UnloadSong();
        SetNoLoop(false);
    }
}

}  // namespace
