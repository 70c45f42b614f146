// The module that the program plays, linked in once by the build (vokze_embed_blob): the
// address of its bytes and their count.
#pragma once

const unsigned char* EmbeddedSong();
unsigned EmbeddedSong_size();
