#pragma once
// The effect windows of the adventure screen: small animated windows that pop
// up beside a portrait for a moment, eleven kinds ("K_EFF_00" to "K_EFF_10")
// with four copies of each, loaded from the effect cat. A portrait takes an
// idle copy, plays its "ON" motion once and draws it beside itself until the
// motion ends; the copy is then idle again.
#include <cstdint>

#include "asset/cat_archive.h"
#include "ui/layout_widget.h"

class CAdvEffectUi : public CMenuBaseUi {
 public:
  // "K_EFF_02" runs at the full frame time, the other kinds at half.
  void Update(float dt) override { CMenuBaseUi::Update(full_speed_ ? dt : dt * 0.5f); }
  const LayoutMotionEntry* GetMotionEntry(int id) const override { return id == 0 ? &on_ : nullptr; }

  // Occurrence `copy` of the kind's model and texture as layout 0 (hidden),
  // occurrence 0 of "<name>_ON" as motion 0 and the kind's anchor offset. A
  // missing model occurrence leaves the window without layout or motion.
  void LoadKind(const CatSlot* cat, const char* name, int kind, int copy);
  // The "ON" motion at speed 2; the layout is switched on at the next draw.
  bool PlayOn() { return PlayMotion(0, 0, 2.0f, -1); }
  // Stops the window where it is: it counts as idle again.
  void Stop();
  // The window's place beside a portrait, in UI units at portrait scale 1.
  void AnchorOffset(float* x, float* y) const {
    *x = anchor_x_;
    *y = anchor_y_;
  }
  bool IsFullSpeed() const { return full_speed_; }

 private:
  LayoutMotionEntry on_;
  float anchor_x_ = 0.0f, anchor_y_ = 0.0f;
  bool full_speed_ = false;
};

class AdvEffectPool {
 public:
  static constexpr int kKinds = 11;
  static constexpr int kCopies = 4;
  static constexpr const char* kCatName = "ADVEFF_UI";
  static constexpr const char* kAreaName = "adveff_ui";

  // The cat pool with its own load buffer and every window initialised.
  void Init();
  // Every window released, then the cat pool; the memory area is destroyed.
  void Release();
  // Queues ("UI", "ADVEFF") into the pool's cat; false, with nothing queued,
  // when the directory has no such entry.
  bool Request();
  // After the load: binds the cat and loads copy c of kind k into window [k][c].
  void Build();
  CatSlot* GetCat() { return cats_.GetCat(kCatName); }
  // The first copy of `kind` whose motion is done; null when all four are busy
  // or the kind is outside 0-10.
  CAdvEffectUi* FindIdle(int kind);
  CAdvEffectUi& Window(int kind, int copy) { return windows_[kind][copy]; }

 private:
  CAdvEffectUi windows_[kKinds][kCopies];
  CCatAsset cats_;
};
