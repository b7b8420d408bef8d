#pragma once
// The stream camera plays a KCM camera motion as a scripted cut, placed
// relative to a character (or in world space), running on its own clock or
// showing the frame of that character's current motion. It does not own the
// motion: the character that starts the cut keeps it loaded while it plays.
#include "graphics/camera/camera_world.h"
#include "graphics/ccamera.h"

class CKcm;

class CStreamCamera : public CCamera {
 public:
  static constexpr int kOwnClock = 1, kMotionLocked = 2;

  CStreamCamera();
  void SetDefaults(int viewType, int projectionType) override;
  void Release() override;
  void Update() override { CCamera::Update(); }

  virtual void SetFollowCast(CCast* cast) { follow_ = cast; }
  // A word the camera keeps and never reads.
  virtual void SetWord(int word) { word_ = word; }
  virtual void Step();
  virtual void SetStartTime(float t);
  virtual void SetEndTime(float t);
  virtual void SetLoop(unsigned char loop);

  void SetSyncMode(int mode) { syncMode_ = mode; }
  int GetSyncMode() const { return syncMode_; }
  // The output matrices handed to the camera motion (room for three tracks).
  void SetWorkBlock(void* block) { workBlock_ = block; }
  void* GetWorkBlock() const { return workBlock_; }
  void Start(CKcm* motion, unsigned char loop, float startTime, float endTime);
  void Clear() { motion_ = nullptr; }
  bool IsFinished() const;
  void SetSpeedFactor(float f) { speedFactor_ = f; }
  float GetSpeedFactor() const { return speedFactor_; }
  CKcm* GetMotion() const { return motion_; }
  CCast* GetFollowCast() const { return follow_; }

 private:
  bool Playable() const;

  CCast* follow_ = nullptr;
  int syncMode_ = kOwnClock;
  float speedFactor_ = 1.0f;
  CKcm* motion_ = nullptr;
  void* workBlock_ = nullptr;
  int word_ = 0;
};
