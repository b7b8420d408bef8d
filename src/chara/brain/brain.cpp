// The brains' frame steps. The pad brain reads player 0's pad: the left
// stick walks relative to the view, the right stick moves the lock between
// the target's points, the buttons become commands (pad_actions); held by an
// enemy, every stick turn and button press struggles. The computer brains
// keep their target; running scripts comes with the enemies.
#include "chara/brain/brain.h"

#include <algorithm>
#include <cmath>

#include "chara/character.h"
#include "gamedata/pad_layer.h"
#include "graphics/camera/camera_manager.h"
#include "input/input.h"
#include "stage/quest_state.h"

namespace {

constexpr float kStickThreshold = 0.2f;
constexpr int kRawDeadZone = 32;
constexpr float kStruggleTurnDot = 0.9f;
constexpr float kConstrainedCentre = 0.1f;
constexpr float kConstrainedMin = 0.3f;
constexpr int kHeldStatus = 4;

// Shared by all pad brains: only the local player's brain reads the pad.
std::uint8_t g_rightStickLatch = 0;

Vec4 Sub3(const Vec4& a, const Vec4& b) { return Vec4(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f); }
Vec4 Cross3(const Vec4& a, const Vec4& b) {
  return Vec4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}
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

bool SameSide(float s, float o, float tolerance) {
  return (s < 0.0f && o < 0.0f) || (s > 0.0f && o > 0.0f) || std::fabs(s) <= tolerance;
}

// The direction the stick points in the view of yaw.
Vec4 StickDirection(float yaw, float x, float y) {
  const float a = yaw + std::atan2(-x, -y);
  return Vec4(std::sin(a), 0.0f, std::cos(a), 0.0f);
}

class CharacterTargetPoints final : public TargetPointQuery {
 public:
  explicit CharacterTargetPoints(const CCharacter& c) : c_(c) {}
  int Count() const override { return c_.GetTargetCount(); }
  bool Point(int k, Vec4& out) const override { return c_.EvalTargetPoint(k, out); }
  bool PartId(int k, std::int32_t* id) const override { return c_.GetTargetPartId(k, id); }
  float PartGauge(std::int32_t id, bool* found) const override {
    const int part = c_.FindGauge(static_cast<std::uint32_t>(id));
    *found = part >= 0;
    return c_.GetGauge(part);
  }

 private:
  const CCharacter& c_;
};

}  // namespace

int PickTargetPoint(const TargetPointQuery& target, int point, const Vec4& eye, const Vec4& rightStick) {
  Vec4 p;
  if (!target.Point(point, p)) return -1;
  const Vec4 v = Normalised3(Sub3(p, eye));
  const Vec4 forward(0.0f, 0.0f, -1.0f, 0.0f);
  // The view turned so that the line of sight to the locked point runs
  // along -z: x is then right on screen and y up.
  Vec4 axis = Cross3(v, forward);
  float angle = 0.0f;
  const bool turned = Finite3(axis) && Vec3Dot(axis, axis) > 1e-12f;
  if (turned) {
    axis = Normalised3(axis);
    angle = std::acos(std::clamp(Vec3Dot(v, forward), -1.0f, 1.0f));
  }
  auto turn = [&](const Vec4& d) { return turned ? Rotate(d, axis, angle) : d; };
  const Vec4 sight = turn(v);
  const Vec4 s = Normalised3(Vec4(rightStick.x, -rightStick.y, 0.0f, 0.0f));
  const int n = target.Count();
  float best = 100.0f;
  int bestPoint = -1;
  std::int32_t part = 0;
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
    if (!Finite3(o)) continue;
    const float a = std::acos(std::clamp(Vec3Dot(s, o), -1.0f, 1.0f));
    if (!SameSide(s.x, o.x, 0.0001f) || !SameSide(s.y, o.y, 0.00001f)) continue;
    if (std::fabs(best) > std::fabs(a)) {
      best = a;
      bestPoint = k;
    }
  }
  return bestPoint;
}

void CBrainPad::ClearRightStickLatch() { g_rightStickLatch = 0; }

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
  return std::atan2(target.x - eye.x, target.z - eye.z);
}

