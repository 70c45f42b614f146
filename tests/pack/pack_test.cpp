// The packer and the program's decoder: the embedded song and every module of the developers'
// set come back to the byte, every kind of sample region is restored exactly, the sample data
// is found where the loader reads it, and damaged packed bytes are refused. Input and output
// live in blocks of exactly their size, so that the sanitizer build sees any byte read or
// written outside them.
#include "tools/pack/pack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/unpack.h"
#include "tests/support/files.h"
#include "tests/support/run.h"
#include "tests/support/song_fixture.h"
#include "tools/xmwriter/xm_writer.h"

namespace {

using pack::Bytes;
using pack::SampleRegion;

const std::string SONG = VOKZE_SOURCE_DIR "/shell/song.xm";

// What Unpack gives for `packed` with buffers of `capacity` bytes; nothing when it refuses.
std::optional<Bytes> Unpacked(const Bytes& packed, uint32_t capacity) {
    const auto in = std::make_unique<uint8_t[]>(packed.size());
    std::copy(packed.begin(), packed.end(), in.get());
    const auto out = std::make_unique<uint8_t[]>(capacity);
    const auto scratch = std::make_unique<uint8_t[]>(capacity);
    const auto size = static_cast<uint32_t>(packed.size());
    if (!Unpack(in.get(), size, out.get(), scratch.get(), capacity)) return std::nullopt;
    return Bytes(out.get(), out.get() + UnpackedSize(in.get(), size));
}

void ExpectRoundTrip(const Bytes& bytes, const Bytes& packed) {
    ASSERT_GE(packed.size(), PACKED_HEADER_BYTES);
    EXPECT_EQ(UnpackedSize(packed.data(), static_cast<uint32_t>(packed.size())), bytes.size());
    const std::optional<Bytes> back = Unpacked(packed, static_cast<uint32_t>(bytes.size()));
    ASSERT_TRUE(back.has_value()) << "refused";
    EXPECT_TRUE(*back == bytes) << "unpacked to other bytes";
}

// Fast settings for the large modules: the same format, less search.
constexpr pack::PackOptions QUICK = {8, 1};

xm::Sample MakeSample(xm::SampleFormat format, std::vector<int16_t> values) {
    xm::Sample s;
    s.format = format;
    s.values = std::move(values);
    return s;
}

// Deterministic noise (a 32-bit LCG's top byte).
Bytes Noise(size_t n, uint32_t seed) {
    Bytes b(n);
    for (uint8_t& x : b) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<uint8_t>(seed >> 24);
    }
    return b;
}

TEST(Pack, TheEmbeddedSongComesBackToTheByte) {
    const Bytes song = testkit::ReadBytes(SONG);
    ASSERT_FALSE(song.empty());
    const Bytes packed = pack::Pack(song);  // what the build embeds
    ExpectRoundTrip(song, packed);
    EXPECT_LT(packed.size(), song.size() / 2);
}

TEST(Pack, EveryModuleOfTheDevelopersSetComesBackToTheByte) {
    const std::vector<std::string> files = testkit::CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus folder";
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const Bytes module = testkit::ReadBytes(file);
        ASSERT_FALSE(module.empty());
        ExpectRoundTrip(module, pack::Pack(module, pack::ChooseSampleForms(module), QUICK));
    }
}

TEST(Pack, SmallAndDegenerateInputsComeBack) {
    Bytes periodic;
    for (int i = 0; i < 30000; ++i)
        periodic.push_back(static_cast<uint8_t>(i % 3 + 1));
    Bytes mixed = Noise(3000, 7);
    mixed.insert(mixed.end(), 5000, 0);                             // a run taken at once
    mixed.insert(mixed.end(), mixed.begin(), mixed.begin() + 900);  // a far match
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"nothing", {}},
        {"one byte", {0x42}},
        {"two equal bytes", {7, 7}},
        {"100000 zeros", Bytes(100000, 0)},
        {"noise", Noise(20000, 1)},
        {"a period of three", periodic},
        {"noise, silence and a repeat", mixed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRoundTrip(c.bytes, pack::Pack(c.bytes));
    }
}

