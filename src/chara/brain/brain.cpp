// The brains' frame steps. The pad brain reads player 0's pad: the left
// stick walks relative to the view, the right stick moves the lock between
// the target's points, the buttons become commands (pad_actions); held by an
// enemy, every stick turn and button press struggles. The computer brains
// keep a threat per party slot, choose a target by it, sense the situation,
// keep their body locked on within reach and run one behaviour; the scripted
// brain picks the entries of its AI block that play the body's actions.
#include "chara/brain/brain.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "chara/character.h"
#include "chara/enemy/enemy_manager.h"
#include "chara/party/party.h"
#include "core/geometry.h"
#include "core/random.h"
#include "graphics/ccamera.h"
#include "gamedata/pad_layer.h"
#include "graphics/camera/camera_manager.h"
#include "input/input.h"
#include "stage/quest_state.h"

namespace {

// Passed to the stick reads of PadControl. The struggle and constrained handlers read the raw
// stick with kRawDeadZone instead.
constexpr float kStickThreshold = 0.2f;
constexpr int kRawDeadZone = 32;
// Compared with the dot product of two unit stick directions, so a turn of more than about 26
// degrees between two frames counts.
constexpr float kStruggleTurnDot = 0.9f;
// A constrained stick with both axes inside this range is ignored and leaves the latch as it was.
// Further out, an axis below kConstrainedMin is dropped.
constexpr float kConstrainedCentre = 0.1f;
constexpr float kConstrainedMin = 0.3f;
constexpr int kHeldStatus = 4;

// Shared by all pad brains: only the local player's brain reads the pad.
std::uint8_t g_rightStickLatch = 0;

Vec4 Sub3(const Vec4& a, const Vec4& b) { return Vec4(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f); }
Vec4 Cross3(const Vec4& a, const Vec4& b) {
  return Vec4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}
// A zero vector is not caught here: 0/0 gives components that are not numbers, which
// PickTargetPoint filters out with Finite3.
Vec4 Normalised3(const Vec4& a) {
  const float l = std::sqrt(Vec3Dot(a, a));
  return Vec4(a.x / l, a.y / l, a.z / l, 0.0f);
}
bool Finite3(const Vec4& a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

// Rotation of a direction about a unit axis (Rodrigues).
Vec4 Rotate(const Vec4& v, const Vec4& axis, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  const Vec4 k = Cross3(axis, v);
  const float d = Vec3Dot(axis, v) * (1.0f - c);
  return Vec4(v.x * c + k.x * s + axis.x * d, v.y * c + k.y * s + axis.y * d, v.z * c + k.z * s + axis.z * d, 0.0f);
}

// The tolerance applies to s alone. A stick pushed straight up has s.x near 0 and so accepts
// points to the left and to the right, while an o of exactly 0 fails against a stick that leans to
// one side.
bool SameSide(float s, float o, float tolerance) {
  return (s < 0.0f && o < 0.0f) || (s > 0.0f && o > 0.0f) || std::fabs(s) <= tolerance;
}

// The direction the stick points in the view of yaw.
Vec4 StickDirection(float yaw, float x, float y) {
  // A stick of (0, -1) gives atan2(0, 1) = 0 and so points along yaw. The result has length 1
  // whatever the push, so how far the stick is tilted is lost here.
  const float a = yaw + std::atan2(-x, -y);
  return Vec4(std::sin(a), 0.0f, std::cos(a), 0.0f);
}

// Presents a character as the plain query that PickTargetPoint reads. It holds a reference, so it
// must not outlive the character.
class CharacterTargetPoints final : public TargetPointQuery {
 public:
  explicit CharacterTargetPoints(const CCharacter& c) : c_(c) {}
  int Count() const override { return c_.GetTargetCount(); }
  bool Point(int k, Vec4& out) const override { return c_.EvalTargetPoint(k, out); }
  bool PartId(int k, std::int32_t* id) const override { return c_.GetTargetPartId(k, id); }
  float PartGauge(std::int32_t id, bool* found) const override {
    // A negative index means that no part has this id. The returned gauge then has no meaning, and
    // callers must look at found first.
    const int part = c_.FindGauge(static_cast<std::uint32_t>(id));
    *found = part >= 0;
    return c_.GetGauge(part);
  }

 private:
  const CCharacter& c_;
};

}  // namespace

// Turns the line of sight onto -z, so that a point's offset from the locked one can be read as
// screen x and y, then keeps the point whose offset makes the smallest angle with the stick.
int PickTargetPoint(const TargetPointQuery& target, int point, const Vec4& eye, const Vec4& rightStick) {
  Vec4 p;
  if (!target.Point(point, p)) return -1;
  const Vec4 v = Normalised3(Sub3(p, eye));
  const Vec4 forward(0.0f, 0.0f, -1.0f, 0.0f);
  // The view turned so that the line of sight to the locked point runs
  // along -z: x is then right on screen and y up.
  Vec4 axis = Cross3(v, forward);
  float angle = 0.0f;
  // A sight that already runs along -z gives a zero axis that cannot be normalised, so directions
  // are then used unturned.
  const bool turned = Finite3(axis) && Vec3Dot(axis, axis) > 1e-12f;
  if (turned) {
    axis = Normalised3(axis);
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives no
    // number; the clamp prevents that.
    angle = std::acos(std::clamp(Vec3Dot(v, forward), -1.0f, 1.0f));
  }
  auto turn = [&](const Vec4& d) { return turned ? Rotate(d, axis, angle) : d; };
  const Vec4 sight = turn(v);
  // Pad y is negative upward while the turned view has y up, so a push of (0, -1) becomes (0, 1).
  // The stick must not be zero, which PadControl ensures by calling only when there is a reading.
  const Vec4 s = Normalised3(Vec4(rightStick.x, -rightStick.y, 0.0f, 0.0f));
  const int n = target.Count();
  // Larger than acos can return (at most about 3.14), so the first point that passes the tests is
  // taken.
  float best = 100.0f;
  int bestPoint = -1;
  std::int32_t part = 0;
  // Starts at 1 to leave out the locked point and goes round the ring: with 4 points and point 2
  // locked it visits 3, 0, 1. On equal angles the point visited first stays.
  for (int i = 1; i < n; ++i) {
    const int k = (point + i) % n;
    std::int32_t id = 0;
    if (target.PartId(k, &id)) part = id;
    // A point on a broken part is no target; one whose id names no part
    // counts as live.
    bool found = false;
    const float gauge = target.PartGauge(part, &found);
    if (found && gauge <= 0.0f) continue;
    Vec4 q;
    if (!target.Point(k, q)) continue;
    const Vec4 e = turn(Normalised3(Sub3(q, eye)));
    Vec4 o = Sub3(e, sight);
    o.z = 0.0f;
    o = Normalised3(o);
    // A point in exactly the same direction as the locked one has no offset to normalise and is
    // skipped.
    if (!Finite3(o)) continue;
    const float a = std::acos(std::clamp(Vec3Dot(s, o), -1.0f, 1.0f));
    // The angle alone is not enough: the point must lie in the stick's quadrant. With the stick at
    // (0.71, 0.71), an offset of (-0.1, 0.99) is only about 51 degrees away but is refused,
    // because its x has the other sign.
    if (!SameSide(s.x, o.x, 0.0001f) || !SameSide(s.y, o.y, 0.00001f)) continue;
    if (std::fabs(best) > std::fabs(a)) {
      best = a;
      bestPoint = k;
    }
  }
  return bestPoint;
}

// After this, a right stick already out of its dead zone counts as a new flick at the next normal
// control step.
void CBrainPad::ClearRightStickLatch() { g_rightStickLatch = 0; }

// Clears the owner and the camera manager, so SetOwner and SetCameraManager must come after it.
// The shared right-stick latch is left alone.
void CBrainPad::Init() {
  CBrainBase::Init();
  camera_ = nullptr;
  cameraYaw_ = 0.0f;
  stickLatch_ = 0;
  mode_ = kPadNormal;
  previousRightStick_ = previousLeftStick_ = Vec4(0, 0, 0, 0);
  actions_ = PadActionMemory{};
  inputLockout_ = 0;
}

void CBrainPad::Reset() { inputLockout_ = kInputLockoutFrames; }

void CBrainPad::Update(float) {
  if (!owner_) return;
  // Counts one per call whatever the step, and before the remote test, so the lockout also runs
  // down on a remote brain.
  if (inputLockout_ > 0) --inputLockout_;
  if (remote_) return;
  switch (mode_) {
    case kPadNormal:
    case kPadNoCameraTurn: PadControl(); break;
    case kPadStruggle: StruggleControl(); break;
    case kPadConstrained: ConstrainedControl(); break;
    case kPadIdle: IdleControl(); break;
    default: break;
  }
}

// Only the normal modes and the struggle are exchanged; constrained, idle, ignored and menu modes
// stay even when the owner is held. A struggle that began in kPadNoCameraTurn ends in kPadNormal.
void CBrainPad::UpdateMode() {
  if (!owner_) return;
  const bool held = owner_->TestStatusBit(kHeldStatus);
  if ((mode_ == kPadNormal || mode_ == kPadNoCameraTurn) && held)
    mode_ = kPadStruggle;
  else if (mode_ == kPadStruggle && !held)
    mode_ = kPadNormal;
}

float CBrainPad::ViewYaw() const {
  Vec4 eye(0, 0, 0, 0), target(0, 0, 0, 0);
  if (CCamera* camera = camera_ ? camera_->GetActiveCamera() : nullptr) {
    camera->GetEye(eye);
    camera->GetTarget(target);
  }
  // Height is ignored, so looking up or down does not change the yaw. Without a camera both points
  // are zero and atan2(0, 0) gives yaw 0, the world's +z.
  return std::atan2(target.x - eye.x, target.z - eye.z);
}

void CBrainPad::PadControl() {
  Vec4 stick(0, 0, 0, 0);
  const bool hasStick = GetLeftStick(&stick, kStickThreshold);
  owner_->PushStickAngle(stick);
  Vec4 direction(0, 0, 0, 0);
  // In this mode the stick vector goes to the character as it is, neither turned by the view nor
  // brought to length 1.
  if (hasStick && mode_ == kPadNoCameraTurn) {
    direction = stick;
  } else if (hasStick) {
    // These defaults stand when there is no camera manager; they count as a plain back camera, so
    // the yaw is read again on each step.
    CameraMode cameraMode = kCameraBack;
    unsigned char overridden = 0;
    if (camera_) camera_->GetActiveCamera(&cameraMode, &overridden);
    // The back and lock-on cameras turn with the player, so the stick
    // follows them; the others keep the direction of the moment the stick
    // was pushed, so that a cut to another view does not turn the walk.
    if (!stickLatch_ || (cameraMode == kCameraBack && !overridden) || cameraMode == kCameraLockOn)
      cameraYaw_ = ViewYaw();
    stickLatch_ = 1;
    direction = StickDirection(cameraYaw_, stick.x, stick.y);
  } else {
    // Letting the stick go forgets the held yaw, so the next push takes the view of its own
    // moment.
    stickLatch_ = 0;
  }

  CCast* lockTarget = nullptr;
  const bool lockActive = owner_->GetLockOn(&lockTarget, nullptr);
  Vec4 rightStick(0, 0, 0, 0);
  const bool hasRightStick = GetRightStick(&rightStick, kStickThreshold);
  // The latch gives one change of point per flick: the stick must come back inside the threshold
  // before it can move the lock again.
  if (lockActive && hasRightStick && !g_rightStickLatch) SwitchTargetPoint(&rightStick);
  // Follows the stick with or without a lock. A stick already held out when a lock begins
  // therefore does not move the point until it has been released.
  g_rightStickLatch = hasRightStick ? 1 : 0;

  const PadActionFrame frame = DecodePadFrame(lockActive, GetOnlineFlag(), inputLockout_);
  ApplyPadActions(*owner_, actions_, frame, camera_);
  if (hasStick) owner_->RequestMove(direction);
  FinishPadActions(actions_, frame.held, hasStick || hasRightStick);
}

void CBrainPad::SwitchTargetPoint(const Vec4* rightStick) {
  CCast* cast = nullptr;
  int point = 0;
  owner_->GetLockOn(&cast, &point);
  // A lock on something that is not a character has no points to choose from, so the lock stays as
  // it is.
  CCharacter* target = FilterCharacterCast(cast);
  if (!target) return;
  Vec4 eye(0, 0, 0, 0);
  CameraManager* manager = owner_->GetCameraManager();
  if (CCamera* camera = manager ? manager->GetActiveCamera() : nullptr) camera->GetEye(eye);
  const int next = PickTargetPoint(CharacterTargetPoints(*target), point, eye, *rightStick);
  // A result of -1 means that no point lies that way, and the current point is kept.
  if (next >= 0) owner_->SetLockOnTarget(target, next);
}

void CBrainPad::StruggleControl() {
  // Every turn of a stick and every face or direction button pressed works
  // the character loose.
  auto stick = [&](int which, Vec4& previous) {
    Vec4 r(0, 0, 0, 0);
    if (!ReadStick(&r, which, kRawDeadZone)) {
      // The readings below have z = 0, so their dot product with this vector is 0. The first push
      // out of the dead zone thus counts as a turn, whatever its direction.
      previous = Vec4(0, 0, 1, 0);
      return;
    }
    r = Normalised3(Vec4(r.x, r.y, 0.0f, 0.0f));
    // Compared with the previous frame, not with the last turn that counted: a jump of 30 degrees
    // (dot 0.87) struggles, while a steady roll of 10 degrees a frame (dot 0.98) never does.
    if (Vec3Dot(previous, r) < kStruggleTurnDot) owner_->Struggle();
    previous = r;
  };
  stick(1, previousRightStick_);
  stick(0, previousLeftStick_);
  const ButtonMask t = InputTriggered();
  // Two face buttons in one frame count once, but the face and direction groups count apart. With
  // both sticks, one frame can give up to four struggles.
  if (t & (kButtonTriangle | kButtonCircle | kButtonCross | kButtonSquare)) owner_->Struggle();
  if (t & (kButtonUp | kButtonRight | kButtonDown | kButtonLeft)) owner_->Struggle();
}

void CBrainPad::ConstrainedControl() {
  Vec4 s(0, 0, 0, 0);
  bool valid = ReadStick(&s, 0, kRawDeadZone);
  // Returns without clearing the latch, so a stick that passes through the centre keeps the yaw it
  // was pushed with.
  if (valid && std::fabs(s.x) <= kConstrainedCentre && std::fabs(s.y) <= kConstrainedCentre) return;
  Vec4 m = s;
  // Dropping the weaker axis straightens the walk: (0.25, -0.8) becomes (0, -0.8). A push of (0.2,
  // 0.2) loses both axes and counts as released.
  if (std::fabs(m.x) < kConstrainedMin) m.x = 0.0f;
  if (std::fabs(m.y) < kConstrainedMin) m.y = 0.0f;
  if (m.x == 0.0f && m.y == 0.0f) valid = false;
  if (!valid) {
    stickLatch_ = 0;
    return;
  }
  // The yaw is taken once per push, whatever the camera mode, and held until the latch clears.
  if (!stickLatch_) cameraYaw_ = ViewYaw();
  owner_->RequestMove(StickDirection(cameraYaw_, m.x, m.y));
  stickLatch_ = 1;
}

// ---- the computer brains ----

namespace {

constexpr float kPiF = 3.1415927f;
constexpr float kTwoPiF = 6.2831855f;
// Stands for the distance when there is no target, so that tests for a near target fail.
constexpr int kNoTargetDistance = 10000000;

bool DefaultSlotIsActive(int slot) { return PartySlotIsActive(slot); }
CCharacter* DefaultSlotCharacter(int slot) { return PartySlotGetCast(slot); }
CCamera* DefaultActiveCamera() { return PartyGetActiveCamera(); }
CCharacter* DefaultNearestEnemy(const Vec4& point) {
  const EnemyManager* enemies = GetEnemyManager();
  return enemies ? enemies->FindNearest(point) : nullptr;
}

const AiWorldQueries kDefaultAiQueries = {DefaultSlotIsActive, DefaultSlotCharacter, DefaultActiveCamera,
                                          DefaultNearestEnemy};
// One table for all computer brains. SetAiWorldQueries fills every entry, so the brains call them
// without a null test.
AiWorldQueries g_aiQueries = kDefaultAiQueries;

// A non-negative draw of the shared generator, which callers take modulo a
// count.
int RandomPositive() { return static_cast<int>(GetRandomGen().Next32() & 0x7FFFFFFFu); }

bool InAny(const CCharacter& c, std::initializer_list<std::pair<int, int>> states) {
  for (const auto& [state, sub] : states)
    if (c.IsInState(state, sub)) return true;
  return false;
}

// Adds whole turns until x is not negative.
float WrapNonNegative(float x) {
  // For x = -7, 7 / 6.28 rounds up to 2 turns and gives about 5.57. The second test catches a
  // result that rounding leaves just below zero. Values that are not negative pass unchanged, even
  // above a full turn.
  if (x < 0.0f) x += kTwoPiF * std::ceil(-x / kTwoPiF);
  if (x < 0.0f) x += kTwoPiF;
  return x;
}

}  // namespace

// The entries are copied, so the caller's table need not live on. Each null entry falls back by
// itself, which lets a caller replace a single query.
void SetAiWorldQueries(const AiWorldQueries* queries) {
  const AiWorldQueries& q = queries ? *queries : kDefaultAiQueries;
  g_aiQueries.partySlotIsActive = q.partySlotIsActive ? q.partySlotIsActive : DefaultSlotIsActive;
  g_aiQueries.partySlotCharacter = q.partySlotCharacter ? q.partySlotCharacter : DefaultSlotCharacter;
  g_aiQueries.activeCamera = q.activeCamera ? q.activeCamera : DefaultActiveCamera;
  g_aiQueries.nearestEnemy = q.nearestEnemy ? q.nearestEnemy : DefaultNearestEnemy;
}

void CBrainAI::Init() {
  CBrainBase::Init();
  enabled_ = 1;
  behaviourLimit_ = behaviourTime_ = timeOnTarget_ = 0.0f;
  target_ = nullptr;
  targetCharacter_ = nullptr;
  targetPosition_ = toTarget_ = direction_ = Vec4(0, 0, 0, 0);
  distance_ = 0.0f;
  behaviour_ = previousBehaviour_ = kAiFaceTarget;
  sense_ = 0;
  distanceBand_ = 0;
  // Sense takes the first limit above the distance: 800 falls in band 2. The fifth value is the
  // limit of the in-range flag, not a band.
  const float limits[5] = {350.0f, 650.0f, 1000.0f, 3000.0f, 10000.0f};
  std::copy(limits, limits + 5, bandLimits_);
  // No distance is below 0, so until a derived brain sets this, Act never finds the target within
  // reach.
  engageDistance_ = 0.0f;
  referencePosition_ = jumpStart_ = Vec4(0, 0, 0, 0);
  std::fill(threat_, threat_ + kThreatSlots, 0.0f);
}

// Band limits, engage distance and the last direction and distance survive a reset; Init is what
// sets them back.
void CBrainAI::Reset() {
  behaviour_ = previousBehaviour_ = kAiFaceTarget;
  sense_ = 0;
  distanceBand_ = 0;
  behaviourLimit_ = behaviourTime_ = timeOnTarget_ = 0.0f;
  std::fill(threat_, threat_ + kThreatSlots, 0.0f);
  SetTarget(nullptr);
}

// The order matters: UpdateTarget fills the distance and direction that Sense reads, Sense the
// flags that planning reads, and planning the behaviour that Act runs. A skipped frame also stops
// the threat decay and the clocks.
void CBrainAI::Update(float step) {
  if (!enabled_ || !owner_ || owner_->IsAltUpdate() || owner_->GetThinkLock() || remote_) return;
  UpdateTarget(step);
  Sense();
  Plan(step);
  Act();
}

// Sets both pointers together. targetCharacter_ can be null while target_ is not, so character
// queries must test the former.
void CBrainAI::SetTarget(CCast* target) {
  target_ = target;
  targetCharacter_ = FilterCharacterCast(target);
}

void CBrainAI::AddThreat(int amount, CCast* attacker) {
  // A hit without an attacker must not match an empty slot.
  if (!attacker) return;
  for (int i = 0; i < kThreatSlots; ++i) {
    if (g_aiQueries.partySlotCharacter(i) != attacker) continue;
    // The sum stays within 0 and 150: 140 plus 30 gives 150, and a negative amount cannot take it
    // below 0. An attacker in no slot changes nothing.
    threat_[i] = std::clamp(threat_[i] + static_cast<float>(amount), 0.0f, kThreatMax);
    return;
  }
}

void CBrainAI::SetThreatBlock(const std::int32_t block[kThreatSlots]) {
  for (int i = 0; i < kThreatSlots; ++i) threat_[i] = static_cast<float>(block[i]);
}

void CBrainAI::GetThreatBlock(std::int32_t block[kThreatSlots]) const {
  // The fraction is cut off, so 12.97 is handed out as 12 and a round trip through the block can
  // lower a threat by nearly 1.
  for (int i = 0; i < kThreatSlots; ++i) block[i] = static_cast<std::int32_t>(threat_[i]);
}

// Uses the codes of the scripted brain's FindFollowUp. It never gives 1, so IsFollowUpOneReady
// stays false unless a derived brain overrides this.
int CBrainAI::GetFollowUpIndex() const { return targetCharacter_ ? -2 : -1; }

void CBrainAI::UpdateTarget(float step) {
  // A full threat of 150 takes about 5000 calls to fade to nothing.
  for (float& t : threat_) t = std::max(t - kThreatDecay, 0.0f);
  CCharacter* candidate = nullptr;
  // A target is kept without a new choice while its kind is below 10 and the keep time has not run
  // out.
  if (target_ && target_->GetKind() < 10 && timeOnTarget_ < kTargetKeepTime) {
    candidate = targetCharacter_;
  } else {
    const int kind = owner_->GetKind();
    // A player-side brain takes the nearest enemy and ignores threat. Kinds 1 and 6 to 9 choose by
    // threat; any other kind gets no new candidate and so loses its target.
    if (kind == kCastPlayer) {
      candidate = g_aiQueries.nearestEnemy(*owner_->GetPosition());
    } else if (kind == 1 || (kind >= 6 && kind <= 9)) {
      // Every slot that reaches the best threat so far joins the list, and
      // the list is not emptied when the best rises: the earlier slots keep
      // their chance.
      float best = -1.0f;
      // Threats of 5, 3, 9 and 9 put slots 0, 2 and 3 on the list. A slot joins at most once, so
      // the list cannot overflow.
      int list[kThreatSlots];
      int n = 0;
      for (int i = 0; i < kThreatSlots; ++i) {
        const CCharacter* c = g_aiQueries.partySlotIsActive(i) ? g_aiQueries.partySlotCharacter(i) : nullptr;
        // Inactive or empty slots and characters whose gauge 0 is used up are passed over, however
        // high their threat.
        if (!c || c->GetGauge(0) <= 0.0f) continue;
        if (threat_[i] >= best) {
          best = threat_[i];
          list[n++] = i;
        }
      }
      // With no slot on the list, slot 0 is asked for; the defeat test below can still turn its
      // character down.
      candidate = g_aiQueries.partySlotCharacter(n > 0 ? list[GameRand() % n] : 0);
    }
  }
  timeOnTarget_ += step;
  if (candidate && candidate->IsDefeated()) candidate = nullptr;
  // Without a candidate the old distance, offset and direction stay in place, so code that needs a
  // real target must test targetCharacter_ as well.
  if (candidate) {
    if (candidate != target_) {
      // The clock starts over only when one target replaces another, not when the first is found.
      if (target_) timeOnTarget_ = 0.0f;
      owner_->SetLockOnTarget(candidate, 0);
    }
    const Vec4& own = *owner_->GetPosition();
    targetPosition_ = *candidate->GetPosition();
    toTarget_ = Vec4(targetPosition_.x - own.x, targetPosition_.y - own.y, targetPosition_.z - own.z, 0.0f);
    const float length = std::sqrt(Vec3Dot(toTarget_, toTarget_));
    // Standing on the target gives no direction: the last one is kept.
    if (length > 0.0f && std::isfinite(length))
      direction_ = Vec4(toTarget_.x / length, toTarget_.y / length, toTarget_.z / length, 0.0f);
    // Height is left out here but not in direction_: an offset of (300, 400, 0) gives a distance
    // of 300, although the full length is 500.
    distance_ = std::sqrt(toTarget_.x * toTarget_.x + toTarget_.z * toTarget_.z);
  }
  // The owner hands the target back through SetTarget.
  SetTarget(candidate);
  owner_->SetLockOnTarget(candidate, 0);
}

void CBrainAI::Sense() {
  sense_ = 0;
  if (CCamera* camera = g_aiQueries.activeCamera()) {
    Vec4 eye, angles;
    camera->GetEye(eye);
    camera->GetAngles(angles);
    const Vec4& own = *owner_->GetPosition();
    const Vec4 v(own.x - eye.x, own.y - eye.y, own.z - eye.z, 0.0f);
    // The owner's offset from the eye projected on the camera's horizontal heading: positive in
    // front, negative behind.
    const float along = v.x * std::sin(angles.y) + v.z * std::cos(angles.y);
    if (along > 1.0f - angles.y / kPiF) sense_ |= kAiSenseInView;
  }
  const std::int32_t bandFlags[4] = {kAiSenseBand0, kAiSenseBand1, kAiSenseBand2, kAiSenseBand3};
  // At most one band flag is set. Beyond the fourth limit none is, and distanceBand_ keeps the
  // value of an earlier frame.
  for (int band = 0; band < 4; ++band) {
    if (distance_ < bandLimits_[band]) {
      sense_ |= bandFlags[band];
      distanceBand_ = band;
      break;
    }
  }
  if (distance_ < bandLimits_[4]) sense_ |= kAiSenseInRange;
  // The target must differ by more than half the body's height to count as above or below: for a
  // body of 200, an offset of 90 is still level.
  const float half = owner_->GetBodyHeight() / 2.0f;
  if (toTarget_.y > half)
    sense_ |= kAiSenseTargetAbove;
  else if (toTarget_.y < -half)
    sense_ |= kAiSenseTargetBelow;
  const CCharacter& o = *owner_;
  if (o.GetStance() == 2) sense_ |= kAiSenseAir;
  if (o.IsInState(6, -1)) sense_ |= kAiSenseReaction;
  if (InAny(o, {{6, 36}, {6, 39}})) sense_ |= kAiSenseDown;
  if (InAny(o, {{6, 13}, {6, 37}, {6, 40}})) sense_ |= kAiSenseGettingUp;
  if (targetCharacter_) {
    if (InAny(*targetCharacter_, {{6, 36}, {6, 39}})) sense_ |= kAiSenseTargetDown;
    if (targetCharacter_->IsDefeated()) sense_ |= kAiSenseTargetDefeated;
  }
  if (o.IsInState(4, 1)) sense_ |= kAiSenseJumpRising;
  if (o.IsInState(4, 3)) sense_ |= kAiSenseJumpFalling;
  if (o.IsInState(6, -1) && o.CanChangeState(5, -1)) sense_ |= kAiSenseCanAirDash;
}

void CBrainAI::Act() {
  if (target_) {
    if (distance_ < engageDistance_ && target_->GetKind() < 10) {
      if (targetCharacter_ && !owner_->GetLockOn(nullptr, nullptr)) owner_->LockOn(targetCharacter_);
    } else if (owner_->GetLockOn(nullptr, nullptr)) {
      // Out of reach, the target is dropped together with an existing lock. Without a lock it
      // stays, so a distant target can still be chased.
      owner_->ReleaseLockOn();
      SetTarget(nullptr);
    }
  }
  // Planners just assign behaviour_. The change is noticed here, and the clock restarts before the
  // new behaviour first runs.
  if (behaviour_ != previousBehaviour_) {
    behaviourTime_ = 0.0f;
    previousBehaviour_ = behaviour_;
    if (behaviour_ == kAiChase) referencePosition_ = *owner_->GetPosition();
  }
  bool done = false;
  switch (behaviour_) {
    case kAiFaceTarget: done = FaceTarget(); break;
    case kAiPause: done = Pause(); break;
    case kAiChase: done = Chase(); break;
    case kAiAttack: done = Attack(); break;
    case kAiAirRecover: done = AirRecover(); break;
    default: break;
  }
  if (done) EndBehaviour();
  // Added after the behaviour has run, so its first run sees a time of 0. The time comes from the
  // stage, not from Update's step.
  behaviourTime_ += GetStageFrameTime();
}

// Goes back to facing the target for a random time of up to 60. With StartPause, which waits 15 to
// 90, it makes the brain alternate between turning and standing.
void CBrainAI::EndBehaviour() {
  behaviour_ = kAiFaceTarget;
  behaviourLimit_ = GetRandomGen().RangeF(0.0f, 60.0f);
}

void CBrainAI::StartPause() {
  behaviour_ = kAiPause;
  behaviourLimit_ = GetRandomGen().RangeF(15.0f, 90.0f);
}

bool CBrainAI::FaceTarget() {
  // In the far and very far bands the body neither turns nor goes on to a pause, but Act keeps the
  // clock running. On coming nearer, the time may already be up.
  if (distanceBand_ == 2 || distanceBand_ == 3) return false;
  if (behaviourTime_ > behaviourLimit_)
    StartPause();
  else
    owner_->RequestTurn(direction_);
  return false;
}

bool CBrainAI::Pause() {
  if (behaviourTime_ > behaviourLimit_) EndBehaviour();
  return false;
}

bool CBrainAI::Chase() {
  CCharacter& o = *owner_;
  const Vec4& own = *o.GetPosition();
  if (o.IsInState(3, -1)) {
    // The clock (and the stuck test's reference) start over after an attack.
    behaviourTime_ = 0.0f;
    referencePosition_ = own;
    return false;
  }
  // Ends the chase when the second trigger pair of the running entry passes (index 1).
  if (IsFollowUpOneReady()) return true;
  const bool jumpTop = InAny(o, {{4, 3}, {4, 6}});
  // The jump command takes no direction: the body jumps the way it faces.
  if (HasSense(kAiSenseTargetAbove) && jumpTop) o.RequestJump();
  const bool offLevel = (sense_ & (kAiSenseTargetAbove | kAiSenseTargetBelow)) != 0;
  // About one frame in 30 tries a jump while the target is off level. The start point is kept for
  // the test at the top of the jump.
  if (offLevel && RandomPositive() % 30 == 0) {
    o.RequestJump();
    jumpStart_ = own;
  } else if (HasSense(kAiSenseTargetBelow) && InAny(o, {{4, 2}, {4, 3}})) {
    o.RequestJump();
  } else if (jumpTop) {
    // At the top of a jump that has hardly moved, it jumps again. The test adds both axes: 10
    // along x and 15 along z make 25, which is below 30.
    if (std::fabs(own.x - jumpStart_.x) + std::fabs(own.z - jumpStart_.z) < 30.0f) o.RequestJump();
  } else if (behaviourTime_ >= 5.0f) {
    const float dx = referencePosition_.x - own.x, dy = referencePosition_.y - own.y, dz = referencePosition_.z - own.z;
    const float speed = o.GetMoveSpeed();
    // Squares are compared to avoid a root. With a speed of 12 and only 5 covered since the
    // reference point, 144 > 25 means the body is stuck, and it jumps.
    if (speed * speed > dx * dx + dy * dy + dz * dz) o.RequestJump();
  }
  o.RequestMove(direction_);
  return false;
}

bool CBrainAI::Attack() {
  if (targetCharacter_) owner_->LockOn(targetCharacter_);
  // The attack is over once the body has left state 3; a body without an action table ends it at
  // once.
  return !owner_->IsInState(3, -1) || !owner_->HasActionTable();
}

bool CBrainAI::AirRecover() {
  if (!owner_->IsInState(5, -1)) return true;
  owner_->RequestMove(direction_);
  return false;
}

// ---- the scripted brain ----

void CScriptAI::Init() {
  CBrainAI::Init();
  // Init unbinds the block, so SetScript has to come after it.
  block_ = nullptr;
  currentEntry_ = -1;
  ClearTriggerClocks();
}

// The block and level stay bound, so the script starts again from no running entry.
void CScriptAI::Reset() {
  CBrainAI::Reset();
  enabled_ = 1;
  currentEntry_ = -1;
  currentKey_ = 0;
  ClearTriggerClocks();
}

void CScriptAI::ClearTriggerClocks() {
  for (auto& f : triggerClocks_) f[0] = f[1] = 0.0f;
}

void CScriptAI::SetScript(const AiBlock* block, int level, bool nearEngage) {
  block_ = block;
  // There is one level record per level from level 1 on and 100 of them.
  level_ = std::clamp(level, 1, kMaxLevel);
  // Without a block the distances set earlier stay in force.
  if (!block) return;
  const AiDistances d = GetAiDistances(*block);
  const float nearD = static_cast<float>(d.nearDistance), midD = static_cast<float>(d.midDistance),
              farD = static_cast<float>(d.farDistance);
  bandLimits_[0] = nearD;
  bandLimits_[1] = midD;
  bandLimits_[2] = farD;
  // Distances of 300, 600 and 1000 give limits of 300, 600, 1000, 2000 and 101000. The last makes
  // practically any distance count as in range.
  bandLimits_[3] = 2.0f * farD;
  bandLimits_[4] = farD + 100000.0f;
  engageDistance_ = nearEngage ? nearD : midD;
}

void CScriptAI::Update(float step) {
  if (!enabled_ || !owner_ || owner_->IsAltUpdate() || owner_->GetThinkLock() || owner_->GetGauge(0) <= 0.0f || remote_)
    return;
  // The entry ends once the body has left its action.
  if (currentEntry_ >= 0 && owner_->GetActionNumber() != GetAiEntryRecord(Block(), currentEntry_).action)
    currentEntry_ = -1;
  UpdateTarget(step);
  // Without a block nothing is sensed or decided, but Act still runs the current behaviour on the
  // target.
  if (block_) {
    airRecoverClock_ += step;
    Sense();
    ScriptStep(step);
  }
  Act();
}

void CScriptAI::ScriptStep(float step) {
  if (currentEntry_ >= 0) {
    const AiEntryRecord e = GetAiEntryRecord(Block(), currentEntry_);
    const int distance = static_cast<int>(distance_);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 2; ++j) {
        float& clock = triggerClocks_[i][j];
        // Type 1 adds up time since the clocks were cleared; types 2 and 3 overwrite the clock
        // with the current distance. Without a target, type 2 gets a huge value and type 3 gets 0,
        // so that "at most" and "at least" tests with ordinary bounds both fail.
        switch (e.triggers[i][j].type) {
          case 1: clock += step; break;
          case 2:
            clock = targetCharacter_ ? static_cast<float>(distance) : static_cast<float>(kNoTargetDistance);
            break;
          case 3: clock = targetCharacter_ ? static_cast<float>(distance) : 0.0f; break;
          default: break;
        }
      }
  }
  // The recovery is for a body in its reaction, where no other decision is
  // taken: it is tried before that gate, or it could never start.
  if (TryAirRecover()) return;
  if (ReadyToDecide()) Decide();
}

