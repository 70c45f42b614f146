// TEMPORARY link placeholders while the platform layer is written. Each definition moves out
// of this file when its real implementation lands; the file is deleted when empty.
#ifndef _WIN32
#include "platform/handle.h"
#include "platform/win32_types.h"

// Placeholder for platform/kernel_file.cpp's CloseHandle (thread handles need it now).
BOOL CloseHandle(HANDLE handle) {
    if (!handle || handle == INVALID_HANDLE_VALUE) return FALSE;
    auto* object = static_cast<KernelObject*>(handle);
    object->close(object);
    return TRUE;
}
#endif
