/*
 * Covers the screen with a colour or a captured picture whose alpha changes over time. One global
 * fade is driven by the free functions, while each CFadeInst runs its own; both step through
 * StepFade and draw colours through DrawFadeRect. Start calls set the mode and the first alpha,
 * updates move the alpha until the mode falls idle, and draws multiply it by the maximum. A
 * cross-fade uses the global state too, but its first draw only captures the frame. The screen
 * effect record is separate data with no part in the fades.
 */
#include "graphics/screen_fade.h"

#include <cstring>

#include "graphics/ctexture.h"
#include "graphics/draw2d.h"
#include "graphics/render_state_cache.h"
#include "graphics/screen_quad.h"
#include "graphics/shader_selection.h"
#include "system/csystem.h"

namespace {

// The system overlay draws the global cross-fade unless a scene draws it itself.
bool g_crossFadeDrawn = true;

ScreenFadeState g_fade{kFadeIdle, 0, 0, 0, 0, 0, 1.0f, 0, 0, 0};
CTexture g_cross_fade_texture;
ScreenEffectRecord g_screen_effect{};

// One step of a fade: alpha moves by step / duration (all the way when the
// duration is 0) and the fade ends as it reaches 1 going out or 0 going in, so
// a fade of no frames is over at its first update.
void StepFade(std::int32_t& mode, float& alpha, float duration, float step) {
  // With a duration of 4 and a step of 1, alpha moves by 0.25 and the fade is over after four
  // updates. A negative duration acts like 0.
  const float increment = duration > 0.0f ? step / duration : 1.0f;
  if (mode == kFadeOutMode) {
    alpha += increment;
    if (alpha >= 1.0f) {
      alpha = 1.0f;
      mode = kFadeIdle;
    }
  } else if (mode == kFadeInMode) {
    alpha -= increment;
    if (alpha <= 0.0f) {
      alpha = 0.0f;
      mode = kFadeIdle;
    }
  }
}

// Leaves shader variant 3 selected, whichever one was active before.
void DrawFadeRect(float r, float g, float b, float alpha) {
  SetShaderVariant(0);
  Set2DDrawState(kBlend2DColor);
  const Rect2DRecord rect{0, 0, 1, 1, 1, r, g, b, alpha};
  DrawRect2D(&rect, 0.0f);
  SetShaderVariant(3);
}

// Leaves the captured and enabled flags alone, so a fade started while disabled is stored but
// neither moves nor draws.
void StartGlobal(int mode, float frames, float maximum, float alpha, float shade, int cross_fade) {
  g_fade.mode = mode;
  g_fade.duration = frames;
  g_fade.alpha = alpha;
  g_fade.maximum = maximum;
  g_fade.r = g_fade.g = g_fade.b = shade;
  g_fade.cross_fade = cross_fade;
}

}  // namespace

void InitScreenFade() {
  g_fade.mode = kFadeIdle;
  g_fade.duration = 0.0f;
  g_fade.alpha = 0.0f;
  g_fade.maximum = 1.0f;
  g_fade.enabled = 1;
  g_fade.captured = 0;
  g_fade.cross_fade = 0;
  g_cross_fade_texture.Init();
  g_cross_fade_texture.CreateRenderTargets(GetScreenWidth(), GetScreenHeight(), "CrossFadeTex", true, 0, 1);
}

void ReleaseScreenFade() {
  g_cross_fade_texture.Release();
  // With the flag down, updates and draws return early and the released texture is not used.
  g_fade.enabled = 0;
}

void UpdateScreenFade(float step) {
  if (step <= 0.0f || !g_fade.enabled) return;
  StepFade(g_fade.mode, g_fade.alpha, g_fade.duration, step);
}

bool IsScreenFadeSuppressed() { return g_fade.enabled == 0; }

void EnableCrossFadeDraw(bool on) { g_crossFadeDrawn = on; }
bool IsCrossFadeDrawEnabled() { return g_crossFadeDrawn; }

// Alpha falls from 1 to 0, so the captured picture starts on top and gives way to the new frames
// beneath it.
void DrawCrossFade() {
  if (!g_fade.enabled || g_fade.alpha == 0.0f || !g_fade.cross_fade) return;
  if (!g_fade.captured) {
    // The frame drawn so far is what the cross-fade shows from the next draw on.
    g_cross_fade_texture.ClearRenderTarget(0);
    g_fade.captured = 1;
    return;
  }
  SetShaderVariant(0);
  // The picture must cover everything without touching the depth buffer: function 7 passes at any
  // depth. Function 3 and depth writes are put back afterwards.
  SetZFunc(7);
  SetZWrite(0);
  Set2DDrawState(kBlend2DTextured);
  BindTextureSetEntry(&g_cross_fade_texture, 0, 0);
  const Rect2DUVRecord rect{0, 0, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, g_fade.alpha * g_fade.maximum};
  DrawRect2DUV(&rect, 0.0f);
  SetShaderVariant(3);
  SetZFunc(3);
  SetZWrite(1);
}

void DrawScreenFade() {
  if (g_fade.cross_fade || !g_fade.enabled || g_fade.alpha == 0.0f) return;
  DrawFadeRect(g_fade.r, g_fade.g, g_fade.b, g_fade.alpha * g_fade.maximum);
}