bool CScriptAI::ReadyToDecide() const {
  // A body in state 0 may decide at once, even when the running entry has no trigger firing.
  if (owner_->IsInState(0, -1)) return true;
  if (HasSense(kAiSenseReaction)) return false;
  // A running entry holds on until one of its follow-ups fires; -1, for no entry, passes on to the
  // next test.
  if (FindFollowUp() == -2) return false;
  if (currentEntry_ < 0) return true;
  int state = -1, sub = -1;
  // Even with a follow-up ready, an entry whose action belongs to states 5 to 9 is not
  // interrupted.
  if (owner_->FindStateOfAction(GetAiEntryRecord(Block(), currentEntry_).action, &state, &sub) && state >= 5 &&
      state <= 9)
    return false;
  return true;
}

bool CScriptAI::TryAirRecover() {
  if (!HasSense(kAiSenseCanAirDash) || airRecoverClock_ <= kAirRecoverPeriod || owner_->IsDefeated() ||
      owner_->GetTimeSinceHit() <= 10.0f)
    return false;
  // One try per period: the clock restarts whether or not the chance hits.
  airRecoverClock_ = 0.0f;
  // Levels start at 1 and records at 0; SetScript's clamp keeps the index within 0 to 99.
  const AiLevelRecord r = GetAiLevelRecord(Block(), level_ - 1);
  // The draw is 0 to 99, so a chance of 30 lets 0 to 29 through and a chance of 0 never succeeds.
  if (RandomPositive() % 100 >= r.words[AiLevelRecord::kAirRecoverChance]) return false;
  currentEntry_ = -1;
  StartAirRecover();
  return true;
}

