/*
 * Empty bodies for the screen-fade calls; the suppression query answers true.
 */
#include "core/task_bridge.h"

namespace tasks_bridge {

void UpdateScreenFade(float) {}
bool IsScreenFadeSuppressed() { return true; }
void DrawCrossFade() {}
void Set2DQuadRenderState() {}
void DrawScreenFade() {}


}  // namespace tasks_bridge
