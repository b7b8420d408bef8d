#include "chara/pad_actions.h"

#include <algorithm>

#include "gamedata/pad_layer.h"
#include "gamedata/system_record.h"

namespace {

constexpr int kNone = -1;

// The four face buttons in the order the shoulder combinations number them:
// shoulder with square, triangle, circle, cross.
constexpr ButtonMask kFaceOrder[4] = {kButtonSquare, kButtonTriangle, kButtonCircle, kButtonCross};
constexpr int kL1Face = 16;  // L1 with square; 17-19 follow
constexpr int kR1Face = 12;  // R1 with square; 13-15 follow
constexpr int kL1Alone = 4;
constexpr int kR1Alone = 5;

// The single buttons that end each decoder, with their combinations.
struct Single {
  ButtonMask button;
  int combination;
};
constexpr Single kPressSingles[] = {{kButtonUp, 7},   {kButtonRight, 8},  {kButtonDown, 9},
                                    {kButtonLeft, 6}, {kButtonStart, 10}, {kButtonSelect, 11}};
constexpr Single kReleaseSingles[] = {{kButtonUp, 7},     {kButtonRight, 8},     {kButtonDown, 9},
                                      {kButtonLeft, 6},   {kButtonL1, kL1Alone}, {kButtonR1, kR1Alone},
                                      {kButtonStart, 10}, {kButtonSelect, 11}};

// A face button and the two neighbours it pairs with (the combination of
// each pair); its own combination is its place 0-3.
struct FacePairs {
  ButtonMask button;
  int alone;
  ButtonMask first;
  int firstPair;
  ButtonMask second;
  int secondPair;
};
constexpr FacePairs kFacePairs[4] = {
    {kButtonSquare, 0, kButtonTriangle, 20, kButtonCross, 23},
    {kButtonTriangle, 1, kButtonSquare, 20, kButtonCircle, 21},
    {kButtonCircle, 2, kButtonTriangle, 21, kButtonCross, 22},
    {kButtonCross, 3, kButtonCircle, 22, kButtonSquare, 23},
};
// Released and held, cross looks for square before circle.
constexpr FacePairs kReleasePairs[4] = {
    {kButtonSquare, 0, kButtonTriangle, 20, kButtonCross, 23},
    {kButtonTriangle, 1, kButtonSquare, 20, kButtonCircle, 21},
    {kButtonCircle, 2, kButtonTriangle, 21, kButtonCross, 22},
    {kButtonCross, 3, kButtonSquare, 23, kButtonCircle, 22},
};

int ShoulderPress(ButtonMask pressed, ButtonMask shoulder, int firstFace, int alone) {
  for (int k = 0; k < 4; ++k)
    if (pressed & kFaceOrder[k]) return firstFace + k;
  return (pressed & shoulder) ? alone : kNone;
}

int PressCombination(ButtonMask pressed, ButtonMask held) {
  if (held & kButtonL1) return ShoulderPress(pressed, kButtonL1, kL1Face, kL1Alone);
  if (held & kButtonR1) return ShoulderPress(pressed, kButtonR1, kR1Face, kR1Alone);
  for (const FacePairs& f : kFacePairs) {
    if (!(pressed & f.button)) continue;
    if (held & f.first) return f.firstPair;
    if (held & f.second) return f.secondPair;
    return f.alone;
  }
  for (const Single& s : kPressSingles)
    if (pressed & s.button) return s.combination;
  return kNone;
}

// A shoulder and a face button form their combination when either of the
// two is released while the other is held.
int ShoulderRelease(ButtonMask released, ButtonMask held, ButtonMask shoulder, int firstFace) {
  for (int k = 0; k < 4; ++k) {
    const ButtonMask face = kFaceOrder[k];
    if (((released & shoulder) && (held & face)) || ((released & face) && (held & shoulder))) return firstFace + k;
  }
  return kNone;
}

int HoldShoulder(ButtonMask held, ButtonMask shoulder, int firstFace, int alone, PadHoldFrames holdFrames,
                 std::int32_t* frames) {
  const std::int32_t f1 = holdFrames(shoulder);
  std::int32_t f2 = f1;
  int combination = alone;
  for (int k = 0; k < 4; ++k)
    if (held & kFaceOrder[k]) {
      combination = firstFace + k;
      f2 = holdFrames(kFaceOrder[k]);
      break;
    }
  *frames = std::min(f1, f2);
  return combination;
}

int HoldCombination(ButtonMask held, PadHoldFrames holdFrames, std::int32_t* frames) {
  if (held & kButtonL1) return HoldShoulder(held, kButtonL1, kL1Face, kL1Alone, holdFrames, frames);
  if (held & kButtonR1) return HoldShoulder(held, kButtonR1, kR1Face, kR1Alone, holdFrames, frames);
  for (const FacePairs& f : kReleasePairs) {
    if (!(held & f.button)) continue;
    const std::int32_t f1 = holdFrames(f.button);
    std::int32_t f2 = f1;
    int combination = f.alone;
    if (held & f.first) {
      combination = f.firstPair;
      f2 = holdFrames(f.first);
    } else if (held & f.second) {
      combination = f.secondPair;
      f2 = holdFrames(f.second);
    }
    *frames = std::min(f1, f2);
    return combination;
  }
  for (const Single& s : kPressSingles)
    if (held & s.button) {
      *frames = holdFrames(s.button);
      return s.combination;
    }
  return kNone;
}

std::int32_t NoHoldFrames(ButtonMask) { return 0; }

PadActionWords FramePadWords() {
  PadActionWords w;
  w.pressed = GetRawPadTrigger();
  w.held = GetFieldPadHold();
  w.released = GetFieldPadReleased();
  return w;
}

}  // namespace

int LookUpPadAction(int combination) {
  const int code = GetButtonCommand(combination);
  return code >= kNone && code <= kPadActionCodeMax ? code : kNone;
}

int DecodePadAction(const PadActionWords& words) {
  const int combination = PressCombination(words.pressed, words.held);
  return combination == kNone ? kNone : LookUpPadAction(combination);
}

int DecodePadRelease(const PadActionWords& words) {
  const ButtonMask r = words.released, h = words.held;
  int combination = ShoulderRelease(r, h, kButtonL1, kL1Face);
  if (combination == kNone) combination = ShoulderRelease(r, h, kButtonR1, kR1Face);
  if (combination != kNone) return LookUpPadAction(combination);
  for (const FacePairs& f : kReleasePairs) {
    if (!(r & f.button)) continue;
    // A face button whose own action is a basic attack never pairs on its
    // release: the attack it started gets its release.
    const int own = LookUpPadAction(f.alone);
    if (own == 0 || own == 1) return own;
    if (h & f.first) return LookUpPadAction(f.firstPair);
    if (h & f.second) return LookUpPadAction(f.secondPair);
    return own;
  }
  for (const Single& s : kReleaseSingles)
    if (r & s.button) return LookUpPadAction(s.combination);
  return kNone;
}

int DecodePadHold(const PadActionWords& words, PadHoldFrames holdFrames, std::int32_t* frames) {
  std::int32_t found = 0;
  const int combination = HoldCombination(words.held, holdFrames ? holdFrames : NoHoldFrames, &found);
  if (combination == kNone) return kNone;
  if (frames) *frames = found;
  return LookUpPadAction(combination);
}

int DecodePadAction() { return DecodePadAction(FramePadWords()); }
int DecodePadRelease() { return DecodePadRelease(FramePadWords()); }
int DecodePadHold(std::int32_t* frames) { return DecodePadHold(FramePadWords(), GetHoldFrames, frames); }
