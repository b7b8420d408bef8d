#pragma once
// Frame presentation and pacing: begin and end the frame's scene, fit the
// off-screen game target onto the back buffer, present, advance the
// vertex ring, and pace the main loop by busy-waiting on the microsecond clock.
// All on the first thread between frame hand-offs; RestoreFrameTarget and the
// target-restored flag are used by the drawing thread.
#include <cstdint>

#include "core/timer.h"  // the frame step and frame rate this pacing sets

// Normalised rectangle of the back buffer that shows the game target.
struct ScreenFitRect {
  float left = 0.0f, right = 1.0f, top = 0.0f, bottom = 1.0f;
};

void FrameBegin();
void BeginOffscreenScene();
void FrameEndScene();
void PresentOffscreen();
int FramePresent();  // 0, or -1 when the device is lost
int FramePace();     // 0
void SetPresentEnabled(std::uint8_t flag);
bool IsPresentEnabled();
int RestoreFrameTarget(bool depth);
bool IsTargetRestored();
bool GetTargetRestoredDepth();
void ClearTargetRestored();
int ComputeLetterboxRect(ScreenFitRect* out, float width, float height);
// Start-up: present enabled, resync set, carry 0, no saved back buffer, target
// not restored, last time = now.
void ResetFrameWords();
std::int32_t GetPacingCarry();

// For whole-game tests: no waiting, frame step exactly 1.0.
void SetFixedFrameStep(bool on);
// For tests: the microsecond clock the pacing reads (null = the real one).
void SetPacingClockForTest(std::uint64_t (*now_us)());
// For tests: the fit flag and client size in place of the window code's (on = false
// returns to the window's).
void SetScreenFitForTest(bool on, bool fit, int client_width, int client_height);
