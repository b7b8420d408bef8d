/*
 * Places the layer window at its position each frame and, while a slide runs, moves that position
 * linearly from its start to its target.
 */
#include "adv/adv_chr2d_ui.h"

#include "core/timer.h"

void CAdvChr2dUi::Init() {
  AdvInOutWindow::Init();
  slideMode_ = -1;
  slideFrames_ = 0;
  slideTime_ = 0.0f;
  x_ = y_ = startX_ = startY_ = targetX_ = targetY_ = 0.0f;
}

void CAdvChr2dUi::Load(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  AdvInOutWindow::Load(cat, name);
}

void CAdvChr2dUi::Animate() {
  AdvInOutWindow::Animate();
  if (slideMode_ != -1) {
    slideTime_ += GetFrameStepVec();
    const float frames = static_cast<float>(slideFrames_);
    if (slideTime_ >= frames) {
      slideTime_ = frames;
      slideMode_ = -1;
    }
    // A slide of 0 frames lands on the target at once without dividing by zero; 5 of 20 frames
    // gives 0.25.
    const float t = slideFrames_ == 0 ? 1.0f : slideTime_ / frames;
    x_ = startX_ + (targetX_ - startX_) * t;
    y_ = startY_ + (targetY_ - startY_) * t;
  }
  Mat44 m;
  MakeTranslationMatrix(m, x_, y_, 0.0f);
  SetFromMatrix(m);
}
