#pragma once
// One running copy of the game per user: an exclusive lock on a file, held
// for the life of the process (the system drops it when the process ends,
// however it ends, so a crash never leaves a stale lock behind).
//
// The default lock lives in the user's runtime folder; tests that run many
// games at once give each game its own path.

// The lock path in use: the one set below, else
// "$XDG_RUNTIME_DIR/vusle-palorina.lock", else the shared temp folder's
// "vusle-palorina-<uid>.lock" ($TMPDIR or /tmp). The lock file is opened
// without following links and used only when it is a regular file of this
// user that nobody else may write; when the shared temp folder's file is not,
// the lock is taken in "$HOME/.cache/vusle-palorina.lock" instead.
const char* InstanceLockPath();
// Sets the lock path (null or "" restores the default).
void SetInstanceLockPath(const char* path);

// Takes the lock. False when another process (or another acquisition in this
// one) holds it; a lock file that cannot be opened at all does not stop the
// game (logged, true).
bool InstanceLockAcquire();
// Gives the lock back (the program end does it too).
void InstanceLockRelease();
bool InstanceLockHeld();