void CBrainPad::PadControl() {
  Vec4 stick(0, 0, 0, 0);
  const bool hasStick = GetLeftStick(&stick, kStickThreshold);
  owner_->PushStickAngle(stick);
  Vec4 direction(0, 0, 0, 0);
  if (hasStick && mode_ == kPadNoCameraTurn) {
    direction = stick;
  } else if (hasStick) {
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
    stickLatch_ = 0;
  }

  CCast* lockTarget = nullptr;
  const bool lockActive = owner_->GetLockOn(&lockTarget, nullptr);
  Vec4 rightStick(0, 0, 0, 0);
  const bool hasRightStick = GetRightStick(&rightStick, kStickThreshold);
  if (lockActive && hasRightStick && !g_rightStickLatch) SwitchTargetPoint(&rightStick);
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
  CCharacter* target = FilterCharacterCast(cast);
  if (!target) return;
  Vec4 eye(0, 0, 0, 0);
  CameraManager* manager = owner_->GetCameraManager();
  if (CCamera* camera = manager ? manager->GetActiveCamera() : nullptr) camera->GetEye(eye);
  const int next = PickTargetPoint(CharacterTargetPoints(*target), point, eye, *rightStick);
  if (next >= 0) owner_->SetLockOnTarget(target, next);
}

void CBrainPad::StruggleControl() {
  // Every turn of a stick and every face or direction button pressed works
  // the character loose.
  auto stick = [&](int which, Vec4& previous) {
    Vec4 r(0, 0, 0, 0);
    if (!ReadStick(&r, which, kRawDeadZone)) {
      previous = Vec4(0, 0, 1, 0);
      return;
    }
    r = Normalised3(Vec4(r.x, r.y, 0.0f, 0.0f));
    if (Vec3Dot(previous, r) < kStruggleTurnDot) owner_->Struggle();
    previous = r;
  };
  stick(1, previousRightStick_);
  stick(0, previousLeftStick_);
  const ButtonMask t = InputTriggered();
  if (t & (kButtonTriangle | kButtonCircle | kButtonCross | kButtonSquare)) owner_->Struggle();
  if (t & (kButtonUp | kButtonRight | kButtonDown | kButtonLeft)) owner_->Struggle();
}

void CBrainPad::ConstrainedControl() {
  Vec4 s(0, 0, 0, 0);
  bool valid = ReadStick(&s, 0, kRawDeadZone);
  if (valid && std::fabs(s.x) <= kConstrainedCentre && std::fabs(s.y) <= kConstrainedCentre) return;
  Vec4 m = s;
  if (std::fabs(m.x) < kConstrainedMin) m.x = 0.0f;
  if (std::fabs(m.y) < kConstrainedMin) m.y = 0.0f;
  if (m.x == 0.0f && m.y == 0.0f) valid = false;
  if (!valid) {
    stickLatch_ = 0;
    return;
  }
  if (!stickLatch_) cameraYaw_ = ViewYaw();
  owner_->RequestMove(StickDirection(cameraYaw_, m.x, m.y));
  stickLatch_ = 1;
}

void CBrainAI::Init() {
  CBrainBase::Init();
  target_ = nullptr;
  distanceBand_ = 0;
  threat_ = 0;
}

void CBrainAI::Reset() {
  target_ = nullptr;
  threat_ = 0;
}

void CBrainAI::Update(float step) {
  if (remote_) return;
  UpdateTarget(step);
  Sense();
  Plan(step);
  Act();
}

void CBrainAI::AddThreat(int amount, CCast*) { threat_ += amount; }
void CBrainAI::UpdateTarget(float) {}
void CBrainAI::Sense() {}
void CBrainAI::Act() {}

void CScriptAI::Init() {
  CBrainAI::Init();
  script_ = nullptr;
  level_ = 0;
  nearEngage_ = 0;
}

void CScriptAI::Reset() { CBrainAI::Reset(); }
void CScriptAI::Update(float step) { CBrainAI::Update(step); }
void CScriptAI::ScriptStep(float) {}

void CScriptAI::SetScript(const void* record, int level, bool nearEngage) {
  script_ = record;
  level_ = level;
  nearEngage_ = nearEngage ? 1 : 0;
}

void CScriptAI::Decide() {}
