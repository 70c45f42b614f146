// The module sources: the memory read and Seek at the edges, the file source's block
// arithmetic observed through its read cache and cache_block, the resource source, and whole
// loads through each kind, including the developers' set against its expected figures.
#include "song/source.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/stand_ins.h"
#include "platform/win32_kernel.h"
#include "song/song.h"
#include "song/song_state.h"
#include "tests/support/files.h"
#include "tests/support/song_fixture.h"
#include "tools/xmwriter/xm_writer.h"

namespace {

// Most tests drive the source chosen with ChooseSource through Seek and Read, then check the
// position and cached block in the shared song_state. Each step starts from the position the
// previous one left, and the data read is compared with a patterned buffer in which a wrong offset
// shows. The load tests go through LoadSong instead and look at the global song, its title and the
// recorded failure. Song and source are both global, so a load replaces what the last one left,
// and these tests end with UnloadSong.
std::vector<uint8_t> Counting(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

// Looked up on every call, because ChooseSource changes which source is current.
const ModuleSource& Source() {
    return *song_state.module_source;
}

int64_t Position() {
    return song_state.source_pos;
}

TEST(MemorySource, ReadsPastTheEndAsZeroAndAdvancesByTheFullCount) {
    const std::vector<uint8_t> bytes = Counting(100);
    ChooseSource(bytes.data(), bytes.size(), SourceKind::memory);
    Source().Open();
    Seek(96, SeekMode::absolute);
    uint8_t out[10];
    // The fill is neither zero nor the expected data, so bytes that Read leaves untouched fail the
    // checks below.
    std::memset(out, 0xEE, sizeof out);
    Source().Read(out, 10);
    // Only bytes 96 to 99 exist. The other six of the ten must come out as zeros, and the position
    // still moves to 96 + 10 = 106.
    EXPECT_EQ(std::memcmp(out, &bytes[96], 4), 0);
    for (int i = 4; i < 10; ++i)
        EXPECT_EQ(out[i], 0) << i;
    EXPECT_EQ(Position(), 106);
    std::memset(out, 0xEE, sizeof out);
    Source().Read(out, 3);
    EXPECT_EQ(out[0] | out[1] | out[2], 0);
    EXPECT_EQ(Position(), 109);
    // An absolute seek gets back from beyond the end, since its target does not depend on the
    // current position.
    Seek(50, SeekMode::absolute);
    Source().Read(out, 1);
    EXPECT_EQ(out[0], bytes[50]);
}

TEST(MemorySource, SeekIgnoresTargetsOutsideTheModule) {
    const std::vector<uint8_t> bytes = Counting(100);
    ChooseSource(bytes.data(), bytes.size(), SourceKind::memory);
    struct Case {
        int64_t from, offset;
        SeekMode mode;
        int64_t to;
    };
    // A target may be 0 to 100, the end included. From 50, a step of -200 gives -150 and is
    // ignored, while -50 gives 0 and is taken. From 120, a step of -10 gives 110, which is still
    // outside, so the position stays at 120.
    const Case cases[] = {
        {0, 100, SeekMode::absolute, 100},       {0, 101, SeekMode::absolute, 0},
        {50, -200, SeekMode::relative, 50},      {50, -50, SeekMode::relative, 0},
        {50, -1, SeekMode::absolute, 50},        {50, 50, SeekMode::relative, 100},
        {50, INT64_MAX, SeekMode::relative, 50},  // would overflow: ignored
        {120, -10, SeekMode::relative, 120},      // still past the end
    };
    for (const Case& c : cases) {
        // To c.from: a seek within the module, or a read from 0, which always advances by its
        // whole count, beyond it.
        Seek(0, SeekMode::absolute);
        std::vector<uint8_t> skipped(static_cast<size_t>(c.from));
        if (c.from <= 100)
            Seek(c.from, SeekMode::absolute);
        else
            Source().Read(skipped.data(), static_cast<uint32_t>(skipped.size()));
        // The check of c.to means nothing from another start, so a wrong position ends the test
        // here.
        ASSERT_EQ(Position(), c.from);
        Seek(c.offset, c.mode);
        EXPECT_EQ(Position(), c.to) << c.from << " " << c.offset;
    }
}

// Each case starts with a freshly written and opened file of 50000 bytes, and bytes_ keeps the
// same data for comparison. With blocks of 8192 bytes that is six whole blocks and 848 bytes of a
// seventh, which starts at 49152.
class FileSource : public ::testing::Test {
  protected:
    void SetUp() override {
        // The i / 251 term in Counting matters here: i * 7 alone repeats every 256 bytes, so all
        // blocks of 8192 would look the same and CacheHolds could not tell a wrong block by its
        // contents.
        bytes_ = Counting(50000);
        // One file per process: ctest runs these cases in parallel.
        path_ = testing::TempDir() + "vokze_file_source_" + std::to_string(getpid()) + ".bin";
        testkit::WriteBytes(path_, bytes_);
        // The source gets a bare pointer, which stays valid because path_ is a member and is not
        // changed before TearDown.
        ChooseSource(path_.c_str(), 0, SourceKind::file);
        Source().Open();
    }
    void TearDown() override {
        Source().Close();
        std::remove(path_.c_str());
    }
    const uint8_t* Cache() const { return song_state.read_cache; }
    // Checks the recorded block offset and the contents, so neither can be stale. `block` is a
    // byte offset, not an index, and the whole block must lie inside bytes_; the partial one at
    // 49152 would compare past its end.
    bool CacheHolds(int64_t block) const {
        return song_state.cache_block == block &&
               std::memcmp(Cache(), &bytes_[static_cast<size_t>(block)], READ_CACHE_SIZE) == 0;
    }
    std::vector<uint8_t> bytes_;
    std::string path_;
};

TEST_F(FileSource, FirstSmallReadLoadsTheBlockAndCopiesFromIt) {
    std::vector<uint8_t> out(336);
    Source().Read(out.data(), 336);
    EXPECT_EQ(std::memcmp(out.data(), bytes_.data(), 336), 0);
    // 336 bytes were asked for, but the cache must hold the whole block around them.
    EXPECT_TRUE(CacheHolds(0));
    EXPECT_EQ(Position(), 336);
}

TEST_F(FileSource, WholeBlockReadGoesStraightToTheDestinationThenLoadsTheNextBlock) {
    std::vector<uint8_t> out(8192);
    Source().Read(out.data(), 8192);
    EXPECT_EQ(std::memcmp(out.data(), bytes_.data(), 8192), 0);
    EXPECT_TRUE(CacheHolds(8192));  // a read through the cache would have left block 0
}

TEST_F(FileSource, LongReadTakesCacheThenWholeBlocksThenTheCacheAgain) {
    // The cache holds block 8192, and then the file changes under it: the first 6384 bytes
    // must still be the old ones, which shows they came from the cache, not from the file.
    std::vector<uint8_t> out(30000);
    // One byte is enough to bring the whole block 8192 to 16383 into the cache.
    Seek(8192, SeekMode::absolute);
    Source().Read(out.data(), 1);
    ASSERT_TRUE(CacheHolds(8192));
    {
        // Opening for both input and output keeps the rest of the file, where output alone would
        // truncate it. The inner scope closes the stream, so the marker is written out before the
        // next Read.
        std::fstream file(path_, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(8192);
        const std::vector<uint8_t> marker(READ_CACHE_SIZE, 0xA5);
        file.write(reinterpret_cast<const char*>(marker.data()),
                   static_cast<std::streamsize>(marker.size()));
    }
    // The 30000 bytes split in three: 16384 - 10000 = 6384 from the cache, two whole blocks (16384
    // bytes) from 16384 on, and the last 7232 from block 32768, which stays cached. The marker
    // ends at 16384, so the later parts match bytes_ again.
    Seek(10000, SeekMode::absolute);
    Source().Read(out.data(), 30000);
    EXPECT_EQ(std::memcmp(out.data(), &bytes_[10000], 6384), 0);
    EXPECT_EQ(std::memcmp(&out[6384], &bytes_[16384], 30000 - 6384), 0);
    EXPECT_TRUE(CacheHolds(32768));
    EXPECT_EQ(Position(), 40000);
}

TEST_F(FileSource, SeekBackReloadsTheEarlierBlockAndTheEndReadsAsZero) {
    std::vector<uint8_t> out(16);
    Seek(20000, SeekMode::absolute);
    Source().Read(out.data(), 16);
    EXPECT_TRUE(CacheHolds(16384));
    // The read left the position at 20016, so this goes to 5016, which lies in block 0.
    Seek(-15000, SeekMode::relative);
    Source().Read(out.data(), 16);
    EXPECT_TRUE(CacheHolds(0));
    EXPECT_EQ(std::memcmp(out.data(), &bytes_[5016], 16), 0);
    // Across the file's end at 50000: the bytes the file did not deliver are zero, also
    // where they come from the cache.
    Seek(49990, SeekMode::absolute);
    Source().Read(out.data(), 16);
    EXPECT_EQ(std::memcmp(out.data(), &bytes_[49990], 10), 0);
    for (size_t i = 10; i < 16; ++i)
        EXPECT_EQ(out[i], 0) << i;
    // The last block has 50000 - 49152 = 848 bytes from the file. The rest of the cache must be
    // cleared, or data of the block loaded before would show through.
    for (size_t i = 50000 - 49152; i < READ_CACHE_SIZE; ++i)
        ASSERT_EQ(Cache()[i], 0) << i;
}

TEST(LoadSource, EveryKindLoadsTheSameModuleAndMissingOnesFail) {
    xm::Module m;
    m.name = "three ways";
    m.channels = 2;
    m.patterns.resize(1);
    m.patterns[0].At(3, 1, 2) = {0x31, 0, 0, 0x0F, 4};
    const std::vector<uint8_t> bytes = xm::Write(m);
    // The title and a pattern cell sit in different parts of the module, so both must have been
    // read. Cell 7 is row 3, channel 1 with two channels: 3 * 2 + 1.
    auto check = [](const char* kind) {
        EXPECT_STREQ(SongTitle(), "three ways") << kind;
        EXPECT_EQ(song.patterns[0].cells[7].param, 4) << kind;
    };

    ASSERT_TRUE(LoadSong(bytes.data(), bytes.size(), SourceKind::memory));
    check("memory");

    const std::string path = testkit::ScratchPath("three_ways.xm");
    testkit::WriteBytes(path, bytes);
    ASSERT_TRUE(LoadSong(path.c_str(), 0, SourceKind::file));
    check("file");
    EXPECT_EQ(song_state.source_file, nullptr);  // closed after the load
    std::remove(path.c_str());
    EXPECT_FALSE(LoadSong(path.c_str(), 0, SourceKind::file));  // gone: pattern count reads 0
    // The title of the module loaded before must not survive a failed load.
    EXPECT_STREQ(SongTitle(), "");
    const std::string empty = testkit::ScratchPath("empty.xm");
    std::ofstream(empty, std::ios::binary).flush();
    EXPECT_FALSE(LoadSong(empty.c_str(), 0, SourceKind::file));
    std::remove(empty.c_str());

    // Static, so that the registered entry and its bytes outlive this test. The vector is filled
    // before its data pointer is taken, as the assignment may reallocate.
    static ResourceEntry entry = {"Three-Ways", 0, nullptr, 0, nullptr};
    static std::vector<uint8_t> resource_bytes;
    resource_bytes = bytes;
    entry.data = resource_bytes.data();
    entry.size = static_cast<DWORD>(resource_bytes.size());
    RegisterResource(&entry);
    // The name differs from the registered one in case only and must still be found.
    ASSERT_TRUE(LoadSong("three-WAYS", 0, SourceKind::resource));
    check("resource");
    // For a resource the size argument carries a module handle; 0 above and the program's own
    // handle here must find the same entry.
    ASSERT_TRUE(LoadSong("Three-Ways", reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)),
                         SourceKind::resource));
    check("resource in the program's module");
    EXPECT_FALSE(LoadSong("no such resource", 0, SourceKind::resource));
    UnloadSong();
}

// Why a load failed, one case per reason, through the source that meets it; none of them
// changes what loads (a truncated module still does, its missing bytes counted).
TEST(LoadSource, SaysWhyALoadFails) {
    xm::Module m;
    m.patterns.resize(1);
    xm::Sample big;
    // 0x100 does not fit in a byte. At two bytes each the values take 120000 bytes, which is over
    // the limit of 100000 in one case below and under the 1048576 in another.
    big.values.assign(60000, 0x100);
    m.instruments = {xm::SingleSampleInstrument(big)};
    const std::vector<uint8_t> bytes = xm::Write(m);
    const std::string module = testkit::WriteBytes(testkit::ScratchPath("why.xm"), bytes);
    const std::string text =
        testkit::WriteBytes(testkit::ScratchPath("why.txt"), {'n', 'o', 't', ' ', 'x', 'm'});
    const std::string folder = testkit::ScratchPath("why_folder");
    std::filesystem::create_directory(folder);
    const std::string missing = testkit::ScratchPath("no_such_module.xm");

    // system_error is an errno value where the system refused the file or folder, and 0 where the
    // bytes could be read but the load failed for another reason.
    struct Case {
        const char* what;
        const void* module;
        uintptr_t size;
        SourceKind kind;
        uint64_t memory_limit;
        LoadError error;
        int system_error;
    };
    // The cut module must stay last, because the missing byte count is checked after the loop.
    // Successful loads come before failing ones, so SongLoaded also shows that a failure drops the
    // earlier song.
    const Case cases[] = {
        {"a whole module", module.c_str(), 0, SourceKind::file, 0, LoadError::none, 0},
        {"a missing file", missing.c_str(), 0, SourceKind::file, 0, LoadError::unreadable, ENOENT},
        {"a folder", folder.c_str(), 0, SourceKind::file, 0, LoadError::unreadable, EISDIR},
        {"a text file", text.c_str(), 0, SourceKind::file, 0, LoadError::not_a_module, 0},
        {"text in memory", "not xm", 6, SourceKind::memory, 0, LoadError::not_a_module, 0},
        {"under its limit", bytes.data(), bytes.size(), SourceKind::memory, 1 << 20,
         LoadError::none, 0},
        {"over its limit", bytes.data(), bytes.size(), SourceKind::memory, 100000,
         LoadError::no_memory, 0},
        {"a cut module", bytes.data(), bytes.size() - 1000, SourceKind::memory, 0, LoadError::none,
         0},
    };
    for (const Case& c : cases) {
        // Set for every case, 0 included, so that the limit of 100000 does not carry over to the
        // cut module after it.
        SetSongMemoryLimit(c.memory_limit);
        EXPECT_EQ(LoadSong(c.module, c.size, c.kind), c.error == LoadError::none) << c.what;
        EXPECT_EQ(LastLoadFailure().error, c.error) << c.what;
        EXPECT_EQ(LastLoadFailure().system_error, c.system_error) << c.what;
        EXPECT_EQ(SongLoaded(), c.error == LoadError::none) << c.what;
    }
    EXPECT_EQ(SongMissingBytes(), 1000u);  // the cut module
    SetSongMemoryLimit(0);
    UnloadSong();
    std::remove(module.c_str());
    std::remove(text.c_str());
    std::filesystem::remove(folder);
}

// One row per line, split at tabs, without blank lines and # comments. An empty field between two
// tabs is kept, but one after a final tab is lost. A file that cannot be opened gives no rows,
// which the row count check in the test catches.
std::vector<std::vector<std::string>> ExpectedFigures() {
    std::ifstream in(std::string(VOKZE_SOURCE_DIR) + "/tests/song/data/corpus_figures.tsv");
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream s(line);
        for (std::string f; std::getline(s, f, '\t');)
            fields.push_back(f);
        rows.push_back(fields);
    }
    return rows;
}

