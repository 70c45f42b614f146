// The Win32 windowing and GDI subset that the shell is written against (USER32, GDI32). On
// Windows this is <windows.h>; elsewhere the SDL stand-in, whose header lists each call and how
// it differs (platform/sdl_window/user.h).
#pragma once

#include "platform/win32_types.h"

#ifndef _WIN32
#include "platform/sdl_window/user.h"
#endif
