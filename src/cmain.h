#pragma once
// Program entry: the single-instance check, start-up, the main loop and shutdown.
// Returns the process exit code (0 after a normal shutdown, 1 when start-up failed).
int GameMain(int argc, char** argv);
