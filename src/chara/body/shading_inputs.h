#pragma once
// The shared inputs of the character shading: two light records (0 is the
// character light, which the face light of a body replaces while its face is
// drawn) and three scalar values (rim, material effect, fade) that each
// character writes just before its models are drawn and resets just after.
// Characters are drawn one after another on the draw thread.
#include <cstdint>

#include "core/math.h"

struct ShadingLight {
  Vec4 angles;
  Vec4 direction;
  Vec4 colour;
};

constexpr float kIdleRimValue = 0.0f;
constexpr float kIdleMaterialEffectValue = 20.0f;
constexpr float kIdleFadeValue = 0.0f;

// Record 0 or 1; null for any other index.
ShadingLight* GetShadingLight(int index);
// Copies the record into record 0 or 1; other indices are ignored.
void SetShadingLight(const ShadingLight& record, int index);
void SetShadingLightDirection(ShadingLight* record, const Vec4& direction);
void SetRimValue(float v);
void SetMaterialEffectValue(float v);
void SetFadeValue(float v);
float GetRimValue();
float GetMaterialEffectValue();
float GetFadeValue();
// Both lights cleared (white), the values idle.
void ResetShadingInputs();

// The three global shade colours a character's models are drawn with (glow,
// tint, and the glow/fade amounts), composed by the character before its
// draw.
void SetGlobalShadeColor(int index, const Vec4& colour);
Vec4 GetGlobalShadeColor(int index);

// The material effect channels of a model ("BRE0", "RIM0", "RIM1"), through
// which the motions' material events start a rim ramp, a material value or a
// fade on the models' materials. The character module registers
// `ModelMaterialEffectHooks` (the models' own channels, ModelObject);
// unfilled, no model reports a channel and modes are not kept.
class ModelObject;
constexpr std::uint32_t kChannelBre0 = 0x30455242u;
constexpr std::uint32_t kChannelRim0 = 0x304d4952u;
constexpr std::uint32_t kChannelRim1 = 0x314d4952u;
struct MaterialEffectReport {
  float delay, target, step, value;
};
struct MaterialEffectHooks {
  void (*reset)(ModelObject* model) = nullptr;
  void (*setMode)(ModelObject* model, std::uint32_t tag, int mode) = nullptr;
  // False when the model has no channel of that tag.
  bool (*query)(const ModelObject* model, std::uint32_t tag, MaterialEffectReport* out) = nullptr;
};
void SetMaterialEffectHooks(const MaterialEffectHooks& hooks);
const MaterialEffectHooks& GetMaterialEffectHooks();
MaterialEffectHooks ModelMaterialEffectHooks();
