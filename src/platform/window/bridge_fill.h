#pragma once
// TEMPORARY: paints the main window one colour so it is visible until the
// device presents real frames; deleted when the presentation lands.
void PlatformBridgeFillWindow(unsigned char r, unsigned char g, unsigned char b);
