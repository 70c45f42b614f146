// The program's one window and its run loop.
#pragma once

#include "platform/win32_user.h"

// The process entry: creates the window, starts the embedded song, runs until Esc, a
// close or the song's end, and ends the process with exit code 0. Never returns.
[[noreturn]] void AppMain();
// Registers the class, creates, shows and fades in the window.
void CreateMainWindow();
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
