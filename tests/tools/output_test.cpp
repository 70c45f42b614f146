// What render leaves behind whatever happens to its output: a full disk (a small tmpfs) and
// /dev/full name their reason and leave a valid WAV of what was written, or nothing; beyond
// 4 GiB the WAV becomes RF64 (a song of silence, written as holes of a sparse file); outputs
// that exist, the module itself and a terminal are refused; FLAC and Opus decode back.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run.h"
#include "tests/support/tick_stepper.h"
#include "tools/xmwriter/xm_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testkit::Quoted;

constexpr size_t HEADER = 80;  // RIFF, the JUNK chunk kept for RF64, fmt, data

// 2.88 s of a sounding note, then the song ends: 138240 frames, 552960 bytes of PCM.
std::string Song(const std::string& name) {
    xm::Module m = testkit::SimpleModule(2, 16);
    m.speed = 9;
    testkit::CellAt(m, 0, 0, 0) = {49, 1, 0, 0, 0};
    testkit::CellAt(m, 0, 0, 1) = {56, 1, 0, 0, 0};
    return testkit::WriteBytes(testkit::ScratchPath("output_" + name + ".xm"), xm::Write(m));
}

testkit::Run Render(const std::string& arguments) {
    return testkit::RunCommand(testkit::VokzeXm() + " render " + arguments);
}

bool OneLine(const std::string& err) {
    return !err.empty() && err.find('\n') == err.size() - 1 && err.rfind("vokze-xm: ", 0) == 0;
}

TEST(RenderOutput, AFullDiskKeepsAValidWavOfWhatWasWritten) {
    const std::string module = Song("full");
    const Bytes whole = testkit::RenderRaw(module);
    ASSERT_EQ(whole.size(), 138240u * 4);
    // /dev/full: nothing to keep, the reason named.
    testkit::Run r = Render(Quoted(module) + " -o /dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vokze-xm: /dev/full: No space left on device\n");

    const std::string folder = testkit::ScratchPath("output_tmpfs");
    std::filesystem::create_directory(folder);
    if (geteuid() != 0 || mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") != 0) {
        std::filesystem::remove(folder);
        GTEST_SKIP() << "no tmpfs can be mounted here (it needs root)";
    }
    const std::string wav = folder + "/out.wav";
    r = Render(Quoted(module) + " -o " + Quoted(wav));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vokze-xm: " + wav + ": No space left on device\n");
    const Bytes kept = testkit::ReadBytes(wav);
    ASSERT_GT(kept.size(), HEADER + 48000u) << "the disk held more than this";
    EXPECT_EQ((kept.size() - HEADER) % 4, 0u) << "a frame cut in two";
    EXPECT_EQ(testkit::SoxFrames(wav) * 4 + static_cast<long long>(HEADER),
              static_cast<long long>(kept.size()))
        << "the header does not say what the file holds";
    EXPECT_TRUE(std::equal(kept.begin() + HEADER, kept.end(), whole.begin()));
    // The disk full from the start: no file rather than a broken one.
    r = Render(Quoted(module) + " -o " + Quoted(folder + "/second.wav"));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_FALSE(std::filesystem::exists(folder + "/second.wav"));
    umount(folder.c_str());
    std::filesystem::remove_all(folder);
    std::remove(module.c_str());
}