void CScriptAI::Decide() {
  // Reached from ScriptStep, this cannot roll twice in a frame: a missed chance has just set the
  // clock to 0. It matters when Decide is called on its own.
  if (TryAirRecover()) return;
  const int f = FindFollowUp();
  int chosen = -1;
  // Status bits 2 and 3 bar follow-ups but not a fresh start from the first entry that fits.
  if (!owner_->TestStatusBit(3) && !owner_->TestStatusBit(2) && currentEntry_ >= 0 && f >= 0) {
    const int k = GetAiEntryRecord(Block(), currentEntry_).next[f];
    const int next = k >= 0 ? FindEntryByKey(k) : -1;
    if (next >= 0 && CheckEntry(next, true, true, true)) chosen = k;
  }
  // Also the fallback when a follow-up fired but its entry is missing or refused. With -2 the
  // running entry still waits, so nothing new is started.
  if (chosen == -1 && f != -2) chosen = FindFirstEntry();
  if (chosen != -1) StartEntry(chosen);
  SetBehaviourFromEntry();
}

void CScriptAI::StartAirRecover() {
  owner_->RequestJump();
  behaviour_ = kAiAirRecover;
}

// The clamp keeps every loop over the entries inside the record array, whatever count the block
// holds.
int CScriptAI::EntryCount() const { return std::clamp(Block().count, 0, kAiRecords); }

