#pragma once
// The pictures behind an adventure scene and the scene's two whole-picture
// effects. AdvPicture slots hold background ("ADVBG") and mob ("ADVMOB")
// pictures loaded by number. CAdvBgUi is the window that shows the current
// background: its layout's picture is swapped, drawn a little larger than the
// screen, optionally panned over a tall picture, and moved by the shake.
// AdvScreenFx holds the shake (which also moves the portraits) and the zoom,
// which copies the scene drawn so far and draws it back scaled about the
// screen's centre, before the message windows are drawn.
#include <cstdint>

#include "core/math.h"
#include "graphics/ctexture.h"
#include "ui/layout_widget.h"

struct CatSlot;

struct AdvPicture {
  CTexture textures;
  std::int32_t number = -1;

  void Init();
  // Drops a load still queued for the set before freeing it.
  void Release();
  // Queues picture ("UI", "ADVBG", "%04d" of n) into the set and records n;
  // false, with nothing queued or recorded, without such an entry.
  bool RequestBackground(int n);
  // The same for ("UI", "ADVMOB", "%03d" of n).
  bool RequestMob(int n);
};

class AdvScreenFx;

class CAdvBgUi : public CMenuBaseUi {
 public:
  // The material whose first layer shows the picture.
  static constexpr const char* kPictureMaterial = "KTV9_2dbg_bg00";
  static constexpr float kScrollStart = 160.0f;
  static constexpr float kScrollEnd = -100.0f;
  static constexpr float kScrollStep = 13.0f / 9.0f;

  void Init() override;
  void Load(const CatSlot* cat, const char* name) override;
  // The next draw switches layout 0 on; Out clears that again.
  bool In() override;
  bool Out() override;

  // Shows entry 0 of the picture's set; with `scroll` the tall picture pans
  // from 160 down to -100. Nothing changes without a loaded layout.
  void SetPicture(const AdvPicture& picture, bool scroll);
  // Places the window over the whole screen (4 back-buffer pixels to spare
  // on each side, or stretched by 27/17 while scrolling), steps the scroll
  // once a call and adds the shake offset of `fx` while it shakes.
  void UpdateMatrix(const AdvScreenFx* fx);

  float ScrollPosition() const { return scroll_; }
  bool IsScrolling() const { return scrolling_; }

 private:
  float scroll_ = 0.0f;
  bool scrolling_ = false;
};

class AdvScreenFx {
 public:
  enum ShakeType : std::int32_t { kShakeVertical = 0, kShakeHorizontal = 1, kShakeDiagonal = 2 };
  enum ZoomMode : std::int32_t { kZoomNone = 0, kZoomTo = 1, kZoomHold = 2, kZoomBack = 3 };

  // Everything at rest and the capture target "ZoomTex" of the back-buffer size.
  void Init();
  void Release();
  // A new shake replaces the running one; an unknown type shakes by nothing.
  void StartShake(int type, float amplitude, float frames, int period, float decay);
  // A zoom starts from the previous zoom's target, not from the factor reached.
  void ZoomTo(float target, float frames);
  void ZoomReset(float frames);
  // Once a frame: the zoom, then the shake.
  void Update();
  void StepZoom();
  void StepShake();
  // While zooming: captures the scene drawn so far and draws it back scaled
  // by the zoom factor about the centre, on black when it is smaller.
  void DrawZoom();

  bool IsShaking() const { return shaking_; }
  bool IsZooming() const { return zooming_; }
  float ZoomFactor() const { return zoomFactor_; }
  ZoomMode GetZoomMode() const { return static_cast<ZoomMode>(zoomMode_); }
  void GetShakeOffset(Vec4& out) const { out = shakeOffset_; }
  void SetShakeOffset(const Vec4& v) { shakeOffset_ = v; }
  const CTexture& ZoomTexture() const { return zoomTexture_; }

 private:
  std::int32_t shakeType_ = 0;
  float shakeTimeLeft_ = 0.0f;
  float shakeAmplitude_ = 0.0f;
  float shakeDecay_ = 0.0f;
  std::int32_t shakeSteps_ = 0;
  std::int32_t shakePeriod_ = 0;
  float zoomTarget_ = 1.0f;
  float zoomFactor_ = 1.0f;
  float zoomStart_ = 1.0f;
  float zoomTime_ = 0.0f;
  float zoomFrames_ = 0.0f;
  std::int32_t zoomMode_ = kZoomNone;
  bool shaking_ = false;
  bool zooming_ = false;
  Vec4 shakeOffset_{0, 0, 0, 0};
  CTexture zoomTexture_;
};

// The zooming flag of the scene's screen effects.
inline bool AdvBgZoomIsActive(const AdvScreenFx& fx) { return fx.IsZooming(); }
