#pragma once
// The stage event manager: the stage's scripted events, their flags and
// counters. Not built yet beyond its flag words: it reads no event data and
// runs no event.
#include <cstdint>

class CameraManager;
class CFieldCtrl;

// Event flag bits the stage scene reads and writes.
enum StageEventFlagBits : int {
  kEventFlagPlayBegun = 0,
  kEventFlagTutorial = 1,
  kEventFlagGoal = 13,
  kEventFlagLost = 14,
};

struct StageEventContext {
  const void* eventData;
  std::int32_t eventSize;
  CFieldCtrl* field;
};

class CEventCtrl {
 public:
  static constexpr int kFlagWords = 8;

  void Reset();
  void SetCamera(CameraManager* camera) { camera_ = camera; }
  CameraManager* GetCamera() const { return camera_; }
  void Read(const StageEventContext& context);
  void PostRead();
  void Update(float step);
  void Animate();
  void Release();
  // Online: the two sets of five sync records marked empty.
  void ClearSyncRecords();

  bool TestFlag(int bit) const;
  void SetFlag(int bit);
  void ClearFlag(int bit);

 private:
  CameraManager* camera_ = nullptr;
  std::uint32_t flags_[kFlagWords] = {};
};

CEventCtrl& GetEventCtrl();
bool TestEventFlag(int bit);
void SetEventFlag(int bit);
void ClearEventFlag(int bit);