TEST(Pack, EveryKindOfSampleRegionIsRestoredExactly) {
    // Regions of all six kinds, back to back and apart, of one value and of many, the last
    // one ending at the last byte.
    const Bytes bytes = Noise(4000, 3);
    const std::vector<SampleRegion> regions = {
        {0, 1, 0},      {1, 300, 1},  {601, 500, 2}, {1101, 1, 3},    {1200, 250, 4},
        {1450, 250, 5}, {1950, 1, 4}, {1951, 1, 5},  {1953, 1000, 2}, {2953, 1047, 0},
    };
    const Bytes packed = pack::Pack(bytes, regions, {});
    ExpectRoundTrip(bytes, packed);
    // The regions matter: the same bytes without them pack to another stream.
    EXPECT_NE(packed, pack::Pack(bytes, {}, {}));
}

TEST(Pack, SampleDataIsFoundWhereTheLoaderReadsIt) {
    // The embedded song: four 16-bit and five 8-bit samples (vokze-xm info -v).
    const std::vector<SampleRegion> song = pack::FindSampleRegions(testkit::ReadBytes(SONG));
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {5017, 1}, {3679, 0}, {1170, 0}, {6690, 0}, {64, 1}, {4096, 0}, {64, 0}, {64, 1}, {64, 1}};
    ASSERT_EQ(song.size(), expected.size());
    for (size_t i = 0; i < song.size(); ++i) {
        EXPECT_EQ(song[i].values, expected[i].first) << "sample " << i;
        EXPECT_EQ(song[i].kind, expected[i].second) << "sample " << i;
    }

    // Modules of the writer's own. One instrument with an 8-bit sample, a 4-bit packed one (no
    // list of differences: not a region) and, last in the file, a 16-bit one whose header
    // gives an odd byte count (the loader takes whole values only).
    const xm::Sample pcm8 = MakeSample(xm::SampleFormat::pcm8, {0x100, 0x300, -0x200});
    xm::Sample packed4 = MakeSample(xm::SampleFormat::packed4, {});
    packed4.packed_bytes = {0x12, 0x34};
    xm::Sample odd16 = MakeSample(xm::SampleFormat::pcm16, {1000, -1000, 2000});
    odd16.length_bytes = 5;
    xm::Module m;
    m.patterns.push_back({});
    m.instruments = {xm::SingleSampleInstrument(pcm8)};
    m.instruments[0].samples.push_back(packed4);
    m.instruments[0].samples.push_back(odd16);
    const Bytes three = xm::Write(m);
    const std::vector<SampleRegion> found = pack::FindSampleRegions(three);
    ASSERT_EQ(found.size(), 2u);
    // The 8-bit differences of the values' high bytes: 1, 2, -5.
    EXPECT_EQ(found[0].values, 3u);
    EXPECT_EQ(found[0].kind, 0u);
    EXPECT_EQ(Bytes(three.begin() + found[0].start, three.begin() + found[0].start + 3),
              (Bytes{0x01, 0x02, 0xFB}));
    // Two whole 16-bit values, the first difference 1000 = 0x03E8.
    EXPECT_EQ(found[1].values, 2u);
    EXPECT_EQ(found[1].kind, 1u);
    EXPECT_EQ(three[found[1].start], 0xE8);
    EXPECT_EQ(three[found[1].start + 1], 0x03);
    ExpectRoundTrip(three, pack::Pack(three));

    // A 16-bit sample cut by the end of the file within its fourth value: three values.
    m.instruments = {
        xm::SingleSampleInstrument(MakeSample(xm::SampleFormat::pcm16, {1, 2, 3, 4, 5}))};
    m.truncate_to = xm::Write(m).size() - 3;
    const Bytes cut = xm::Write(m);
    const std::vector<SampleRegion> cut_found = pack::FindSampleRegions(cut);
    ASSERT_EQ(cut_found.size(), 1u);
    EXPECT_EQ(cut_found[0].values, 3u);
    EXPECT_EQ(cut_found[0].start + 3 * 2 + 1, cut.size());
    ExpectRoundTrip(cut, pack::Pack(cut));

    EXPECT_TRUE(pack::FindSampleRegions(Noise(5000, 9)).empty()) << "not an XM module";
}