// Without a block the brain reads one of zeros: no entries, level records of
// zeros.
const AiBlock& CScriptAI::Block() const {
  static const AiBlock kEmpty{};
  return block_ ? *block_ : kEmpty;
}

// Where two entries share a key, the first one is found.
int CScriptAI::FindEntryByKey(int key) const {
  for (int i = 0; i < EntryCount(); ++i)
    if (GetAiEntryRecord(Block(), i).key == key) return i;
  return -1;
}

int CScriptAI::FindFollowUp() const {
  if (currentEntry_ < 0) return -1;
  const AiEntryRecord e = GetAiEntryRecord(Block(), currentEntry_);
  for (int i = 0; i < 3; ++i) {
    bool any = false, pass = true;
    for (int j = 0; j < 2 && pass; ++j) {
      const AiCondition& t = e.triggers[i][j];
      // Types outside 1 to 9 are empty places: they neither pass nor fail, and a follow-up made up
      // of nothing else never fires.
      if (t.type < 1 || t.type > 9) continue;
      any = true;
      pass = TestTrigger(t, triggerClocks_[i][j]);
    }
    // The lowest index wins when several pass. A type 5 trigger draws again on each call, so two
    // calls in one frame may disagree.
    if (any && pass) return i;
  }
  return -2;
}

