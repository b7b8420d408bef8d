/*
 * Keeps one current colour and fog set, blends it towards a target, and passes the result on. A
 * load replaces the set or starts a blend, StageEnvApply advances the blend by one step and sends
 * the fog to the renderer, and the scene colour calls read whatever is current at that moment.
 * Whenever the current set changes after construction, Refresh derives the fog record again and
 * gives it to the effect host.
 */
#include "stage/field_environment.h"

#include <cmath>
#include <cstring>

#include "asset/cat_archive.h"
#include "base/log.h"
#include "graphics/cvo3_ctrl.h"
#include "graphics/game_shader_constants.h"

namespace {

FieldEnvParams DefaultParams() { return FieldEnvParams{}; }

ColorRGBA BlendColor(const ColorRGBA& a, const ColorRGBA& b, float t) {
  ColorRGBA c;
  c.x = a.x + (b.x - a.x) * t;
  c.y = a.y + (b.y - a.y) * t;
  c.z = a.z + (b.z - a.z) * t;
  c.w = a.w + (b.w - a.w) * t;
  return c;
}

float BlendValue(float a, float b, float t) { return a * (1.0f - t) + b * t; }

}  // namespace

FieldEnvironment::FieldEnvironment() {
  FieldEnvParams start = DefaultParams();
  // The first set differs from the defaults in its white fog. No blend runs yet, since progress_
  // starts at 1, and the effect host gets nothing before the first Refresh.
  start.fogColor = ColorRGBA{1, 1, 1, 1};
  current_ = from_ = to_ = start;
  fog_ = FogOf(current_);
}

FieldFogRecord FieldEnvironment::FogOf(const FieldEnvParams& p) {
  // A set whose far equals its near would divide by zero; the divisor is
  // held where the renderer holds its own.
  float range = p.farDistance - p.nearDistance;
  if (std::fabs(range) < 0.0000001f) range = 0.0000001f;
  FieldFogRecord r;
  r.color = p.fogColor;
  r.nearDistance = p.nearDistance;
  r.farDistance = p.farDistance;
  // With the default distances (near 0, far 10000, start 0, end 2500) the fractions are 0 and
  // 0.25.
  r.startFraction = (p.fogStart - p.nearDistance) / range;
  r.endFraction = (p.fogEnd - p.nearDistance) / range;
  return r;
}

void FieldEnvironment::HandFogToEffects() {
  CVo3Ctrl* host = GetVo3Ctrl();
  if (!host) return;
  EffectFogParams f;
  // The copy is bytewise and only the size is checked here, so the fields of both structs must
  // also keep the same order.
  static_assert(sizeof f == sizeof fog_);
  std::memcpy(&f, &fog_, sizeof f);
  host->SetFogParams(f);
}

void FieldEnvironment::Set(const FieldEnvParams& params, float frames) {
  if (frames <= 0.0f) {
    current_ = params;
    rate_ = 1.0f;
    progress_ = 1.0f;
    Refresh();
    return;
  }
  // 4 frames give a rate of 0.25 and four steps; 0.5 frames are raised to 1 and finish in one
  // step.
  rate_ = 1.0f / std::fmax(frames, 1.0f);
  progress_ = 0.0f;
  from_ = to_;
  to_ = params;
}

void FieldEnvironment::BlendToDefaults(float frames) { Set(DefaultParams(), frames); }

void FieldEnvironment::Refresh() {
  fog_ = FogOf(current_);
  HandFogToEffects();
}

void FieldEnvironment::Step() {
  // A finished blend leaves the fog record alone and does not call the effect host again.
  if (progress_ >= 1.0f) return;
  progress_ = std::fmin(progress_ + rate_, 1.0f);
  const float t = progress_;
  current_.fieldColor = BlendColor(from_.fieldColor, to_.fieldColor, t);
  current_.secondColor = BlendColor(from_.secondColor, to_.secondColor, t);
  current_.castColor = BlendColor(from_.castColor, to_.castColor, t);
  current_.fogColor = BlendColor(from_.fogColor, to_.fogColor, t);
  current_.nearDistance = BlendValue(from_.nearDistance, to_.nearDistance, t);
  current_.farDistance = BlendValue(from_.farDistance, to_.farDistance, t);
  current_.fogStart = BlendValue(from_.fogStart, to_.fogStart, t);
  current_.fogEnd = BlendValue(from_.fogEnd, to_.fogEnd, t);
  Refresh();
}

FieldEnvironment& GetFieldEnvironment() {
  static FieldEnvironment environment;
  return environment;
}

void StageEnvLoad(const CatSlot* fieldPack) {
  FieldEnvironment& env = GetFieldEnvironment();
  // Gives the host the present fog at once, because the blend to the defaults below changes
  // nothing until the next step.
  env.Refresh();
  std::int32_t size = 0;
  const void* entry = fieldPack ? CatFindParamData(fieldPack, "param", 0, &size) : nullptr;
  // Only a short entry is refused, as the copy below would read past its end; of a longer one the
  // first 80 bytes count.
  if (entry && size < static_cast<std::int32_t>(sizeof(FieldEnvParams))) {
    LOG_ERROR("field", "environment \"param\" refused: %d bytes, %zu expected", size, sizeof(FieldEnvParams));
    entry = nullptr;
  }
  if (!entry) {
    env.BlendToDefaults(1.0f);
    return;
  }
  FieldEnvParams params;
  std::memcpy(&params, entry, sizeof params);
  env.Set(params, 0.0f);
}

void StageEnvApply() {
  FieldEnvironment& env = GetFieldEnvironment();
  // Steps first, so that the renderer gets this frame's fog and not the last one's.
  env.Step();
  const FieldFogRecord& fog = env.Fog();
  SetFogColorSource(fog.color);
  SetFogRange(fog.nearDistance, fog.farDistance, fog.startFraction, fog.endFraction);
  SetFogFactorCoeffs(fog.nearDistance, fog.farDistance, fog.startFraction, fog.endFraction);
}

void SetSceneColorToField() { SetColorMultiplier(GetFieldEnvironment().Current().fieldColor); }

void SetSceneColorToCasts() { SetColorMultiplier(GetFieldEnvironment().Current().castColor); }

// Only sets the target: the defaults become current at the next StageEnvApply.
void StageEnvReset() { GetFieldEnvironment().BlendToDefaults(1.0f); }
