/* vokze: an XM (Extended Module) music player, for C and C++ programs.
 *
 *   vokze_song* song;
 *   int error = vokze_open_file("song.xm", NULL, &song);   // 48000 Hz, looping
 *   if (error) { fprintf(stderr, "%s\n", vokze_error_text(error)); return 1; }
 *   int16_t frames[2 * 1024];
 *   size_t n;
 *   while ((n = vokze_render(song, frames, 1024)) > 0) output(frames, n);
 *   vokze_close(song);
 *
 * A song plays one of two ways: the program pulls its frames (vokze_render), or it hands the
 * song to the audio device (vokze_play), which a playback thread keeps fed.
 *
 * One song at a time. This version keeps its song, its audio device and its playback thread in
 * the library's global state: while a song is open, opening another gives VOKZE_ERROR_BUSY. The
 * handle keeps the interface open to more songs at once in a later version.
 *
 * Threads. vokze_open_memory, vokze_open_file, vokze_close, vokze_play and vokze_seek_ms run on
 * one thread at a time, never together with vokze_render; vokze_render may run on another thread
 * (an audio callback), one call at a time. Everything else (vokze_pause, vokze_set_volume,
 * vokze_jump_to_order, vokze_mute_channel, vokze_get_position, vokze_get_info and the names, the
 * version and the error texts) may be called from any thread at any time while the song is open:
 * each stores or loads single values that rendering picks up at its next block (1024 frames) or
 * tick. Through the device such a change is heard after the 16 blocks rendered ahead (341 ms).
 * One that arrives while vokze_seek_ms runs the song forward acts on the song as it runs.
 *
 * Rates. A song renders at any rate from 8000 to 192000 frames a second. Every voice steps
 * frequency x 2^32 / rate per frame; a tick lasts rate x 5 / (2 x BPM) frames, rounded down
 * (at 48000: 120000 / BPM, so 960 frames at 125 BPM; at 44100 and 135 BPM 816 frames, 0.08 %
 * short of 2.5 / 135 s); volume ramps stay 128 frames, and a voice whose step comes to 0
 * plays at 40 Hz. Times in milliseconds (the duration, the position) count the song's frames
 * at its rate, rounded down (the duration to the nearest). At 48000 the frames are exactly
 * those of `vokze-xm render`. The audio device plays at 48000 only.
 *
 * Valid C99 and C++; every name starts with vokze_ or VOKZE_. */
#ifndef VOKZE_VOKZE_H
#define VOKZE_VOKZE_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && defined(VOKZE_BUILDING_LIBRARY)
#define VOKZE_API __declspec(dllexport)
#elif defined(__GNUC__) && !defined(_WIN32)
#define VOKZE_API __attribute__((visibility("default")))
#else
#define VOKZE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define VOKZE_VERSION_MAJOR 1
#define VOKZE_VERSION_MINOR 0
#define VOKZE_VERSION_PATCH 0

/* Results. Every vokze_open_* and vokze_play failure leaves a reason among these. */
#define VOKZE_OK 0
#define VOKZE_ERROR_OPEN 1     /* the file cannot be opened or read; errno as the system set it */
#define VOKZE_ERROR_FORMAT 2   /* not a playable XM module */
#define VOKZE_ERROR_MEMORY 3   /* over the memory cap (vokze_options.max_memory), or no memory */
#define VOKZE_ERROR_DEVICE 4   /* no audio device (or no playback thread, or a build without) */
#define VOKZE_ERROR_BUSY 5     /* a song is already open */
#define VOKZE_ERROR_ARGUMENT 6 /* a null pointer, a handle that is not open, a bad option */
#define VOKZE_ERROR_INTERRUPTED 7 /* vokze_interrupt asked the work to end */

/* vokze_options.flags. VOKZE_NO_LOOP plays the song once: to the end of its order list, or to
 * its first return to a row already played (as `vokze-xm render` without --loop plays it).
 * VOKZE_PAUSED opens it paused (vokze_pause(song, 0) starts it). */
#define VOKZE_NO_LOOP 1u
#define VOKZE_PAUSED 2u

/* vokze_set_repeat: the order list again and again, never ending. */
#define VOKZE_REPEAT_FOREVER 0xFFFFFFFFu

