#pragma once
// One animated character portrait of an adventure scene: the face-rig holder
// of the portrait subsystem with the scene's side of it. It loads the
// character's pose asset ("ADV", "MP%02d", "POSE%02d"), stands at one of the
// placement slots computed from the back-buffer width, comes in and goes out
// (a timer or a slide from or to outside the screen), slides between slots,
// shows the expressions of the part tables, plays the pose's motions, binds
// lip-sync data and carries one effect window that follows it.
#include <cstdint>

#include "portrait/portrait_system.h"

class AdvScreenFx;
class CAdvEffectUi;
class CCamera;

// A box in back-buffer pixels: x, y the centre relative to the screen's
// centre (x to the right, y upward), w and h its size.
struct PortraitRect {
  std::int16_t x, y, w, h;
};

// The box of placement slot `slot` on a back buffer `width` pixels wide; all
// zero for a slot without a placement.
PortraitRect AdvPortraitPlacement(int slot, int width);
PortraitRect AdvPortraitPlacement(int slot);

class AdvPortrait {
 public:
  void Init();
  void SetAnimated(bool on) { animated_ = on; }
  void SetVisible(bool on) { visible_ = on; }
  // Queues the pose asset into the temporary load cat and records the
  // numbers; false, with nothing queued or recorded, without the asset.
  bool Request(int model, int pose, int tag);
  // Once the load queue is empty after a successful request: the face rig
  // from "MODEL" and "TEX", the "ANIM" motions when animated; releases the
  // temporary load cat.
  void Build();
  void ApplyPartSet(int set, bool force);
  void ReapplyPartSet() { ApplyPartSet(currentPartSet_, false); }
  void PlayMotion(int motion);
  bool IsIdle() const { return PortraitIsIdle(&holder_); }
  void PlaceAtSlot(int slot, int entrance, int frames);
  void StartTransition(int exit, int frames);
  void MoveTo(int slot, int frames);
  void StartLipSync(const void* data);
  void StopMotion() { PortraitStop(&holder_); }
  void PauseLipSync() { PortraitSetMode1(&holder_); }
  void ResumeLipSync() { PortraitSetMode2(&holder_); }
  // Attaches `window` (null detaches) and plays its "ON" motion. A window
  // let go of before its motion has ended is stopped, so that it is idle.
  void AttachWindow(CAdvEffectUi* window);
  void UpdateLayout(float dt);
  void Update(const AdvScreenFx* shake);
  // The draw pass: only the visible flag, the draw box, the attached window
  // and the face rig are read.
  void Draw();
  void DrawAttachedWindow(const CCamera* camera);
  int Depth() const;
  int CurrentPartSet() const { return currentPartSet_; }
  int CurrentSlot() const { return slot_; }
  void Release();

  // ---- read by the scene player and tests ----
  bool Visible() const { return visible_; }
  bool Animated() const { return animated_; }
  bool HasModel() const { return holder_.model != nullptr; }
  int Tag() const { return tag_; }
  int Model() const { return model_; }
  int Pose() const { return pose_; }
  int MotionCount() const { return motionCount_; }
  int PartSetCount() const { return partSetCount_; }
  int MouthGroup() const { return mouthGroup_; }
  const PortraitRect& Box() const { return box_; }
  const PortraitRect& DrawBox() const { return drawBox_; }
  CAdvEffectUi* AttachedWindow() const { return window_; }
  // The box lies at least partly on a `width` by `height` screen.
  static bool IsOnScreen(const PortraitRect& box, int width, int height);
  PortraitHolder& Holder() { return holder_; }
  const PortraitHolder& Holder() const { return holder_; }

 private:
  void DetachWindow();
  PortraitHolder holder_{};
  bool visible_ = false;
  bool clockAdvanced_ = false;
  bool animated_ = false;
  bool reapplyPending_ = false;
  std::int16_t tag_ = -1;
  std::int16_t model_ = -1;
  std::int16_t pose_ = -1;
  std::int16_t motionCount_ = 0;
  std::int16_t partSetCount_ = 0;
  std::int16_t currentPartSet_ = -1;
  std::int16_t slot_ = -1;
  std::int16_t mouthGroup_ = 0;
  std::int16_t timerMode_ = -1;
  std::int16_t timerFrames_ = 0;
  float timerTime_ = 0.0f;
  std::int16_t slideMode_ = -1;
  std::int16_t slideFrames_ = 0;
  float slideTime_ = 0.0f;
  PortraitRect box_{};
  PortraitRect slideStart_{};
  PortraitRect slideTarget_{};
  PortraitRect drawBox_{};
  CAdvEffectUi* window_ = nullptr;
};