// The developers' set loads through the file source with exactly the expected figures.
TEST(Corpus, EveryFileLoadsWithItsExpectedFigures) {
    const std::string dir = testkit::CorpusDir();
    if (dir.empty()) GTEST_SKIP() << "no corpus folder";
    const auto rows = ExpectedFigures();
    ASSERT_EQ(rows.size(), 22u);
    for (const auto& r : rows) {
        ASSERT_EQ(r.size(), 11u);
        const std::string path = dir + "/" + r[0];
        // A missing file fails the test but lets the other rows run, unlike a failed load, which
        // ends it.
        if (!std::filesystem::exists(path)) {
            ADD_FAILURE() << "missing " << path;
            continue;
        }
        ASSERT_TRUE(LoadSong(path.c_str(), 0, SourceKind::file)) << r[0];
        uint32_t samples = 0;
        // Only the low byte of instrument_count is taken as the count, here and in the figures
        // below.
        for (uint32_t i = 0; i < (song.instrument_count & 0xFFu); ++i)
            for (const Sample* s : song.instruments[i].samples)
                samples += s != nullptr;
        // The order must match the columns of the table. All figures are compared as text, so a
        // number written with a leading zero there would not match.
        const std::vector<std::string> got = {r[0],
                                              SongTitle(),
                                              std::to_string(song.channel_count),
                                              std::to_string(song.song_length),
                                              std::to_string(song.restart_pos),
                                              std::to_string(song.pattern_count),
                                              std::to_string(song.instrument_count & 0xFF),
                                              std::to_string(samples),
                                              (song.flags & SONG_LINEAR) ? "linear" : "amiga",
                                              std::to_string(song.initial_speed),
                                              std::to_string(song.initial_bpm)};
        EXPECT_EQ(got, r);
        UnloadSong();
    }
}

}  // namespace
