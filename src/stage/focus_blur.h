#pragma once
// The stage's focus blur: the picture around one cast is blurred while a
// character's big moment plays. The stage drawing does not draw it yet; the
// cast it centres on is kept so the draw can pick it up.
class CCast;

void StartFocusBlur(CCast* cast);
void EndFocusBlur();
// The cast the running focus blur centres on; null when none runs.
CCast* GetFocusBlurCast();
