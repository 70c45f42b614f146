// Closing a window as a window manager does, for the tests (kept apart from the tests
// because Xlib's macros clash with gtest's names).
#pragma once

// Sends WM_DELETE_WINDOW to the X11 window; false when the display cannot be opened.
bool SendDeleteWindow(unsigned long window);
