// The C interface's song handle and what its files share: the one open song over the player's
// global state, the module's bytes that it keeps to open the song again (a seek back), and the
// texts and figures taken at open, which stay valid while the player reloads. For the
// library's own files.
#pragma once

#include <vokze/vokze.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

// The names of one instrument, as the loader kept them: its own, then one per sample.
struct InstrumentText {
    char name[23];
    uint32_t samples;
    char sample_names[16][23];
};

struct vokze_song {
    // Written by the controlling thread only; the other threads' calls read it first.
    std::atomic<bool> open;
    uint32_t rate;        // frames per second
    uint32_t flags;       // VOKZE_NO_LOOP, VOKZE_PAUSED as opened
    uint32_t passes;      // vokze_set_repeat's count + 1; 0: as the flags say
    uint64_t max_memory;  // the song's memory cap in bytes
    uint8_t* bytes;       // the module's bytes (malloc), for opening it again
    size_t size;
    vokze_info info;
    InstrumentText* texts;  // info.instruments entries (malloc), or null

    // Pulling (the controlling or the rendering thread, never both at once).
    bool on_device;       // vokze_play has handed the song to the device
    uint64_t handed_out;  // frames handed out since the song was last opened
    // Any thread: the pause asked for, and whether a pause, a jump or a mute came since the
    // song was last opened (the frames handed out then no longer tell where a render from the
    // start would stand, so a seek opens it again).
    std::atomic<bool> paused;
    std::atomic<bool> changed;
};

// The one song of this version.
extern vokze_song the_song;
// vokze_interrupt's request (any thread, signal handlers).
extern std::atomic<bool> interrupt_request;

// Starts the song's tick hook that ends the song at an interrupt request: after every
// OpenSong of the library.
void EndAtInterrupt();
// True when an interrupt request has come.
bool Interrupted();

// vokze_song.passes of a song that loops for ever.
constexpr uint32_t FOREVER_PASSES = UINT32_MAX;
// The OpenSong flags of the song's end (looping, played once, or some passes)...
uint32_t EndFlags(const vokze_song& song);
// ...and what follows each such OpenSong: the passes, the end at an interrupt request.
void StartPasses(const vokze_song& song);

// The checks every open starts with: a place for the handle (cleared), valid options (taken,
// with their defaults), and no song open yet. VOKZE_OK, or the error (open.cpp).
int CheckOpen(const vokze_options* options, vokze_song** song, uint32_t& rate, uint32_t& flags,
              uint64_t& max_memory);
// Opens the one song from `bytes` (malloc, `size` bytes, taken over whatever the result) with
// the checked options (open.cpp). VOKZE_OK with *out set, or the error.
int OpenOwned(uint8_t* bytes, size_t size, uint32_t rate, uint32_t flags, uint64_t max_memory,
              vokze_song** out);

// True when `song` is the open song.
bool IsOpen(const vokze_song* song);
// The C result for why the player's last start failed.
int ErrorOfStart();
// Opens the kept module again, as right after vokze_open_* (looping or played once, with the
// measurement taken at open), runs it forward to frame `target` as a render would (the same
// frames from there on), then pauses it if a pause was asked for. VOKZE_OK, or the error of
// the start (nothing is open then).
int OpenAt(vokze_song& song, uint64_t target);
// Renders up to `frames` more frames of the open song into `stereo` (or drops them, with null);
// the frames handed out grow. Fewer only where a song played once ends.
uint64_t PullFrames(vokze_song& song, int16_t* stereo, uint64_t frames);
