// Pulls the first seconds of a module through vokze's pull interface and writes them to stdout
// as raw 16-bit stereo PCM at 48000 Hz: the bytes that
//   vokze-xm render MODULE --loop --seconds 30 -o -
// writes. Built against the installed library with pkg-config (see the Makefile).
#include <vokze/player.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: pull MODULE.xm [SECONDS] > out.raw\n");
        return 2;
    }
    if (!OpenSong(argv[1], 0, PLAY_FROM_FILE)) {  // looping, like render --loop
        std::fprintf(stderr, "pull: %s: not a playable XM module\n", argv[1]);
        return 1;
    }
    const unsigned seconds = argc == 3 ? static_cast<unsigned>(std::atoi(argv[2])) : 30;
    static int16_t buffer[4096 * 2];
    for (uint32_t left = seconds * 48000; left > 0;) {
        const uint32_t n = RenderFrames(buffer, left < 4096 ? left : 4096);
        if (n == 0) break;
        std::fwrite(buffer, 4, n, stdout);
        left -= n;
    }
    CloseSong();
    return 0;
}
