// The lifecycle's own state, shared by the public operations (player.cpp) and the end-of-song
// teardown (playback_end.cpp). Nothing else includes this.
#pragma once

#include "platform/win32_mm.h"
#include "platform/win32_types.h"

// The open device or null. Written by PlayModule before the playback thread exists and
// cleared only inside ReleaseDeviceAndSong.
extern HWAVEOUT wave_out;
// The running (or self-ended, not yet joined) playback thread, or null. Only the controlling
// thread reads or writes it: the playback thread never releases its own handle.
extern HANDLE playback_thread;
// Describes the whole OutputRing to the device.
extern WAVEHDR ring_header;

// Steps 2 to 4 of a stop: the device reset, unprepared and closed, the heap destroyed with the
// title emptied, then render_block := 0 and the statistics cleared. Takes one lock, so it runs
// whole on one thread at a time, and takes each handle as it releases it, so a second run
// finds nothing left to release. Called by StopPlayback after the thread has been joined, and
// by EndOfSongTeardown on the playback thread (no allocation; it blocks only while SDL stops
// its device, which happens once per song).
void ReleaseDeviceAndSong();
