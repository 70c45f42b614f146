/* Plays a module once through SDL2's own audio callback, pulling the samples from vokze: the
 * way a game or a tracker that has its own audio output embeds the player, at the output's
 * own rate. Built against the installed library with find_package(vokze). */
#include <SDL.h>
#include <stdio.h>
#include <string.h>
#include <vokze/vokze.h>

static vokze_song* song;
static SDL_atomic_t ended;

/* SDL's audio thread: the next frames of the song, silence after its end. */
static void Fill(void* unused, Uint8* stream, int bytes) {
    size_t frames = (size_t)bytes / 4;
    size_t got = vokze_render(song, (int16_t*)stream, frames);
    (void)unused;
    if (got < frames) {
        memset(stream + got * 4, 0, (frames - got) * 4);
        SDL_AtomicSet(&ended, 1);
    }
}

int main(int argc, char** argv) {
    vokze_options options;
    vokze_info info;
    SDL_AudioSpec want, have;
    SDL_AudioDeviceID device;
    int error;
    if (argc != 2) {
        fprintf(stderr, "usage: sdl_play MODULE.xm\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
        fprintf(stderr, "sdl_play: %s\n", SDL_GetError());
        return 1;
    }
    SDL_zero(want);
    want.freq = 48000;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 1024;
    want.callback = Fill;
    /* The device may choose its own rate: the song then renders at that rate. */
    device = SDL_OpenAudioDevice(NULL, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) {
        fprintf(stderr, "sdl_play: %s\n", SDL_GetError());
        return 1;
    }
    memset(&options, 0, sizeof options);
    options.rate = (uint32_t)have.freq;
    options.flags = VOKZE_NO_LOOP;
    error = vokze_open_file(argv[1], &options, &song);
    if (error != VOKZE_OK) {
        fprintf(stderr, "sdl_play: %s: %s\n", argv[1], vokze_error_text(error));
        SDL_CloseAudioDevice(device);
        return 1;
    }
    vokze_get_info(song, &info);
    printf("playing %s (%u.%03u s at %u Hz)\n", info.title, (unsigned)(info.duration_ms / 1000),
           (unsigned)(info.duration_ms % 1000), (unsigned)info.rate);
    SDL_PauseAudioDevice(device, 0);
    while (!SDL_AtomicGet(&ended))
        SDL_Delay(20);
    SDL_Delay(100); /* let the last buffers play */
    SDL_CloseAudioDevice(device);
    vokze_close(song);
    SDL_Quit();
    return 0;
}
