#pragma once
// The buttons of player 0 as pad actions. Each decoder first recognises one
// of 24 button combinations (a face button, a shoulder, a direction, START or
// SELECT alone, a shoulder with a face button, or two neighbouring face
// buttons) and maps it through the player's assignment table, kept in the
// system record, to a pad action code (0-21; -1 none). The pad brain turns
// the three codes of a frame into its character's commands; the quest stage
// and the act menu read the pressed one for the menu, pause and shortcuts.
#include <cstdint>

#include "input/input.h"

class CameraManager;
class CCharacter;

inline constexpr int kPadCombinationCount = 24;
inline constexpr int kPadActionCodeMax = 21;

// The button words one decode reads. The held word includes the buttons
// pressed this frame.
struct PadActionWords {
  ButtonMask pressed = 0;
  ButtonMask held = 0;
  ButtonMask released = 0;
};

// Frames every button of the mask has been held (the smallest count).
using PadHoldFrames = std::int32_t (*)(ButtonMask mask);

// The action assigned to a combination: -1 for a combination outside 0..23,
// for no assignment, and for a stored code no action has (outside -1..21).
int LookUpPadAction(int combination);

// Decoders over given words (the pad brain's recorded states and the tests).
int DecodePadAction(const PadActionWords& words);
int DecodePadRelease(const PadActionWords& words);
// frames (may be null) becomes how long the combination has been held; it
// is left as it was when no combination is held.
int DecodePadHold(const PadActionWords& words, PadHoldFrames holdFrames, std::int32_t* frames);

// The same over this frame's field pad words of the game-side pad layer and
// the input layer's hold counters.
int DecodePadAction();
int DecodePadRelease();
int DecodePadHold(std::int32_t* frames);

// What a pad brain keeps of its actions between frames.
struct PadActionMemory {
  std::int32_t previousHeld = -1;
  // The held action, the hold count when it started counting and the
  // character's action index then: a hold counts from the character's last
  // action start.
  std::int32_t holdAction = 0;
  std::int32_t holdStart = 0;
  std::int32_t holdActionIndex = 0;
  // Set when a long L1 press locked on, so that its own release keeps the lock.
  std::uint8_t longPressLock = 0;
};

// One frame's decoded codes and what the rules read beside them.
struct PadActionFrame {
  int pressed = -1;
  int released = -1;
  int held = -1;
  std::int32_t heldFrames = 0;
  bool lockActive = false;  // the character's lock at the frame's start
  bool online = false;
  std::int32_t inputLockout = 0;
};

// The codes of this frame's pad words for a brain whose owner's lock-on is
// `lockActive`.
PadActionFrame DecodePadFrame(bool lockActive, bool online, std::int32_t inputLockout);

// Turns a frame's codes into at most one command of `owner`, keeping the hold
// bookkeeping in `memory`; support calls go out beside the command. The
// camera manager's back camera takes the recentre request.
void ApplyPadActions(CCharacter& owner, PadActionMemory& memory, const PadActionFrame& frame, CameraManager* camera);

// The end of a pad frame: the held action is remembered, the idle clock runs
// while neither stick nor a button is used, and due support calls answer.
void FinishPadActions(PadActionMemory& memory, int held, bool anyStick);
