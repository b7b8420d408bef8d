// How commands and motions become movement: turning toward the desired
// facing and the lock-on target, the jump and fall velocity, walking,
// dashing and root motion with their blends, gravity, the recovery of a
// character that fell out of the stage, the post pass that makes the pending
// stance the stance, following a carrier, the camera-view test, scale
// entries and the link triggers.
#include <cmath>
#include <cstring>

#include "chara/body/facial_controller.h"
#include "chara/chara_data.h"
#include "chara/character.h"
#include "chara/state_params.h"
#include "core/geometry.h"
#include "core/timer.h"
#include "graphics/ccamera.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/model_object.h"
#include "graphics/screen_blur.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kOneDegree = 0.017453292f;
constexpr float kNever = 16777216.0f;

float LengthSq3(const Vec4& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
Vec4 Times(const Vec4& v, float s) { return Vec4(v.x * s, v.y * s, v.z * s, 0.0f); }

// Copies the bits instead of converting the number, so the word 0x3F800000 gives 1.0. memcpy does
// this without breaking the aliasing rules, as a pointer cast would.
float FloatWord(std::int32_t w) {
  float f;
  std::memcpy(&f, &w, sizeof f);
  return f;
}

// Whether frame f was reached this frame.
bool FramePassed(float previous, float current, float f) {
  // The span includes previous and excludes current, so consecutive updates share no frame. With
  // 9.5 and 10.5, a cue at 10 passes now and one at 10.5 waits for the next update. The second
  // test catches a motion standing exactly on f, and it holds on each call while the motion stands
  // there.
  return (previous <= f && f < current) || (previous == current && current == f);
}

// Degrees in [0, 360) as the turn of a brain command counts them.
float ToDegrees(float a) { return a > 0.0f ? a * 180.0f / kPi : a * 180.0f / kPi + 360.0f; }

// A start below 0 never opens, an end below 0 never closes.
bool Covers(float start, float end, float frame) {
  // Both ends are inclusive, so two windows that meet at frame 20 both cover it, and callers that
  // add up rates count both there.
  const float s = start < 0.0f ? kNever : start;
  const float e = end < 0.0f ? 100000.0f : end;
  return s <= frame && frame <= e;
}

// A window of the running attack's action table (36 bytes): the turn step
// of a window whose conditions hold limits the attack's turn rate.
struct AttackWindowEntry {
  // codes and value hold the entry's conditions: callers use the entry only when EvalConditionPair
  // accepts the codes and TestWindowConditions accepts the value.
  std::int32_t codes[2];
  std::int32_t value;
  float cancelStart, cancelEnd, jumpThreshold, turnStart, turnEnd, turnStep;
};
// The tables are raw bytes walked with sizeof as the stride. A field added or widened here would
// shift each entry after the first.
static_assert(sizeof(AttackWindowEntry) == 36);

// A link-trigger entry of the character data (60 bytes).
struct LinkTriggerEntry {
  // slot says where LoadLinkDefs stores the link, while value is what CheckLinkTriggers matches
  // entries by. A positive disabled takes the entry out of that check.
  std::int32_t slot, value, disabled, parameter;
  std::uint32_t ownName, partnerName;
  // The conditions have neutral settings that leave them out: 0 for names, key word, distance and
  // minimum entries, a negative number for percentages and stances.
  std::int32_t distance, triggeredSource, ownMinEntries, ownMaxPercent, ownKeyWord, ownStance;
  std::int32_t partnerMinEntries, partnerMaxPercent, partnerStance;
};
static_assert(sizeof(LinkTriggerEntry) == kLinkEntrySize);

// Bone 0 scales the whole character instead of one node, and key 0 makes the entry apply whatever
// key is asked for.
struct ScaleEntry {
  std::uint32_t bone, key;
  float x, y, z;
};
static_assert(sizeof(ScaleEntry) == kScaleEntrySize);

}  // namespace

// ---- turning ----

