#include "portrait/portrait_system.h"

void PortraitSystemInit() {}
void FaceAnimClockStart() {}
void PortraitSystemReinit() {}
void PortraitSystemShutdown() {}
void PortraitShutdownWrap() {}
