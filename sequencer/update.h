// What the sequencer runs for every channel on every tick besides the effects: the envelopes
// with the fade-out, and last the channel-to-voice update that turns the channel into its
// voice's mixer settings. Rendering thread only: no allocation, no blocking, no I/O.
#pragma once

#include "song/song.h"

// Turns one channel into settings of its current voice (auto-vibrato, new note, volume,
// panning, step), as update_flags ask. `sample` is never null (EMPTY_SAMPLE when none).
void UpdateChannelVoice(Channel& channel, const Sample& sample, const Instrument& instrument);

enum class Envelope { volume, panning };
// Advances one envelope of one channel by one tick and adds FLAG_VOLUME or FLAG_PANNING.
void EnvelopeStep(Channel& channel, const Instrument& instrument, Envelope which);