int CScriptAI::FindFirstEntry() const {
  // The order in the block is the priority: the first entry that passes hides those after it.
  for (int i = 0; i < EntryCount(); ++i)
    if (CheckEntry(i, true, false, true)) return GetAiEntryRecord(Block(), i).key;
  return -1;
}

bool CScriptAI::CheckEntry(int index, bool testConditions, bool asFollowUp, bool testAction) const {
  const AiEntryRecord e = GetAiEntryRecord(Block(), index);
  if (testConditions) {
    // The distance is cut to a whole number, so 299.9 still passes an upper bound of 299.
    const int distance = targetCharacter_ ? static_cast<int>(distance_) : kNoTargetDistance;
    for (const AiCondition& c : e.conditions)
      if (!TestCondition(c, asFollowUp, distance, level_ - 1)) return false;
  }
  return !testAction || CanStartAction(e.action);
}

bool CScriptAI::CanStartAction(int action) const {
  int state = -1, sub = -1;
  if (!owner_->FindStateOfAction(action, &state, &sub)) return false;
  // In these three states no entry can start; in (0, 6) the body must first finish its motion.
  if (InAny(*owner_, {{0, 3}, {0, 4}, {0, 5}})) return false;
  return !owner_->IsInState(0, 6) || owner_->IsActionMotionFinished(0.0f);
}

