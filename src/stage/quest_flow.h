#pragma once
// The stage's update mode and focus character: a finished camera stream hands
// the stage back its full update through these (and resumes the quest timer,
// stage/quest_state.h).

class CCast;

// The character the stage updates alone in its focus-character mode (null: none).
void SetFocusCharacter(CCast* cast);
CCast* GetFocusCharacter();
// 0: the full update.
void SetStageUpdateMode(int mode);
int GetStageUpdateMode();
