#pragma once
// The character layer window of the adventure window set: a layout window
// with the motions IN (then LOOP), LOOP and OUT, placed each frame at its
// position, which a slide between two points of the UI screen moves. The
// window set builds and destroys it with its other windows and nothing in a
// scene starts a slide, so it stays empty; the scene's portraits are drawn by
// the portrait holders.
#include <cstdint>

#include "adv/adv_windows.h"

class CAdvChr2dUi : public AdvInOutWindow {
 public:
  void Init() override;
  // The layout `name` and its motions "<name>_IN", "_LOOP" and "_OUT".
  void Load(const CatSlot* cat, const char* name) override;
  // Advances the slide by the frame step and places the window at its position.
  void Animate() override;
  // Opening plays nothing: the window's IN motion is started by its owner.
  bool In() override { return true; }

  float X() const { return x_; }
  float Y() const { return y_; }

 private:
  std::int16_t slideMode_ = -1;
  std::int16_t slideFrames_ = 0;
  float slideTime_ = 0.0f;
  float x_ = 0.0f, y_ = 0.0f;
  float startX_ = 0.0f, startY_ = 0.0f;
  float targetX_ = 0.0f, targetY_ = 0.0f;
};
