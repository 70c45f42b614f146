// What may be asked of the open song from any thread: pause, volume, jump, mute, and its
// figures, names and position. Each forwards to the player's operations on single atomic
// values, or reads what the library took at open.
#include <vokze/vokze.h>

#include "library/song_handle.h"
#include "player/player.h"

extern "C" {

void vokze_interrupt(int requested) {
    interrupt_request.store(requested != 0, std::memory_order_relaxed);
}

void vokze_pause(vokze_song* song, int paused) {
    if (!IsOpen(song)) return;
    song->paused.store(paused != 0, std::memory_order_relaxed);
    song->changed.store(true, std::memory_order_relaxed);
    if (paused)
        PausePlayback();
    else
        ResumePlayback();
}

void vokze_set_volume(vokze_song* song, unsigned level) {
    if (IsOpen(song)) SetMasterVolume(level);  // the player keeps it within 0..25
}

void vokze_jump_to_order(vokze_song* song, unsigned order) {
    if (!IsOpen(song)) return;
    song->changed.store(true, std::memory_order_relaxed);
    JumpToOrder(order);
}

void vokze_mute_channel(vokze_song* song, unsigned channel, int muted) {
    if (!IsOpen(song) || channel >= song->info.channels) return;
    song->changed.store(true, std::memory_order_relaxed);
    MuteChannel(channel, muted != 0);
}

void vokze_get_info(const vokze_song* song, vokze_info* info) {
    if (!info) return;
    *info = IsOpen(song) ? song->info : vokze_info{};
}

const char* vokze_instrument_name(const vokze_song* song, unsigned index) {
    if (!IsOpen(song) || index >= song->info.instruments) return nullptr;
    return song->texts[index].name;
}

const char* vokze_sample_name(const vokze_song* song, unsigned instrument, unsigned sample) {
    if (!IsOpen(song) || instrument >= song->info.instruments) return nullptr;
    const InstrumentText& text = song->texts[instrument];
    return sample < text.samples ? text.sample_names[sample] : nullptr;
}

void vokze_get_position(const vokze_song* song, vokze_position* position) {
    if (!position) return;
    *position = {};
    if (!IsOpen(song)) return;
    const HeardPosition heard = GetHeardPosition();
    position->order = heard.song_pos >> 16;
    position->row = heard.song_pos & 0xFFFF;
    position->time_ms = heard.time * 1000 / song->rate;
    position->left_level = heard.levels >> 16;
    position->right_level = heard.levels & 0xFFFF;
}

}  // extern "C"
