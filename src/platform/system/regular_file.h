#pragma once
// Opening files that come from outside: a FIFO, a device or a socket put where
// a data file, a save or the settings file belongs would block the opener
// forever (or feed it endless bytes), so the open never blocks and anything
// that is not a regular file is refused with a log line naming it.
#include <fcntl.h>

// Opens `path` with `flags` (O_RDONLY, or O_WRONLY/O_RDWR with O_CREAT and the
// like; O_NONBLOCK and O_CLOEXEC are added) and `mode` for a created file.
// Returns the descriptor, in blocking mode again, or -1 with errno set. A path
// that is not a regular file is closed again, logged under `tag` and refused
// with errno EISDIR (a folder) or EINVAL (anything else).
int OpenRegularFile(const char* path, int flags, const char* tag, mode_t mode = 0644);
