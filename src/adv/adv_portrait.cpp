/*
 * Runs one character portrait from loading to drawing. Request queues the model's data, Build
 * makes the face from it once loaded, and the placing and moving calls just set up a timer or
 * slide that Update carries out frame by frame. Update keeps the resting box in box_ and leaves
 * the box to draw, with shake and face animation added, in drawBox_ for Draw. An effect window can
 * be attached; it is borrowed from the pool, follows the portrait and is dropped when its motion
 * ends.
 */
#include "adv/adv_portrait.h"

#include <cstdio>

#include "adv/adv_background.h"
#include "adv/adv_effect_ui.h"
#include "adv/adv_part_tables.h"
#include "asset/asset_directory.h"
#include "asset/cat_archive.h"
#include "base/log.h"
#include "core/math.h"
#include "core/timer.h"
#include "flow/asset_groups.h"
#include "graphics/camera/camera_manager.h"
#include "system/csystem.h"

namespace {

// Single precision throughout, truncated toward zero at the end.
std::int16_t Trunc(float v) { return static_cast<std::int16_t>(static_cast<int>(v)); }

// Half of the distance from the screen's edge, by which a box centred on the
// side is pushed in: ((W - S) + S * f) / 2.
float Side(int w, int s, float f) { return (static_cast<float>(w - s) + static_cast<float>(s) * f) / 2.0f; }

PortraitRect Square(float x, int y, int size) {
  return {Trunc(x), static_cast<std::int16_t>(y), static_cast<std::int16_t>(size), static_cast<std::int16_t>(size)};
}

}  // namespace

// Boxes are squares placed by their centre, measured from the screen's centre. At W = 1920, sa is
// 960 + 384 - 192 = 1152, and slot 1 gets x = (768 + 645.12) / 2 = 706.56, cut to 706, with y =
// -48. Each division is a whole-number one, so regrouping the terms can shift a box by a pixel.
PortraitRect AdvPortraitPlacement(int slot, int W) {
  const int sa = W / 2 + W / 5 - W / 10;
  const int sb = W / 2 + W / 5;
  const int sc = W / 2 + W / 5 + W / 10;
  const int sd = W / 2 + W / 5 + W / 24 - W / 10;
  const int se = W / 2 + W / 5 - W / 24;
  // At W = 1920, se is 1264 and this adds a quarter of 80, giving 1284. Slots 17 and 18 use it as
  // their size but still take their x from se.
  const int sePlus = static_cast<int>(static_cast<float>(se) + static_cast<float>(W / 24) * 0.25f);
  const int sf = W / 2 + W / 5 + W / 15;
  // Cuts the fraction before changing the sign, so left and right slots mirror exactly: 706 for
  // slot 1, -706 for slot 0.
  auto neg = [](float v) { return -static_cast<float>(static_cast<int>(v)); };
  switch (slot) {
    case 0: return Square(neg(Side(W, sa, 0.56f)), -(W / 40), sa);
    case 1: return Square(Side(W, sa, 0.56f), -(W / 40), sa);
    case 2: return Square(static_cast<float>((sa - W) / 2) - static_cast<float>(W / 10) * 0.4f, -(W / 40), sa);
    case 3: return Square(static_cast<float>((W - sa) / 2) + static_cast<float>(W / 10) * 0.4f, -(W / 40), sa);
    case 4: return Square(0.0f, -(W / 40), sa);
    case 5: return Square(neg(Side(W, sb, 0.5f)), W / 96, sb);
    case 6: return Square(Side(W, sb, 0.5f), W / 96, sb);
    case 7: return Square(static_cast<float>((sb - W) / 2) - static_cast<float>(W / 12) * 0.6f, W / 96, sb);
    case 8: return Square(static_cast<float>((W - sb) / 2) + static_cast<float>(W / 12) * 0.6f, W / 96, sb);
    case 9: return Square(0.0f, W / 96, sb);
    case 10: return Square(neg(Side(W, sc, 0.46f)), W / 80, sc);
    case 11: return Square(Side(W, sc, 0.46f), W / 80, sc);
    case 12: return Square(static_cast<float>((sc - W) / 2) - static_cast<float>(W / 10) * 0.6f, W / 80, sc);
    case 13: return Square(static_cast<float>((W - sc) / 2) + static_cast<float>(W / 10) * 0.6f, W / 80, sc);
    case 14: return Square(0.0f, W / 80, sc);
    case 15: return Square(neg(Side(W, sd, 0.54f)), -(W / 96), sd);
    case 16: return Square(Side(W, sd, 0.54f), -(W / 96), sd);
    case 17: return Square(static_cast<float>((se - W) / 2) + static_cast<float>(W / 24) * 1.28f, -(W / 192), sePlus);
    case 18: return Square(static_cast<float>((W - se) / 2) - static_cast<float>(W / 24) * 1.28f, -(W / 192), sePlus);
    case 24: return Square(neg(Side(W, sa, 0.55f)), -(W / 30), sa);
    case 25: return Square(static_cast<float>((se - W) / 2) - static_cast<float>(W / 24) * 0.25f, -(W / 192), se);
    case 26: return Square(static_cast<float>((W - se) / 2) + static_cast<float>(W / 24) * 0.25f, -(W / 192), se);
    case 27: return Square(Side(W, sa, 0.55f), -(W / 30), sa);
    case 34: return Square(Side(W, sf, 0.5f), W / 120, sf);
    // An unlisted slot, -1 included, gets an empty box, which IsOnScreen rejects, so nothing is
    // drawn for it.
    default: return PortraitRect{0, 0, 0, 0};
  }
}

