// Test helpers: load a module built with the XM writer into the player's one song.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "player/player.h"
#include "player/player_internal.h"
#include "sequencer/sequencer.h"
#include "song/song.h"
#include "tools/xmwriter/xm_writer.h"

namespace testkit {

// Loads the bytes through the memory source (the loader copies everything it keeps).
inline bool LoadBytes(const std::vector<uint8_t>& bytes) {
    UnloadSong();
    return LoadSong(bytes.data(), bytes.size(), SourceKind::memory);
}
inline bool LoadModule(const xm::Module& module) {
    return LoadBytes(xm::Write(module));
}

// A test that loads songs into the one global song: starts from a clean player state and
// unloads whatever is left.
class SongTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetPlayerState(); }
    void TearDown() override {
        ResetSongState();  // unloads, and E5 may have written into the shared empty sample
        ResetPlayerState();
    }
    static void ResetPlayerState() {
        tick_observer = {};
        no_loop.store(0);
        jump_request.store(0);
        stop_requested.store(0);
    }
};

// The folder with the developers' set of real modules, or "" when it is not there.
std::string CorpusDir();
// Every *.xm file in the corpus folder, sorted by name.
std::vector<std::string> CorpusFiles();

}  // namespace testkit
