#pragma once
// Temporary bridges to code that other folders are building right now (screen
// fades, the load queue). Each keeps the real function's name inside this namespace so that the
// switch to the real code is a change of qualifier; see docs/seams.md.
#include <cstdint>

namespace tasks_bridge {

// Screen effects used by the system overlay task.
void UpdateScreenFade(float frame_step);
bool IsScreenFadeSuppressed();
void DrawCrossFade();
void Set2DQuadRenderState();
void DrawScreenFade();

// The load queue's readiness test: true when no request is pending.

}  // namespace tasks_bridge
