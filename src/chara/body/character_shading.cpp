// A character's shading effects and fades: the rim ramp, material effect
// value and fade that the motions' material events start and the shading
// inputs carry; the glow, view and leave fades composed into the three global
// shade colours before the character's models are drawn.
#include "chara/body/shading_inputs.h"
#include "chara/character.h"
#include "graphics/model_object.h"
#include "stage/quest_state.h"

namespace {

// Each loaded model gets its mode set on these three tags. A report is asked for in this order,
// and the first tag to answer wins.
constexpr std::uint32_t kChannels[3] = {kChannelBre0, kChannelRim0, kChannelRim1};
// A full fade from 0 to 1 takes 40 units of stage frame time, as 1 / 0.025 = 40.
constexpr float kFadeStep = 0.025f;
constexpr float kViewFadeEnd = 15.0f;
constexpr float kViewFadeHalf = 7.5f;
constexpr float kLeaveFadeFrames = 60.0f;

// ComposeShading reads entries 1 to 6. Any other kind keeps its default white, which equals entry
// 0.
const Vec4 kGlowColours[7] = {Vec4(1, 1, 1, 0), Vec4(1, 7, 10, 0), Vec4(10, 6, 1, 0), Vec4(8, 6, 1, 0),
                              Vec4(8, 2, 1, 0), Vec4(1, 10, 3, 0), Vec4(1, 10, 3, 0)};

}  // namespace

// ---- material effects ----

void CCharacter::ResetMaterialEffects() {
  const MaterialEffectHooks& hooks = GetMaterialEffectHooks();
  if (!hooks.reset) return;
  for (int s = 0; s < CCast::GetModelSlotCount(); ++s)
    if (ModelObject* m = GetModel(s, -1); m && m->IsLoaded()) hooks.reset(m);
}

// Types 1 to 4 start the rim ramp, the height value, the fade up and the fade down. Type 0 just
// resets the models, and any other type is ignored.
void CCharacter::ApplyMaterialEffect(int type) {
  if (type < 0 || type > 4) return;
  if (type == 0) {
    ResetMaterialEffects();
    return;
  }
  const MaterialEffectHooks& hooks = GetMaterialEffectHooks();
  // Types 3 and 4 share mode 2, as the two fades differ only in the direction fadeValue moves.
  const int mode = type == 1 ? 0 : type == 2 ? 1 : 2;
  bool reported = false;
  MaterialEffectReport report{};
  for (int s = 0; s < CCast::GetModelSlotCount(); ++s) {
    ModelObject* m = GetModel(s, -1);
    if (!m || !m->IsLoaded()) continue;
    if (hooks.reset) hooks.reset(m);
    for (std::uint32_t tag : kChannels)
      if (hooks.setMode) hooks.setMode(m, tag, mode);
    // One report serves the whole character, so the query stops after the first answer. The fades
    // take nothing from a report and skip it.
    if (reported || !hooks.query || type > 2) continue;
    for (std::uint32_t tag : kChannels)
      if (hooks.query(m, tag, &report)) {
        reported = true;
        break;
      }
  }
  ShadingState& sh = shading_;
  switch (type) {
    case 1:
      if (reported) {
        sh.rimDelay = report.delay;
        sh.rimTarget = report.target;
        sh.rimStep = report.step;
      }
      // A reported delay of 10 and step of 0.1 become 20 and 0.05, so the ramp starts later and
      // climbs more slowly.
      sh.rimDelay *= 2.0f;
      sh.rimStep *= 0.5f;
      sh.rimValue = 0.0f;
      break;
    case 2: {
      Vec4 p(0, 0, 0, 0);
      CmdGetPosition(&p);
      // The value is a height: the reported offset is added to the y of the character's position.
      sh.materialValue = (reported ? report.value : 0.0f) + p.y;
      break;
    }
    case 3:
      // The start value is set only when no fade runs. A fade reversed at 0.6 goes on from 0.6
      // instead of jumping.
      if (sh.fadeMode == 0) sh.fadeValue = 0.0f;
      sh.fadeMode = 1;
      break;
    default:
      if (sh.fadeMode == 0) sh.fadeValue = 1.0f;
      sh.fadeMode = 2;
      break;
  }
}

