#pragma once
// One running copy of the game per user: an exclusive lock on a file, held
// for the life of the process (the system drops it when the process ends,
// however it ends, so a crash never leaves a stale lock behind).
//
// The default lock lives in the user's runtime folder; tests that run many
// games at once give each game its own path.

// The lock path in use: the one set below, else
// "$XDG_RUNTIME_DIR/vusle-palorina.lock", else "/tmp/vusle-palorina-<uid>.lock".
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
