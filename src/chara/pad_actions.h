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
