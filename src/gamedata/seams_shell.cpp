/*
 * Empty bodies: calling any of these functions changes nothing.
 */
#include "gamedata/seams_shell.h"

void ResetHitStop() {}
void LogicalInputInit() {}
void LogicalInputClear() {}
void AddOnStateReset() {}
void AddOnStateRelease() {}
