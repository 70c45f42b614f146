// The options of play and render that say how a song plays, read by the one parser for both:
// where it starts, how often its order list plays, how long, which channels sound, how loud,
// and (render only) the rate and mono. Opening a file with them goes through the library's C
// interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/vokze-xm/args.h"

struct vokze_song;  // <vokze/vokze.h>

struct SongOptions {
    bool loop = false;
    uint64_t repeat = 0;  // with --repeat: the order list repeat + 1 times
    bool repeat_given = false;
    double seconds = 0;  // the time limit; 0: none given
    uint64_t start = 0;  // the order position to start at
    uint64_t rate = 48000;
    bool mono = false;
    const char* mute = nullptr;
    const char* solo = nullptr;
    uint64_t volume = 25;
    bool quiet = false;
    uint64_t muted = 0;  // from --mute and --solo: bit k mutes channel k + 1
};

// Declares the options; `render` adds --rate and --mono.
void AddSongOptions(CommandLine& line, SongOptions& options, bool render);
// After a successful Parse: the channel lists and the options that exclude each other. The
// exit code 2 with its error line printed, or nothing when they are fine.
std::optional<int> CheckSongOptions(const CommandLine& line, SongOptions& options);

// "1,3-4" as bits (channel 1: bit 0); false for anything but numbers 1..64, ranges of them
// and commas.
bool ParseChannelList(const char* text, uint64_t& bits);

// Opens `path` with the options (played once unless --loop or --repeat; paused if asked),
// prints the one error line when it fails (nothing when it was interrupted by a stop
// request), a warning when the module ends early (unless quiet), and returns the song.
vokze_song* OpenWithOptions(const char* path, const SongOptions& options, bool paused);

// The file name without its folders.
std::string BaseName(const std::string& path);