/* vokze_options.max_memory when 0: 1 GiB. */
#define VOKZE_DEFAULT_MAX_MEMORY ((uint64_t)1 << 30)

/* vokze_info.frequency_table */
#define VOKZE_AMIGA_FREQUENCIES 0
#define VOKZE_LINEAR_FREQUENCIES 1

typedef struct vokze_song vokze_song;

/* How to open a song. Zero-initialise it (or pass NULL): every zero field means the default. */
typedef struct vokze_options {
    uint32_t rate;  /* output frames per second, 8000..192000; 0 means 48000 */
    uint32_t flags; /* VOKZE_NO_LOOP, VOKZE_PAUSED */
    /* The memory cap: bytes the song may take, the library's copy of the module's bytes
     * (kept to open it again for a seek back) and the song as loaded (its patterns, samples
     * and records) together; 0 means VOKZE_DEFAULT_MAX_MEMORY. */
    uint64_t max_memory;
} vokze_options;

typedef struct vokze_info {
    char title[21];    /* the module's name: its printable characters, trailing spaces
                          dropped */
    char tracker[21];  /* the tracker that wrote it, as the file says, padding dropped */
    uint32_t version;  /* the format version word, 0x0104 for most modules */
    uint32_t channels; /* 1..64 */
    uint32_t orders;   /* entries of the order list, 1..256 */
    uint32_t restart;  /* where a looping song starts again */
    uint32_t patterns;
    uint32_t instruments;
    uint32_t samples;         /* over all instruments */
    uint32_t frequency_table; /* VOKZE_LINEAR_FREQUENCIES or VOKZE_AMIGA_FREQUENCIES */
    uint32_t speed;           /* initial ticks per row */
    uint32_t tempo;           /* initial BPM */
    uint32_t rate;            /* the song's output frames per second */
    uint64_t duration_ms;     /* played once (as VOKZE_NO_LOOP plays it), at most 20 minutes */
    uint64_t missing_bytes;   /* what the file lacks of what its headers announce (0 when whole):
                                 such a module plays, the missing data as silence */
} vokze_info;

typedef struct vokze_position {
    uint32_t order; /* order position and row at the end of the sounding block */
    uint32_t row;
    /* The song's time of the frame being heard: with vokze_render, the end of the last frame
     * handed out; through the device, the frame at the device's play position. It starts at 0
     * and counts the frames that play the song (paused ones do not count); after a jump
     * (vokze_jump_to_order, a jump or break in the song, or the loop back to the restart
     * position) it becomes the time at which the song played once from its start first reached
     * the new order position (an order position it never reaches keeps the time running), so
     * that a looping song's time stays within its duration. After vokze_seek_ms it is the time
     * a render from the start has there: the target, unless a looping song has come round. */
    uint64_t time_ms;
    uint32_t left_level; /* mean absolute sample value of the sounding block, 0..32767 */
    uint32_t right_level;
} vokze_position;

/* "1.0.0" */
VOKZE_API const char* vokze_version(void);
/* A short English text for a result code (any int). */
VOKZE_API const char* vokze_error_text(int code);

/* Opens a module from memory: the bytes are copied, so `data` may go once this returns. On
 * success *song is the open song (VOKZE_OK); on failure *song is NULL and the result says why.
 * `options` may be NULL. */
VOKZE_API int vokze_open_memory(const void* data, size_t size, const vokze_options* options,
                                vokze_song** song);
/* Opens a module file; `path` is UTF-8 (also on Windows). VOKZE_ERROR_OPEN leaves errno as the
 * system set it. */
VOKZE_API int vokze_open_file(const char* path, const vokze_options* options, vokze_song** song);
/* Stops the song (also through the device) and frees it. Harmless with NULL. */
VOKZE_API void vokze_close(vokze_song* song);

/* The next `frames` frames into `stereo`: interleaved 16-bit stereo at the song's rate, left
 * first, with the volume applied. Returns `frames`; fewer only where a song played once ends,
 * and 0 after that, after vokze_play, or for a handle that is not open. `stereo` may be NULL:
 * the frames are rendered and dropped. */
VOKZE_API size_t vokze_render(vokze_song* song, int16_t* stereo, size_t frames);