void CScriptAI::StartEntry(int key) {
  const int index = FindEntryByKey(key);
  if (index < 0) return;
  const AiEntryRecord e = GetAiEntryRecord(Block(), index);
  // When the body already plays the action, only the entry changes: the motion is not restarted
  // and the trigger clocks run on.
  if (owner_->GetActionNumber() != e.action) {
    owner_->PlayActionIfFree(e.action, 0);
    ClearTriggerClocks();
  }
  // Set whether or not the body took the action. If it did not, the next Update sees another
  // action number and ends the entry.
  currentEntry_ = index;
  currentKey_ = key;
}

void CScriptAI::SetBehaviourFromEntry() {
  if (currentEntry_ < 0) return;
  int state = -1, sub = -1;
  if (!owner_->FindStateOfAction(GetAiEntryRecord(Block(), currentEntry_).action, &state, &sub)) return;
  switch (state) {
    case 0: behaviour_ = kAiFaceTarget; break;
    case 1: behaviour_ = kAiChase; break;
    // State 2 splits by its sub-state: 2 faces the target, the others chase. States above 3 leave
    // the behaviour as it was.
    case 2: behaviour_ = sub == 2 ? kAiFaceTarget : kAiChase; break;
    case 3: behaviour_ = kAiAttack; break;
    default: break;
  }
}

