/*
 * Runs a timed blur by drawing one captured picture several times at growing scales. Init makes
 * the capture target, Start sets the timing, Update lowers the strength and advances the clock,
 * and Draw captures when needed and draws the copies. Everything but the setup does nothing while
 * no blur is running.
 */
#include "graphics/screen_blur.h"

#include "graphics/immediate_draw.h"
#include "graphics/render_state_cache.h"
#include "graphics/screen_quad.h"
#include "graphics/shader_selection.h"
#include "system/csystem.h"

namespace {
constexpr float kPi = 3.14159265f;
}  // namespace

CBlur::CBlur() { Clear(); }
CBlur::~CBlur() = default;

void CBlur::Clear() {
  running_ = captured_ = capture_every_frame_ = 0;
  strength_ = decay_ = base_scale_ = spread_ = duration_ = elapsed_ = 0.0f;
  passes_ = 0;
  colour_ = ColorRGBA();
}

void CBlur::Init() {
  Clear();
  texture_.Init();
  texture_.CreateRenderTargets(GetScreenWidth(), GetScreenHeight(), "BlurTex", true, 0, 1);
}

void CBlur::Release() {
  texture_.Release();
  Clear();
}

int CBlur::Start(float duration, float spread, float strength, float base_scale, int passes, int capture_every_frame) {
  if (running_) return 0;
  strength_ = strength;
  // The strength runs out over the duration; a duration that is no time at
  // all fades it in one update rather than dividing by zero.
  decay_ = duration > 0.0f ? strength / duration : strength;
  base_scale_ = base_scale;
  spread_ = spread;
  captured_ = 0;
  capture_every_frame_ = capture_every_frame;
  running_ = 1;
  elapsed_ = 0.0f;
  // Draw divides by the pass count, so it is kept at 1 or more.
  passes_ = passes > 0 ? passes : 1;
  SetDuration(duration);
  return 1;
}

void CBlur::SetColor(const ColorRGBA* colour) { colour_ = colour ? *colour : ColorRGBA(); }

// A negative duration becomes 1, but 0 stays 0 and is handled in EffectiveSpread.
void CBlur::SetDuration(float duration) { duration_ = duration < 0.0f ? 1.0f : duration; }

void CBlur::Stop() { running_ = 0; }

void CBlur::Update(float step) {
  if (!running_) return;
  strength_ -= decay_;
  elapsed_ += step;
  // Strength 0 still counts as running: from 1 with a decay of 0.25, the fourth update reaches 0
  // and the fifth stops the blur.
  if (strength_ < 0.0f) running_ = 0;
}

// Follows half a sine wave: no spread at the start, all of it halfway, none at the end. A zero
// duration is taken as the end, which also avoids the division.
float CBlur::EffectiveSpread() const {
  const float t = duration_ > 0.0f ? elapsed_ / duration_ : 1.0f;
  return spread_ * SinFloat(kPi * t);
}

void CBlur::Draw() {
  if (!running_) return;
  if (!captured_ || capture_every_frame_) {
    texture_.ClearRenderTarget(0);
    captured_ = 1;
  }
  // With a spread of 0.2 and 4 passes the copies lie 0.05 apart, from the base scale up to base
  // plus 0.15.
  const float step = EffectiveSpread() / static_cast<float>(passes_);
  const Mat44 identity = Mat44Identity();
  // With identity view and projection, the corners at 1 and -1 span the whole screen at scale 1.
  SetDrawViewMatrix(identity);
  SetDrawProjectionMatrix(identity);
  const int variant = GetShaderVariant();
  SetShaderVariant(0);
  SetCullMode(2);
  SetDrawShaderSlot(0);
  DisableAlphaTest();
  for (int i = 0; i < passes_; ++i) {
    const float scale = base_scale_ + static_cast<float>(i) * step;
    Mat44 world;
    Mat44SetScaling(world, Vec4(scale, scale, scale, 1.0f));
    SetDrawWorldMatrix(world);
    BindTextureSetEntry(&texture_, 0, 0);
    struct {
      float x, y, z, u, v, r, g, b, a;
    } quad[4] = {
        {1, 1, 0, 1, 0, colour_.x, colour_.y, colour_.z, strength_},
        {1, -1, 0, 1, 1, colour_.x, colour_.y, colour_.z, strength_},
        {-1, 1, 0, 0, 0, colour_.x, colour_.y, colour_.z, strength_},
        {-1, -1, 0, 0, 1, colour_.x, colour_.y, colour_.z, strength_},
    };
    DrawPrimitiveList(quad, 4);
  }
  // The shader variant returns to the caller's, but culling is set to mode 1 whatever it was
  // before.
  SetShaderVariant(variant);
  SetCullMode(1);
}

CBlur& GetBlur() {
  static CBlur blur;
  return blur;
}
