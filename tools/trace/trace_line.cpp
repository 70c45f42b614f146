/*
 * Builds one JSON object by appending to the caller's string, reading the shared song directly:
 * its own figures first, then one object per channel, then one per voice. Field puts a number
 * after a key literal that already carries its quotes, colon and leading comma or brace, so the
 * order of the calls is also the JSON syntax.
 */
#include "tools/trace/trace_line.h"

#include <charconv>

#include "song/song.h"

namespace {

template <typename T>
void Field(std::string& out, const char* key, T value) {
    out.append(key);
    // A 64-bit integer takes at most 20 characters with its sign. to_chars writes no terminating
    // zero, so the append stops at result.ptr.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

}  // namespace

void AppendTraceLine(std::string& o, int32_t tick) {
    Field(o, "{\"order_pos\":", song.order_pos);
    Field(o, ",\"row\":", song.row);
    Field(o, ",\"tick\":", tick);
    Field(o, ",\"speed\":", song.speed);
    Field(o, ",\"tick_length\":", song.tick_length);
    Field(o, ",\"global_volume\":", song.global_volume);
    o.append(",\"channels\":[");
    for (uint32_t k = 0; k < song.channel_count; ++k) {
        const Channel& c = song.channels[k];
        Field(o, k ? ",{\"note\":" : "{\"note\":", c.note);
        Field(o, ",\"instrument\":", c.instrument);
        Field(o, ",\"period\":", c.period);
        Field(o, ",\"period_delta\":", c.period_delta);
        Field(o, ",\"volume\":", c.volume);
        Field(o, ",\"volume_delta\":", c.volume_delta);
        Field(o, ",\"panning\":", c.panning);
        Field(o, ",\"vol_env_out\":", c.vol_env_out);
        Field(o, ",\"pan_env_out\":", c.pan_env_out);
        Field(o, ",\"fadeout_vol\":", c.fadeout_vol);
        Field(o, ",\"key_off\":", c.key_off);
        Field(o, ",\"update_flags\":", c.update_flags);
        // An index into song.voices, matching the position in the voices array below, where a
        // pointer could differ between runs.
        Field(o, ",\"voice\":", static_cast<long long>(c.voice - song.voices));
        o.push_back('}');
    }
    o.append("],\"voices\":[");
    // Two voices per channel: 4 channels give entries 0 to 7.
    for (uint32_t v = 0; v < 2 * song.channel_count; ++v) {
        const Voice& voice = song.voices[v];
        Field(o, v ? ",{\"volume\":" : "{\"volume\":", voice.volume);
        Field(o, ",\"panning\":", voice.panning);
        Field(o, ",\"target_left\":", voice.target_left);
        Field(o, ",\"target_right\":", voice.target_right);
        Field(o, ",\"step\":", voice.step);
        o.append(voice.sample != nullptr ? ",\"playing\":true}" : ",\"playing\":false}");
    }
    o.append("]}\n");
}
