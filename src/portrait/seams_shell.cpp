/*
 * Defines the portrait lifecycle calls and the clock start as no-ops.
 */
#include "portrait/seams_shell.h"

void PortraitSystemInit() {}
void FaceAnimClockStart() {}
void PortraitSystemReinit() {}
void PortraitSystemShutdown() {}
void PortraitShutdownWrap() {}
