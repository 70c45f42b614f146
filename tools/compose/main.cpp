// compose OUT.xm: writes the program's song (see score.cpp) and prints its size and length.
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/compose/compose.h"

// Exits with 0 after help or a complete write, 2 on wrong usage and 1 when the file cannot be
// written. The song is composed and serialized before the file is opened, so a malformed note
// token, which throws, leaves an existing file untouched.
int main(int argc, char** argv) {
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::printf("usage: compose OUT.xm\n\nWrites the song that the vokze program plays.\n");
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: compose OUT.xm\n");
        return 2;
    }
    const xm::Module song = compose::ComposeSong();
    const std::vector<uint8_t> bytes = xm::Write(song);
    FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::fprintf(stderr, "compose: %s: cannot open for writing\n", argv[1]);
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fclose comes first in the test so that it runs even after a short write; it also flushes
    // buffered bytes, so a full disk may show only here.
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "compose: %s: write failed\n", argv[1]);
        return 1;
    }
    const uint64_t frames = compose::SongFrames(song);
    // Milliseconds are cut, not rounded: 24047 leftover frames give 24047000 / 48000 = 500.
    std::printf("%s: %zu bytes, %zu patterns, %zu orders, length %llu.%03llu s\n", argv[1],
                bytes.size(), song.patterns.size(), song.orders.size(),
                static_cast<unsigned long long>(frames / 48000),
                static_cast<unsigned long long>(frames % 48000 * 1000 / 48000));
    return 0;
}
