// A user's program with names of its own that the engine uses inside: functions and globals of
// the same C++ names. Linked with libvokze.a or libvokze.so, it keeps its own and the library
// keeps its: each side's answers below come out as they should.
//   user_names MODULE
#include <vokze/vokze.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

unsigned slept;
void Sleep(unsigned ms) {  // KERNEL32's Sleep, as the POSIX stand-in names it
    slept += ms;
}
bool LoadModule() {  // the loader's entry
    return false;
}
int32_t MixBuffer[2048];  // once a global of the mixer
int song = 7;             // the song model's global
int player_state = 11;    // the player's state

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    vokze_song* s = nullptr;
    if (vokze_open_file(argv[1], nullptr, &s) != VOKZE_OK) return 1;
    int16_t frames[2 * 4800];
    const size_t got = vokze_render(s, frames, 4800);
    vokze_info info;
    vokze_get_info(s, &info);
    vokze_close(s);
    Sleep(5);
    MixBuffer[0] = 3;
    std::printf("%zu %u %d %d %u %d %d\n", got, info.channels != 0, LoadModule(), song, slept,
                player_state, MixBuffer[0]);
    return got == 4800 && song == 7 && player_state == 11 && slept == 5 ? 0 : 1;
}
