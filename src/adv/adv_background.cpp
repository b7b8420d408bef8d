/*
 * Queues numbered pictures for loading, shows one on a layout model and applies screen-wide shake
 * and zoom. An AdvPicture owns the texture set that a queued load fills; CAdvBgUi swaps that set
 * into its model and builds the model's matrix on each UpdateMatrix call. AdvScreenFx keeps the
 * shake and zoom state, which Update advances by the frame step. The two effects reach the screen
 * differently: UpdateMatrix adds the shake offset to the picture's matrix, while DrawZoom draws
 * the zoom texture as a rectangle over the finished picture. AdvScreenFx::Init has to run before
 * DrawZoom, since it creates that texture's render target.
 */
#include "adv/adv_background.h"

#include <cstdio>

#include "asset/asset_directory.h"
#include "asset/load_queue.h"
#include "core/random.h"
#include "core/timer.h"
#include "graphics/draw2d.h"
#include "graphics/render_state_cache.h"
#include "graphics/screen_quad.h"
#include "graphics/shader_selection.h"
#include "system/csystem.h"

namespace {

// True means the load is queued, not finished. The number is stored only then, so a failed lookup
// leaves the slot's old number. For n = 7 the key is "0007" for a background and "007" for a mob.
bool RequestPicture(AdvPicture& slot, const char* group, const char* format, int n) {
  char key[16];
  std::snprintf(key, sizeof key, format, n);
  const AssetDirEntry* entry = FindAssetEntryStr("UI", group, key, nullptr, 0);
  if (!entry || !QueueLoadTexture(entry->fullPath, &slot.textures)) return false;
  slot.number = n;
  return true;
}

// +1 for an even 31-bit draw of the shared generator, -1 for an odd one.
float RandomSign() { return (GetRandomGen().Next32() & 0x7FFFFFFFu) % 2 == 0 ? 1.0f : -1.0f; }

}  // namespace

// ---- AdvPicture ----

void AdvPicture::Init() {
  number = -1;
  textures.Init();
}

void AdvPicture::Release() {
  // Pending requests point at this texture set, so they are cancelled before it is released.
  CancelLoadRequestsFor(&textures);
  textures.Release();
}

bool AdvPicture::RequestBackground(int n) { return RequestPicture(*this, "ADVBG", "%04d", n); }

bool AdvPicture::RequestMob(int n) { return RequestPicture(*this, "ADVMOB", "%03d", n); }

// ---- CAdvBgUi ----

void CAdvBgUi::Init() {
  CMenuBaseUi::Init();
  scroll_ = 0.0f;
  scrolling_ = false;
}

void CAdvBgUi::Load(const CatSlot* cat, const char* name) {
  if (cat && name) CMenuBaseUi::Load(cat, name);
}

bool CAdvBgUi::In() {
  SetRestartFlag(0, true);
  return true;
}

bool CAdvBgUi::Out() {
  SetRestartFlag(0, false);
  return true;
}

void CAdvBgUi::SetPicture(const AdvPicture& picture, bool scroll) {
  ModelObject* model = GetLayoutModel(0);
  if (!model) return;
  model->SwapTexture(kPictureMaterial, 0, &picture.textures, 0);
  scroll_ = scroll ? kScrollStart : 0.0f;
  scrolling_ = scroll;
}

void CAdvBgUi::UpdateMatrix(const AdvScreenFx* fx) {
  const float w = static_cast<float>(GetScreenWidth()), h = static_cast<float>(GetScreenHeight());
  // Slightly larger than the screen: at a width of 1280 the factor is 1288 / 1280 = 1.00625.
  Vec4 s((w + 8.0f) / w, (h + 8.0f) / h, 1.0f, 1.0f);
  // While scrolling the picture is stretched so that 544 UI units become 864.
  if (scrolling_) s = Vec4(1.0f, 1.5882353f, 1.0f, 1.0f);
  Mat44 m;
  Mat44SetIdentity(m);
  m.r[0].x = s.x;
  m.r[1].y = s.y;
  m.r[2].z = s.z;
  // The current scroll_ is used before it is stepped, so the first call shows the start position.
  // The step is per call, not scaled by frame time. At the end scroll_ stays clamped and
  // scrolling_ stays set, which keeps the stretch.
  if (scrolling_) {
    m.r[3].y += scroll_;
    scroll_ -= kScrollStep;
    if (scroll_ < kScrollEnd) scroll_ = kScrollEnd;
  }
  SetFromMatrix(m);
  if (fx && fx->IsShaking()) {
    Vec4 offset;
    fx->GetShakeOffset(offset);
    m.r[3].x += offset.x;
    m.r[3].y += offset.y;
    m.r[3].z += offset.z;
    SetFromMatrix(m);
  }
}

// ---- AdvScreenFx ----

void AdvScreenFx::Init() {
  shakeType_ = 0;
  shakeTimeLeft_ = shakeAmplitude_ = shakeDecay_ = 0.0f;
  shakeSteps_ = shakePeriod_ = 0;
  shaking_ = false;
  shakeOffset_ = Vec4(0, 0, 0, 0);
  zoomTarget_ = zoomFactor_ = zoomStart_ = 1.0f;
  zoomTime_ = zoomFrames_ = 0.0f;
  zoomMode_ = kZoomNone;
  zooming_ = false;
  zoomTexture_.Release();
  zoomTexture_.Init();
  zoomTexture_.CreateRenderTargets(GetScreenWidth(), GetScreenHeight(), "ZoomTex", true, 0, 1, 5);
}

