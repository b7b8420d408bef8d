#pragma once
// Frame presentation and pacing: begin and end the frame's scene, fit the
// off-screen game target onto the back buffer, present, advance the
// vertex ring, and pace the main loop on the microsecond clock: it sleeps until
// about a millisecond before the frame's deadline and yields for the rest.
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
// The clock time the pacing read last (the end of the last frame's wait).
std::uint64_t GetPacingLastTime();

// For whole-game tests: no waiting, frame step exactly 1.0.
void SetFixedFrameStep(bool on);
bool IsFixedFrameStep();
// For input recordings: pacing still waits for real time, but the frame step
// stays exactly 1.0, as a replay at the fixed step will see it.
void SetFrameStepLocked(bool on);
// For tests: the microsecond clock the pacing reads (null = the real one). The
// pacing never sleeps on an injected clock; it reads it until it moves on.
void SetPacingClockForTest(std::uint64_t (*now_us)());
// For tests: the fit flag and client size in place of the window code's (on = false
// returns to the window's).
void SetScreenFitForTest(bool on, bool fit, int client_width, int client_height);
