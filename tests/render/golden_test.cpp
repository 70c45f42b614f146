// Whole-song output against committed hashes: each module of the developers' set (and a song
// built here) rendered from the start for up to 60 seconds, played once, hashed with FNV-1a
// 64 over the PCM bytes. Any change to the output must update tests/render/golden.txt on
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

#include "render/mixer.h"
#include "tests/fixtures/song_fixture.h"
#include "tests/fixtures/tick_stepper.h"
#include "tests/render/render_support.h"

namespace {

constexpr uint32_t GOLDEN_BLOCKS = 60 * OUTPUT_RATE / BLOCK_FRAMES + 1;  // 60 s, rounded up
const char* const GOLDEN_NOTE =
    "# name fnv1a64 seconds: rendered PCM of the first 60 s, played once. Regenerate with "
    "VOKZE_UPDATE_GOLDEN=1 ctest -R Golden";

std::string GoldenPath() {
    return std::string(VOKZE_SOURCE_DIR) + "/tests/render/golden.txt";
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

bool LoadGoldenSong(const GoldenSong& s) {
    if (!s.bytes.empty()) return testkit::LoadBytes(s.bytes);
    UnloadSong();
    return LoadSong(s.path.c_str(), 0, PLAY_FROM_FILE);
}

rendertest::Rendered RenderGolden(const GoldenSong& s) {
    rendertest::Rendered r;
    if (!LoadGoldenSong(s)) return r;
    rendertest::ResetPlayback(true);
    r = rendertest::RenderBlocks(GOLDEN_BLOCKS);
    if (!r.ended) UnloadSong();
    return r;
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

std::string GoldenLine(const std::string& name, const rendertest::Rendered& r) {
    char line[256];
    std::snprintf(line, sizeof line, "%s %016" PRIx64 " %.3f", name.c_str(), Fnv1a64(r.pcm),
                  double(r.pcm.size() / 2) / OUTPUT_RATE);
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
        const rendertest::Rendered r = RenderGolden(s);
        ASSERT_FALSE(r.pcm.empty()) << s.name << ": did not load or render";
        const std::string line = GoldenLine(s.name, r);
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
        UseChunkMixer(MixChunkPlain);
        const rendertest::Rendered plain = RenderGolden(s);
        UseChunkMixer(MixChunkFast);
        const rendertest::Rendered fast = RenderGolden(s);
        ASSERT_FALSE(plain.pcm.empty()) << s.name;
        EXPECT_TRUE(plain.pcm == fast.pcm) << s.name;
    }
}

}  // namespace