/* Hands the song to the audio device and the playback thread, at 48000 Hz, from where it
 * stands (the block of 1024 frames being rendered plays from its first frame). A song played
 * once stops by itself at its end (after a vokze_jump_to_order: at the end of its order list);
 * the handle stays open. vokze_render gives nothing afterwards. VOKZE_ERROR_ARGUMENT for a song
 * at another rate; VOKZE_ERROR_DEVICE when the device does not open (the song is left as it
 * was) or does not start. */
VOKZE_API int vokze_play(vokze_song* song);

/* Plays the song `count` + 1 times, then ends it as a song played once ends: each pass ends
 * where the song played once from there would (the end of the order list, going on at the
 * restart position, or its first return to a row already played in that pass), so that 0 is
 * VOKZE_NO_LOOP and VOKZE_REPEAT_FOREVER loops for ever (as without VOKZE_NO_LOOP). Opens the
 * song again at its start, measuring where the last pass ends (as fast as the song's ticks
 * run, no mixing): call it before the song renders or plays; the duration of vokze_get_info
 * stays that of one pass. VOKZE_OK, VOKZE_ERROR_ARGUMENT (a song handed to the device), or the
 * error of opening the module again (the song has then ended). */
VOKZE_API int vokze_set_repeat(vokze_song* song, unsigned count);

/* Non-zero asks the work that runs the song without handing frames out to end soon: an open
 * measuring the song, vokze_set_repeat, and a seek running the song forward return
 * VOKZE_ERROR_INTERRUPTED (nothing is open after an open; the song has ended after a seek),
 * and vokze_render ends the song at its next tick (after the block of 1024 frames being
 * handed out). A song left short of its target by an interrupt opens again at the next seek.
 * Zero withdraws the request. One store of an
 * atomic value: safe from any thread, and from a signal handler (where a program that ends on
 * Ctrl-C calls it). */
VOKZE_API void vokze_interrupt(int requested);

/* Non-zero pauses (the song stands still; silence is rendered), zero resumes. */
VOKZE_API void vokze_pause(vokze_song* song, int paused);
/* Volume level 0..25 in 2 dB steps: 25 (the start) is full, 0 mutes; larger levels give 25. */
VOKZE_API void vokze_set_volume(vokze_song* song, unsigned level);
/* Goes to order position `order` (row 0) at the next row; a position past the order list goes
 * to 0. */
VOKZE_API void vokze_jump_to_order(vokze_song* song, unsigned order);
/* Goes to where a render from the start would be after `ms` milliseconds (the first frame at
 * or after it): the same frames from there on. Past the end of a song played once, the song
 * has ended. Through the device the song goes on from the block that holds that point. Returns
 * VOKZE_OK, VOKZE_ERROR_ARGUMENT (also for `ms` past 24 hours), or the error of opening the
 * module again (the song has then ended). A seek back opens the module again and runs it
 * forward from its start, as fast as it renders (a minute of a 24-channel module in some tens
 * of milliseconds). */
VOKZE_API int vokze_seek_ms(vokze_song* song, uint64_t ms);
/* Non-zero mutes channel `channel` (0-based), zero unmutes it: its voices ramp to silence and
 * go on playing, so that unmuting resumes in time; a channel muted before the first frame is
 * absent from the mix. Channels past the song's are ignored. */
VOKZE_API void vokze_mute_channel(vokze_song* song, unsigned channel, int muted);

/* The song's figures (all zero for a handle that is not open). */
VOKZE_API void vokze_get_info(const vokze_song* song, vokze_info* info);
/* Instrument `index` (0-based) and its sample `sample` (0-based): the file's name, padding
 * dropped, other bytes outside ASCII shown as '?'. NULL past the instruments or the
 * instrument's samples. Valid until vokze_close. */
VOKZE_API const char* vokze_instrument_name(const vokze_song* song, unsigned index);
VOKZE_API const char* vokze_sample_name(const vokze_song* song, unsigned instrument,
                                        unsigned sample);
/* Where the song stands for the listener (see vokze_position). Once a song played once has
 * ended, its last position stays. */
VOKZE_API void vokze_get_position(const vokze_song* song, vokze_position* position);

#ifdef __cplusplus
}
#endif

#endif
