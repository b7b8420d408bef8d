#include "stage/quest_flow.h"

namespace {
CCast* g_focus = nullptr;
int g_updateMode = 0;
}  // namespace

void SetFocusCharacter(CCast* cast) { g_focus = cast; }
CCast* GetFocusCharacter() { return g_focus; }
void SetStageUpdateMode(int mode) { g_updateMode = mode; }
int GetStageUpdateMode() { return g_updateMode; }
