// Test helpers: load a module built with the XM writer into the one song.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sequencer/sequencer.h"
#include "song/song.h"
#include "tools/xmwriter/xm_writer.h"

namespace testkit {

// Loads the bytes through the memory source (the loader copies everything it keeps).
inline bool LoadBytes(const std::vector<uint8_t>& bytes) {
    UnloadSong();
    return LoadSong(bytes.data(), bytes.size(), SourceKind::memory);
}
// Writes `module` with the XM writer and loads it.
inline bool LoadXm(const xm::Module& module) {
    return LoadBytes(xm::Write(module));
}

// A test that loads songs into the one global song and steps the sequencer: starts with both
// layers as the program starts, and puts them back after (unloading whatever is left, and the
// finetune that E5 may have written into the shared empty sample).
class SongTest : public ::testing::Test {
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        ResetSequencer();
        ResetSongState();
    }
};

// The folder with the developers' set of real modules, or "" when it is not there.
std::string CorpusDir();
// Every *.xm file in the corpus folder, sorted by name.
std::vector<std::string> CorpusFiles();

}  // namespace testkit