void CCharacter::UpdateTurning(float x) {
  // The turn is made in stages: the action's own windows change the yaw directly, then a rate in
  // degrees is chosen for the state, and last a player turns toward desiredFacing by at most that
  // rate. Each stage starts from the yaw the one before it left.
  if (effectiveStep_ <= 0.0001f || work_.state == -1) return;
  const float frame = currentMotionFrame_;
  if (actionRecord_) {
    int count = 0;
    // A covering lock window ends the whole update, including the resync on the last line, so
    // desiredFacing survives until the window closes.
    const auto* locks = ActionListEntries<ActionTurnLockEntry>(actionRecord_, actionImage_, kActionTurnLockList,
                                                               &count);
    for (int i = 0; i < count; ++i)
      if (Covers(locks[i].start, locks[i].end, frame)) return;
    // Overlapping windows add up, and opposite ones cancel. These angles are radians, unlike the
    // state turn rate further down.
    const auto* yaws = ActionListEntries<ActionTurnEntry>(actionRecord_, actionImage_, kActionMotionYawList, &count);
    float yaw = 0.0f;
    for (int i = 0; i < count; ++i)
      if (Covers(yaws[i].start, yaws[i].end, frame)) yaw += yaws[i].perFrame * x;
    if (yaw != 0.0f) SetYaw(GetRotation()->y + yaw);
    CCast* target = nullptr;
    int point = 0;
    const auto* homing = ActionListEntries<ActionTurnEntry>(actionRecord_, actionImage_, kActionHomingTurnList, &count);
    if (GetLockOn(&target, &point) && count > 0) {
      float rate = 0.0f;
      for (int i = 0; i < count; ++i)
        if (Covers(homing[i].start, homing[i].end, frame)) rate += homing[i].perFrame * x;
      // The position is the fallback aim. A character target replaces it with the chosen target
      // point when that point can be found.
      Vec4 at = *target->GetPosition();
      if (const CCharacter* c = FilterCharacterCast(target)) c->GetTargetPoint(point, at);
      const Vec4& p = *GetPosition();
      float d = YawFromVector(Vec4(at.x - p.x, at.y - p.y, at.z - p.z, 0.0f)) - GetRotation()->y;
      // Removes whole turns and then picks the shorter way round. With the target at 3.0 and the
      // own yaw at -3.0, d is 6.0, which becomes -0.283, so the character turns across the seam
      // instead of almost a full circle.
      d -= kTwoPi * std::trunc(d / kTwoPi);
      if (d > kPi)
        d -= kTwoPi;
      else if (d < -kPi)
        d += kTwoPi;
      // Capping the rate at the remaining angle makes the turn end on the target instead of
      // swinging past it and back.
      rate = std::fmin(rate, std::fabs(d));
      if (std::fabs(d) > 0.00001f && rate > 0.0f) SetYaw(GetRotation()->y + (d < 0.0f ? -rate : rate));
    }
  }

  // A state without a record gets rate 0, so the player does not turn by it, and the last line
  // then sets desiredFacing back to the present rotation.
  const StateParamRecord* params = GetStateParams(work_.state, work_.subState);
  float r = params ? params->turnRate : 0.0f;
  if (work_.state == 3 && HasActionTable()) {
    int count = 0;
    const std::uint8_t* list = GetActionTableList(kHitDataWindowList, &count);
    for (int i = 0; i < count; ++i) {
      AttackWindowEntry e;
      // The entry is copied out because the table is plain bytes, which need not be aligned for
      // its fields.
      std::memcpy(&e, list + i * sizeof e, sizeof e);
      // Each accepted entry overwrites r, so the last one in the table decides. If none is
      // accepted, the rate of the state record stays.
      if (TestWindowConditions(e.value, nullptr) && EvalConditionPair(e.codes[0], e.codes[1])) r = e.turnStep * 16.0f;
    }
    // A turn step of 0.5 gives 8 degrees per frame. Lock-on raises that to 24, and without lock-on
    // it falls to 2 unless bit 0 of the request is set.
    if (work_.lockOnFlag)
      r *= 3.0f;
    else if (!(work_.requestBits & 0x1u))
      r *= 0.25f;
    // A homing attack ignores the rate found so far and aims desiredFacing at the target point. At
    // 36 degrees per frame a half turn takes five frames. atan2 takes x before z because yaw 0
    // looks along +z.
    if (GetHomingSpeed(nullptr) && work_.lockOnFlag && work_.lockOnTarget) {
      Vec4 at = *work_.lockOnTarget->GetPosition();
      if (const CCharacter* c = FilterCharacterCast(work_.lockOnTarget)) c->GetTargetPoint(work_.lockOnPoint, at);
      work_.desiredFacing = Vec4(0.0f, std::atan2(at.x - GetPosition()->x, at.z - GetPosition()->z), 0.0f, 0.0f);
      r = 36.0f;
    }
  }

  // Enemies are turned by their brains at once; only players turn here.
  if (GetKind() == kCastPlayer) {
    const float c = GetRotation()->y, t = work_.desiredFacing.y;
    // Differences under one degree are left alone. The raw angles are compared here, so two yaws
    // on either side of the seam go on and get their true small difference below.
    if (std::fabs(c - t) >= kOneDegree) {
      const float cd = ToDegrees(c), td = ToDegrees(t);
      float diff = td - cd;
      // Brings the difference into -180 to 180. From 350 to 10 degrees it is first -340, then 370
      // - 350 = 20, a short turn forward.
      if (diff >= 180.0f)
        diff = (td - 360.0f) - cd;
      else if (diff < -180.0f)
        diff = (td + 360.0f) - cd;
      const float limit = r * effectiveStep_;
      if (std::fabs(diff) > limit) diff = diff < 0.0f ? -limit : limit;
      float n = cd + diff;
      // Brings the sum back into one circle, since 350 + 20 = 370 must become 10 for the
      // conversion below.
      if (n >= 360.0f)
        n -= 360.0f;
      else if (n < 0.0f)
        n += 360.0f;
      // Returns to radians between -pi and pi: 270 degrees becomes 90 degrees minus pi, which is
      // -pi/2.
      SetYaw(n < 180.0f ? n * kPi / 180.0f : (n - 180.0f) * kPi / 180.0f - kPi);
    }
  }
  // With resyncFacing set, whatever remains of the turn is dropped, and it goes on only if
  // desiredFacing is set again before the next update.
  if (!params || params->resyncFacing) work_.desiredFacing = *GetRotation();
}

