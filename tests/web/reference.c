/* The native library's frames, for the web tests to compare the WebAssembly module with:
 *   web_reference MODULE RATE SECONDS    the first SECONDS, looping
 *   web_reference MODULE RATE once       the song played once (VOKZE_NO_LOOP)
 * writes raw 16-bit stereo PCM at RATE to stdout. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vokze/vokze.h>

int main(int argc, char** argv) {
    vokze_options options = {0, 0, 0};
    vokze_song* song = NULL;
    int16_t buffer[4096 * 2];
    unsigned long long left = ~0ull;
    int error;
    if (argc != 4) {
        fprintf(stderr, "usage: web_reference MODULE RATE SECONDS|once\n");
        return 2;
    }
    options.rate = (uint32_t)strtoul(argv[2], NULL, 10);
    if (strcmp(argv[3], "once") == 0)
        options.flags = VOKZE_NO_LOOP;
    else
        left = (unsigned long long)(atof(argv[3]) * options.rate + 0.5);
    error = vokze_open_file(argv[1], &options, &song);
    if (error != VOKZE_OK) {
        fprintf(stderr, "web_reference: %s: %s\n", argv[1], vokze_error_text(error));
        return 1;
    }
    while (left > 0) {
        const size_t want = left < 4096 ? (size_t)left : 4096;
        const size_t got = vokze_render(song, buffer, want);
        if (fwrite(buffer, 4, got, stdout) != got) break;
        left -= got;
        if (got < want) break;
    }
    vokze_close(song);
    return fflush(stdout) == 0 ? 0 : 1;
}
