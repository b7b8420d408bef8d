#include "chara/body/shading_inputs.h"

#include "graphics/game_shader_constants.h"
#include "graphics/model_object.h"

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

// The records are the programs' two character lights: a read takes the
// renderer's current light (the camera update turns it every frame) and every
// write goes straight back to it.
namespace {
ShadingLight FromRenderer(int index) {
  const CharConstLight l = GetCharConstLight(index);
  return ShadingLight{l.angles, l.direction, l.colour};
}
void ToRenderer(const ShadingLight& record, int index) {
  CharConstLight l;
  l.angles = record.angles;
  l.direction = record.direction;
  l.colour = record.colour;
  SetCharConstLight(index, l);
}
int RecordIndex(const ShadingLight* record) {
  for (int i = 0; i < 2; ++i)
    if (record == &State().lights[i]) return i;
  return -1;
}
}  // namespace

ShadingLight* GetShadingLight(int index) {
  if (index != 0 && index != 1) return nullptr;
  State().lights[index] = FromRenderer(index);
  return &State().lights[index];
}

void SetShadingLight(const ShadingLight& record, int index) {
  if (index != 0 && index != 1) return;
  State().lights[index] = record;
  ToRenderer(record, index);
}

void SetShadingLightDirection(ShadingLight* record, const Vec4& direction) {
  if (!record) return;
  record->direction = direction;
  if (const int i = RecordIndex(record); i >= 0) ToRenderer(*record, i);
}

void SetRimValue(float v) {
  State().rim = v;
  SetCharacterEffectValues(v, State().material);
}
void SetMaterialEffectValue(float v) {
  State().material = v;
  SetCharacterEffectValues(State().rim, v);
}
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
  for (int i = 0; i < 2; ++i) SetShadingLight(ShadingLight{Vec4(0, 0, 0, 0), Vec4(0, 0, 1, 0), Vec4(1, 1, 1, 1)}, i);
  State().rim = kIdleRimValue;
  SetMaterialEffectValue(kIdleMaterialEffectValue);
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

MaterialEffectHooks ModelMaterialEffectHooks() {
  MaterialEffectHooks h;
  h.reset = [](ModelObject* m) { m->ResetMaterialEffects(); };
  h.setMode = [](ModelObject* m, std::uint32_t tag, int mode) { m->SetMaterialEffectMode(tag, mode); };
  h.query = [](const ModelObject* m, std::uint32_t tag, MaterialEffectReport* out) {
    ModelObject::MaterialEffectValues v;
    if (!m->GetMaterialEffect(tag, &v)) return false;
    if (out) *out = MaterialEffectReport{v.delay, v.target, v.step, v.value};
    return true;
  };
  return h;
}
const MaterialEffectHooks& GetMaterialEffectHooks() { return g_materialHooks; }