// The reduced update of the alternate mode.
void CCharacter::AltUpdate() {
  if (FacialController* facial = GetFacialController()) facial->Step();
  UpdateMotionEffects();
  UpdateMotionEvents();
  UpdateLocomotion();
  UpdateState();
}

// ---- velocity ----

void CCharacter::IntegrateVelocity() {
  if (effectiveStep_ <= 0.0001f) return;
  // One long frame counts as six at most, which bounds the distance moved in one update.
  // UpdateFallSpeed uses the same cap.
  const float s = std::fmin(effectiveStep_, 6.0f);
  Vec4& move = work_.velocityMove;
  move = Vec4(work_.velocity.x * s, work_.verticalVelocity * s, work_.velocity.z * s, 0.0f);
  // The offset is added without the step because UpdateFallSpeed has already multiplied gravity by
  // it.
  move.y += sm_.verticalOffset;
  if (move.y < 0.0f) {
    // A fall keeps its speed in the offset, which gravity keeps lowering.
    sm_.verticalOffset = move.y;
    // The offset now carries the whole fall, so a velocity left here would be counted twice. With
    // velocity 1 and offset -1.5 the move is -0.5, and the next frame of gravity 1.5 makes it
    // -2.0.
    work_.verticalVelocity = 0.0f;
  } else {
    // While rising, gravity is moved into the velocity and the offset cleared, so it is counted
    // once: velocity 10 with offset -1.5 moves 8.5 at step 1 and leaves velocity 8.5.
    work_.verticalVelocity += sm_.verticalOffset;
    sm_.verticalOffset = 0.0f;
  }
}

// During a fall IntegrateVelocity keeps the downward speed in the vertical offset, so y is then 0
// here. Reading the fall itself takes GetVerticalOffset.
Vec4 CCharacter::GetFallVelocity() const {
  return Vec4(work_.velocity.x, work_.verticalVelocity, work_.velocity.z, 0.0f);
}

// Leaves the vertical offset alone. To stop a fall the offset must be cleared as well, as
// RecoverFallOut does.
void CCharacter::SetFallVelocity(const Vec4& v) {
  work_.velocity = Vec4(v.x, 0.0f, v.z, 0.0f);
  work_.verticalVelocity = v.y;
}

float CCharacter::GetVerticalOffset() const { return sm_.verticalOffset; }
void CCharacter::SetVerticalOffset(float v) { sm_.verticalOffset = v; }

// ---- locomotion ----