float CScriptAI::ThinkInterval() const {
  const AiLevelRecord r = GetAiLevelRecord(Block(), level_ - 1);
  const bool air = HasSense(kAiSenseAir);
  if (HasSense(kAiSenseReaction))
    return static_cast<float>(r.words[air ? AiLevelRecord::kReactionAirThink : AiLevelRecord::kReactionGroundThink]);
  // With no band flag the last column is used. In the air and in band 1 the word read is kAirThink
  // + 1.
  const int band = HasSense(kAiSenseBand0) ? 0 : HasSense(kAiSenseBand1) ? 1 : HasSense(kAiSenseBand2) ? 2 : 3;
  return static_cast<float>(r.words[(air ? AiLevelRecord::kAirThink : AiLevelRecord::kGroundThink) + band]);
}

float CScriptAI::HeightAboveGround() const {
  const Vec4& own = *owner_->GetPosition();
  return own.y - owner_->GroundHeightBelow(own, nullptr, false);
}

bool CScriptAI::BearingWithin(int a, int b) const {
  CCast* cast = nullptr;
  owner_->GetLockOn(&cast, nullptr);
  if (!cast) return false;
  const Vec4& own = *owner_->GetPosition();
  const Vec4& at = *cast->GetPosition();
  float rel = YawFromVector(Vec4(at.x - own.x, at.y - own.y, at.z - own.z, 0.0f)) - owner_->GetRotation()->y;
  // Takes off whole turns but keeps the sign: 7 radians become about 0.72.
  rel -= kTwoPiF * std::trunc(rel / kTwoPiF);
  float lo = static_cast<float>(a) * kPiF / 180.0f, hi = static_cast<float>(b) * kPiF / 180.0f;
  // A range that crosses 180 degrees is tested on non-negative angles. For 170 to 190, a bearing
  // of -175 becomes 185 and lies inside, where the signed value would miss.
  if ((std::fabs(lo) > kPiF) != (std::fabs(hi) > kPiF)) {
    lo = WrapNonNegative(lo);
    hi = WrapNonNegative(hi);
    rel = WrapNonNegative(rel);
  }
  if (lo > hi) std::swap(lo, hi);
  return lo <= rel && rel <= hi;
}

