// Threads, their priority, waiting for them, and sleeping: the KERNEL32 subset that the player
// and the shell use. On Windows this is <windows.h>; elsewhere the POSIX stand-in, whose header
// lists each call and how it differs (platform/posix/thread.h).
#pragma once

#include "platform/win32_types.h"

#ifndef _WIN32
#include "platform/posix/thread.h"
#endif
