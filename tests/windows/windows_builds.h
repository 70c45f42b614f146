// The Windows build folders the Wine tests run against, as scripts/test.sh names them:
//   VOKZE_WINDOWS_BUILDS="build-windows-i686 build-windows-x86_64"
// Empty when the variable is not set (the tests then skip).
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace testkit {

inline std::vector<std::string> WindowsBuilds() {
    std::vector<std::string> builds;
    const char* list = std::getenv("VOKZE_WINDOWS_BUILDS");
    std::istringstream words(list ? list : "");
    for (std::string word; words >> word;)
        builds.push_back(word);
    return builds;
}

}  // namespace testkit
