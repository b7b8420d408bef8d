/*
 * Owns one camera of each kind and decides which one makes the view. While no stream plays, Update
 * picks rail, lock-on or back camera from the followed character's situation, puts back the view
 * saved before the last overrides, updates the active camera and lays offsets, holds and shake
 * over the result. The final view then goes to the shaders. Override requests last for one frame,
 * so a caller repeats them each frame and an override eases out or ends once they stop. The saved
 * view keeps shake and offsets from building up in the camera's own smoothing.
 */
#include "graphics/camera/camera_manager.h"

#include <atomic>
#include <cmath>

#include "base/log.h"
#include "core/geometry.h"
#include "core/random.h"
#include "core/region.h"
#include "core/timer.h"
#include "graphics/cshader_bank.h"
#include "graphics/scene_shader_constants.h"

namespace {
constexpr const char* kTag = "camera";
constexpr int kWorkRegion = 6;

CameraManager* g_manager = nullptr;

// A difference gets w 0, while Add and Scaled keep the w of their first argument, so a point plus
// an offset remains a point.
Vec4 Sub(const Vec4& a, const Vec4& b) { return Vec4(a.x - b.x, a.y - b.y, a.z - b.z, 0); }
Vec4 Add(const Vec4& a, const Vec4& b) { return Vec4(a.x + b.x, a.y + b.y, a.z + b.z, a.w); }
Vec4 Scaled(const Vec4& v, float s) { return Vec4(v.x * s, v.y * s, v.z * s, v.w); }

// A view-aligned offset in world space: pitched and turned like the view
// from eye to target (unturned when the two meet).
Vec4 ViewAligned(const Vec4& offset, const Vec4& eye, const Vec4& target) {
  const Vec4 d = Sub(target, eye);
  // Too short a distance gives no direction to normalize.
  if (Vec3LengthSq(d) < 0.001f) return Vec4(offset.x, offset.y, offset.z, 0);
  Vec4 n;
  Vec3Normalize(n, d);
  Mat44 r;
  // The pitch is linear in the direction's height: n.y 0.5 gives 45 degrees and 1 gives 90.
  Mat44RotationFromVec(r, Vec4(-1.5707964f * n.y, YawFromVector(n), 0, 0));
  Vec4 out;
  Vec3TransformNormal(out, Vec4(offset.x, offset.y, offset.z, 0), r);
  return out;
}

// Height is dropped before normalizing, so two views are compared by heading alone.
Vec4 HorizontalDirection(const Vec4& from, const Vec4& to) {
  Vec4 d = Sub(to, from), n;
  d.y = 0;
  Vec3Normalize(n, d);
  return n;
}

Vec4 RandomOffset(float k) {
  RandomGen& r = GetRandomGen();
  // Drawn one by one into locals because C++ leaves the order of evaluating call arguments open;
  // this fixes which random number goes to which axis.
  const float x = r.RangeF(-k, k);
  const float y = r.RangeF(-k, k);
  const float z = r.RangeF(-k, k);
  return Vec4(x, y, z, 0);
}
}  // namespace

// The pointer is not owned and is null until set. It is separate from the static manager below,
// which is built on its first use.
void SetCameraManager(CameraManager* manager) { g_manager = manager; }
CameraManager* GetCameraManager() { return g_manager; }
CameraManager& GetGameCameraManager() {
  static CameraManager manager;
  return manager;
}
CCamera* GetLayoutCamera() { return camworld::LayoutCamera(); }

// Keeps an index within the five ease entries: -3 becomes 0 and 9 becomes 4. The warning is logged
// once per run of the program, even with several threads.
int CameraManager::EaseIndex(int index) {
  if (index >= 0 && index < 5) return index;
  static std::atomic<bool> logged{false};
  if (!logged.exchange(true)) LOG_WARN(kTag, "camera ease index %d is outside 0-4; clamped", index);
  return index < 0 ? 0 : 4;
}

void CameraManager::Init() {
  back_.SetDefaults(CCamera::kViewLookAt, CCamera::kPerspective);
  fps_.SetDefaults(CCamera::kViewAngles, CCamera::kPerspective);
  lockOn_.SetDefaults(CCamera::kViewLookAt, CCamera::kPerspective);
  rail_.SetDefaults(CCamera::kViewLookAt, CCamera::kPerspective);
  stream_.SetDefaults(CCamera::kViewLookAt, CCamera::kPerspective);
  fix_.SetDefaults(CCamera::kViewLookAt, CCamera::kPerspective);
  view_.SetDefaults(CCamera::kViewLookAt, CCamera::kPerspective);
  // The stream camera works in this block, so the region is reset before the pointer is handed
  // over.
  workBlock_ = RegionResetZeroBase(kWorkRegion);
  stream_.SetWorkBlock(workBlock_);
  active_ = &back_;
  enabled_ = 1;
  restorePending_ = 0;
}

