// Plays a module once through SDL2's own audio callback, pulling the samples from vokze: the
// way a game or a tracker that has its own audio output embeds the player. Built against the
// installed library with find_package(vokze).
#include <SDL.h>
#include <vokze/player.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<bool> ended{false};

// SDL's audio thread: the next frames of the song, silence after its end.
void Fill(void*, Uint8* stream, int bytes) {
    const uint32_t frames = static_cast<uint32_t>(bytes) / 4;
    const uint32_t got = RenderFrames(reinterpret_cast<int16_t*>(stream), frames);
    if (got < frames) {
        std::memset(stream + got * 4, 0, (frames - got) * 4);
        ended.store(true);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sdl_play MODULE.xm\n");
        return 2;
    }
    if (!OpenSong(argv[1], 0, PLAY_FROM_FILE | PLAY_NO_LOOP)) {
        std::fprintf(stderr, "sdl_play: %s: not a playable XM module\n", argv[1]);
        return 1;
    }
    std::printf("playing %s\n", GetTitle());
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "sdl_play: %s\n", SDL_GetError());
        return 1;
    }
    SDL_AudioSpec want{};
    want.freq = 48000;  // the player's one format
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 1024;
    want.callback = Fill;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device == 0) {
        std::fprintf(stderr, "sdl_play: %s\n", SDL_GetError());
        return 1;
    }
    SDL_PauseAudioDevice(device, 0);
    while (!ended.load())
        SDL_Delay(20);
    SDL_Delay(100);  // let the last buffers play
    SDL_CloseAudioDevice(device);
    CloseSong();
    SDL_Quit();
    return 0;
}
