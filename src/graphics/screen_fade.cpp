#include "graphics/screen_fade.h"

void InitScreenFade() {}
void ReleaseScreenFade() {}
void UpdateScreenFade(float) {}
// With no fade to show there is nothing for the cross-fade to draw either.
bool IsScreenFadeSuppressed() { return true; }
void DrawCrossFade() {}
void DrawScreenFade() {}
