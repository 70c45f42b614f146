// The module that the program plays, linked in by the build (vokze_embed_blob).
#pragma once

extern const unsigned char embedded_song[];
extern const unsigned int embedded_song_size;  // bytes