void CameraManager::Release() {
  back_.Release();
  fps_.Release();
  lockOn_.Release();
  rail_.Release();
  stream_.Release();
  fix_.Release();
  view_.Release();
  workBlock_ = nullptr;
}

void CameraManager::SetFollowTarget(CCast* cast, int value) {
  back_.SetFollowCast(cast, value);
  lockOn_.SetFollowCast(cast, value);
  // The lock-on camera gets the followed character as its second one too; SetSecondTarget leaves
  // it alone.
  lockOn_.SetSecondCast(cast, value);
  view_.SetFollowCast(cast, value);
  fps_.SetFollowCast(cast);
  rail_.SetFollowCast(cast);
  stream_.SetFollowCast(cast);
  // Kept here as well because mode selection starts from this character and does nothing without
  // one.
  follow_ = cast;
}

void CameraManager::SetSecondTarget(CCast* cast, int value) {
  back_.SetSecondCast(cast, value);
  view_.SetSecondCast(cast, value);
  second_ = cast;
}

void CameraManager::SetStage(CCasts* stage) {
  back_.SetStage(stage);
  lockOn_.SetStage(stage);
  view_.SetStage(stage);
}

// Either pointer may be null; the byte is always answered as 0.
CCamera* CameraManager::GetActiveCamera(CameraMode* mode, unsigned char* byte) const {
  if (mode) *mode = mode_;
  if (byte) *byte = 0;
  return active_;
}

CCamera* CameraManager::CameraOf(CameraMode mode) {
  switch (mode) {
    case kCameraBack: return &back_;
    case kCameraFps: return &fps_;
    case kCameraLockOn: return &lockOn_;
    case kCameraRail: return &rail_;
    case kCameraStream: return &stream_;
    case kCameraFix: return &fix_;
    case kCameraView: return &view_;
    default: return active_;
  }
}

// Null for the other modes, for which ApplyOverrides then skips collision and the follow flag.
CGameCamera* CameraManager::ActiveGameCamera() {
  switch (mode_) {
    case kCameraBack: return &back_;
    case kCameraLockOn: return &lockOn_;
    case kCameraView: return &view_;
    default: return nullptr;
  }
}

void CameraManager::SwitchMode(CameraMode mode, bool blend) {
  if (mode != kCameraView) camworld::ClearViewModeFlag();
  Vec4 eye(0, 0, 0, 1), target(0, 0, 0, 1), angles(0, 0, 0, 0), up(0, 1, 0, 0);
  CCamera* outgoing = active_;
  // Read before active_ changes and before any Reset, since the new mode may use the same camera.
  // Eye and target are needed even for a cut, because the fixed camera takes them over.
  if (outgoing) {
    outgoing->GetEye(eye);
    outgoing->GetTarget(target);
    if (blend) {
      outgoing->GetAngles(angles);
      outgoing->GetUp(up);
    }
  }
  active_ = CameraOf(mode);
  mode_ = mode;
  // Reset has to come before the old view is copied in below, or it could wipe that view. A stream
  // gets no reset here; StartStream sets it up.
  switch (mode) {
    case kCameraBack: back_.Reset(); break;
    case kCameraLockOn: lockOn_.Reset(); break;
    case kCameraView: view_.Reset(); break;
    case kCameraFps: fps_.Reset(); break;
    case kCameraRail: rail_.Reset(); break;
    case kCameraFix: fix_.SetView(target, eye); break;
    default: break;
  }
  if (blend && active_ && outgoing) {
    // The new camera starts from the old view and its own smoothing carries it over.
    active_->SetEye(eye);
    active_->SetAngles(angles);
    active_->SetTarget(target);
    active_->SetUp(up);
  }
}

void CameraManager::AutoSelectMode(bool blend) {
  if (!follow_) return;
  CameraMode mode = kCameraBack;
  CCast* target = nullptr;
  int point = 0;
  // A rail goes before a lock-on, and the back camera is what remains.
  if (rail_.FindRail(camworld::Position(follow_))) {
    mode = kCameraRail;
  } else if (camworld::GetLockOn(follow_, &target, &point)) {
    lockOn_.SetLockTarget(target, point);
    mode = kCameraLockOn;
  }
  SwitchMode(mode, blend);
  // Ends any stream, so that Update selects modes and applies overrides again.
  streamState_ = 0;
  // Gives the new camera a view of its own at once, without waiting for the next Update.
  if (active_) active_->Update();
}