void AdvScreenFx::Release() { zoomTexture_.Release(); }

void AdvScreenFx::StartShake(int type, float amplitude, float frames, int period, float decay) {
  Vec4 d(0, 0, 0, 0);
  if (type == kShakeVertical) {
    d.y = 1.0f;
  } else if (type == kShakeHorizontal) {
    d.x = 1.0f;
  } else if (type == kShakeDiagonal) {
    d.x = RandomSign();
    d.y = RandomSign();
    // Normalised so that a diagonal shake is no longer than a straight one: amplitude 10 gives
    // about 7.07 on each axis.
    Vec3Normalize(d, d);
  }
  shakeOffset_ = Vec4(d.x * amplitude, d.y * amplitude, 0.0f, 0.0f);
  shakeType_ = type;
  shakeAmplitude_ = amplitude;
  shakeTimeLeft_ = frames;
  shakeDecay_ = decay;
  shakeSteps_ = 0;
  shakePeriod_ = period;
  shaking_ = true;
}

void AdvScreenFx::StepShake() {
  if (!(shakeTimeLeft_ > 0.0f) || !shaking_) {
    shaking_ = false;
    shakeOffset_ = Vec4(0, 0, 0, 0);
    return;
  }
  Vec4 v = shakeOffset_;
  // The direction flips on step 0 and then every shakePeriod_ steps, or on every step when the
  // period is 0. Decay applies only at flips: amplitude 8 with decay 0.5 goes 4, 2, 1. A decay of
  // 0 means constant amplitude.
  if (shakePeriod_ == 0 || shakeSteps_ % shakePeriod_ == 0) {
    if (shakeType_ == kShakeVertical || shakeType_ == kShakeDiagonal) v.y = -v.y;
    if (shakeType_ == kShakeHorizontal || shakeType_ == kShakeDiagonal) v.x = -v.x;
    if (shakeDecay_ != 0.0f) shakeAmplitude_ *= shakeDecay_;
    Vec3Normalize(v, v);
    v = Vec4(v.x * shakeAmplitude_, v.y * shakeAmplitude_, v.z * shakeAmplitude_, v.w);
  }
  shakeTimeLeft_ -= GetFrameStep();
  shakeOffset_ = v;
  ++shakeSteps_;
}

void AdvScreenFx::ZoomTo(float target, float frames) {
  // Starts from the previous target, not from the factor reached so far.
  zoomStart_ = zoomFactor_ = zoomTarget_;
  zoomTarget_ = target;
  zoomTime_ = 0.0f;
  zoomFrames_ = frames;
  zooming_ = true;
  zoomMode_ = kZoomTo;
}

void AdvScreenFx::ZoomReset(float frames) {
  ZoomTo(1.0f, frames);
  // Must follow ZoomTo, which sets kZoomTo. That mode ends in a hold that is still drawn, whereas
  // this one ends the zoom.
  zoomMode_ = kZoomBack;
}

void AdvScreenFx::StepZoom() {
  if (!zooming_ || zoomMode_ == kZoomHold) return;
  zoomTime_ += GetFrameStep();
  if (zoomTime_ >= zoomFrames_) {
    zoomTime_ = zoomFrames_;
    if (zoomMode_ == kZoomTo) {
      zoomMode_ = kZoomHold;
    } else {
      zoomMode_ = kZoomNone;
      zooming_ = false;
    }
  }
  // Zero frames finishes at once, and the test avoids 0 / 0. From 1.0 to 1.5 over 10 frames, time
  // 4 gives 1.2.
  const float t = zoomFrames_ == 0.0f ? 1.0f : zoomTime_ / zoomFrames_;
  zoomFactor_ = zoomStart_ + (zoomTarget_ - zoomStart_) * t;
}

void AdvScreenFx::Update() {
  StepZoom();
  StepShake();
}

void AdvScreenFx::DrawZoom() {
  if (!zooming_) return;
  // Refused for a set without its target: the zoom then shows what it holds.
  zoomTexture_.ClearRenderTarget(0);
  // The picture goes over everything drawn so far, whatever depths it left.
  const int variant = GetShaderVariant();
  SetShaderVariant(0);
  SetZFunc(7);
  SetZWrite(0);
  const float z = zoomFactor_;
  // Below 1 the picture no longer covers the screen, so black goes underneath.
  if (z < 1.0f) {
    Set2DDrawState(kBlend2DColor);
    const Rect2DRecord black{0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    DrawRect2D(&black, 0.0f);
  }
  Set2DDrawState(kBlend2DTextured);
  BindTextureSetEntry(&zoomTexture_, 0, 0);
  // Keeps the picture centred: z = 1.5 gives -0.25, spanning -0.25 to 1.25.
  const float corner = -(z - 1.0f) * 0.5f;
  const Rect2DUVRecord quad{corner, corner, 1.0f, z, z, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  DrawRect2DUV(&quad, 0.0f);
  // The variant returns to its saved value, but the depth settings return to fixed ones, whatever
  // they were before.
  SetShaderVariant(variant);
  SetZFunc(3);
  SetZWrite(1);
}