int StartFadeOut(float frames, float maximum) {
  // A fade already going out is left running, so calling this every frame does not hold alpha at
  // 0. Once it has ended the mode is idle, and a new call starts again from 0.
  if (g_fade.mode != kFadeOutMode) StartGlobal(kFadeOutMode, frames, maximum, 0.0f, 0.0f, 0);
  return 1;
}

int StartFadeIn(float frames, float maximum) {
  if (g_fade.mode != kFadeInMode) StartGlobal(kFadeInMode, frames, maximum, 1.0f, 0.0f, 0);
  return 1;
}

// Restarts even when a fade-in is running. Clearing the captured flag makes the next draw take a
// new picture.
int StartCrossFade(float frames, float maximum) {
  StartGlobal(kFadeInMode, frames, maximum, 1.0f, 1.0f, 1);
  g_fade.captured = 0;
  return 1;
}

int StartFadeInDefault() { return StartFadeIn(15.0f, 1.0f); }
int StartFadeOutDefault() { return StartFadeOut(15.0f, 1.0f); }

// A cross-fade does not count as running here, so waits on IsScreenFadeDone pass straight through
// it.
bool IsScreenFadeRunning() { return g_fade.mode != kFadeIdle && g_fade.cross_fade == 0; }
bool IsScreenFadeDone() { return !IsScreenFadeRunning(); }
// Idle counts as true here and in IsScreenFadeClear, whatever the alpha, so a wait on either also
// ends when no fade is active.
bool IsScreenFadeCovered() { return g_fade.mode == kFadeIdle || g_fade.alpha == 1.0f; }
bool IsScreenFadeClear() { return g_fade.mode == kFadeIdle || g_fade.alpha == 0.0f; }
bool IsScreenFadingOut() { return g_fade.mode == kFadeOutMode; }
bool IsScreenFadingIn() { return g_fade.mode == kFadeInMode; }

void ClearScreenFade() {
  g_fade.mode = kFadeIdle;
  g_fade.alpha = 0.0f;
}

const ScreenFadeState& GetScreenFadeState() { return g_fade; }

void ForgetScreenFadeCapture() { g_fade.captured = 0; }

// Starts disabled; Reset must be called before updates or draws have any effect.
CFadeInst::CFadeInst()
    : mode_(0), r_(0), g_(0), b_(0), duration_(0), alpha_(0), maximum_(0), enabled_(0), unused_(0), suppress_(0) {}

CFadeInst::~CFadeInst() {
  mode_ = 0;
  r_ = g_ = b_ = duration_ = alpha_ = maximum_ = 0.0f;
  enabled_ = unused_ = suppress_ = 0;
}

void CFadeInst::Reset() {
  mode_ = kFadeIdle;
  duration_ = 0.0f;
  alpha_ = 0.0f;
  maximum_ = 1.0f;
  enabled_ = 1;
}

void CFadeInst::Disable() { enabled_ = 0; }

int CFadeInst::Start(int mode, float frames, float maximum, float shade) {
  // Asking again for the fade in progress changes nothing, not even its length or colour.
  if (mode_ == mode) return 1;
  if (frames != 0.0f) {
    mode_ = mode;
    alpha_ = mode == kFadeOutMode ? 0.0f : 1.0f;
  } else {
    // No frames: the fade is at its end at once.
    mode_ = kFadeIdle;
    // A finished fade-out keeps alpha at 1, so Draw goes on covering the screen while the mode is
    // idle.
    alpha_ = mode == kFadeOutMode ? 1.0f : 0.0f;
  }
  duration_ = frames;
  maximum_ = maximum;
  r_ = g_ = b_ = shade;
  suppress_ = 0;
  return 1;
}

int CFadeInst::FadeOut(float frames, float maximum) { return Start(kFadeOutMode, frames, maximum, 0.0f); }
int CFadeInst::FadeOutWhite(float frames, float maximum) { return Start(kFadeOutMode, frames, maximum, 1.0f); }
int CFadeInst::FadeIn(float frames, float maximum) { return Start(kFadeInMode, frames, maximum, 0.0f); }
int CFadeInst::FadeInWhite(float frames, float maximum) { return Start(kFadeInMode, frames, maximum, 1.0f); }

void CFadeInst::Update(float step) {
  if (!enabled_) return;
  StepFade(mode_, alpha_, duration_, step);
}

void CFadeInst::Draw() {
  if (suppress_ || !enabled_ || alpha_ == 0.0f) return;
  DrawFadeRect(r_, g_, b_, alpha_ * maximum_);
}

void SetScreenEffectRecord(const ScreenEffectSource* source) {
  if (!source) {
    ClearScreenEffectRecord();
    return;
  }
  g_screen_effect.word = source->word;
  // Unpacks twelve floats into four vectors of three and sets each w to 1; vector 1 takes values
  // 3, 4 and 5.
  for (int i = 0; i < 4; ++i) {
    g_screen_effect.vectors[i][0] = source->values[i * 3];
    g_screen_effect.vectors[i][1] = source->values[i * 3 + 1];
    g_screen_effect.vectors[i][2] = source->values[i * 3 + 2];
    g_screen_effect.vectors[i][3] = 1.0f;
  }
}

void ClearScreenEffectRecord() { std::memset(&g_screen_effect, 0, sizeof(g_screen_effect)); }

const ScreenEffectRecord& GetScreenEffectRecord() { return g_screen_effect; }