void CameraManager::ResetToAuto() {
  AutoSelectMode(false);
  // The saved view belongs to the camera before the cut; written back, it would pull the new one
  // there.
  restorePending_ = 0;
  requests_ = 0;
  activeRequests_ = 0;
}

void CameraManager::ResetActiveCamera() {
  switch (mode_) {
    case kCameraBack: back_.Reset(); break;
    case kCameraLockOn: lockOn_.Reset(); break;
    case kCameraView: view_.Reset(); break;
    case kCameraFps: fps_.Reset(); break;
    case kCameraRail: rail_.Reset(); break;
    default: break;
  }
  restorePending_ = 0;
  requests_ = 0;
  activeRequests_ = 0;
}

void CameraManager::StartStream(CKcm* motion, CCast* cast, int syncMode, float startTime, float endTime,
                                unsigned char loop) {
  SwitchMode(kCameraStream, false);
  // Without a character of its own, the stream plays around the followed one.
  stream_.SetFollowCast(cast ? cast : follow_);
  stream_.SetSyncMode(syncMode);
  stream_.Start(motion, loop, startTime, endTime);
  stream_.SetLoop(loop);
  stream_.SetStartTime(startTime);
  stream_.SetEndTime(endTime);
  // Until this returns to 0, Update neither changes mode nor applies overrides.
  streamState_ = 1;
}

void CameraManager::StartView() {
  SwitchMode(kCameraView, true);
  // Called after the switch, so that the camera already holds the old view when it enters.
  view_.Enter();
}

void CameraManager::UpdateFpsLook() {
  if (mode_ == kCameraFps) fps_.UpdateLook();
}

// Answers 1 for a frame that begins in rail mode or switches to it, the frame that leaves the rail
// included, and 0 otherwise.
int CameraManager::Update() {
  if (!enabled_ || !active_) return 0;
  int result = 0;
  if (follow_ && streamState_ == 0) {
    const bool onRail = rail_.FindRail(camworld::Position(follow_));
    CCast* target = nullptr;
    int point = 0;
    switch (mode_) {
      case kCameraBack:
        if (onRail) {
          // Reset first, so that the headings compared below include the view the rail would start
          // with.
          rail_.Reset();
          Vec4 eb, tb, er, tr;
          back_.GetEye(eb);
          back_.GetTarget(tb);
          rail_.GetEye(er);
          rail_.GetTarget(tr);
          // The limit of -0.5 is an angle of 120 degrees between the headings: below it the switch
          // blends, from there on it cuts.
          const Vec4 a = HorizontalDirection(eb, tb), b = HorizontalDirection(er, tr);
          // Looking the opposite way along the rail: cut rather than swing round.
          SwitchMode(kCameraRail, Vec3Dot(b, a) > -0.5f);
          result = 1;
        } else if (camworld::GetLockOn(follow_, &target, &point)) {
          lockOn_.SetLockTarget(target, point);
          SwitchMode(kCameraLockOn, true);
        }
        break;
      case kCameraRail:
        if (!onRail) SwitchMode(kCameraBack, true);
        result = 1;
        break;
      // A rail is not tried from here. It is taken up once the lock ends and the back camera has
      // been active for a frame.
      case kCameraLockOn:
        if (camworld::GetLockOn(follow_, &target, &point)) {
          lockOn_.SetLockTarget(target, point);
        } else {
          SwitchMode(kCameraBack, true);
        }
        break;
      default: break;
    }
  }
  if (streamState_ != 0) {
    if (stream_.IsFinished()) {
      AutoSelectMode(false);
      camworld::SetFocusCharacter(nullptr);
      camworld::SetStageUpdateMode(0);
      camworld::ResumeQuestTimer();
    }
    stream_.Step();
  }
  // Must come before the camera's update, which would otherwise smooth from the shaken or shifted
  // view.
  if (streamState_ == 0) RestoreLastView();
  active_->Update();
  if (streamState_ == 0) ApplyOverrides();
  // Read after the overrides, so the shaders get the view as finally placed.
  ShaderCameraView view;
  active_->GetEye(view.eye);
  active_->GetTarget(view.target);
  active_->GetViewMatrix(view.view);
  SetShaderCamera(view);
  return result;
}

void CameraManager::RestoreLastView() {
  if (!restorePending_) return;
  active_->SetEye(lastEye_);
  active_->SetTarget(lastTarget_);
  restorePending_ = 0;
}

