// The channel-to-voice update, which the sequencer runs last for every channel on every tick:
// it turns the channel into its voice's mixer settings. Rendering thread only: no allocation,
// no blocking, no I/O.
#pragma once

#include <atomic>
#include <cstdint>

#include "sequencer/sequencer_state.h"
#include "song/song.h"

// Turns one channel into settings of its current voice (auto-vibrato, new note, volume,
// panning, step), as update_flags ask. `sample` is never null (the empty sample when none).
void UpdateChannelVoice(Channel& channel, const Sample& sample, const Instrument& instrument);
// Channel `k` of the song, muted, aims its voice at silence; unmuted again, at its settings.
// Run after UpdateChannelVoice for each of the song's channels; most ticks mute nothing, and
// a channel neither muted nor silenced until now goes no further than the test.
void ChangeMute(uint32_t k, Voice& voice, uint64_t muted);
inline void ApplyMute(uint32_t k, Voice& voice) {
    const SequencerState& state = sequencer_state;
    const uint64_t muted = state.muted.load(std::memory_order_relaxed);
    if ((((muted | state.silenced) >> k) & 1) != 0) ChangeMute(k, voice, muted);
}
