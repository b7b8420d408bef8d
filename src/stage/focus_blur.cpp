/*
 * Keeps one borrowed cast pointer; a second start replaces the first.
 */
#include "stage/focus_blur.h"

namespace {
CCast* g_focus = nullptr;
}  // namespace

void StartFocusBlur(CCast* cast) { g_focus = cast; }
void EndFocusBlur() { g_focus = nullptr; }
CCast* GetFocusBlurCast() { return g_focus; }