TEST(RenderOutput, BeyondFourGibibytesTheWavBecomesRf64) {
    xm::Module silence = testkit::SimpleModule(1, 1);  // no note: silence, quick to render
    const std::string module =
        testkit::WriteBytes(testkit::ScratchPath("output_silence.xm"), xm::Write(silence));
    const std::string wav = testkit::ScratchPath("output_rf64.wav");
    // 23000 s: 4,416,000,000 bytes of PCM, past what 32-bit sizes describe.
    const testkit::Run r =
        Render(Quoted(module) + " --loop --seconds 23000 --force -o " + Quoted(wav));
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(stat(wav.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, static_cast<off_t>(HEADER + 23000ull * 48000 * 4));
    EXPECT_LT(st.st_blocks * 512, 1 << 20) << "the silence took disk space";
    std::FILE* file = std::fopen(wav.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char magic[17] = {};
    ASSERT_EQ(std::fread(magic, 1, 16, file), 16u);
    std::fclose(file);
    EXPECT_EQ(std::string(magic, 4), "RF64");
    EXPECT_EQ(std::string(magic + 12, 4), "ds64");
    // sox's header reader, on the header alone (with the whole file it reads through the data).
    const testkit::Run soxi = testkit::RunCommand("head -c 4096 " + Quoted(wav) + " | soxi -s -");
    EXPECT_EQ(soxi.out, "1104000000\n") << soxi.err;
    std::remove(wav.c_str());
    std::remove(module.c_str());
}

TEST(RenderOutput, RefusesToOverwriteOrToWriteOntoATerminal) {
    const std::string module = Song("refuse");
    const std::string wav = testkit::ScratchPath("output_refuse.wav");
    std::remove(wav.c_str());
    ASSERT_EQ(Render(Quoted(module) + " -o " + Quoted(wav)).status, 0);
    const uintmax_t size = std::filesystem::file_size(wav);
    testkit::Run r = Render(Quoted(module) + " --seconds 0.1 -o " + Quoted(wav));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vokze-xm: " + wav + ": exists; --force overwrites it\n");
    EXPECT_EQ(std::filesystem::file_size(wav), size);
    EXPECT_EQ(Render(Quoted(module) + " --seconds 0.1 --force -o " + Quoted(wav)).status, 0);
    EXPECT_EQ(std::filesystem::file_size(wav), HEADER + 4800 * 4);
    // The module is refused even with --force; a device is no file to protect.
    r = Render(Quoted(module) + " --force -o " + Quoted(module));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not overwritten"), std::string::npos) << r.err;
    EXPECT_EQ(Render(Quoted(module) + " -o /dev/null").status, 0);
    // Unknown formats name the known ones.
    for (const std::string arguments : {" -o x.mp3", " -o x.wav --format ogg"}) {
        r = Render(Quoted(module) + arguments);
        EXPECT_EQ(r.status, 2) << arguments;
        EXPECT_TRUE(OneLine(r.err)) << r.err;
        EXPECT_NE(r.err.find("wav, flac, opus, raw"), std::string::npos) << r.err;
    }
    // Raw PCM onto a terminal: refused (script gives the program one).
    if (testkit::RunCommand("command -v script").status == 0) {
        r = testkit::RunCommand("script -qec " +
                                Quoted(testkit::VokzeXm() + " render " + Quoted(module) + " -o -") +
                                " /dev/null");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("stdout: is a terminal"), std::string::npos) << r.out;
        EXPECT_LT(r.out.size(), 200u) << "PCM reached the terminal";
    }
    std::remove(wav.c_str());
    std::remove(module.c_str());
}

TEST(RenderOutput, FlacAndOpusDecodeBack) {
    const std::string module = Song("codec");
    const Bytes whole = testkit::RenderRaw(module);
    const std::string flac = testkit::ScratchPath("output.flac");
    const std::string opus = testkit::ScratchPath("output.opus");
    testkit::Run r = Render(Quoted(module) + " --force -o " + Quoted(flac));
    if (r.status == 2 && r.err.find("libsndfile") != std::string::npos)
        GTEST_SKIP() << "built without libsndfile: " << r.err;
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string decoded = testkit::ScratchPath("output_decoded.raw");
    const std::string decoded_wav = testkit::ScratchPath("output_decoded.wav");
    ASSERT_EQ(testkit::RunCommand("sox " + Quoted(flac) + " -t raw " + Quoted(decoded)).status, 0);
    EXPECT_TRUE(testkit::ReadBytes(decoded) == whole) << "FLAC is not the same PCM";
    // Opus is lossy: its length, at 48000 Hz, and a signal of about the same energy.
    r = Render(Quoted(module) + " --force -o " + Quoted(opus));
    ASSERT_EQ(r.status, 0) << r.err;
    if (testkit::RunCommand("command -v opusdec").status == 0) {
        ASSERT_EQ(testkit::RunCommand("opusdec --quiet --rate 48000 " + Quoted(opus) + " " +
                                      Quoted(decoded_wav))
                      .status,
                  0);
        const long long frames = testkit::SoxFrames(decoded_wav);
        EXPECT_EQ(frames, 138240);
        const auto energy = [](const Bytes& b, size_t skip) {
            double sum = 0;
            for (size_t i = skip; i + 1 < b.size(); i += 2)
                sum += std::abs(static_cast<int16_t>(b[i] | (b[i + 1] << 8)));
            return sum;
        };
        const double original = energy(whole, 0),
                     lossy = energy(testkit::ReadBytes(decoded_wav), 44);
        EXPECT_NEAR(lossy / original, 1.0, 0.1);
    }
    // Opus takes 48000 and its divisors only.
    r = Render(Quoted(module) + " --rate 44100 --force -o " + Quoted(opus));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Opus takes"), std::string::npos) << r.err;
    for (const std::string& f : {flac, opus, decoded, decoded_wav, module})
        std::remove(f.c_str());
}

}  // namespace
