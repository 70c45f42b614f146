// (written by the loader work: see xm_writer.h)
#include "tools/xmwriter/xm_writer.h"
