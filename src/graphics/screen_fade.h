#pragma once
// The screen fade and its cross-fade, before the screen effects exist. The
// shell sets it up and releases it; the system overlay task steps and draws it.

void InitScreenFade();
void ReleaseScreenFade();
void UpdateScreenFade(float frame_step);
// True while the global fade is held back; the cross-fade is then not drawn.
bool IsScreenFadeSuppressed();
void DrawCrossFade();
void DrawScreenFade();
