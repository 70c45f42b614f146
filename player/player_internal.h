// Player globals shared by the lifecycle, the block renderer and the sequencer, and the
// internal entry points that the tools use to load and render a song without a device.
#pragma once

#include <atomic>
#include <cstdint>

// Written by the controlling thread, read by the rendering thread (and the reverse for
// stop_requested at the end of a song). Single atomic values: no lock anywhere.
extern std::atomic<uint8_t> no_loop;
extern std::atomic<uint8_t> paused;
extern std::atomic<uint32_t> master_volume;   // 0..32768; 0 = never set
extern std::atomic<uint32_t> stop_requested;  // release on store, acquire on load
// The ring block that RenderBlock fills next, 0..15. Only the rendering thread touches it
// while a song plays; the lifecycle resets it after the thread has been joined.
extern uint32_t render_block;

// A pending JumpToOrder as one word: JUMP_VALID | order position. The row tick takes it with
// an exchange and checks it against the song length, so a jump is never half-seen.
constexpr uint32_t JUMP_VALID = 0x80000000u;
extern std::atomic<uint32_t> jump_request;

// Creates the player's heap, chooses the source from `flags` (PLAY_FROM_MEMORY, PLAY_FROM_FILE,
// else resource), loads the module and closes the source. False on any failure, with the heap
// already destroyed. The song is then ready for RenderBlock.
bool LoadSong(const void* module, uintptr_t size_or_handle, uint32_t flags);
// Destroys the heap (the whole song at once), clears the statistics and empties the title.
void UnloadSong();

// The end of the order list under no_loop, called once by SequencerTick on the rendering
// thread. Afterwards the song is gone and stop_requested is set.
void EndOfSongTeardown();