void CCharacter::UpdateLocomotion() {
  if (effectiveStep_ <= 0.0001f) return;
  // m is a move in the character's own axes and is rotated below. h is the homing move, already in
  // world axes, and is added after the rotation.
  Vec4 m(0, 0, 0, 0), h(0, 0, 0, 0);
  // Marks moves that are speeds per frame and still need effectiveStep_. Root motion is the
  // distance the motion actually played and must not be scaled again.
  bool scaled = false;
  float a = sm_.accelBlend, b = sm_.decelBlend;
  const int state = work_.state, sub = work_.subState;
  const float speed = moveSpeed_ * (buffs_[2].time > 0.0f ? buffs_[2].value : 1.0f);
  // The move is the change of the root since the last call. Storing the position at once keeps the
  // same distance from being counted twice.
  auto rootMove = [&] {
    m = Vec4(work_.rootPosition.x - work_.previousRootPosition.x, work_.rootPosition.y - work_.previousRootPosition.y,
             work_.rootPosition.z - work_.previousRootPosition.z, 0.0f);
    work_.previousRootPosition = work_.rootPosition;
  };
  if (state == 1) {
    if (sub == 0)
      m.z = speed;
    else if (sub == 1)
      m.x = -speed / 3.0f;
    else if (sub == 2)
      m.z = -speed / 3.0f;
    else if (sub == 3)
      m.x = speed / 3.0f;
    scaled = true;
  } else if (state == 2) {
    // Sub-state 2 adds no speed of its own. The lower deceleration blend lets the smoothed
    // velocity of the frames before run out more slowly.
    if (sub == 0)
      m.z = speed * sm_.dashCharge;
    else if (sub == 1)
      m.z = speed;
    else if (sub == 2)
      b = b / 1.8f;
    scaled = true;
  } else if (state == 3) {
    rootMove();
    float k = 0.0f;
    if (GetHomingSpeed(&k)) {
      // lastWorldMove still holds the previous frame's move here, since it is written further
      // down. The homing move starts from it and goes a fifth of the way to the wanted one: from
      // 10 toward 20 gives 12.
      work_.homingBase = work_.lastWorldMove;
      const Vec4& in = work_.moveInput;
      if (LengthSq3(in) > 0.0f) {
        Vec4 u;
        Vec3Normalize(u, Vec4(in.x, in.y, in.z, 0.0f));
        h = Times(u, moveSpeed_ * k);
        const Vec4& base = work_.homingBase;
        h = Vec4(base.x + (h.x - base.x) * 0.2f, base.y + (h.y - base.y) * 0.2f, base.z + (h.z - base.z) * 0.2f, 0.0f);
      }
    } else {
      work_.homingBase = Vec4(0, 0, 0, 0);
    }
  } else {
    rootMove();
  }

  Mat44 rotation;
  Mat44SetRotationXYZ(rotation, *GetRotation());
  Vec4 w;
  Vec3TransformNormal(w, Vec4(m.x, m.y, m.z, 0.0f), rotation);
  w = Vec4(w.x + h.x, w.y + h.y, w.z + h.z, 0.0f);
  // Stored before the step, the speed factors and the smoothing, so the next homing frame starts
  // from the plain move.
  work_.lastWorldMove = w;
  if (scaled) w = Times(w, effectiveStep_);
  Vec4& v = work_.moveVelocity;
  // Adds to what moveVelocity already holds. This method does not clear it, so a move put there
  // earlier is blended along with this one.
  v = Vec4(v.x + w.x, v.y + w.y, v.z + w.z, 0.0f);

  if (state == 4 && sub == 0) {
    a = 0.325f;
    b = 0.0375f;
  }
  const float f = GetSpeedFactorWindow();
  if (std::fabs(f - 1.0f) >= 0.0001f) v = Times(v, f);
  // Blends of 1 take over the new velocity at once when the character comes from state 1. In state
  // 3 the values chosen below can still replace them.
  if (work_.previousState == 1) a = b = 1.0f;
  Vec4& smoothed = work_.smoothedVelocity;
  // An open window of this kind passes the velocity through unblended and clears the memory, so
  // the next blend starts from rest.
  if (FindWindow(10)) {
    smoothed = Vec4(0, 0, 0, 0);
  } else {
    if (state == 3) {
      if (work_.stance == 1) {
        a = 0.325f;
        b = 0.175f;
      } else if (LengthSq3(v) > 0.0001f) {
        a = 0.25f;
        b = 0.1f;
      }
    }
    // Copying y takes height out of the smoothing: the blend of y cancels out, and the comparison
    // of lengths depends on the horizontal part alone.
    smoothed.y = v.y;
    // Speeding up uses a, slowing down b. From a smoothed speed of 4, a new speed of 8 with a =
    // 0.25 gives 5, and a new speed of 0 with b = 0.1 gives 3.6.
    const float blend = LengthSq3(v) >= LengthSq3(smoothed) ? a : b;
    v = Vec4(smoothed.x + (v.x - smoothed.x) * blend, smoothed.y + (v.y - smoothed.y) * blend,
             smoothed.z + (v.z - smoothed.z) * blend, 0.0f);
    smoothed = Vec4(v.x, 0.0f, v.z, 0.0f);
  }
  // Applied after the smoothed velocity is stored, as is the factor at the end of the method, so
  // neither builds up from frame to frame through the blend.
  if (scaled) v = Times(v, GetStateSpeedScale(state, sub));

  if (state == 3 && HasActionTable()) {
    UpdateAttackSpeedWindows();
    ApplyTimedEffectCues();
  }
  FireMotionCues();
  RunFadeAndFlagEvents();
  FireCameraOverrides();
  v = Times(v, GetAttackDownFactor());
}

// Timed-effect cues of the running attack (24 bytes) whose time the motion
// reached this frame; only mode 0 (the character takes the effect) acts here.
void CCharacter::ApplyTimedEffectCues() {
  struct Cue {
    std::int32_t codes[2];
    std::int32_t value;
    float time;
    std::uint32_t key;
    std::int32_t mode;
  };
  static_assert(sizeof(Cue) == 24);
  int count = 0;
  const std::uint8_t* list = GetActionTableList(kHitDataTimedEffectCueList, &count);
  for (int i = 0; i < count; ++i) {
    Cue c;
    std::memcpy(&c, list + i * sizeof c, sizeof c);
    if (!TestWindowConditions(c.value, nullptr) || !EvalConditionPair(c.codes[0], c.codes[1])) continue;
    if (c.mode == 0 && FramePassed(previousMotionFrame_, currentMotionFrame_, c.time)) ApplyTimedEffect(c.key);
  }
}

