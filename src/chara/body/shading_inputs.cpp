#include "chara/body/shading_inputs.h"

#include "graphics/game_shader_constants.h"

namespace {
struct Inputs {
  ShadingLight lights[2];
  float rim = kIdleRimValue;
  float material = kIdleMaterialEffectValue;
  float fade = kIdleFadeValue;
  Vec4 shade[3] = {Vec4(1, 1, 1, 0), Vec4(1, 1, 1, 0), Vec4(0, 0, 0, 0)};
  // The scene's colour multiplier while a fade holds it.
  Vec4 savedMultiplier{1, 1, 1, 1};
  bool fadeApplied = false;
};
Inputs& State() {
  static Inputs inputs = [] {
    Inputs i;
    for (ShadingLight& l : i.lights) l = ShadingLight{Vec4(0, 0, 0, 0), Vec4(0, 0, 1, 0), Vec4(1, 1, 1, 1)};
    return i;
  }();
  return inputs;
}
}  // namespace

ShadingLight* GetShadingLight(int index) { return index == 0 || index == 1 ? &State().lights[index] : nullptr; }

void SetShadingLight(const ShadingLight& record, int index) {
  if (ShadingLight* l = GetShadingLight(index)) *l = record;
}

void SetShadingLightDirection(ShadingLight* record, const Vec4& direction) {
  if (record) record->direction = direction;
}

void SetRimValue(float v) { State().rim = v; }
void SetMaterialEffectValue(float v) { State().material = v; }
// The programs see the fade as the alpha of the colour multiplier while the
// character's models draw; the scene's multiplier comes back once the fade is
// idle again.
void SetFadeValue(float v) {
  Inputs& s = State();
  s.fade = v;
  if (v != kIdleFadeValue) {
    if (!s.fadeApplied) {
      s.savedMultiplier = GetColorMultiplier();
      s.fadeApplied = true;
    }
    const float shown = v >= 1.0f ? 0.0f : (v <= 0.0f ? 1.0f : 1.0f - v);
    Vec4 m = s.savedMultiplier;
    m.w *= shown;
    SetColorMultiplier(m);
  } else if (s.fadeApplied) {
    SetColorMultiplier(s.savedMultiplier);
    s.fadeApplied = false;
  }
}
float GetRimValue() { return State().rim; }
float GetMaterialEffectValue() { return State().material; }
float GetFadeValue() { return State().fade; }

void ResetShadingInputs() {
  for (ShadingLight& l : State().lights) l = ShadingLight{Vec4(0, 0, 0, 0), Vec4(0, 0, 1, 0), Vec4(1, 1, 1, 1)};
  State().rim = kIdleRimValue;
  State().material = kIdleMaterialEffectValue;
  SetFadeValue(kIdleFadeValue);
  SetGlobalShadeColor(0, Vec4(1, 1, 1, 0));
  SetGlobalShadeColor(1, Vec4(1, 1, 1, 0));
  SetGlobalShadeColor(2, Vec4(0, 0, 0, 0));
}

// The three colours are the program-wide colours the character programs read:
// the glow colour, the second (outline) colour and the amounts.
void SetGlobalShadeColor(int index, const Vec4& colour) {
  if (index < 0 || index >= 3) return;
  State().shade[index] = colour;
  if (index == 0)
    SetAimColor(colour);
  else if (index == 1)
    SetAimOutlineColor(colour);
  else
    SetAimColorRate(colour);
}
Vec4 GetGlobalShadeColor(int index) { return index >= 0 && index < 3 ? State().shade[index] : Vec4(0, 0, 0, 0); }

namespace {
MaterialEffectHooks g_materialHooks;
}
void SetMaterialEffectHooks(const MaterialEffectHooks& hooks) { g_materialHooks = hooks; }
const MaterialEffectHooks& GetMaterialEffectHooks() { return g_materialHooks; }