PortraitRect AdvPortraitPlacement(int slot) { return AdvPortraitPlacement(slot, GetScreenWidth()); }

void AdvPortrait::Init() {
  PortraitClear(&holder_);
  holder_.lipSync = {};
  visible_ = clockAdvanced_ = animated_ = reapplyPending_ = false;
  tag_ = model_ = pose_ = currentPartSet_ = slot_ = -1;
  motionCount_ = partSetCount_ = mouthGroup_ = 0;
  // A mode of -1 means that the timer or slide is not running.
  timerMode_ = slideMode_ = -1;
  timerFrames_ = slideFrames_ = 0;
  timerTime_ = slideTime_ = 0.0f;
  box_ = slideStart_ = slideTarget_ = drawBox_ = PortraitRect{0, 0, 0, 0};
  window_ = nullptr;
}

bool AdvPortrait::Request(int model, int pose, int tag) {
  char modelKey[16], poseKey[16];
  std::snprintf(modelKey, sizeof modelKey, "MP%02d", model);
  std::snprintf(poseKey, sizeof poseKey, "POSE%02d", pose);
  const AssetDirEntry* entry = FindAssetEntryStr("ADV", modelKey, poseKey, nullptr, 0);
  // The numbers below are stored only once the load is queued, so a failed request leaves the
  // former model and pose in place.
  if (!entry || !QueueLoadTemp(entry)) return false;
  tag_ = static_cast<std::int16_t>(tag);
  model_ = static_cast<std::int16_t>(model);
  pose_ = static_cast<std::int16_t>(pose);
  return true;
}

// Must run after the requested load has finished, as it reads the shared temporary cat. That cat
// is released at the end even when the portrait did not build.
void AdvPortrait::Build() {
  CatSlot* cat = GetLoadTempCat();
  std::int32_t modelSize = 0, texSize = 0;
  const void* model = CatFindParamData(cat, "MODEL", 0, &modelSize);
  const void* tex = CatFindParamData(cat, "TEX", 0, &texSize);
  if (model && tex && modelSize > 0 && texSize > 0) {
    if (PortraitLoad(&holder_, model, static_cast<std::size_t>(modelSize), tex, static_cast<std::size_t>(texSize), 0) ==
        0)
      LOG_ERROR("adv", "portrait MP%02d POSE%02d did not build", model_, pose_);
  } else {
    LOG_ERROR("adv", "portrait MP%02d POSE%02d has no MODEL or TEX", model_, pose_);
  }
  // A portrait that is not animated or has no model counts no motions, so PlayMotion then turns
  // down each index.
  const int motions = animated_ && holder_.model ? CountCatEntries9(cat, "ANIM") : 0;
  motionCount_ = static_cast<std::int16_t>(motions);
  if (motions > 0) {
    PortraitAllocMotions(&holder_, motions);
    for (int i = 0; i < motions; ++i) {
      std::int32_t size = 0;
      const void* data = CatFindParamData(cat, "ANIM", i, &size);
      // An empty entry is still set, as null with size 0, so the later motions keep their numbers.
      PortraitSetMotion(&holder_, size > 0 ? data : nullptr, static_cast<std::size_t>(size > 0 ? size : 0), i);
    }
  }
  // The face clock is shared by every portrait, the story menu's navigator
  // among them: restarted here it would run back below the last update of
  // faces built before, which then stand still until it has caught up.
  ReleaseLoadTemp();
  partSetCount_ = static_cast<std::int16_t>(::PartSetCount(model_));
}