// The camera shakes, expressions and screen blurs of the running action
// whose time the motion reached this frame.
void CCharacter::FireMotionCues() {
  const float previous = previousMotionFrame_, frame = currentMotionFrame_;
  // A negative time becomes kNever, so such a cue does not fire.
  auto passed = [&](float t) { return FramePassed(previous, frame, t < 0.0f ? kNever : t); };
  int count = 0;
  if (CameraManager* camera = work_.cameraManager) {
    const auto* shakes = ActionListEntries<ActionShakeEntry>(actionRecord_, actionImage_, kActionCameraShakeList,
                                                             &count);
    const bool followed = IsCameraTarget();
    for (int i = 0; i < count; ++i) {
      const ActionShakeEntry& e = shakes[i];
      if (!TestWindowConditionsAlt(actionRecord_, e.condition) || (e.cameraTargetOnly && !followed) || !passed(e.time))
        continue;
      camera->Shake(DecodeStopFrames(e.strength, 20.0f), 16.0f, followed, GetPosition());
    }
  }
  if (FacialController* face = GetFacialController()) {
    const auto* cues = ActionListEntries<ActionFacialEntry>(actionRecord_, actionImage_, kActionFacialList, &count);
    for (int i = 0; i < count; ++i)
      if (TestWindowConditionsAlt(actionRecord_, cues[i].condition) && passed(cues[i].time))
        face->RequestExpressionByKey(cues[i].expression, cues[i].eyeFlag != 0);
  }
  const auto* blurs = ActionListEntries<ActionBlurEntry>(actionRecord_, actionImage_, kActionBlurList, &count);
  for (int i = 0; i < count; ++i) {
    const ActionBlurEntry& e = blurs[i];
    if (!passed(e.start)) continue;
    CBlur& blur = GetBlur();
    const ColorRGBA white(1.0f, 1.0f, 1.0f, 1.0f);
    blur.SetColor(&white);
    // An open end makes the length about 16.7 million frames, so the blur has no practical end of
    // its own. A span of zero or less sets the colour but starts nothing.
    const float length = (e.end < 0.0f ? kNever : e.end) - (e.start < 0.0f ? kNever : e.start);
    if (length > 0.0f) blur.Start(length, e.parameters[0], e.parameters[1], 1.0f, 3, 0);
  }
}

// Only the character the camera follows moves it: the overrides whose span
// overlaps the frames played this frame.
void CCharacter::FireCameraOverrides() {
  CameraManager* camera = work_.cameraManager;
  if (!camera || !IsCameraTarget()) return;
  int count = 0;
  const auto* list = ActionListEntries<ActionCameraOverrideEntry>(actionRecord_, actionImage_,
                                                                  kActionCameraOverrideList, &count);
  for (int i = 0; i < count; ++i) {
    const ActionCameraOverrideEntry& e = list[i];
    const float start = e.start < 0.0f ? kNever : e.start, end = e.end < 0.0f ? kNever : e.end;
    // Testing for overlap repeats the override on each frame of its span, while the shakes and
    // blurs above fire when their one time is passed. It also catches a short span that lies
    // wholly between two updates.
    if (!TestWindowConditionsAlt(actionRecord_, e.condition) ||
        !IntervalsOverlap(start, end, previousMotionFrame_, currentMotionFrame_))
      continue;
    const Vec4 offset(e.x, e.y, e.z, 0.0f);
    switch (e.kind) {
      case 0: camera->OverrideEye(offset, e.parameters[0], e.parameters[1]); break;
      case 1: camera->CaptureActiveView(); break;
      case 2: camera->OverrideTarget(offset, e.parameters[0], e.parameters[1]); break;
      case 3: camera->SetOverrideParam(e.parameters[1]); break;
      default: break;
    }
  }
}

// Speed windows of the running attack (32 bytes): the motion speed moves
// toward each window's target while the frame lies in it.
void CCharacter::UpdateAttackSpeedWindows() {
  struct SpeedWindow {
    std::int32_t codes[2];
    std::int32_t value;
    float target, start, end, rate;
    std::int32_t hold;
  };
  static_assert(sizeof(SpeedWindow) == 32);
  int count = 0;
  const std::uint8_t* list = GetActionTableList(kHitDataSpeedList, &count);
  const float previous = previousMotionFrame_, frame = currentMotionFrame_;
  // The action's own speed is stored as float bits in an integer word. Without a current action
  // the speed is 1.
  const float own = hasCurrentAction_ ? FloatWord(currentAction_.words[3]) : 1.0f;
  for (int i = 0; i < count; ++i) {
    SpeedWindow e;
    std::memcpy(&e, list + i * sizeof e, sizeof e);
    if (!TestWindowConditions(e.value, nullptr) || !EvalConditionPair(e.codes[0], e.codes[1])) continue;
    float& speed = work_.motionSpeed;
    if (FramePassed(previous, frame, e.end + 1.0f)) {
      speed = own;
    } else if (frame >= e.start && frame < e.end) {
      // The previous frame lies after the current one when the motion has jumped back, for example
      // in a loop. Unless hold is set, the approach then starts again from 1.
      if (e.hold == 0 && previous > frame) speed = 1.0f;
      if (e.rate > 0.0f) {
        // Moves by a fixed step and lands exactly on the target. From 1 toward 0.5 with a rate of
        // 0.2 at time scale 1, the speed goes 0.8, 0.6, 0.5. A rate of 0 or less jumps there at
        // once.
        const float step = e.rate * GetTimeScale2();
        const float rest = e.target - speed;
        speed = std::fabs(rest) <= step ? e.target : speed + (rest < 0.0f ? -step : step);
      } else {
        speed = e.target;
      }
    } else {
      speed = 1.0f;
    }
  }
}

float CCharacter::GetStateSpeedScale(int, int) const { return 1.0f; }

// ---- gravity and recovery ----

