// The XM loader, for the song layer's own files and tests: LoadSong (song.h) runs it between
// the heap and the source in the order every caller needs.
#pragma once

// Reads the module through the chosen source (opened here, closed by the caller) and builds
// the whole song in the song's heap, which must exist. False when the module is rejected or
// memory runs out; the song is then unusable and only fit to be unloaded. Loading thread only.
bool LoadModule();

// Creates the song's heap for a load (load_song.cpp), unloading an earlier song first. False
// when the system gives no heap.
bool CreateSongHeap();
