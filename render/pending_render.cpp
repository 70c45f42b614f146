// TEMPORARY link placeholders while the rendering code is written. Each definition moves out
// of this file when its real implementation lands; the file is deleted when empty.
#include "render/render.h"

void RenderBlock() {}
void MixVoices(uint32_t, uint32_t) {}