void CCharacter::UpdateFallSpeed() {
  const float s = effectiveStep_;
  if (s <= 0.0001f || work_.state == -1) return;
  float a = 1.0f;
  if (TestStateBit(12)) {
    // State bit 12 switches gravity off and also drops the fall speed gathered so far, so the
    // character hangs instead of falling on at a constant speed.
    sm_.verticalOffset = 0.0f;
    a = 0.0f;
  } else {
    int count = 0;
    const auto* windows = ActionListEntries<ActionGravityEntry>(actionRecord_, actionImage_, kActionGravityList,
                                                                &count);
    for (int i = 0; i < count; ++i) {
      const float end = windows[i].end < 0.0f ? 100000.0f : windows[i].end;
      // Clearing the offset on each covered frame keeps the fall from gaining speed. In state 3
      // with scale 0.5 and step 1, the offset is -0.75 every frame. Of several covering windows
      // the last sets the scale.
      if (windows[i].start <= currentMotionFrame_ && currentMotionFrame_ <= end) {
        a = windows[i].scale;
        sm_.verticalOffset = 0.0f;
      }
    }
  }
  const float step = std::fmin(s, 6.0f);
  if (work_.state == 3) {
    sm_.verticalOffset += -1.5f * step * a;
  } else if (const StateParamRecord* r = GetStateParams(work_.state, work_.subState)) {
    sm_.verticalOffset += -r->gravity * step * a;
  }
  // In stance 1 a downward sum is dropped from all three vertical parts, so no fall speed gathers
  // while standing. An upward sum is left alone, which lets a jump begin: 10 - 1.5 is above 0.
  if (work_.stance == 1 && work_.verticalVelocity + sm_.verticalOffset + work_.knockBack.y < 0.0f) {
    work_.verticalVelocity = 0.0f;
    work_.knockBack.y = 0.0f;
    sm_.verticalOffset = 0.0f;
    if (work_.knockBackDecay > 0.9f) work_.knockBackDecay = 0.9f;
  }
}

void CCharacter::RecoverFallOut() {
  const Vec4 p = *GetPosition();
  // The limit ends a fall that meets no ground. Infinite coordinates are caught separately because
  // a positive one would not fall below it.
  if (p.y < -5000.0f || std::isinf(p.x) || std::isinf(p.y) || std::isinf(p.z)) {
    const Vec4& g = work_.lastGroundedPosition;
    SetPosition(Vec4(g.x, g.y + 300.0f, g.z, 0.0f));
    SetFallVelocity(Vec4(0, 0, 0, 0));
    // SetFallVelocity does not touch the offset, so without this line the old fall speed would go
    // on at the new place.
    sm_.verticalOffset = 0.0f;
    work_.fallOut = 1;
    // An enemy that fell out dies, while other kinds are only put back. One already in state 7 is
    // not sent into it again.
    if (GetKind() == kCastEnemy) {
      SetHitPoints(0.0f);
      if (work_.state != 7) ChangeState(7, 1, nullptr, -1, 0);
    }
  }
  if (work_.stance == 1) work_.lastGroundedPosition = *GetPosition();
}

// ---- the post pass, carrying, the camera-view test ----

void CCharacter::PostPass() {
  // 0 means that no change is waiting. Code that ran before this pass still saw the old stance.
  if (work_.pendingStance != 0) {
    SetStance(work_.pendingStance);
    work_.pendingStance = 0;
  }
  if (work_.releaseFlag) {
    const int sub = work_.subState;
    if (work_.state == 6) {
      // Sub-states 42 and 43 are in their own groups, so a release during them enters them anew.
      // Other sub-states stay as they are, and the flag is used up in any case.
      if ((sub >= 15 && sub <= 17) || (sub >= 19 && sub <= 22) || (sub >= 28 && sub <= 31) || sub == 42)
        ChangeState(6, 42, nullptr, -1, 0);
      else if (sub == 33 || sub == 43)
        ChangeState(6, 43, nullptr, -1, 0);
    }
    work_.releaseFlag = 0;
  }
}

Vec4 CCharacter::GetCarrierFollowMove() const {
  const CCharacter* carrier = work_.carrier;
  // w is 0 here and 1 in a computed move, which tells having no carrier from a carrier already in
  // reach.
  if (!carrier) return Vec4(0, 0, 0, 0);
  const Vec4& c = *carrier->GetPosition();
  const Vec4 anchor(c.x, c.y + carrier->GetHalfBodyHeight(), c.z, 0.0f);
  const Vec4& p = *GetPosition();
  // Standing exactly on the anchor gives no direction: no sideways pull.
  Vec4 d;
  Vec3Normalize(d, Vec4(p.x - anchor.x, 0.0f, p.z - anchor.z, 0.0f));
  // The goal lies on the side where the character already is, one and a half body radii from the
  // carrier's axis and at half its body height.
  const float reach = carrier->GetScaledBodyRadius() * 1.5f;
  const Vec4 goal(anchor.x + d.x * reach, anchor.y, anchor.z + d.z * reach, 0.0f);
  // Covers 15 percent of the remaining way, so a gap of 100 closes by 15 and the approach slows as
  // it nears the goal. The cap below is 400 (160000 is its square) and comes before the step, so
  // at step 2 the move can reach 800.
  Vec4 out((goal.x - p.x) * 0.15f, (goal.y - p.y) * 0.15f, (goal.z - p.z) * 0.15f, 0.0f);
  const float lsq = LengthSq3(out);
  if (lsq > 160000.0f) out = Times(out, 400.0f / std::sqrt(lsq));
  out = Times(out, effectiveStep_);
  out.w = 1.0f;
  return out;
}

