#pragma once
// Animated-portrait services the shell calls before that engine exists.

void PortraitSystemInit();
void FaceAnimClockStart();
void PortraitSystemReinit();
void PortraitSystemShutdown();
void PortraitShutdownWrap();
