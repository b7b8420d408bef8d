#pragma once
// The stage flow calls a finished camera stream makes to hand the stage back
// its full update. The stage's update modes and quest timer do not exist yet;
// the calls are kept (and read back) so the hand-back can be seen.

class CCast;

// Resumes the quest timer when it is paused.
void ResumeQuestTimer();
// The character the stage updates alone in its focus-character mode (null: none).
void SetFocusCharacter(CCast* cast);
CCast* GetFocusCharacter();
// 0: the full update.
void SetStageUpdateMode(int mode);
int GetStageUpdateMode();
// Times ResumeQuestTimer was called.
int GetQuestTimerResumeCount();
