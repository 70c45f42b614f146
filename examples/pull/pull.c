/* Pulls the first seconds of a module through vokze's C interface and writes them to a file
 * as raw 16-bit stereo PCM at 48000 Hz: the bytes that
 *   vokze-xm render MODULE --loop --seconds 30 -o OUT.raw
 * writes (for OUT.raw a WAV file, less its 44-byte header). Built against the installed
 * library with pkg-config (see the Makefile). */
#include <stdio.h>
#include <stdlib.h>
#include <vokze/vokze.h>

int main(int argc, char** argv) {
    vokze_song* song = NULL;
    int16_t buffer[4096 * 2];
    unsigned long left;
    int error;
    FILE* out;
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: pull MODULE.xm OUT.raw [SECONDS]\n");
        return 2;
    }
    error = vokze_open_file(argv[1], NULL, &song); /* 48000 Hz, looping like render --loop */
    if (error != VOKZE_OK) {
        fprintf(stderr, "pull: %s: %s\n", argv[1], vokze_error_text(error));
        return 1;
    }
    out = fopen(argv[2], "wb");
    if (!out) {
        perror(argv[2]);
        vokze_close(song);
        return 1;
    }
    for (left = (argc == 4 ? strtoul(argv[3], NULL, 10) : 30) * 48000; left > 0;) {
        size_t n = vokze_render(song, buffer, left < 4096 ? left : 4096);
        if (n == 0) break;
        fwrite(buffer, 4, n, out);
        left -= n;
    }
    vokze_close(song);
    return fclose(out) == 0 ? 0 : 1;
}