void CCharacter::StepRimRamp() {
  ShadingState& sh = shading_;
  // The ramp waits out its delay first.
  if (sh.rimDelay > 0.0f) {
    // The delay falls by stage frame time, while rimStep is added once per call. The call that
    // uses up the delay does not yet raise the value.
    sh.rimDelay -= GetStageFrameTime();
  } else if (sh.rimStep > 0.0f && sh.rimValue < sh.rimTarget) {
    sh.rimValue += sh.rimStep;
    if (sh.rimValue >= sh.rimTarget) {
      sh.rimValue = sh.rimTarget;
      sh.rimDelay = 0.0f;
    }
  }
}

void CCharacter::StepFade() {
  ShadingState& sh = shading_;
  const float t = GetStageFrameTime();
  if (sh.fadeMode == 1) {
    sh.fadeValue += kFadeStep * t;
    if (sh.fadeValue >= 1.0f) {
      sh.fadeValue = 1.0f;
      sh.fadeMode = 0;
    }
  } else if (sh.fadeMode == 2) {
    sh.fadeValue -= kFadeStep * t;
    if (sh.fadeValue <= 0.0f) {
      sh.fadeValue = 0.0f;
      sh.fadeMode = 0;
      // The models keep the effect's mode until the fade down has reached 0; a finished fade up
      // leaves the mode in place.
      ResetMaterialEffects();
    }
  }
}

void CCharacter::PushRimValue() const { SetRimValue(shading_.rimValue); }
void CCharacter::PushMaterialEffectValue() const { SetMaterialEffectValue(shading_.materialValue); }
// The result tells the caller that the fade value has reached 1.
bool CCharacter::PushFadeValue() const {
  SetFadeValue(shading_.fadeValue);
  return shading_.fadeValue >= 1.0f;
}
void CCharacter::ClearRimValue() const { SetRimValue(kIdleRimValue); }
void CCharacter::ClearMaterialEffectValue() const { SetMaterialEffectValue(kIdleMaterialEffectValue); }
void CCharacter::ClearFadeValue() const { SetFadeValue(kIdleFadeValue); }

// ---- glow, view and leave fades ----

void CCharacter::FadeOutGlow(float duration, float start, int kind, int skip) {
  // The duration is stored as the end time, counted from 0 and not from start. With start 10 and
  // duration 30 the value changes over 20 units.
  glow_ = GlowFade{
      0.0f, start, duration, 1.0f, 0.0f, 1.0f, 1, static_cast<std::int16_t>(kind), static_cast<std::uint8_t>(skip)};
}

void CCharacter::FadeInGlow(float duration, float start, int kind) {
  glow_ = GlowFade{0.0f, start, duration, 0.0f, 1.0f, 0.0f, 1, static_cast<std::int16_t>(kind), 0};
}

void CCharacter::FadeGlowFromCurrent(float duration, float start, int kind) {
  // The old value is read before the assignment replaces the record, so the new fade to 0 begins
  // at the brightness now shown.
  glow_ = GlowFade{0.0f, start, duration, glow_.value, 0.0f, glow_.value, 1, static_cast<std::int16_t>(kind), 0};
}

void CCharacter::ClearGlow() { glow_ = GlowFade{}; }

