// Whole-song output against committed hashes: each module of the developers' set (and a song
// built here) rendered from the start for up to 60 seconds, played once, hashed with FNV-1a
// 64 over the PCM bytes. Any change to the output must update tests/player/golden.txt on
// purpose. The same songs are rendered with the plain frame loop too: the bytes must match.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mixer/mixer.h"
#include "mixer/mixer_internal.h"
#include "player/session.h"
#include "tests/support/song_fixture.h"
#include "tests/support/tick_stepper.h"

namespace {

// 60 s, rounded up to whole blocks.
constexpr uint32_t GOLDEN_FRAMES = (60 * OUTPUT_RATE / BLOCK_FRAMES + 1) * BLOCK_FRAMES;
const char* const GOLDEN_NOTE =
    "# name fnv1a64 seconds: rendered PCM of the first 60 s, played once. Regenerate with "
    "VOKZE_UPDATE_GOLDEN=1 ctest -R Golden";

std::string GoldenPath() {
    return std::string(VOKZE_SOURCE_DIR) + "/tests/player/golden.txt";
}

uint64_t Fnv1a64(const std::vector<int16_t>& pcm) {
    uint64_t h = 14695981039346656037u;
    const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
    for (size_t k = 0; k < pcm.size() * sizeof(int16_t); ++k)
        h = (h ^ bytes[k]) * 1099511628211u;
    return h;
}

// A small song of the tests' own: two channels, notes, a volume slide and a ping-pong sample.
xm::Module BuiltSong() {
    xm::Module m = testkit::SimpleModule(2, 32);
    xm::Sample pingpong;
    pingpong.format = xm::SampleFormat::pcm16;
    for (int i = 0; i < 200; ++i)
        pingpong.values.push_back(static_cast<int16_t>((i % 50) * 600 - 15000));
    pingpong.loop_start = 40;
    pingpong.loop_length = 120;
    pingpong.loop_type = 2;
    m.instruments.push_back(xm::SingleSampleInstrument(pingpong));
    for (uint16_t row = 0; row < 32; row += 4) {
        testkit::CellAt(m, 0, row, 0) = {static_cast<uint8_t>(37 + row / 2), 1, 0, 0, 0};
        testkit::CellAt(m, 0, static_cast<uint16_t>(row + 2), 1) = {static_cast<uint8_t>(61 - row),
                                                                    2, 0x30, 0xA, 0x02};
    }
    return m;
}

struct GoldenSong {
    std::string name;
    std::vector<uint8_t> bytes;  // empty: a corpus file, loaded from `path`
    std::string path;
};

std::vector<GoldenSong> GoldenSongs() {
    std::vector<GoldenSong> songs;
    songs.push_back({"built:two-channels", xm::Write(BuiltSong()), ""});
    // The program's own embedded song.
    songs.push_back({"shell/song.xm", {}, VOKZE_SOURCE_DIR "/shell/song.xm"});
    for (const std::string& path : testkit::CorpusFiles())
        songs.push_back({std::filesystem::path(path).filename().string(), {}, path});
    return songs;
}

// Played once, as the offline session renders it.
std::vector<int16_t> RenderGolden(const GoldenSong& s) {
    const uint32_t flags = PLAY_NO_LOOP | (s.bytes.empty() ? PLAY_FROM_FILE : PLAY_FROM_MEMORY);
    const bool opened = s.bytes.empty() ? OpenSong(s.path.c_str(), 0, flags)
                                        : OpenSong(s.bytes.data(), s.bytes.size(), flags);
    if (!opened) return {};
    std::vector<int16_t> pcm(size_t{GOLDEN_FRAMES} * 2);
    pcm.resize(size_t{RenderFrames(pcm.data(), GOLDEN_FRAMES)} * 2);
    CloseSong();
    return pcm;
}

std::map<std::string, std::string> ReadGolden() {
    std::map<std::string, std::string> lines;
    std::ifstream in(GoldenPath());
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        lines[name] = line;
    }
    return lines;
}

std::string GoldenLine(const std::string& name, const std::vector<int16_t>& pcm) {
    char line[256];
    std::snprintf(line, sizeof line, "%s %016" PRIx64 " %.3f", name.c_str(), Fnv1a64(pcm),
                  double(pcm.size() / 2) / OUTPUT_RATE);
    return line;
}

TEST(Golden, SongsRenderToTheCommittedHashes) {
    const bool update = std::getenv("VOKZE_UPDATE_GOLDEN") &&
                        std::string(std::getenv("VOKZE_UPDATE_GOLDEN")) == "1";
    const std::vector<GoldenSong> songs = GoldenSongs();
    if (songs.size() == 1)
        std::fprintf(stderr, "corpus folder missing: only the built song is checked\n");
    const auto golden = ReadGolden();
    std::string out = std::string(GOLDEN_NOTE) + "\n";
    for (const GoldenSong& s : songs) {
        const std::vector<int16_t> pcm = RenderGolden(s);
        ASSERT_FALSE(pcm.empty()) << s.name << ": did not load or render";
        const std::string line = GoldenLine(s.name, pcm);
        out += line + "\n";
        if (update) continue;
        const auto it = golden.find(s.name);
        if (it == golden.end())
            ADD_FAILURE() << s.name << " has no golden hash; regenerate with VOKZE_UPDATE_GOLDEN=1";
        else
            EXPECT_EQ(line, it->second);
    }
    if (update) {
        // Keeps the hashes of corpus files that are not here, so a machine without the corpus
        // does not drop them.
        for (const auto& [name, line] : golden) {
            bool present = false;
            for (const GoldenSong& s : songs)
                present = present || s.name == name;
            if (!present) out += line + "\n";
        }
        std::ofstream(GoldenPath()) << out;
        std::fprintf(stderr, "rewrote %s\n", GoldenPath().c_str());
    }
}

TEST(Golden, ThePlainAndTheFastFrameLoopRenderTheSameBytes) {
    for (const GoldenSong& s : GoldenSongs()) {
        UseFrameLoop(FrameLoop::plain);
        const std::vector<int16_t> plain = RenderGolden(s);
        ResetMixer();  // the fastest loop again
        const std::vector<int16_t> fast = RenderGolden(s);
        ASSERT_FALSE(plain.empty()) << s.name;
        EXPECT_TRUE(plain == fast) << s.name;
    }
}

}  // namespace
