// The channel-to-voice update, which the sequencer runs last for every channel on every tick:
// it turns the channel into its voice's mixer settings. Rendering thread only: no allocation,
// no blocking, no I/O.
#pragma once

#include "song/song.h"

// Turns one channel into settings of its current voice (auto-vibrato, new note, volume,
// panning, step), as update_flags ask. `sample` is never null (the empty sample when none).
void UpdateChannelVoice(Channel& channel, const Sample& sample, const Instrument& instrument);
// Channel `k` of the song, muted, aims its voice at silence; unmuted again, at its settings.
// Run after UpdateChannelVoice for each of the song's channels.
void ApplyMute(uint32_t k, Voice& voice);
