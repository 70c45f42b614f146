// vokze-xm info: the exact lines for a written module, its verbose listing of instruments and
// samples, several files in one call, the warning for a module that ends early, and the error
// lines for a missing file and a rejected module.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run.h"
#include "tests/support/song_fixture.h"
#include "tools/xmwriter/xm_writer.h"

namespace {

using testkit::Quoted;

testkit::Run Info(const std::string& arguments) {
    return testkit::RunCommand(testkit::VokzeXm() + " info " + arguments);
}

std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The process id keeps test processes that run at the same time from overwriting each other's
    // files.
    const std::string path = testing::TempDir() + std::to_string(getpid()) + name;
    return testkit::WriteBytes(path, bytes);
}

// Three instruments (one of two samples, one empty, one of one), named, over two patterns.
xm::Module Figures() {
    xm::Module m;
    // The control byte and the two trailing spaces must not reach the output: FIGURES expects the
    // title "Info test".
    m.name = "Info\x01 test  ";
    m.channels = 6;
    // The highest slot decides the reported pattern count: slots 0 to 3 make the 4 in FIGURES,
    // though only two patterns are stored.
    m.orders = {0, 3, 1};  // slot 3 beyond the 2 patterns of the file
    m.restart = 1;
    m.flags = 0;
    m.speed = 5;
    m.bpm = 140;
    m.patterns.resize(2);
    xm::Sample a;
    a.values = {1, 2, 3, 4};
    a.name = "first sample";
    xm::Sample b;
    b.format = xm::SampleFormat::pcm16;
    b.values = std::vector<int16_t>(100, 7);
    // Start 10 plus length 50 is the "10..60" of the verbose listing; the JSON output gives start
    // and length separately.
    b.loop_start = 10;
    b.loop_length = 50;
    b.loop_type = 2;
    b.volume = 40;
    b.finetune = -16;
    b.relative_note = 12;
    b.panning = 64;
    b.name = "second";
    xm::Instrument two = xm::SingleSampleInstrument(a, "Two samples");
    two.samples.push_back(b);
    // The middle instrument has neither name nor sample: -v only counts it, while --json keeps it
    // as an entry with an empty sample list.
    m.instruments = {two, {}, xm::SingleSampleInstrument(a, "One")};
    // 0x0103 is 259, but its low byte is 3, the number of instruments above.
    m.instrument_count = 0x0103;  // only the low byte counts
    return m;
}

// The lines shared by the plain and the verbose output, and repeated per file when several are
// given. They stop before the duration, which is measured by playing and checked apart. The
// samples add up as 2 + 0 + 1.
constexpr const char* FIGURES =
    "title: Info test\nchannels: 6\norders: 3\nrestart: 1\npatterns: 4\n"
    "instruments: 3\nsamples: 3\nfrequencies: amiga\nspeed: 5\nbpm: 140\n";

TEST(InfoCommand, PrintsTheHeaderFiguresWithoutTheTitlesPadding) {
    const std::string path = WriteFile("vokze_info.xm", xm::Write(Figures()));
    const testkit::Run r = Info(Quoted(path));
    EXPECT_EQ(r.status, 0) << r.err;
    // 9 is the length of "bpm: 140\n", so the compared part ends with that line. If the line is
    // missing, npos + 9 wraps to 8 and the short prefix fails the comparison.
    EXPECT_EQ(r.out.substr(0, r.out.find("bpm: 140\n") + 9), FIGURES);
    // Searching from size - 2 skips the final newline and finds the one before the last line,
    // whose first 10 characters are the label.
    EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1, 10), "duration: ");
    std::remove(path.c_str());
}

TEST(InfoCommand, VerboseListsEveryInstrumentThatIsNotEmpty) {
    // Kept in a variable because the listing below must state the size of exactly these bytes.
    const std::vector<uint8_t> bytes = xm::Write(Figures());
    const std::string path = WriteFile("vokze_info_v.xm", bytes);
    const testkit::Run r = Info("-v " + Quoted(path));
    EXPECT_EQ(r.status, 0) << r.err;
    // The expected start of the output, up to the minutes of the duration; the digits after them
    // are left open. Instrument 3 keeps its own number although instrument 2 is not listed.
    const std::string listing =
        std::string(FIGURES) + "tracker: vokze xmwriter" + "\nformat version: 1.04" +
        "\nfile size: " + std::to_string(bytes.size()) +
        "\ninstrument 1: \"Two samples\", 2 samples\n"
        "  sample 1: \"first sample\", 8-bit, 4 values, no loop, volume 64, finetune 0, "
        "relative note 0, panning 128\n"
        "  sample 2: \"second\", 16-bit, 100 values, ping-pong loop 10..60, volume 40, "
        "finetune -16, relative note 12, panning 64\n"
        "instrument 3: \"One\", 1 sample\n"
        "  sample 1: \"first sample\", 8-bit, 4 values, no loop, volume 64, finetune 0, "
        "relative note 0, panning 128\n"
        "empty instruments: 1 (without a name or a sample, not listed)\n"
        "duration: 0:";
    EXPECT_EQ(r.out.substr(0, listing.size()), listing);
    EXPECT_EQ(r.out.substr(r.out.size() - 4), " s)\n") << r.out;
    std::remove(path.c_str());
}

