/* Opens the module whose path it is given through vokze_open_file in UTF-8, as a Windows
 * program that has the path in UTF-16 hands it on: exit code 0 when it opens and renders.
 *   utf8_path.exe MODULE   (built with -municode) */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include <vokze/vokze.h>

int wmain(int argc, wchar_t** argv) {
    char path[4 * MAX_PATH];
    vokze_song* song = NULL;
    int16_t frames[2 * 1000];
    int error;
    if (argc != 2) return 2;
    if (!WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, path, sizeof path, NULL, NULL)) return 3;
    error = vokze_open_file(path, NULL, &song);
    if (error != VOKZE_OK) {
        fprintf(stderr, "utf8_path: %s\n", vokze_error_text(error));
        return 1;
    }
    error = vokze_render(song, frames, 1000) == 1000 ? 0 : 4;
    vokze_close(song);
    return error;
}
