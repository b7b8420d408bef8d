/*
 * Turns a frame's button words into combination numbers 0-23, looks those up in the player's
 * assignments and lets the resulting action codes drive a character. The three decoders read the
 * words differently: a press needs a button that just went down, a release one that went up, and a
 * hold reads what is down and for how long. ApplyPadActions corrects the codes from the memory of
 * the last frame, sends support calls and runs an ordered rule list. FinishPadActions must follow
 * with the held code, because the next frame's release correction compares against it.
 */
#include "chara/pad_actions.h"

#include <algorithm>

#include "chara/body/chara_body_hooks.h"
#include "chara/character.h"
#include "chara/party/party_voices.h"
#include "gamedata/pad_layer.h"
#include "gamedata/system_record.h"
#include "graphics/camera/camera_manager.h"
#include "sound/party_call_timers.h"
#include "stage/cast_list.h"

namespace {

// Stands both for no combination and for no action; 0 is a valid number of either kind.
constexpr int kNone = -1;

// The four face buttons in the order the shoulder combinations number them:
// shoulder with square, triangle, circle, cross.
constexpr ButtonMask kFaceOrder[4] = {kButtonSquare, kButtonTriangle, kButtonCircle, kButtonCross};
// The button's place in kFaceOrder is added to this, so L1 with circle is 16 + 2 = 18.
constexpr int kL1Face = 16;  // L1 with square; 17-19 follow
constexpr int kR1Face = 12;  // R1 with square; 13-15 follow
constexpr int kL1Alone = 4;
constexpr int kR1Alone = 5;

// The single buttons that end each decoder, with their combinations.
struct Single {
  ButtonMask button;
  int combination;
};
// The shoulders are missing because a held shoulder is dealt with before this list is reached. The
// order of the entries is their priority when several go down at once.
constexpr Single kPressSingles[] = {{kButtonUp, 7},   {kButtonRight, 8},  {kButtonDown, 9},
                                    {kButtonLeft, 6}, {kButtonStart, 10}, {kButtonSelect, 11}};
// ShoulderRelease reports only pairs, so a shoulder that goes up without a face button held is
// found here.
constexpr Single kReleaseSingles[] = {{kButtonUp, 7},     {kButtonRight, 8},     {kButtonDown, 9},
                                      {kButtonLeft, 6},   {kButtonL1, kL1Alone}, {kButtonR1, kR1Alone},
                                      {kButtonStart, 10}, {kButtonSelect, 11}};

// A face button and the two neighbours it pairs with (the combination of
// each pair); its own combination is its place 0-3.
struct FacePairs {
  ButtonMask button;
  int alone;
  // Tested before `second`, so it wins when both neighbours are held.
  ButtonMask first;
  int firstPair;
  ButtonMask second;
  int secondPair;
};
// Each pair appears in the rows of both its buttons, so either one may be the button that
// completes it. Square with circle and triangle with cross are opposite each other and form no
// pair.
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

// Expects the shoulder to be held. A face button pressed this frame beats the shoulder's own
// press, so L1 and square going down together give 16, not 4. A shoulder that is merely held gives
// nothing.
int ShoulderPress(ButtonMask pressed, ButtonMask shoulder, int firstFace, int alone) {
  for (int k = 0; k < 4; ++k)
    if (pressed & kFaceOrder[k]) return firstFace + k;
  return (pressed & shoulder) ? alone : kNone;
}

int PressCombination(ButtonMask pressed, ButtonMask held) {
  // Each shoulder branch returns at once: with both held only L1's combinations can be reached,
  // and a direction, START or SELECT pressed under a held shoulder gives none.
  if (held & kButtonL1) return ShoulderPress(pressed, kButtonL1, kL1Face, kL1Alone);
  if (held & kButtonR1) return ShoulderPress(pressed, kButtonR1, kR1Face, kR1Alone);
  // The pressed button picks the row and the held word picks the partner. Triangle pressed while
  // square is down takes row 1, finds square as its first neighbour and gives 20.
  for (const FacePairs& f : kFacePairs) {
    if (!(pressed & f.button)) continue;
    if (held & f.first) return f.firstPair;
    if (held & f.second) return f.secondPair;
    return f.alone;
  }
  // Reached only when no face button was pressed, so a face button hides a direction pressed in
  // the same frame.
  for (const Single& s : kPressSingles)
    if (pressed & s.button) return s.combination;
  return kNone;
}

// A shoulder and a face button form their combination when either of the
// two is released while the other is held.
int ShoulderRelease(ButtonMask released, ButtonMask held, ButtonMask shoulder, int firstFace) {
  for (int k = 0; k < 4; ++k) {
    const ButtonMask face = kFaceOrder[k];
    // One of the two must still be in the held word. If both go up together, nothing forms here
    // and the caller goes on to the buttons by themselves.
    if (((released & shoulder) && (held & face)) || ((released & face) && (held & shoulder))) return firstFace + k;
  }
  return kNone;
}

// Reports the smaller of the two counts, which is the time both have been down together: L1 held
// for 40 frames and circle for 6 give combination 18 with 6 frames.
int HoldShoulder(ButtonMask held, ButtonMask shoulder, int firstFace, int alone, PadHoldFrames holdFrames,
                 std::int32_t* frames) {
  const std::int32_t f1 = holdFrames(shoulder);
  // Starts equal to the shoulder's count, so the minimum is that count when no face button is
  // held.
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

// Keeps the priorities of PressCombination but looks at the held word alone, so it gives the same
// combination in every frame the buttons stay down. `frames` is written only when a combination is
// returned.
int HoldCombination(ButtonMask held, PadHoldFrames holdFrames, std::int32_t* frames) {
  if (held & kButtonL1) return HoldShoulder(held, kButtonL1, kL1Face, kL1Alone, holdFrames, frames);
  if (held & kButtonR1) return HoldShoulder(held, kButtonR1, kR1Face, kR1Alone, holdFrames, frames);
  // The first row whose button is held decides; square and cross held together are found from the
  // square row as 23.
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

// Replaces a null callback so that HoldCombination can call its pointer untested; every hold then
// lasts 0 frames.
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

// The look-up comes after the combination is settled, so a pair with nothing assigned gives -1 and
// does not fall back to its face button's own action.
int DecodePadAction(const PadActionWords& words) {
  const int combination = PressCombination(words.pressed, words.held);
  return combination == kNone ? kNone : LookUpPadAction(combination);
}

int DecodePadRelease(const PadActionWords& words) {
  const ButtonMask r = words.released, h = words.held;
  int combination = ShoulderRelease(r, h, kButtonL1, kL1Face);
  if (combination == kNone) combination = ShoulderRelease(r, h, kButtonR1, kR1Face);
  // A shoulder pair ends the decode even when no action is assigned to it.
  if (combination != kNone) return LookUpPadAction(combination);
  for (const FacePairs& f : kReleasePairs) {
    if (!(r & f.button)) continue;
    // A face button whose own action is a basic attack never pairs on its
    // release: the attack it started gets its release.
    const int own = LookUpPadAction(f.alone);
    // The test is on the assigned code, not the button, so it follows the basic attacks to
    // whichever face buttons carry them. With action 0 on square, releasing square while triangle
    // is held gives 0 and not the action of pair 20.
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
  // Written before the look-up, so a combination without an action still reports its duration
  // beside -1.
  if (frames) *frames = found;
  return LookUpPadAction(combination);
}

int DecodePadAction() { return DecodePadAction(FramePadWords()); }
int DecodePadRelease() { return DecodePadRelease(FramePadWords()); }
int DecodePadHold(std::int32_t* frames) { return DecodePadHold(FramePadWords(), GetHoldFrames, frames); }

// Each decoder fetches the pad words anew, so the three codes belong together only if the words do
// not change during this call.
PadActionFrame DecodePadFrame(bool lockActive, bool online, std::int32_t inputLockout) {
  PadActionFrame f;
  f.pressed = DecodePadAction();
  f.released = DecodePadRelease();
  f.held = DecodePadHold(&f.heldFrames);
  f.lockActive = lockActive;
  f.online = online;
  f.inputLockout = inputLockout;
  return f;
}

namespace {

// Action codes the rules name.
enum : int {
  // These number actions, not combinations: the player's table may put action 0 on any
  // combination, not just square.
  kActSquare = 0,
  kActTriangle = 1,
  kActCircle = 2,
  kActCross = 3,
  kActL1 = 4,
  kActR1 = 5,
  kActR1Square = 12,
  kActR1Cross = 15,
  kActSpecial = 16,
  kActStateEight = 17,
  kActBitOne = 18,
  kActStateNine = 19,
  // CallSupport adds the slot number to this; the command rules do not look at 20 and 21.
  kActSupport0 = 20,
  kActSupport1 = 21,
};

// The attack inputs the actions give.
enum : int {
  kAtkSquare = 0,
  kAtkTriangle = 1,
  kAtkSquareHeld = 10,
  kAtkTriangleHeld = 11,
  kAtkSkill0 = 17,
  kAtkSpecial = 22,
  kAtkCircle = 23,
  kAtkSquareReleased = 24,
  kAtkTriangleReleased = 25,
  kAtkSpecialReleased = 42,
  kAtkSpecialHeld = 43,
};

// Counted from the character's last action start, not from the press (see holdStart).
constexpr std::int32_t kHoldFramesForAttack = 3;
constexpr float kHoldFramesForLock = 9.0f;
constexpr float kLockSearchRange = 1500.0f;
constexpr float kLockSearchAngle = 360.0f;
constexpr int kSupportCallVoice = 22;
constexpr int kSupportCallPriority = 10;
constexpr int kSupportAnswerVoice = 8;

// The two states from which a held guard passes into (10, 1). That state itself is left out
// because it is already the hold.
bool InGuardHold(const CCharacter& c) { return c.IsInState(10, 0) || c.IsInState(6, 49); }

// The voice and the delay start only when the HUD accepts the call. The answer comes later, from
// FinishPadActions, once the delay is due.
void CallSupport(CCharacter& owner, const PadActionFrame& f) {
  if (f.online) return;
  for (int i = 0; i < kSupportCallSlots; ++i) {
    if (f.pressed != kActSupport0 + i) continue;
    if (!CharaHudTryCallSupport(i)) return;
    owner.PlayVoice(kSupportCallVoice, kSupportCallPriority, 0);
    StartSupportCallDelay(i);
    return;
  }
}

// The command rules in order; the first that applies ends the list, except
// that a refused basic attack lets the later rules try.
void RunCommandRules(CCharacter& owner, PadActionMemory& m, const PadActionFrame& f, std::int32_t heldFor, bool ending,
                     CameraManager* camera) {
  // A rule whose code matches but whose conditions fail does not end the list; the frame's release
  // or hold can then still give a command.
  const int a = f.pressed, r = f.released, hd = f.held;
  // Gates states eight and nine and bit one only; attacks, jumps and guards are requested during a
  // lockout too.
  const bool canAct = f.inputLockout <= 0;
  const bool alive = owner.GetGauge(0) > 0.0f;
  if (a == kActSpecial) {
    owner.RequestAttack(kAtkSpecial);
    return;
  }
  // Past the threshold this is requested in every frame of the hold and keeps all later rules,
  // guard and lock-on included, from running.
  if (hd == kActSpecial && heldFor >= kHoldFramesForAttack) {
    owner.RequestAttack(kAtkSpecialHeld);
    return;
  }
  if (r == kActSpecial) {
    owner.RequestAttack(kAtkSpecialReleased);
    return;
  }
  if (a == kActStateEight && !f.online && canAct) {
    owner.RequestStateEight();
    return;
  }
  if (a == kActStateNine && owner.CanStartPairSpecial() && !owner.IsInState(6, -1) && !owner.IsInState(7, -1) &&
      !owner.IsInState(11, -1) && !CharaHudItemUseOpen() && alive && canAct) {
    owner.RequestStateNine();
    return;
  }
  if (a == kActBitOne && !owner.IsInState(11, -1) && !CharaHudItemUseOpen() && alive && canAct) {
    owner.RequestBitOne();
    return;
  }
  if (a >= kActR1Square && a <= kActR1Cross) {
    // Actions 12-15 become attack inputs 17-20; action 14, for example, gives 17 + 2 = 19.
    owner.RequestAttack(kAtkSkill0 + (a - kActR1Square));
    return;
  }
  if (a == kActCross) {
    owner.RequestJump();
    return;
  }
  if (a == kActSquare && owner.RequestAttack(kAtkSquare)) return;
  if (a == kActTriangle && owner.RequestAttack(kAtkTriangle)) return;
  if (a == kActCircle) {
    owner.RequestAttack(kAtkCircle);
    return;
  }
  if (r == kActSquare) {
    owner.RequestAttack(kAtkSquareReleased);
    return;
  }
  if (r == kActTriangle) {
    owner.RequestAttack(kAtkTriangleReleased);
    return;
  }
  if (hd == kActSquare && heldFor >= kHoldFramesForAttack) {
    owner.RequestAttack(kAtkSquareHeld);
    return;
  }
  if (hd == kActTriangle && heldFor >= kHoldFramesForAttack) {
    owner.RequestAttack(kAtkTriangleHeld);
    return;
  }
  // R1 held guards: (10, 0) starts, (10, 1) holds, (10, 2) lets go; a hit
  // that knocked the guard into (6, 49) resumes it once that motion ends.
  if (hd == kActR1 && !owner.IsInState(10, 0) && !owner.IsInState(10, 1) && !owner.IsInState(10, 2) &&
      !owner.IsInState(6, 49)) {
    owner.RequestStateTen(0);
    return;
  }
  // The start motion has to end before the hold begins, so (10, 1) is not requested while (10, 0)
  // is still playing.
  if (hd == kActR1 && ending && InGuardHold(owner)) {
    owner.RequestStateTen(1);
    return;
  }
  // Letting go during (10, 1) acts at once, but during (10, 0) or (6, 49) it waits for the motion
  // to end.
  if (hd != kActR1 && (owner.IsInState(10, 1) || (InGuardHold(owner) && ending))) {
    owner.RequestStateTen(2);
    return;
  }
  if (f.lockActive && r == kActL1) {
    // The release of the press that made the lock only clears the flag; the next L1 release drops
    // the lock, provided no other action is held.
    if (m.longPressLock)
      m.longPressLock = 0;
    else if (hd == kNone)
      owner.ReleaseLockOn();
    return;
  }
  if (!f.lockActive && r == kActL1) {
    if (camera) camera->BackCamera().RequestRecenter();
    return;
  }
  // While no target is found the search repeats in each frame of the hold. A lock made here shows
  // in lockActive from the next frame, which ends the repeats.
  if (!f.lockActive && hd == kActL1 && static_cast<float>(heldFor) >= kHoldFramesForLock) {
    SetConeSearchOrigin(&owner);
    if (CCharacter* target = FilterCharacterCast(FindTargetInCone(kLockSearchRange, kLockSearchAngle, false))) {
      owner.LockOn(target);
      m.longPressLock = 1;
    }
  }
}

}  // namespace

void ApplyPadActions(CCharacter& owner, PadActionMemory& m, const PadActionFrame& frame, CameraManager* camera) {
  PadActionFrame f = frame;
  const bool ending = owner.IsMainMotionEnding();
  // A held combination that changes or ends counts as released, and it
  // stands for any other release of the frame.
  if (m.previousHeld != kNone) {
    // With guard (5) held last frame and nothing now, the release becomes 5 even if the decoder
    // saw none, for instance because the combination changed and did not end.
    if (f.released == kNone && f.held != m.previousHeld) f.released = m.previousHeld;
    if (f.released != kNone && f.released != m.previousHeld) f.released = m.previousHeld;
  }
  const std::int32_t index = owner.GetLastActionIndex();
  // A new held action or a new character action restarts the count. If an attack starts while the
  // button's counter is at 20, holdStart becomes 20 and the held attacks wait until the counter
  // reaches 23.
  if (index != m.holdActionIndex || f.held != m.holdAction) m.holdStart = f.heldFrames;
  m.holdActionIndex = index;
  m.holdAction = f.held;
  const std::int32_t heldFor = f.heldFrames - m.holdStart;
  CallSupport(owner, f);
  RunCommandRules(owner, m, f, heldFor, ending, camera);
}

void FinishPadActions(PadActionMemory& m, int held, bool anyStick) {
  // Must be the code decoded this frame; the next ApplyPadActions takes any difference from it as
  // a release.
  m.previousHeld = held;
  if (!anyStick && held == kNone)
    AdvanceIdleVoiceTimer();
  else
    ResetIdleVoiceTimer();
  // Advanced before the test below, so a delay that runs out in this frame is answered in this
  // frame.
  UpdateSupportCallDelays();
  for (int i = 0; i < kSupportCallSlots; ++i) {
    if (!IsSupportCallDue(i)) continue;
    // Ended before the answer is spoken so that one call gets one answer.
    EndSupportCallDelay(i);
    PartySupportCallVoice(i, kSupportAnswerVoice);
  }
}