// Without force, a face that is busy keeps its expression and the request is dropped, not queued.
// The rows are read without a null check, which relies on Build having set partSetCount_ for the
// present model_.
void AdvPortrait::ApplyPartSet(int set, bool force) {
  if (set < 0 || set >= partSetCount_) return;
  if (!force && !PortraitIsIdle(&holder_)) return;
  // Every part any expression of the character names goes off first.
  for (int i = 0; i < partSetCount_; ++i) {
    // Clearing the parts of all sets means that the former expression need not be known. For model
    // 1, going from set 2 to set 1 turns 35 and 36 off, then 36 on.
    const PartSetRecord* r = FindPartSet(model_, i);
    const PartGroupRecord* g = FindPartGroup(r->group);
    if (g)
      for (int k = 0; k < g->count; ++k) PortraitShowPart(&holder_, g->parts[k], 0);
    for (int k = 0; k < r->count; ++k) PortraitShowPart(&holder_, r->parts[k], 0);
  }
  const PartSetRecord* s = FindPartSet(model_, set);
  const PartGroupRecord* g = FindPartGroup(s->group);
  auto show = [this](int key) {
    PortraitShowPart(&holder_, key, 1);
    PortraitSetPartValue(&holder_, key, 1.0f);
  };
  if (g)
    for (int k = 0; k < g->count; ++k) show(g->parts[k]);
  for (int k = 0; k < s->count; ++k) show(s->parts[k]);
  PortraitLink(&holder_, 8, s->variant);
  PortraitLink(&holder_, 9, s->variant);
  if (g) PortraitQuery(&holder_, g->e0, g->e1, g->e2);
  currentPartSet_ = static_cast<std::int16_t>(set);
  // StartLipSync reads this: group 0 keeps the mouth still.
  mouthGroup_ = s->group;
}

void AdvPortrait::PlayMotion(int motion) {
  if (motion < 0 || motion >= motionCount_) return;
  // The tables name one motion of one pose per character; any other motion
  // keeps the expression in force.
  const int set = FindMotionPartSet(model_, pose_, motion);
  // Forced, because an earlier motion may still be running and would otherwise block the change.
  if (set >= 0) ApplyPartSet(set, true);
  PortraitPlayMotion(&holder_, motion, 300, 0);
  // Has Update call ReapplyPartSet as soon as the face is idle again.
  reapplyPending_ = true;
}

// Entrance 0 starts the timer; 1, 2 and 3 slide in from the right, the left and below. On a screen
// 1920 wide, slot 4 with entrance 1 starts at x = 960 + 1152 = 2112, so its left edge at 1536 lies
// beyond the screen's edge at 960. box_ holds the final place until the next Update moves it to
// the start of the slide.
void AdvPortrait::PlaceAtSlot(int slot, int entrance, int frames) {
  slot_ = static_cast<std::int16_t>(slot);
  box_ = AdvPortraitPlacement(slot);
  if (entrance == 0) {
    timerMode_ = 0;
    timerFrames_ = static_cast<std::int16_t>(frames);
    timerTime_ = 0.0f;
  } else {
    slideMode_ = 0;
    slideFrames_ = static_cast<std::int16_t>(frames);
    slideTime_ = 0.0f;
    slideStart_ = slideTarget_ = box_;
    const int W = GetScreenWidth();
    if (entrance == 1) slideStart_.x = static_cast<std::int16_t>(W / 2 + box_.w);
    if (entrance == 2) slideStart_.x = static_cast<std::int16_t>(-(W / 2 + box_.w));
    if (entrance == 3) slideStart_.y = static_cast<std::int16_t>(-GetScreenHeight());
  }
  ApplyPartSet(0, false);
  DetachWindow();
}

