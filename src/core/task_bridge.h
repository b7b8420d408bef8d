#pragma once
// Temporary bridges to code that other folders are building right now (frame
// pacing and the device's frame passes, screen fades, the load queue, the game-end
// request). Each keeps the real function's name inside this namespace so that the
// switch to the real code is a change of qualifier; see docs/seams.md.
#include <cstdint>

namespace tasks_bridge {

// Frame pacing: the measured frame step (1.0 until pacing exists), the target
// rate of the selected frame-rate mode (60, 30, 20, 15).
float GetFrameStepVec();
int GetTargetFps();
void SelectFrameRate(int mode);

// The device work of the draw thread's frame: error flags, the game target made
// current and cleared, the scene and overlay passes of the shader controller.
void ClearRenderErrorFlags();
void RestoreFrameTargetAndClear();
void BeginScenePass();
void BeginOverlayPass();
void ClearTargetRestoredFlag();

// Screen effects used by the system overlay task.
void UpdateScreenFade(float frame_step);
bool IsScreenFadeSuppressed();
void DrawCrossFade();
void Set2DQuadRenderState();
void DrawScreenFade();

// The load queue's readiness test: true when no request is pending.
bool LoaderIdle();

// Asks the main loop to end at its next pass.
void RequestGameEnd(int value);
// Number of game-end requests made through the bridge (a probe for tests).
int GameEndRequestCount();

}  // namespace tasks_bridge