void CameraManager::ApplyOverrides() {
  if (!active_) return;
  Vec4 e, t;
  active_->GetEye(e);
  active_->GetTarget(t);
  // The camera's own view, kept in case nothing below changes it.
  lastEye_ = e;
  lastTarget_ = t;
  Vec4 e2 = e, t2 = t;
  bool applied = false, eyeEnded = false, targetEnded = false;
  if (requests_ || activeRequests_) {
    applied = true;
    // Each bit passes through up to three stages per frame: starting when newly raised, easing out
    // or ending when no longer raised, and easing in while raised. The fourth step then picks the
    // result.
    for (std::uint32_t bit = 1; bit <= kHoldTarget; bit <<= 1) {
      const bool raised = (requests_ & bit) != 0;
      if (raised && !(activeRequests_ & bit)) {
        // Starts from the camera's present position, so an offset eases in without a jump.
        if (bit == kEyeOffset) eyeRequest_ = e;
        if (bit == kHoldEye) heldEye_ = e;
        if (bit == kTargetOffset) targetRequest_ = t;
        if (bit == kHoldTarget) heldTarget_ = t;
        activeRequests_ |= bit;
      }
      if (!raised && (activeRequests_ & bit)) {
        if (bit == kEyeOffset) {
          // What shrinks is the offset, not the final point, so the eye keeps following the camera
          // on its way back. With an ease entry of 0.25, an offset of 8 would drop to 6.
          eyeOffset_ = Scaled(eyeOffset_, 1.0f - CameraEaseTable[eyeEaseOut_]);
          eyeRequest_ = Add(e, ViewAligned(eyeOffset_, e, t));
          // Less than one unit left counts as finished.
          if (Vec3LengthSq(eyeOffset_) < 1.0f) {
            e2 = eyeRequest_;
            eyeEnded = true;
            activeRequests_ &= ~bit;
          }
        } else if (bit == kHoldEye) {
          // A held eye has no ease of its own. The saved view becomes the held point, and the
          // camera moves on from there.
          e2 = heldEye_;
          eyeEnded = true;
          activeRequests_ &= ~bit;
        } else if (bit == kTargetOffset) {
          targetOffset_ = Scaled(targetOffset_, 1.0f - CameraEaseTable[targetEaseOut_]);
          targetRequest_ = Add(t, ViewAligned(targetOffset_, e, t));
          if (Vec3LengthSq(targetOffset_) < 1.0f) {
            t2 = targetRequest_;
            targetEnded = true;
            activeRequests_ &= ~bit;
          }
        } else {
          Vec4 d = Sub(t, heldTarget_);
          // Within 10 units the held target joins the live one and the request ends.
          if (std::sqrt(Vec3LengthSq(d)) < 10.0f) {
            heldTarget_ = t;
            targetEnded = true;
            activeRequests_ &= ~bit;
          } else {
            d = Scaled(d, CameraEaseTable[holdTargetEase_]);
            const float length = std::sqrt(Vec3LengthSq(d));
            // At least 10 units per frame, so the return does not crawl as the gap closes: a step
            // of 6 is stretched to 10.
            if (length < 10.0f) d = Scaled(d, 10.0f / length);
            heldTarget_ = Add(heldTarget_, d);
          }
        }
      }
      if (raised && (activeRequests_ & bit)) {
        if (bit == kEyeOffset) {
          // Worked out anew each frame, because camera and view direction move while the offset
          // eases in.
          const Vec4 goal = Add(e, ViewAligned(eyeOffset_, e, t));
          eyeRequest_ = CameraLerp(eyeRequest_, goal, CameraEaseTable[eyeEaseIn_]);
        } else if (bit == kTargetOffset) {
          const Vec4 goal = Add(t, ViewAligned(targetOffset_, e, t));
          targetRequest_ = CameraLerp(targetRequest_, goal, CameraEaseTable[targetEaseIn_]);
        }
      }
      if (activeRequests_ & bit) {
        // Where two active requests concern the same point, the one with the higher bit is written
        // last and wins.
        if (bit == kEyeOffset) e2 = eyeRequest_;
        if (bit == kHoldEye) e2 = heldEye_;
        if (bit == kTargetOffset) t2 = targetRequest_;
        if (bit == kHoldTarget) t2 = heldTarget_;
      }
    }
  }
  if (shakeFramesLeft_ > 0) {
    // Closer than 300 units to its target the camera shakes less: at 150 the offsets are halved.
    const float k = std::fmin(Vec3Distance(e, t) / 300.0f, 1.0f);
    // Each new offset swings to the other side of the last one.
    const Vec4 previous = shakeOffset_;
    // Up to ten tries for an offset pointing against the last one; if none does, the tenth stands.
    for (int i = 0; i < 10; ++i) {
      shakeOffset_ = RandomOffset(k);
      if (Vec3Dot(shakeOffset_, previous) < 0) break;
    }
    // Fades evenly with the time left: strength 4 with 15 of 60 frames to go gives 1.
    const float scale = shakeFrames_ > 0 ? shakeFramesLeft_ / shakeFrames_ * shakeStrength_ : 0.0f;
    const Vec4 offset = Scaled(shakeOffset_, scale);
    // Eye and target move by the same amount, so the shake shifts the view without turning it.
    e2 = Add(e2, offset);
    t2 = Add(t2, offset);
    shakeFramesLeft_ -= GetFrameStep60();
    applied = true;
  }
  if (!applied) return;
  bool heldTargetReplaced = false;
  if (CGameCamera* game = ActiveGameCamera()) {
    int hit = 0;
    // Runs after offsets and shake are in, so that the collision pass works on the view about to
    // be used.
    game->Collide(e2, t2, e2, t2, e, t, e2, t2, hit);
    if (requests_ & kHoldTarget) {
      // The camera keeps looking at the held target.
      game->SetFollowFlag(0);
      heldTargetReplaced = true;
    } else {
      game->SetFollowFlag(1);
    }
  }
  active_->SetEye(e2);
  active_->SetTarget(t2);
  // The camera's update came before the override, so the matrices have to be built again before
  // Update reads the view matrix.
  active_->BuildViewMatrix();
  active_->BuildProjectionMatrix();
  // Normally the camera's own view is saved, and the next frame starts as if nothing had been laid
  // over it. When an override ends, its last point is saved instead, so the camera carries on from
  // what was on screen.
  lastEye_ = eyeEnded ? e2 : e;
  lastTarget_ = (targetEnded || heldTargetReplaced) ? t2 : t;
  restorePending_ = 1;
  // A request counts for one frame; not being raised again is what starts its end.
  requests_ = 0;
}