void CCharacter::TestInView(const CCamera& camera, float r, bool* hidden, bool* side, float* distance) const {
  if (hidden) *hidden = false;
  if (side) *side = false;
  Vec4 e, t;
  camera.GetEye(e);
  camera.GetTarget(t);
  const Vec4& p = *GetPosition();
  const Vec4 c(p.x, p.y + GetHalfBodyHeight(), p.z, 0.0f);
  const Vec4 toC(c.x - e.x, c.y - e.y, c.z - e.z, 0.0f);
  if (distance) *distance = std::sqrt(LengthSq3(toC));
  Vec4 u, v;
  Vec3Normalize(u, Vec4(t.x - e.x, t.y - e.y, t.z - e.z, 0.0f));
  Vec3Normalize(v, toC);
  // The cosine of the angle between the view direction and the line to the body's middle. Below
  // 0.5 it is more than 60 degrees off, below 0.15 more than about 81, so side implies hidden.
  const float k = u.x * v.x + u.y * v.y + u.z * v.z;
  if (side) *side = k < 0.15f;
  bool out = k < 0.5f;
  if (!out) {
    // A character too near the eye also counts as hidden. Head, middle and feet are tested because
    // an eye close to the feet of a tall body can be far from its middle. Squared lengths save the
    // roots.
    const float r2 = r * r;
    const Vec4 head(p.x - e.x, p.y + GetBodyHeight() - e.y, p.z - e.z, 0.0f);
    const Vec4 feet(p.x - e.x, p.y - e.y, p.z - e.z, 0.0f);
    out = LengthSq3(head) < r2 || LengthSq3(toC) < r2 || LengthSq3(feet) < r2;
  }
  if (hidden) *hidden = out;
}

void CCharacter::SetPushVector(const Vec4& v, float time) {
  // A new push replaces a running one completely, since offset, timer and length are all
  // overwritten.
  work_.hitShakeOffset = v;
  work_.hitShakeTimer = time;
  work_.hitShakeLength = time;
}

// ---- scale entries ----

void CCharacter::ApplyScaleEntries(std::uint32_t key) {
  const CharaData* data = charaData_;
  if (!data || data->scaleCount <= 0 || !data->scaleEntries) return;
  scaleKey_ = key;
  // Remembered before the reset because the last line needs to know whether an earlier key had
  // scaled the body.
  const bool was = bodyScaled_ != 0;
  bodyScaled_ = 0;
  bodyScaleEntry_ = -1;
  ModelObject* model = CCast::GetModel(GetMainModelSlot(), -1);
  for (int i = 0; i < data->scaleCount; ++i) {
    ScaleEntry e;
    std::memcpy(&e, data->scaleEntries + i * sizeof e, sizeof e);
    if (e.key != 0 && e.key != key) continue;
    if (e.bone != 0) {
      const int node = model ? model->FindNodeByHash(e.bone) : -1;
      if (node < 0) continue;
      Mat44 m;
      Mat44SetScaling(m, Vec4(e.x, e.y, e.z, 1.0f));
      model->SetNodeOverrideMatrix(node, m);
    } else {
      // Each matching body entry replaces the one before, so the last in the list decides and its
      // index is kept for ApplyBodyScale.
      SetScale(Vec4(e.x, e.y, e.z, 1.0f));
      bodyScaleEntry_ = i;
      bodyScaled_ = 1;
    }
  }
  // If the new key has no body entry, the index is -1 and this call sets the scale to 1, which
  // removes the old key's scale.
  if (was) ApplyBodyScale(true);
}

void CCharacter::ApplyBodyScale(bool on) {
  bodyScaled_ = on ? 1 : 0;
  Vec4 scale(1, 1, 1, 1);
  const CharaData* data = charaData_;
  // Without a valid entry the scale stays 1, so switching off and having nothing to apply give the
  // same result.
  if (on && data && bodyScaleEntry_ >= 0 && bodyScaleEntry_ < data->scaleCount) {
    ScaleEntry e;
    std::memcpy(&e, data->scaleEntries + bodyScaleEntry_ * sizeof e, sizeof e);
    scale = Vec4(e.x, e.y, e.z, 1.0f);
  }
  SetScale(scale);
}

void CCharacter::ResetScaleEntries() {
  bodyScaleEntry_ = -1;
  if (charaData_ && charaData_->scaleCount > 0) {
    bodyScaled_ = 0;
    ApplyScaleEntries(0);
  }
}

// ---- links ----

void CCharacter::LoadLinkDefs() {
  links_.count = 0;
  const CharaData* data = charaData_;
  if (!data || !data->linkEntries) return;
  for (int i = 0; i < data->linkCount; ++i) {
    LinkTriggerEntry e;
    std::memcpy(&e, data->linkEntries + i * sizeof e, sizeof e);
    // A slot outside the four link entries names nothing.
    if (e.slot < 0 || e.slot > 3 || links_.values[e.slot] != 0) continue;
    // The first entry for a slot fills it. Later entries with the same value still count, as
    // further triggers in CheckLinkTriggers.
    links_.values[e.slot] = e.value;
    links_.parameters[e.slot] = e.parameter < 0 ? 0 : e.parameter;
    // GetPendingLinkValue and CheckLinkTriggers visit only the first count slots, so the data must
    // fill the slots from 0 without gaps.
    ++links_.count;
  }
}

