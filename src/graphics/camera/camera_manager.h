#pragma once
// The one camera object of a quest. It owns one instance of each game camera,
// knows which is active, follows the party's focus character, switches on its
// own between the follow, lock-on and rail cameras, plays scripted camera
// streams and applies the short-lived requests that characters raise from
// their actions (eye and target offsets, a held eye, a held target, a shake
// and a zoom). After its update it hands the active camera to the shader
// constants.
#include <cstdint>

#include "graphics/camera/back_camera.h"
#include "graphics/camera/fix_camera.h"
#include "graphics/camera/fps_camera.h"
#include "graphics/camera/lock_on_camera.h"
#include "graphics/camera/rail_camera.h"
#include "graphics/camera/stream_camera.h"
#include "graphics/camera/view_camera.h"

class CKcm;

enum CameraMode : std::int32_t {
  kCameraBack = 0,
  kCameraFps = 1,
  kCameraLockOn = 2,
  kCameraRail = 3,
  kCameraStream = 4,
  kCameraUnassigned = 5,  // recorded; the active camera stays
  kCameraFix = 6,
  kCameraView = 7,
};

// Per-frame factors of the requests' ease in and out, by index.
inline constexpr float CameraEaseTable[5] = {1.0f, 0.3f, 0.15f, 0.075f, 0.02f};

class CameraManager {
 public:
  // Request bits.
  static constexpr std::uint32_t kEyeOffset = 1, kHoldEye = 2, kTargetOffset = 4, kHoldTarget = 8;

  CameraManager() = default;
  CameraManager(const CameraManager&) = delete;
  CameraManager& operator=(const CameraManager&) = delete;

  void Init();
  void Release();
  void SetFollowTarget(CCast* cast, int value);
  CCast* GetFollowTarget() const { return follow_; }
  CCast* GetSecondTarget() const { return second_; }
  void SetSecondTarget(CCast* cast, int value);
  void SetStage(CCasts* stage);
  CCamera* GetActiveCamera(CameraMode* mode = nullptr, unsigned char* byte = nullptr) const;
  bool IsStreamMode() const { return mode_ == kCameraStream; }
  void SwitchMode(CameraMode mode, bool blend);
  void AutoSelectMode(bool blend);
  void ResetToAuto();
  void ResetActiveCamera();
  void StartStream(CKcm* motion, CCast* cast, int syncMode, float startTime, float endTime, unsigned char loop);
  void StopStream() { stream_.Clear(); }
  void StartView();
  void UpdateFpsLook();
  // 1 when this update switched between the follow and the rail camera.
  int Update();
  void Shake(float strength, float frames, bool noFalloff, const Vec4* source);
  void Zoom(float factor, float frames, float easeFrames);
  void OverrideEye(const Vec4& offset, int easeIn, int easeOut);
  void CaptureActiveView() { requests_ |= kHoldEye; }
  void OverrideTarget(const Vec4& offset, int easeIn, int easeOut);
  void SetOverrideParam(int ease);

  CameraMode GetMode() const { return mode_; }
  int GetStreamState() const { return streamState_; }
  bool IsEnabled() const { return enabled_ != 0; }
  std::uint32_t GetRequests() const { return requests_; }
  std::uint32_t GetActiveRequests() const { return activeRequests_; }
  float GetShakeStrength() const { return shakeStrength_; }
  float GetShakeFramesLeft() const { return shakeFramesLeft_; }
  float GetShakeFrames() const { return shakeFrames_; }
  const Vec4& GetShakeOffset() const { return shakeOffset_; }
  const Vec4& GetLastEye() const { return lastEye_; }
  const Vec4& GetLastTarget() const { return lastTarget_; }
  const Vec4& GetHeldTarget() const { return heldTarget_; }
  bool IsRestorePending() const { return restorePending_ != 0; }

  CBackCamera& BackCamera() { return back_; }
  CFpsCamera& FpsCamera() { return fps_; }
  CLockOnCamera& LockOnCamera() { return lockOn_; }
  CRailCamera& RailCamera() { return rail_; }
  CStreamCamera& StreamCamera() { return stream_; }
  CFixCamera& FixCamera() { return fix_; }
  CViewCamera& ViewCamera() { return view_; }

 private:
  CCamera* CameraOf(CameraMode mode);
  CGameCamera* ActiveGameCamera();
  void RestoreLastView();
  void ApplyOverrides();
  // Ease indexes come from action data: one outside the table is clamped.
  static int EaseIndex(int index);

  int streamState_ = 0;
  CCamera* active_ = nullptr;
  CameraMode mode_ = kCameraBack;
  CCast* follow_ = nullptr;
  CCast* second_ = nullptr;
  int enabled_ = 0;
  Vec4 shakeOffset_{0, 0, 0, 0};
  float shakeStrength_ = 0;
  float shakeFramesLeft_ = 0;
  float shakeFrames_ = 0;
  std::uint32_t requests_ = 0;
  std::uint32_t activeRequests_ = 0;
  Vec4 eyeOffset_{0, 0, 0, 0};
  Vec4 targetOffset_{0, 0, 0, 0};
  Vec4 eyeRequest_{0, 0, 0, 0};
  Vec4 targetRequest_{0, 0, 0, 0};
  Vec4 heldEye_{0, 0, 0, 0};
  Vec4 heldTarget_{0, 0, 0, 0};
  Vec4 lastTarget_{0, 0, 0, 0};
  Vec4 lastEye_{0, 0, 0, 0};
  int eyeEaseIn_ = 0, eyeEaseOut_ = 0;
  int targetEaseIn_ = 0, targetEaseOut_ = 0;
  int holdTargetEase_ = 0;
  int restorePending_ = 0;
  CBackCamera back_;
  CFpsCamera fps_;
  CLockOnCamera lockOn_;
  CRailCamera rail_;
  CStreamCamera stream_;
  CFixCamera fix_;
  CViewCamera view_;
  void* workBlock_ = nullptr;
};

// The manager the stage passes when a quest starts.
void SetCameraManager(CameraManager* manager);
CameraManager* GetCameraManager();
// The program's one manager, built before the main loop.
CameraManager& GetGameCameraManager();
// The UI's layout camera (null before the UI registers it).
CCamera* GetLayoutCamera();
