// The KERNEL32 subset that the player and the shell use for memory, files, resources, the
// program's own module handle and the process end. On Windows this is <windows.h>; elsewhere
// the POSIX stand-in, whose header lists each call and how it differs (platform/posix/kernel.h),
// and in the WebAssembly module the heap alone (platform/wasm/kernel.h).
#pragma once

#include "platform/win32_types.h"

#if defined(__wasm__)
#include "platform/wasm/kernel.h"
#elif !defined(_WIN32)
#include "platform/posix/kernel.h"
#endif
