/*
 * Carries the song options from the command line to an open song. AddSongOptions declares them to
 * the parser, CheckSongOptions then turns the channel texts into one mute mask, and
 * OpenWithOptions applies the result through the library. They must run in that order, with the
 * parse between the first two, because the mask and repeat_given are set only by the check.
 */
#include "tools/vokze-xm/song_options.h"

#include <vokze/vokze.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/vokze-xm/command.h"
#include "tools/vokze-xm/module_file.h"
#include "tools/vokze-xm/system.h"

namespace {

constexpr unsigned MOST_CHANNELS = 64;
constexpr const char* CHANNELS_EXPECTED =
    "channel numbers from 1 to 64, with ranges and commas (such as 1,3-4)";

// Reads digits from p and leaves p at the first character after them. Fails without a digit, on 0
// and above 64; testing the limit after each digit keeps the value from overflowing on long input.
bool ReadNumber(const char*& p, unsigned& value) {
    if (*p < '0' || *p > '9') return false;
    value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + static_cast<unsigned>(*p++ - '0');
        if (value > MOST_CHANNELS) return false;
    }
    return value >= 1;
}

}  // namespace

// "1,3-4" sets bits 0, 2 and 3, so the result is 13. An empty text or a trailing comma fails,
// since a number must follow, and `bits` is written only on success.
bool ParseChannelList(const char* text, uint64_t& bits) {
    uint64_t result = 0;
    const char* p = text;
    for (;;) {
        unsigned first = 0, last = 0;
        if (!ReadNumber(p, first)) return false;
        last = first;
        if (*p == '-') {
            ++p;
            if (!ReadNumber(p, last) || last < first) return false;
        }
        // Both ends lie in 1 to 64, so the shift stays within 0 to 63.
        for (unsigned c = first; c <= last; ++c)
            result |= uint64_t{1} << (c - 1);
        if (*p == '\0') break;
        if (*p++ != ',') return false;
    }
    bits = result;
    return true;
}

void AddSongOptions(CommandLine& line, SongOptions& o, bool render) {
    line.Flag("--loop", nullptr, o.loop);
    line.Unsigned("--repeat", nullptr, 0, 65535, "a count from 0 to 65535", o.repeat);
    line.Seconds("--seconds", nullptr, 1e7,
                 "a time in seconds above 0 and at most 10000000 (digits and a point)", o.seconds);
    line.Unsigned("--start", nullptr, 0, 255, "an order position from 0 to 255", o.start);
    line.Text("--mute", nullptr, CHANNELS_EXPECTED, o.mute);
    line.Text("--solo", nullptr, CHANNELS_EXPECTED, o.solo);
    line.Unsigned("--volume", nullptr, 0, 25, "a level from 0 to 25", o.volume);
    line.Flag("--quiet", "-q", o.quiet);
    if (render) {
        line.Unsigned("--rate", nullptr, 8000, 192000, "frames per second from 8000 to 192000",
                      o.rate);
        line.Flag("--mono", nullptr, o.mono);
    }
}

std::optional<int> CheckSongOptions(const CommandLine& line, SongOptions& o) {
    // Kept apart from the count, because --repeat 0 leaves the same value as no --repeat at all.
    o.repeat_given = line.Given("--repeat");
    if (o.loop && o.repeat_given) {
        PrintError("--repeat", "and --loop exclude each other (--loop repeats for ever)");
        return 2;
    }
    uint64_t muted = 0, solo = 0;
    if (o.mute && !ParseChannelList(o.mute, muted)) {
        PrintError(
            "--mute",
            (std::string("expected ") + CHANNELS_EXPECTED + ", got '" + o.mute + "'").c_str());
        return 2;
    }
    if (o.solo && !ParseChannelList(o.solo, solo)) {
        PrintError(
            "--solo",
            (std::string("expected ") + CHANNELS_EXPECTED + ", got '" + o.solo + "'").c_str());
        return 2;
    }
    // Solo mutes the complement: --solo 2 sets every bit but bit 1. Adding --mute 2 then silences
    // that channel too, as mute wins. Without --solo nothing is inverted, or all channels would be
    // muted.
    o.muted = muted | (o.solo ? ~solo : 0);
    return std::nullopt;
}

// The caller owns the returned song and closes it with vokze_close; on the failures after opening
// it is closed here.
vokze_song* OpenWithOptions(const char* path, const SongOptions& o, bool paused) {
    vokze_options options{};
    options.rate = static_cast<uint32_t>(o.rate);
    // --repeat also leaves out VOKZE_NO_LOOP; its count is set further down, once the song is
    // open.
    options.flags = (o.loop || o.repeat_given ? 0 : VOKZE_NO_LOOP) | (paused ? VOKZE_PAUSED : 0);
    vokze_song* song = nullptr;
    // Cleared so that a non-zero value after a failed open does not stem from an earlier call.
    errno = 0;
    const int error = vokze_open_file(path, &options, &song);
    if (error != VOKZE_OK) {
        if (error == VOKZE_ERROR_INTERRUPTED) return nullptr;
        const char* reason = error == VOKZE_ERROR_OPEN && errno != 0 ? std::strerror(errno)
                             : error == VOKZE_ERROR_FORMAT
                                 ? ModuleErrorText({ModuleError::not_a_module, 0})
                                 : vokze_error_text(error);
        PrintError(path, reason);
        return nullptr;
    }
    vokze_info info{};
    vokze_get_info(song, &info);
    if (info.missing_bytes > 0 && !o.quiet) WarnMissingBytes(path, info.missing_bytes);
    // Positions count from 0: with 10 orders, --start 9 is the last one accepted.
    if (o.start >= info.orders) {
        PrintError(path, ("--start " + std::to_string(o.start) + ": the song has " +
                          std::to_string(info.orders) + " order positions (0 to " +
                          std::to_string(info.orders - 1) + ")")
                             .c_str());
        vokze_close(song);
        return nullptr;
    }
    if (o.repeat_given) {
        if (const int e = vokze_set_repeat(song, static_cast<unsigned>(o.repeat))) {
            if (e != VOKZE_ERROR_INTERRUPTED) PrintError(path, vokze_error_text(e));
            vokze_close(song);
            return nullptr;
        }
    }
    if (o.start > 0) vokze_jump_to_order(song, static_cast<unsigned>(o.start));
    // The mask may have bits beyond the song's channels, as --solo sets them all, so the loop
    // stops at the channel count; the limit of 64 keeps the shift valid.
    for (unsigned c = 0; c < info.channels && c < MOST_CHANNELS; ++c)
        if (o.muted & (uint64_t{1} << c)) vokze_mute_channel(song, c, 1);
    vokze_set_volume(song, static_cast<unsigned>(o.volume));
    return song;
}

// Accepts both kinds of slash on every system; a path ending in one gives an empty name.
std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
