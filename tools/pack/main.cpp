// vokze-pack MODULE OUT: writes the packed form of MODULE (tools/pack/pack.h) to OUT, after
// unpacking it once with the program's own decoder to prove that it gives MODULE back.
#include <cstdio>
#include <cstring>
#include <string>

#include "shell/unpack.h"
#include "tools/pack/pack.h"

namespace {

// Holds the whole module in memory, packs it, decodes the result and compares the two byte for
// byte. OUT is opened only after that, so a failed check leaves an existing file as it was. The
// file helpers just return false; main turns that into a message and exit status 1 through Fail,
// while wrong arguments give 2.
constexpr char USAGE[] = "usage: vokze-pack MODULE OUT\n";

bool ReadAll(const char* path, pack::Bytes& bytes) {
    FILE* in = std::fopen(path, "rb");
    if (!in) return false;
    bytes.clear();
    unsigned char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart,
    // and it must be asked before fclose.
    const bool ok = !std::ferror(in);
    std::fclose(in);
    return ok;
}

bool WriteAll(const char* path, const pack::Bytes& bytes) {
    FILE* out = std::fopen(path, "wb");
    if (!out) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; it also flushes
    // buffered bytes, so its failure counts as a failed write.
    return std::fclose(out) == 0 && written;
}

int Fail(const char* path, const char* what) {
    std::fprintf(stderr, "vokze-pack: %s: %s\n", path, what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::printf(
            "%s\nPacks a module for the vokze program's decoder and checks that it "
            "unpacks again.\n",
            USAGE);
        return 0;
    }
    if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') {
        std::fputs(USAGE, stderr);
        return 2;
    }
    pack::Bytes module;
    if (!ReadAll(argv[1], module)) return Fail(argv[1], "cannot read");
    // Pack returns nothing from this size on; below it the uint32_t cast of the module's size
    // loses nothing.
    if (module.size() >= (size_t{1} << 31)) return Fail(argv[1], "2 GiB or more");
    const pack::Bytes packed = pack::Pack(module);
    pack::Bytes unpacked(module.size()), scratch(module.size());
    if (!Unpack(packed.data(), static_cast<uint32_t>(packed.size()), unpacked.data(),
                scratch.data(), static_cast<uint32_t>(module.size())) ||
        unpacked != module)
        return Fail(argv[1], "the packed form does not unpack to the module");
    if (!WriteAll(argv[2], packed)) return Fail(argv[2], "write failed");
    std::printf("%s: %zu bytes, packed %zu\n", argv[1], module.size(), packed.size());
    return 0;
}
