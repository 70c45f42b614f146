// The Win32 scalar and handle types that the player and the shell are written against. On
// Windows they come from <windows.h>; elsewhere the stand-ins define the same names with the
// same widths (platform/posix/types.h). Nothing outside platform/ knows which system it runs on.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include "platform/posix/types.h"
#endif
