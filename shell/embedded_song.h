// The module that the program plays, linked in packed by the build (vokze_embed_packed): the
// address of the packed bytes and their count. shell/unpack.h unpacks them.
#pragma once

const unsigned char* PackedSong();
unsigned PackedSong_size();
