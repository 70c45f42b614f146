// ExitProcess: ends the process at once with its exit code.
#ifndef _WIN32
#include <unistd.h>

#include <cstdio>

#include "platform/posix/kernel.h"

// Other threads (the player's) are still running and own global state, so static
// destructors and atexit handlers are not run (as Win32 tears a process down without
// unwinding anyone's stack); only what stdio buffered is written out first.
void WINAPI ExitProcess(UINT exit_code) {
    std::fflush(nullptr);
    _exit(static_cast<int>(exit_code));
}
#endif