TEST(Unpack, DamagedPackedBytesAreRefused) {
    const Bytes song = testkit::ReadBytes(SONG);
    const Bytes good = pack::Pack(song);
    const auto capacity = static_cast<uint32_t>(song.size());
    ASSERT_TRUE(Unpacked(good, capacity).has_value());

    const auto changed = [&](auto change) {
        Bytes b = good;
        change(b);
        return b;
    };
    const auto cut = [&](size_t n) {
        return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    };
    const auto size_word = [&](uint32_t size) {
        return changed([&](Bytes& b) {
            for (size_t i = 0; i < 4; ++i)
                b[i] = static_cast<uint8_t>(size >> (8 * i));
        });
    };
    const uint32_t room = capacity + 1;  // so that a size one more is not refused for room alone
    const struct {
        const char* name;
        Bytes packed;
        uint32_t capacity;
    } cases[] = {
        {"no bytes", {}, room},
        {"half a header", cut(4), room},
        {"a header without a stream", cut(PACKED_HEADER_BYTES), room},
        {"the stream's first three bytes", cut(PACKED_HEADER_BYTES + 3), room},
        {"half the stream", cut(good.size() / 2), room},
        {"the last byte missing", cut(good.size() - 1), room},
        {"one byte too many", changed([](Bytes& b) { b.push_back(0); }), room},
        {"a size one more", size_word(capacity + 1), room},
        {"a size one less", size_word(capacity - 1), room},
        {"a size beyond the buffers", size_word(UINT32_MAX), room},
        {"buffers one byte short", good, capacity - 1},
        {"another checksum", changed([](Bytes& b) { b[5] ^= 0x10; }), room},
        {"a stream of zeros",
         changed([](Bytes& b) { std::fill(b.begin() + PACKED_HEADER_BYTES, b.end(), 0); }), room},
        {"a stream of 0xFF",
         changed([](Bytes& b) { std::fill(b.begin() + PACKED_HEADER_BYTES, b.end(), 0xFF); }),
         room},
        {"a stream of noise", changed([&](Bytes& b) {
             const Bytes noise = Noise(b.size(), 5);
             std::copy(noise.begin() + PACKED_HEADER_BYTES, noise.end(),
                       b.begin() + PACKED_HEADER_BYTES);
         }),
         room},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Unpacked(c.packed, c.capacity).has_value());
    }
    // One flipped bit anywhere, and a cut anywhere.
    for (size_t at = PACKED_HEADER_BYTES; at < good.size(); at += 61) {
        SCOPED_TRACE("bit flipped in byte " + std::to_string(at));
        const auto flip = [&](Bytes& b) { b[at] = static_cast<uint8_t>(b[at] ^ 1u << at % 8); };
        EXPECT_FALSE(Unpacked(changed(flip), room).has_value());
        SCOPED_TRACE("cut to " + std::to_string(at) + " bytes");
        EXPECT_FALSE(Unpacked(cut(at), room).has_value());
    }
}

TEST(VokzePack, PacksAModuleAndSaysWhatWentWrong) {
    const std::string program = VOKZE_BINARY_DIR "/tools/pack/vokze-pack";
    const std::string out = testkit::ScratchPath("song.packed");
    const testkit::Run run =
        testkit::RunCommand(program + " " + testkit::Quoted(SONG) + " " + testkit::Quoted(out));
    EXPECT_EQ(run.status, 0) << run.err;
    ExpectRoundTrip(testkit::ReadBytes(SONG), testkit::ReadBytes(out));
    std::remove(out.c_str());

    EXPECT_EQ(testkit::RunCommand(program).status, 2);
    EXPECT_EQ(testkit::RunCommand(program + " --help").status, 0);
    const testkit::Run missing =
        testkit::RunCommand(program + " /nonexistent.xm " + testkit::Quoted(out));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "vokze-pack: /nonexistent.xm: cannot read\n");
}

}  // namespace
