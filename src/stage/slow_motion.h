#pragma once
// The stage-wide slow motion: one time factor a character's action starts for
// a number of frames; every object's time scale is based on it.

// Ignored while a running slow motion has more frames left than `frames`.
void StartSlowMotion(float frames, float factor);
void CancelSlowMotion();
// Once a frame at the end of the stage update.
void UpdateSlowMotion();
void ResetSlowMotion();
void ResetSlowMotionRestoringScale();
// The factor in force this frame (1.0 when idle).
float GetGameTimeScale();
bool IsSlowMotionActive();