// One JSON object a line, read back by Python's parser, its fields those of the module.
TEST(InfoCommand, JsonForScripts) {
    if (testkit::RunCommand("command -v python3").status != 0) GTEST_SKIP() << "no python3";
    xm::Module named = Figures();
    // A quote and a backslash both need escaping in JSON, so this title comes back unchanged only
    // if the writer escapes them.
    named.name = "Quote\"and\\back";
    const std::string first = WriteFile("vokze_info_json.xm", xm::Write(named));
    const std::string second = WriteFile("vokze_info_json2.xm", xm::Write(Figures()));
    // Prints the fields of each object in a fixed order for an exact comparison. The duration is
    // reduced to whether it is above 0, so the expected text holds no measured time.
    const std::string script =
        "import json, sys\n"
        "for line in sys.stdin:\n"
        "    m = json.loads(line)\n"
        "    print(m['title'], m['tracker'], m['version'], m['channels'], m['orders'],\n"
        "          m['restart'], m['patterns'], len(m['instruments']), m['samples'],\n"
        "          m['frequencies'], m['speed'], m['tempo'], m['missing_bytes'],\n"
        "          m['duration_ms'] > 0, sep='|')\n"
        "    for i in m['instruments']:\n"
        "        print(' ', i['name'], [(s['name'], s['length'], s['bits'], s['loop'],\n"
        "              s['loop_start'], s['loop_length'], s['finetune']) for s in i['samples']])\n";
    const std::string py = WriteFile("vokze_info_json.py", {script.begin(), script.end()});
    const testkit::Run r =
        testkit::RunCommand(testkit::VokzeXm() + " info --json " + Quoted(first) + " " +
                            Quoted(second) + " | python3 " + Quoted(py));
    // A shell pipeline ends with the status of its last command, so this is Python's: 0 means that
    // each line it received parsed and had the fields named. Missing output from vokze-xm shows in
    // the comparison below.
    EXPECT_EQ(r.status, 0) << r.err;
    // Starts after the title, the one field in which the two modules differ. The line "   []" is
    // the empty instrument: print puts a space on either side of its empty name.
    const std::string one =
        "|vokze xmwriter|1.04|6|3|1|4|3|3|amiga|5|140|0|True\n"
        "  Two samples [('first sample', 4, 8, 'none', 0, 0, 0), "
        "('second', 100, 16, 'ping-pong', 10, 50, -16)]\n"
        "   []\n"
        "  One [('first sample', 4, 8, 'none', 0, 0, 0)]\n";
    EXPECT_EQ(r.out, "Quote\"and\\back" + one + "Info test" + one);
    for (const std::string& f : {first, second, py})
        std::remove(f.c_str());
}

TEST(InfoCommand, SeveralFilesAndTheirFailures) {
    const std::string good = WriteFile("vokze_info_good.xm", xm::Write(Figures()));
    const std::string empty = WriteFile("vokze_info_empty.xm", {});
    const std::string missing = testing::TempDir() + "vokze_no_such.xm";
    // The two failing files stand between two good ones, so the last report shows that a failure
    // does not end the run.
    const testkit::Run r =
        Info(Quoted(good) + " " + Quoted(missing) + " " + Quoted(empty) + " " + Quoted(good));
    EXPECT_EQ(r.status, 1);  // something failed, the rest was reported
    EXPECT_EQ(r.err, "vokze-xm: " + missing + ": No such file or directory\n" +
                         "vokze-xm: " + empty + ": not a playable XM module\n");
    // rfind with position 0 matches only at the very start of the output.
    EXPECT_EQ(r.out.rfind("file: " + good + "\n" + FIGURES, 0), 0u) << r.out;
    // A failing file still gets its "file:" heading on stdout, with nothing under it; the reason
    // goes to stderr. A blank line separates the entries.
    EXPECT_NE(r.out.find("\n\nfile: " + missing + "\n\nfile: " + empty + "\n\nfile: " + good +
                         "\n" + FIGURES),
              std::string::npos)
        << r.out;
    std::remove(good.c_str());
    std::remove(empty.c_str());
}

// A real module cut short: one warning line, and it still plays (info measures it).
TEST(InfoCommand, AModuleThatEndsEarlyWarnsAndStillPlays) {
    std::string module;
    for (const std::string& file : testkit::CorpusFiles())
        if (file.find("song09") != std::string::npos) module = file;
    if (module.empty()) GTEST_SKIP() << "the developers' set is not installed";
    std::vector<uint8_t> bytes = testkit::ReadBytes(module);
    // The module must be longer than 5000 bytes, as the unsigned subtraction would wrap otherwise.
    // The warning below has to name the same 5000.
    bytes.resize(bytes.size() - 5000);
    const std::string cut = WriteFile("vokze_info_cut.xm", bytes);
    // Three commands that load the module, each held to the same warning and to exit status 0.
    // Their stdout is discarded, since only stderr is compared.
    for (const std::string command : {"info", "render -o /dev/null", "trace --ticks 1"}) {
        const testkit::Run r = testkit::RunCommand(testkit::VokzeXm() + " " + command + " " +
                                                   Quoted(cut) + " >/dev/null");
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_EQ(r.err, "vokze-xm: warning: " + cut +
                             " ends 5000 bytes early; the missing data plays as silence\n")
            << command;
    }
    // The counterpart: the uncut file gives no warning, so the one above comes from the cut.
    EXPECT_EQ(Info(Quoted(module)).err, "") << "the whole module warns of nothing";
    std::remove(cut.c_str());
}

}  // namespace