// Exit 0 ends with Update clearing visible_. A slide leaves visible_ set; after exits 1 and 2 it
// is the on-screen test in Draw that skips the portrait.
void AdvPortrait::StartTransition(int exit, int frames) {
  if (exit == 0) {
    timerMode_ = 1;
    timerFrames_ = static_cast<std::int16_t>(frames);
    timerTime_ = 0.0f;
    return;
  }
  slideMode_ = 0;
  slideFrames_ = static_cast<std::int16_t>(frames);
  slideTime_ = 0.0f;
  slideStart_ = slideTarget_ = box_;
  const int W = GetScreenWidth();
  if (exit == 1) slideTarget_.x = static_cast<std::int16_t>(W / 2 + box_.w);
  if (exit == 2) slideTarget_.x = static_cast<std::int16_t>(-(W / 2 + box_.w));
  if (exit == 3) slideTarget_.y = static_cast<std::int16_t>(-GetScreenHeight());
}

// Starts from box_ as it stands, so a move begun during another slide goes on without a jump. Size
// is blended along with position, whereas slot_ changes at once, and with it Depth and the
// attached window's scale.
void AdvPortrait::MoveTo(int slot, int frames) {
  slot_ = static_cast<std::int16_t>(slot);
  slideMode_ = 0;
  slideFrames_ = static_cast<std::int16_t>(frames);
  slideTime_ = 0.0f;
  slideStart_ = box_;
  slideTarget_ = AdvPortraitPlacement(slot);
}

void AdvPortrait::StartLipSync(const void* data) {
  if (mouthGroup_ == 0) return;
  PortraitBindLipSync(&holder_, data, 100, 300);
}

void AdvPortrait::DetachWindow() {
  // Nothing updates a window once its portrait lets go of it: stopped where
  // it is, it is idle again for the next portrait that asks for one of its
  // kind, instead of staying busy for the rest of the scene.
  if (window_ && !window_->IsMotionDone()) window_->Stop();
  window_ = nullptr;
}

void AdvPortrait::AttachWindow(CAdvEffectUi* window) {
  // Attaching the same window again skips the detach and just restarts its motion; null only
  // detaches.
  if (window != window_) DetachWindow();
  window_ = window;
  if (window_) window_->PlayOn();
}

void AdvPortrait::UpdateLayout(float dt) {
  if (window_) window_->Update(dt);
}