void CameraManager::Shake(float strength, float frames, bool noFalloff, const Vec4* source) {
  if (!active_) return;
  // During the first half of a running shake a weaker one is ignored. An equal or stronger one
  // replaces it at any time.
  if (shakeFramesLeft_ > 0 && strength < shakeStrength_ && shakeFrames_ > 0 && shakeFramesLeft_ / shakeFrames_ > 0.5f)
    return;
  Vec4 eye, target;
  active_->GetEye(eye);
  active_->GetTarget(target);
  if (!noFalloff && source) {
    const float d = Vec3Distance(eye, *source);
    if (d > 2500.0f) return;
    // Full strength within 800 units, none beyond 2500: at 1650 it is 1 - 850 / 1700, or half.
    if (d >= 800.0f) strength *= 1.0f - (d - 800.0f) / 1700.0f;
  }
  shakeStrength_ = strength;
  shakeFrames_ = frames;
  shakeFramesLeft_ = frames;
  // The first applied offset is measured against this one and tries to point the other way.
  shakeOffset_ = RandomOffset(std::fmin(Vec3Distance(eye, target) / 300.0f, 1.0f));
}

void CameraManager::Zoom(float factor, float frames, float easeFrames) {
  // Zoom belongs to the back camera; in other modes the call has no effect.
  if (mode_ == kCameraBack) back_.StartZoom(factor, frames, easeFrames);
}

// The offset is relative to the view, turned and pitched with it when applied. Repeated each
// frame, it also restores the full offset if easing out had begun, and the last call before Update
// counts.
void CameraManager::OverrideEye(const Vec4& offset, int easeIn, int easeOut) {
  requests_ |= kEyeOffset;
  eyeOffset_ = Vec4(offset.x, offset.y, offset.z, 0);
  eyeEaseIn_ = EaseIndex(easeIn);
  eyeEaseOut_ = EaseIndex(easeOut);
}

void CameraManager::OverrideTarget(const Vec4& offset, int easeIn, int easeOut) {
  requests_ |= kTargetOffset;
  targetOffset_ = Vec4(offset.x, offset.y, offset.z, 0);
  targetEaseIn_ = EaseIndex(easeIn);
  targetEaseOut_ = EaseIndex(easeOut);
}

// Raises the request to hold the target where it is. The ease is used after the request stops, on
// the way back to the live target.
void CameraManager::SetOverrideParam(int ease) {
  requests_ |= kHoldTarget;
  holdTargetEase_ = EaseIndex(ease);
}