void CCharacter::UpdateGlow() {
  GlowFade& g = glow_;
  if (!g.active) return;
  if (g.end > g.time) {
    // With skipFirst at 1 the first update spends the flag and leaves the time where it is.
    if (g.skipFirst == 1)
      g.skipFirst = 0;
    else
      g.time += effectiveStep_;
    if (g.time > g.end) g.time = g.end;
  }
  // Until start is reached the value holds. From 1 to 0 with start 10 and end 30, time 20 gives f
  // = 0.5 and value 0.5.
  if (g.time - g.start >= 0.0f) {
    // A fade whose end is its start has nothing to run through: it is done.
    const float span = g.end - g.start;
    const float f = span > 0.0f ? (g.time - g.start) / span : 1.0f;
    g.value = f * (g.to - g.from) + g.from;
  }
  // A fade that ends at 0 switches itself off. One that ends at 1 stays active, so ComposeShading
  // keeps showing the glow until it is replaced or cleared.
  if (g.value == g.to && g.to == 0.0f) g.active = 0;
}

void CCharacter::ClearViewFade() { viewFade_ = ViewFade{}; }

// The value climbs while the character is not visible and falls while it is, within 0 to 15.
// Beyond the body radius plus 600 a visible character drops the fade at once.
void CCharacter::UpdateViewFade(int visible, int, float distance) {
  ViewFade& v = viewFade_;
  const float t = GetStageFrameTime();
  v.fractionFlag = 0;
  if (visible) {
    if (distance > GetScaledBodyRadius() + 600.0f)
      v.value = 0.0f;
    else
      v.value -= t;
  } else {
    v.value += t;
  }
  if (v.value < 0.0f) v.value = 0.0f;
  if (v.value > kViewFadeEnd) {
    v.value = kViewFadeEnd;
    SetShown(0);
  } else {
    SetShown(1);
  }
  // The two fractions run one after the other, each over 7.5. A value of 9 gives first = 1 and
  // second = 1.5 / 7.5 = 0.2.
  v.first = v.value / kViewFadeHalf;
  if (v.first > 1.0f) v.first = 1.0f;
  v.second = v.value >= kViewFadeHalf ? (v.value - kViewFadeHalf) / kViewFadeHalf : 0.0f;
  if (v.value > 0.0f) v.fractionFlag = 1;
}

void CCharacter::ClearLeaveFade() { leaveFade_ = LeaveFade{}; }

void CCharacter::StartLeaveFade() { leaveFade_ = LeaveFade{1, 0, 0.0f, kLeaveFadeFrames}; }

// A finished fade sets done but stays active, so the character keeps its full leave shading until
// ClearLeaveFade.
void CCharacter::UpdateLeaveFade() {
  LeaveFade& l = leaveFade_;
  if (!l.active || l.done || !(l.duration > l.elapsed)) return;
  l.elapsed += effectiveStep_;
  if (l.elapsed >= l.duration) {
    l.done = 1;
    l.elapsed = l.duration;
  }
}

bool CCharacter::NeedsShadingPass() const { return viewFade_.fractionFlag == 1 || leaveFade_.active != 0; }

void CCharacter::ComposeShading() {
  Vec4 c0(1, 1, 1, 0), c1(1, 1, 1, 0);
  float x = 0, y = 0, z = 0, w = 0;
  // Glow goes before the tint, and the leave fade before the view fade. The first pair fills x and
  // z, the second y and w.
  if (glow_.active) {
    x = z = glow_.value;
    if (glow_.kind >= 1 && glow_.kind <= 6) c0 = kGlowColours[glow_.kind];
  } else if (drawn_.tintFlag == 1) {
    x = z = 0.7f;
    c0 = c1 = drawn_.tint;
  }
  if (leaveFade_.active) {
    y = w = leaveFade_.duration > 0.0f ? leaveFade_.elapsed / leaveFade_.duration : 1.0f;
  } else if (viewFade_.value > 0.0f) {
    y = viewFade_.first;
    w = viewFade_.second;
  }
  SetGlobalShadeColor(0, c0);
  SetGlobalShadeColor(1, c1);
  SetGlobalShadeColor(2, Vec4(x, y, z, w));
}

// The colours in slots 0 and 1 stay as they were; just the four weights go to 0.
void CCharacter::ClearShading() { SetGlobalShadeColor(2, Vec4(0, 0, 0, 0)); }