// A link is pending from the moment CheckLinkTriggers makes it ready until UseLinkEntry marks it
// used. 0 can stand for none because links of value 0 are not made ready.
int CCharacter::GetPendingLinkValue() const {
  for (int i = 0; i < links_.count && i < 4; ++i)
    if (links_.ready[i] && !links_.used[i]) return links_.values[i];
  return 0;
}

bool CCharacter::UseLinkEntry(int i, int* parameter) {
  // On failure the parameter is left untouched.
  if (i < 0 || i > 3 || !links_.ready[i]) return false;
  links_.used[i] = 1;
  if (parameter) *parameter = links_.parameters[i];
  return true;
}

void CCharacter::ClearLinks() {
  // Values, parameters and count stay, so the same links can become ready again.
  for (int i = 0; i < 4; ++i) links_.ready[i] = links_.used[i] = 0;
  ClearLinkTriggers();
}

void CCharacter::MarkLinkTriggered(int i) {
  // The mark is read by this character's entries with source 0 and by those of an enemy that has
  // this character as its partner with source 1.
  if (i >= 0 && i < 4) links_.triggered[i] = 1;
}
void CCharacter::ClearLinkTriggers() {
  for (std::uint8_t& t : links_.triggered) t = 0;
}
bool CCharacter::IsLinkTriggered(int i) const { return i >= 0 && i < 4 && links_.triggered[i] != 0; }

void CCharacter::CheckLinkTriggers() {
  const int n = links_.count < 4 ? links_.count : 4;
  // A ready link that has not been used blocks the search, so at most one waits at a time.
  for (int i = 0; i < n; ++i)
    if (links_.ready[i] && !links_.used[i]) return;
  const CharaData* data = charaData_;
  if (!data || !data->linkEntries) return;
  const CCharacter* partner = GetKind() == kCastEnemy ? GetLinkPartner() : nullptr;
  // Without a partner the distance counts as 1000, so an entry limited to 500 fails and one
  // limited to 1000 passes. With a partner only the horizontal distance counts.
  float distance = 1000.0f;
  std::uint32_t partnerName = 0;
  if (partner) {
    const Vec4 &a = *GetPosition(), &b = *partner->GetPosition();
    distance = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
    partnerName = partner->GetCharaHash();
  }
  // The data counts stances from 0 and the character from 1, so 0 asks for stance 1 and 1 for
  // stance 2. Other values ask for nothing.
  auto stanceOk = [](std::int32_t want, int stance) {
    return want < 0 || (want == 0 && stance == 1) || (want == 1 && stance == 2) || want > 1;
  };
  for (int i = 0; i < n; ++i) {
    if (links_.values[i] == 0 || links_.used[i] || links_.ready[i]) continue;
    for (int t = 0; t < data->linkCount; ++t) {
      LinkTriggerEntry e;
      std::memcpy(&e, data->linkEntries + t * sizeof e, sizeof e);
      // Entries with the same value are alternatives: one whose conditions all hold is enough.
      if (e.disabled > 0 || e.value != links_.values[i]) continue;
      if (e.ownName != 0 && e.ownName != GetCharaHash()) continue;
      if (e.ownKeyWord != 0 && e.ownKeyWord != work_.keyWord) continue;
      if (e.partnerName != 0 && e.partnerName != partnerName) continue;
      if (e.triggeredSource == 0 && !IsLinkTriggered(i)) continue;
      if (e.triggeredSource == 1 && !(partner && partner->IsLinkTriggered(i))) continue;
      if (e.distance >= 1 && distance > static_cast<float>(e.distance)) continue;
      if (e.ownMinEntries >= 1 && work_.stateEntryCount < e.ownMinEntries) continue;
      // A limit of 50 passes at 50 percent or less.
      if (e.ownMaxPercent >= 0 && static_cast<float>(e.ownMaxPercent) < GetHitPointPercent()) continue;
      if (!stanceOk(e.ownStance, work_.stance)) continue;
      // Only an entry that really asks something of the partner fails for want of one, so the
      // others can open for a character alone.
      const bool partnerNeeded = e.partnerMinEntries >= 1 || e.partnerMaxPercent >= 0 ||
                                 (e.partnerStance == 0 || e.partnerStance == 1);
      if (partnerNeeded) {
        if (!partner) continue;
        if (e.partnerMinEntries >= 1 && partner->GetStateChangeCount() < e.partnerMinEntries) continue;
        if (e.partnerMaxPercent >= 0 && static_cast<float>(e.partnerMaxPercent) < partner->GetHitPointPercent())
          continue;
        if (!stanceOk(e.partnerStance, partner->GetStance())) continue;
      }
      links_.ready[i] = 1;
      // One link per call, which together with the check at the top keeps a second from becoming
      // ready beside it.
      return;
    }
  }
}
