// The wave-out device over SDL2's audio: one SDL device per HWAVEOUT, whose callback copies
// the written buffer from its play cursor, looping it as the header's flags ask. The header,
// the cursor and the loop count belong to SDL's device lock (the callback runs under it); the
// byte position is an atomic so that the refilling thread can poll it without a lock.
#ifndef _WIN32
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/sdl_audio/waveout.h"
#include "platform/sdl_audio/waveout_extras.h"

struct HWAVEOUT__ {
    static constexpr uint32_t MAGIC = 0x574F5554;  // tells a device from a stray pointer
    uint32_t magic = MAGIC;
    SDL_AudioDeviceID id = 0;
    // Under SDL_LockAudioDevice(id):
    WAVEHDR* header = nullptr;  // the buffer playing, or null: silence
    DWORD cursor = 0;           // next byte of header->lpData to play
    DWORD plays_left = 0;       // passes through the buffer still to start; ignored when endless
    bool endless = false;
    // Lock-free:
    std::atomic<uint64_t> bytes_played{0};  // bytes of the buffer played since waveOutWrite
    std::atomic<uint32_t> published{0};     // bumped by waveOutGetPosition, see below
};

namespace {

// The device pulls 960 frames (20 ms) per callback: a whole number of milliseconds keeps
// SDL's disk and dummy pacing within 0.5 % of real time.
constexpr Uint16 DEVICE_FRAMES = 960;
constexpr DWORD ENDLESS_LOOPS = 0xFFFFFFFFu;

std::mutex error_lock;
char last_error[256];
std::atomic<unsigned> open_count{0};

void SetLastError(const char* reason) {
    std::lock_guard<std::mutex> guard(error_lock);
    std::snprintf(last_error, sizeof last_error, "%s", reason && *reason ? reason : "unknown");
}

HWAVEOUT Device(HWAVEOUT hwo) {
    return hwo && hwo->magic == HWAVEOUT__::MAGIC ? hwo : nullptr;
}

void MarkDone(WAVEHDR* header) {
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
}

// The device's read of the playing buffer, as a sound card's DMA would read it. The refilling
// thread writes only blocks the cursor has left, and each waveOutGetPosition orders its writes
// before the device's later reads; but when that thread falls behind by a whole buffer (an
// underrun, which the caller accepts as replayed or torn sound), the device reads a block
// while it is being rewritten. That overlap is the documented behaviour of a looping wave-out
// buffer, so this one copy is kept out of ThreadSanitizer's view; volatile reads keep the
// compiler from turning the loop into an (intercepted) memcpy. 3840 bytes per 20 ms.
__attribute__((no_sanitize("thread"))) void CopyPlayingBytes(uint8_t* out, const char* in,
                                                             DWORD count) {
    const volatile char* source = in;
    for (DWORD i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(source[i]);
}

// SDL's audio thread; runs under the device lock. No allocation, no blocking, no I/O.
void SDLCALL FillFromBuffer(void* userdata, Uint8* stream, int length) {
    auto* device = static_cast<HWAVEOUT__*>(userdata);
    // Pairs with the release in waveOutGetPosition: the refilling thread's writes into the
    // buffer before its last position query are visible from here on.
    device->published.load(std::memory_order_acquire);
    DWORD wanted = static_cast<DWORD>(length);
    DWORD filled = 0;
    WAVEHDR* header = device->header;
    while (header && filled < wanted) {
        DWORD size = header->dwBufferLength;
        DWORD n = std::min(wanted - filled, size - device->cursor);
        CopyPlayingBytes(stream + filled, header->lpData + device->cursor, n);
        filled += n;
        device->cursor += n;
        if (device->cursor < size) break;
        device->cursor = 0;
        if (device->endless && size != 0) continue;
        if (device->plays_left > 0 && size != 0) {
            --device->plays_left;
            continue;
        }
        MarkDone(header);
        header = device->header = nullptr;
    }
    std::memset(stream + filled, 0, wanted - filled);
    device->bytes_played.fetch_add(filled, std::memory_order_release);
}

// ALSA's library writes its own lines to stderr when it finds no card (a dozen of them before
// SDL's one reason). Its error handler is the library's way to take them: the handler is
// installed through the library SDL will load (the same soname, so the same instance), which
// stays loaded for good. Without ALSA there is nothing to silence.
void SilentAlsaHandler(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsaMessages() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (alsa == nullptr) return;
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(SilentAlsaHandler);
}

}  // namespace

MMRESULT waveOutOpen(LPHWAVEOUT phwo, UINT device_id, LPCWAVEFORMATEX format, DWORD_PTR, DWORD_PTR,
                     DWORD open_flags) {
    if (!phwo || !format) return MMSYSERR_INVALPARAM;
    *phwo = nullptr;
    if (device_id != WAVE_MAPPER) return MMSYSERR_BADDEVICEID;
    if (open_flags != CALLBACK_NULL) return MMSYSERR_INVALFLAG;
    if (format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels != 2 ||
        format->nSamplesPerSec != 48000 || format->wBitsPerSample != 16 ||
        format->nBlockAlign != 4 || format->nAvgBytesPerSec != 192000)
        return WAVERR_BADFORMAT;

    // Initialised once and kept: SDL's init counters are not safe to change from two threads.
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        SilenceAlsaMessages();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            SetLastError(SDL_GetError());
            return MMSYSERR_NODRIVER;
        }
    }

    auto* device = new HWAVEOUT__;
    SDL_AudioSpec wanted{};
    wanted.freq = 48000;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = 2;
    wanted.samples = DEVICE_FRAMES;
    wanted.callback = &FillFromBuffer;
    wanted.userdata = device;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts for the hardware if it must, we never see another format.
    device->id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device->id == 0) {
        SetLastError(SDL_GetError());
        delete device;
        return MMSYSERR_NODRIVER;
    }
    SDL_PauseAudioDevice(device->id, 0);  // plays silence until a buffer is written
    open_count.fetch_add(1, std::memory_order_relaxed);
    *phwo = device;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR header, UINT header_size) {
    HWAVEOUT device = Device(hwo);
    if (!device) return MMSYSERR_INVALHANDLE;
    if (!header || header_size < sizeof(WAVEHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
    SDL_LockAudioDevice(device->id);
    header->dwFlags |= WHDR_PREPARED;
    SDL_UnlockAudioDevice(device->id);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR header, UINT header_size) {
    HWAVEOUT device = Device(hwo);
    if (!device) return MMSYSERR_INVALHANDLE;
    if (!header || header_size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    MMRESULT result = MMSYSERR_NOERROR;
    SDL_LockAudioDevice(device->id);
    if (!(header->dwFlags & WHDR_PREPARED)) {
        result = WAVERR_UNPREPARED;
    } else if (device->header) {
        result = MMSYSERR_ERROR;
    } else {
        bool looped =
            (header->dwFlags & (WHDR_BEGINLOOP | WHDR_ENDLOOP)) == (WHDR_BEGINLOOP | WHDR_ENDLOOP);
        device->endless = looped && header->dwLoops == ENDLESS_LOOPS;
        // Passes after the first one.
        device->plays_left = looped && header->dwLoops > 1 ? header->dwLoops - 1 : 0;
        device->cursor = 0;
        device->bytes_played.store(0, std::memory_order_relaxed);
        header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        device->header = header;  // the lock publishes the buffer's contents to the callback
    }
    SDL_UnlockAudioDevice(device->id);
    return result;
}

// Any thread; no lock, no allocation.
MMRESULT waveOutGetPosition(HWAVEOUT hwo, LPMMTIME time, UINT time_size) {
    HWAVEOUT device = Device(hwo);
    if (!device) return MMSYSERR_INVALHANDLE;
    if (!time || time_size < sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
    device->published.fetch_add(1, std::memory_order_release);
    uint64_t bytes = device->bytes_played.load(std::memory_order_acquire);
    switch (time->wType) {
        case TIME_MS:
            time->u.ms = static_cast<DWORD>(bytes / 192);  // 192 bytes a millisecond, down
            break;
        case TIME_SAMPLES:
            time->u.sample = static_cast<DWORD>(bytes / 4);  // 4 bytes a frame
            break;
        default:
            time->wType = TIME_BYTES;
            time->u.cb = static_cast<DWORD>(bytes);  // low 32 bits, as Win32 reports it
            break;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT hwo) {
    HWAVEOUT device = Device(hwo);
    if (!device) return MMSYSERR_INVALHANDLE;
    SDL_LockAudioDevice(device->id);
    if (device->header) MarkDone(device->header);
    device->header = nullptr;
    device->cursor = 0;
    device->bytes_played.store(0, std::memory_order_relaxed);
    SDL_UnlockAudioDevice(device->id);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR header, UINT header_size) {
    HWAVEOUT device = Device(hwo);
    if (!device) return MMSYSERR_INVALHANDLE;
    if (!header || header_size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    MMRESULT result = MMSYSERR_NOERROR;
    SDL_LockAudioDevice(device->id);
    if (header->dwFlags & WHDR_INQUEUE)
        result = WAVERR_STILLPLAYING;
    else
        header->dwFlags &= ~WHDR_PREPARED;
    SDL_UnlockAudioDevice(device->id);
    return result;
}

MMRESULT waveOutClose(HWAVEOUT hwo) {
    HWAVEOUT device = Device(hwo);
    if (!device) return MMSYSERR_INVALHANDLE;
    SDL_LockAudioDevice(device->id);
    bool playing = device->header != nullptr;
    SDL_UnlockAudioDevice(device->id);
    if (playing) return WAVERR_STILLPLAYING;
    // Waits for SDL's audio thread to end (SDL also lets two pulls drain first: 40 ms).
    SDL_CloseAudioDevice(device->id);
    device->magic = 0;
    delete device;
    open_count.fetch_sub(1, std::memory_order_relaxed);
    return MMSYSERR_NOERROR;
}

const char* WaveOutLastError() {
    std::lock_guard<std::mutex> guard(error_lock);
    return last_error;
}

unsigned WaveOutOpenCount() {
    return open_count.load(std::memory_order_relaxed);
}
#endif
