#pragma once
// One running copy of the game per profile: an exclusive lock on a file in
// the profile's working folder, held for the life of the process (the system
// drops it when the process ends, however it ends, so a crash never leaves a
// stale lock behind). Two profiles (two working folders) run side by side;
// each has its own online user (platform/online/online_profile.h).
//
// Tests that run many games in one folder give each game its own path.

constexpr const char* kProfileLockName = "vusle-palorina.lock";

// The lock path in use: the one set below, else kProfileLockName in the
// working folder.
// The lock file is opened without following links and used only when it is a
// regular file of this user that nobody else may write; otherwise the game runs
// without the single-instance check (and logs why).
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
