#pragma once
// The stage's update mode, focus character and stage flags. A finished camera
// stream hands the stage back its full update through these (and resumes the
// quest timer, stage/quest_state.h).
#include <cstdint>

class CCast;

// Update modes: 0 full, 1 the focus character only, 2 reduced, 4 no update
// and no 3D draw.
enum StageUpdateModes : std::int32_t {
  kStageUpdateFull = 0,
  kStageUpdateFocus = 1,
  kStageUpdateReduced = 2,
  kStageUpdateNone = 4,
};

// Stage flag bits (word 0).
enum StageFlagBits : int {
  kStageFlagPaused = 0,
  kStageFlagMenuOpen = 1,
  kStageFlagDemo = 4,
  kStageFlagItemWindow = 8,
};

// The character the stage updates alone in its focus mode (null: none).
void SetFocusCharacter(CCast* cast);
CCast* GetFocusCharacter();
// Mode 1 hides the effects of every live shot; any other mode shows them.
void SetStageUpdateMode(int mode);
int GetStageUpdateMode();

bool TestStageFlagBit(int bit);
void SetStageFlagBit(int bit);
void ClearStageFlagBit(int bit);
void ClearStageFlags();
// While stage flag 0 is set.
bool IsStageFrozen();

// [a0, a1] and [b0, b1], each pair ordered first: false when they do not
// overlap; otherwise true and, when out is given, their intersection.
bool IntersectIntervals(float a0, float a1, float b0, float b1, float* out);