void AdvPortrait::Update(const AdvScreenFx* shake) {
  const float dt = GetFrameStepVec();
  if (timerMode_ != -1) {
    timerTime_ += dt;
    const bool done = timerTime_ >= timerFrames_;
    // Clamping makes the ratio exactly 1 at the end, so in mode 1 the value is exactly 0 and the
    // equality test below holds. Over 30 frames it is 0.5 at 15 and 0 at 30.
    if (done) timerTime_ = timerFrames_;
    float v;
    if (timerMode_ == 0)
      v = timerFrames_ == 0 ? 1.0f : timerTime_ / timerFrames_;
    else
      v = timerFrames_ == 0 ? 0.0f : 1.0f - timerTime_ / timerFrames_;
    if (v == 0.0f) visible_ = false;
    if (done) timerMode_ = -1;
  }
  if (slideMode_ != -1) {
    slideTime_ += dt;
    const bool done = slideTime_ >= slideFrames_;
    if (done) slideTime_ = slideFrames_;
    // Zero frames would divide by zero, so such a slide jumps to its target in one update.
    // Otherwise, a quarter of the way from -706 to 0 gives -529.5, cut to -529.
    const float t = slideFrames_ == 0 ? 1.0f : slideTime_ / slideFrames_;
    auto lerp = [t](std::int16_t a, std::int16_t b) {
      return Trunc(static_cast<float>(a) + static_cast<float>(b - a) * t);
    };
    box_ = {lerp(slideStart_.x, slideTarget_.x), lerp(slideStart_.y, slideTarget_.y),
            lerp(slideStart_.w, slideTarget_.w), lerp(slideStart_.h, slideTarget_.h)};
    if (done) slideMode_ = -1;
  }
  // Shake and face animation work on these copies; adding them to box_ would let the offsets pile
  // up from frame to frame.
  std::int32_t x = box_.x, y = box_.y, w = box_.w, h = box_.h;
  if (shake && shake->IsShaking()) {
    Vec4 offset;
    shake->GetShakeOffset(offset);
    x = static_cast<std::int32_t>(static_cast<float>(x) + offset.x);
    y = static_cast<std::int32_t>(static_cast<float>(y) + offset.y);
  }
  if (reapplyPending_ && PortraitIsIdle(&holder_)) {
    ReapplyPartSet();
    reapplyPending_ = false;
  }
  PortraitAnimate(&holder_, &x, &y, &w, &h);
  drawBox_ = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::int16_t>(w),
              static_cast<std::int16_t>(h)};
  if (!clockAdvanced_) {
    PortraitAdvanceClock(&holder_);
    clockAdvanced_ = true;
  }
  // A finished window already counts as idle in the pool, so letting go of the pointer is enough.
  if (window_ && window_->IsMotionDone()) window_ = nullptr;
  if (window_) {
    window_->Animate();
    const int W = GetScreenWidth();
    const float base = static_cast<float>(W / 2 + W / 5);
    // Scale 1 belongs to a box of W / 2 + W / 5, the size of slots 5 to 9. At W = 1920 that is
    // 1344, so slot 1 gets 1152 / 1344, about 0.857.
    const float s = base > 0.0f ? static_cast<float>(AdvPortraitPlacement(slot_, W).w) / base : 0.0f;
    float ox = 0.0f, oy = 0.0f;
    window_->AnchorOffset(&ox, &oy);
    // Converts pixels to UI units, 960 across the screen. For slot 1 at W = 1920, x is 706 * 960 /
    // 1920 = 353, plus 160 * 0.857 for an anchor of 160, about 490. The portrait's y and the shake
    // are not taken into account.
    const float px = W > 0 ? static_cast<float>(box_.x) * 960.0f / static_cast<float>(W) + ox * s : 0.0f;
    const float py = oy * s;
    Mat44 scale, placed;
    MakeUniformScaleMatrix(scale, s);
    TransformByTranslation(placed, scale, px, py, 0.0f);
    window_->SetFromMatrix(placed);
  }
}

bool AdvPortrait::IsOnScreen(const PortraitRect& b, int width, int height) {
  // The box and the screen both measured from the screen's centre.
  const int halfW = width / 2, halfH = height / 2;
  const int left = b.x - b.w / 2, right = b.x + b.w / 2;
  const int bottom = b.y - b.h / 2, top = b.y + b.h / 2;
  // A box that merely touches an edge is off screen: at width 1920, one 1152 wide at x = 1536 has
  // its left edge at 960, which is not below 960.
  return b.w > 0 && b.h > 0 && left < halfW && right > -halfW && bottom < halfH && top > -halfH;
}

void AdvPortrait::Draw() {
  if (!visible_) return;
  // Tests the box with shake included. After Init it is empty, so nothing is drawn before the
  // first Update.
  if (!IsOnScreen(drawBox_, GetScreenWidth(), GetScreenHeight())) return;
  PortraitSetDrawMode();
  PortraitDraw(&holder_, drawBox_.x, drawBox_.y, drawBox_.w, drawBox_.h);
  PortraitRestoreRenderState();
}

void AdvPortrait::DrawAttachedWindow(const CCamera* camera) {
  if (!visible_ || !camera || !window_) return;
  Mat44 view, proj;
  camera->GetViewMatrix(view);
  camera->GetProjectionMatrix(proj);
  window_->Draw(view, proj);
}

// The slot's width serves as depth, so larger portraits get larger values; 0 means that no slot
// has been given.
int AdvPortrait::Depth() const {
  if (slot_ < 0) return 0;
  return AdvPortraitPlacement(slot_).w;
}

void AdvPortrait::Release() {
  PortraitRelease(&holder_);
  // The pool owns the window, so only the pointer is dropped.
  window_ = nullptr;
}
