#include "stage/quest_flow.h"

#include <atomic>

namespace {
CCast* g_focus = nullptr;
int g_updateMode = 0;
std::atomic<int> g_resumes{0};
}  // namespace

void ResumeQuestTimer() { ++g_resumes; }
void SetFocusCharacter(CCast* cast) { g_focus = cast; }
CCast* GetFocusCharacter() { return g_focus; }
void SetStageUpdateMode(int mode) { g_updateMode = mode; }
int GetStageUpdateMode() { return g_updateMode; }
int GetQuestTimerResumeCount() { return g_resumes; }
