// The module player's public interface: one song, one device, one thread, all global. This
// is the header the shell, the tools and the C interface (include/vokze/vokze.h, the one a
// program that embeds the player includes) are written against.
//
// Two ways to play a song, never both at once (each stops the other):
//   - PlayModule: the player opens the audio device and a playback thread keeps it fed.
//   - OpenSong / RenderFrames / CloseSong: for a program with its own audio output (a game's
//     mixer, an audio callback): it pulls the samples itself, on its own thread.
// The statistics, the title, the volume and the jump work on either.
#pragma once

#include <cstdint>

// Flags of PlayModule (only the low byte counts). With neither source bit the module is a
// resource: `module` is its name (text or numeric identifier) and `size_or_handle` the module
// handle that holds it (0 = this program).
constexpr uint32_t PLAY_FROM_MEMORY = 1;  // module = address, size_or_handle = length in bytes
constexpr uint32_t PLAY_FROM_FILE = 2;    // module = path (when bit 0 is clear)
constexpr uint32_t PLAY_NO_LOOP = 8;      // play the order list once, then stop by itself
constexpr uint32_t PLAY_PAUSED = 16;      // start paused

constexpr uint32_t MAX_VOLUME_LEVEL = 25;
constexpr uint32_t FULL_VOLUME = 32768;

// Stops any playback, then loads and starts the module at 48000 Hz. Non-null on success, null
// on any failure (the player is then stopped; LastStartFailure says why). Call from the
// controlling thread only.
const void* PlayModule(const void* module, uintptr_t size_or_handle, uint32_t flags);
// Ends the thread, closes the device, frees the song, clears the statistics and the title.
// Controlling thread only.
void StopPlayback();

// The rest may be called from any thread at any time: each stores or loads one atomic value
// that the playback thread picks up at its next block or row tick. GetTitle alone hands out
// text, which a stop (or the end of a song played once) empties: read it while no song can
// end under the reader, or copy it before the song starts.
void PausePlayback();
void ResumePlayback();
void SetMasterVolume(uint32_t level);  // 0..25 on the 2 dB curve; larger levels give 25
void JumpToOrder(uint32_t order_pos);  // low 16 bits; at or past the song length: 0
uint32_t GetLevels();                  // left level << 16 | right level
uint32_t GetSongPosition();            // order position << 16 | row
uint32_t GetPlayTime();                // milliseconds rendered since the start
const char* GetTitle();                // at most 20 characters; empty while stopped

// Mutes (true) or unmutes song channel `channel` (0-based; 64 and up do nothing): from the
// channel's next tick its voices ramp to silence and go on playing, so that unmuting resumes
// in time; a channel muted before the song starts is absent from the mix. Mutes hold across
// songs until unmuted (UnmuteAllChannels). Any thread, any time.
void MuteChannel(uint32_t channel, bool muted);
void UnmuteAllChannels();

// Where the song stands for the listener: the frame being heard, which is the one at the
// device's play position while the device plays, and the end of the last frame handed out by
// RenderFrames otherwise.
//   time      the song's time of that frame, in frames of the song's rate: it counts the
//             frames that play the song (not paused ones), and after a jump, a break to
//             another order position or the loop back to the restart position it becomes the
//             time at which the song played once from its start first reached the new
//             position (as MeasureSong found it; without a measurement it runs on), so that a
//             looping song's time stays within its duration. 0 at the start.
//   song_pos  order position << 16 | row, as they stand at the end of that frame's block.
//   levels    left level << 16 | right level of that frame's block (mean absolute samples).
// A song that ends by itself leaves its last values standing until the next start. Any thread.
struct HeardPosition {
    uint64_t time;
    uint32_t song_pos;
    uint32_t levels;
};
HeardPosition GetHeardPosition();

// Why the last PlayModule, OpenSong or PlayOpenSong failed (none after a success).
enum class StartError : uint8_t {
    none,
    unreadable,    // the file did not open or could not be read (system_error: errno)
    not_a_module,  // not a module the loader accepts
    no_memory,     // the song's memory limit, or no memory
    no_device,     // no audio device, or the playback thread did not start
};
struct StartFailure {
    StartError error;
    int system_error;
};
StartFailure LastStartFailure();

// The pull interface. OpenSong takes the sources and flags of PlayModule (PLAY_FROM_MEMORY,
// PLAY_FROM_FILE, a resource; PLAY_NO_LOOP, PLAY_PAUSED) but opens no device and starts no
// thread; it stops any playback first. False when the module is rejected (nothing is open).
bool OpenSong(const void* module, uintptr_t size_or_handle, uint32_t flags);
// The next `frames` frames into `stereo`: interleaved 16-bit stereo at 48000 Hz (or the rate
// of SetStartSettings, session.h), left first,
// with the master volume applied: the bytes `vokze-xm render` writes. Fewer than asked only
// where a song opened with PLAY_NO_LOOP ends; 0 after that. `stereo` may be null (the frames
// are rendered and dropped). The song is rendered a block of 1024 frames at a time, as for the
// device: the statistics describe the blocks rendered so far, and a volume change or a pause
// is heard from the next block on. Call from one thread at a time; the other operations above
// may be called from any thread meanwhile.
uint32_t RenderFrames(int16_t* stereo, uint32_t frames);
// Frees the song. Harmless when nothing is open.
void CloseSong();
