// Whole files as bytes, for the tests that write modules for the programs and read back what
// the programs wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

// The file's bytes; empty when it cannot be read.
std::vector<uint8_t> ReadBytes(const std::string& path);
// A path for a scratch file of this process, in the temporary folder: named with the process
// id, so that test programs running at the same time (parallel cases, two builds) never share
// one.
std::string ScratchPath(const std::string& name);
// Writes `bytes` as the whole file at `path` and returns the path.
std::string WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace testkit