bool CScriptAI::TestTrigger(const AiCondition& t, float clock) const {
  switch (t.type) {
    case 1:
    case 3: return clock >= static_cast<float>(t.a);
    case 2: return clock <= static_cast<float>(t.a);
    case 4: return owner_->IsActionMotionFinished(0.0f);
    // A draw of 0 to 99 against t.a as a percentage, made anew on each test.
    case 5: return GameRand() % 100 < t.a;
    case 6: return owner_->UsesMotionYaw();
    case 7: {
      CCast* cast = nullptr;
      owner_->GetLockOn(&cast, nullptr);
      // Without a lock-on cast the trigger passes, while condition 18 fails in the same case.
      return !cast || BearingWithin(t.a, t.b);
    }
    case 8: return owner_->GetStance() == 1;
    case 9: {
      const float h = HeightAboveGround();
      // Passes outside the span: with 50 and 200, heights of 30 and 250 pass and 100 does not.
      return h <= static_cast<float>(t.a) || h >= static_cast<float>(t.b);
    }
    default: return false;
  }
}

bool CScriptAI::TestCondition(const AiCondition& c, bool asFollowUp, int distance, int levelIndex) const {
  const CCharacter& o = *owner_;
  const CCharacter* t = targetCharacter_;
  switch (c.type) {
    case 0: return true;
    case 1: return (sense_ & (kAiSenseTargetAbove | kAiSenseTargetBelow)) == 0;
    case 2: return (sense_ & (kAiSenseTargetAbove | kAiSenseTargetBelow)) != 0;
    case 3: {
      const int percent = static_cast<int>(o.GetHitPointPercent());
      return c.a <= percent && percent <= c.b;
    }
    case 4: return o.GetHitSeriesCount() >= c.a;
    case 5: return t && t->IsInState(3, -1);
    // True while the target's attack is no older than the think interval, which depends on the
    // level, the stance and the distance band.
    case 6: return t && t->IsInState(3, -1) && t->GetSubStateTime() <= ThinkInterval();
    case 9: return o.IsInState(5, -1);
    case 10: return o.GetShown() != 0;
    case 11: return o.GetShown() == 0;
    // Widened before the multiplication, because a value of 600000 times 3600 no longer fits in 32
    // bits.
    case 12: return static_cast<long long>(o.GetElapsedStage()) > static_cast<long long>(c.a) * 3600;
    case 13: return GameRand() % 100 < c.a;
    case 14: return c.a <= distance && distance <= c.b;
    case 15: return c.a <= levelIndex && levelIndex <= c.b;
    // An entry with this condition can be reached as a follow-up but not through FindFirstEntry.
    case 16: return asFollowUp;
    // A nonzero c.a asks for a target, and zero asks for none.
    case 17: return t ? c.a != 0 : c.a == 0;
    case 18: return BearingWithin(c.a, c.b);
    case 19: return o.TestStateBit(12) ? c.a == 1 : c.a == 0;
    case 20: {
      const float h = HeightAboveGround();
      return h <= static_cast<float>(c.a) || h >= static_cast<float>(c.b);
    }
    case 21:
    case 22: {
      const int part = o.FindGauge(static_cast<std::uint32_t>(c.a));
      // An id that names no part fails both types, so type 22 is not simply the opposite of type
      // 21.
      if (part < 0) return false;
      return c.type == 21 ? o.GetGauge(part) > 0.0f : o.GetGauge(part) <= 0.0f;
    }
    // An unknown type fails, and since all conditions must hold, it bars its entry.
    default: return false;
  }
}
