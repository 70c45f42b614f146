// How every command opens the module file it is given, and reports why it could not: one
// check, one error kind for each cause, one message for each kind.
#pragma once

#include <cstdint>
#include <string>

enum class ModuleError {
    none,
    unreadable,    // the system refused the file (missing, a folder, no permission): its reason
    not_a_module,  // read, but the loader rejects it
};

struct ModuleOpen {
    ModuleError error;
    int system_error;  // errno, for `unreadable`
};

// Opens `path` as the offline song (read whole, then OpenSong from memory with `flags`).
ModuleOpen OpenModuleFile(const char* path, uint32_t flags);
// Opens the module last read by OpenModuleFile once more (OpenSong with `flags`).
bool OpenModuleAgain(uint32_t flags);
// The text of the error line after "vokze-xm: FILE: ".
const char* ModuleErrorText(const ModuleOpen& result);
// The warning line for a module whose data ends `missing` bytes before its headers say it does
// (it still plays: the missing data is silence).
void WarnMissingBytes(const char* path, uint64_t missing);
// OpenModuleFile, printing the one error line on failure, and on success the warning line of
// WarnMissingBytes where data is missing. False when it failed.
bool OpenModuleOrReport(const char* path, uint32_t flags);

// A song tick hook (SetSongTickHook) that ends the song once a stop request has come
// (CatchStopRequests): the commands that render or measure look at the request inside the
// work, tick by tick, so that they stop within a tick whatever the song does.
bool EndAtStopRequest(void* unused, bool row_tick);
