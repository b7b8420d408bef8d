#pragma once
// Temporary bridge: frame-step values of the engine's timers until they land.
inline float GetFrameStep() { return 1.0f; }
inline float GetFrameStep60() { return 1.0f; }  // frame step x 60 / target fps
inline int GetTargetFps() { return 60; }
