/*
 * Locates the module folder and lists its files for the tests that need real songs.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tests/support/song_fixture.h"

namespace testkit {

std::string CorpusDir() {
#ifdef VOKZE_CORPUS_DIR
    const char* dir = VOKZE_CORPUS_DIR;
#else
    const char* dir = "/var/cache/vokze-corpus";
#endif
    // The environment variable wins over the path built in.
    if (const char* env = std::getenv("VOKZE_CORPUS_DIR")) dir = env;
    return std::filesystem::is_directory(dir) ? dir : "";
}

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    std::string dir = CorpusDir();
    if (dir.empty()) return files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".xm") files.push_back(entry.path().string());
    // directory_iterator gives no fixed order, so sorting keeps runs repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace testkit
