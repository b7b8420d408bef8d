#pragma once
// The stage's colour mood and fog: a colour multiplier for the scenery, one
// for everything else drawn in the stage and a linear distance fog. The values
// come from the field pack's "param" entry (defaults without one) and can
// blend from one set to another over a number of drawn frames.
#include <cstddef>

#include "core/math.h"

struct CatSlot;

// Also the layout of the "param" entry (80 bytes, little-endian floats).
struct FieldEnvParams {
  ColorRGBA fieldColor{1, 1, 1, 1};   // scene colour while the field is drawn
  ColorRGBA secondColor{1, 1, 1, 1};  // carried and blended, never used
  ColorRGBA castColor{1, 1, 1, 1};    // scene colour while the casts are drawn
  ColorRGBA fogColor{0, 0, 0, 0};
  float nearDistance = 0.0f;  // the range the fog fractions are measured in
  float farDistance = 10000.0f;
  float fogStart = 0.0f;   // distance where the fog begins
  float fogEnd = 2500.0f;  // distance where it is complete
};
static_assert(sizeof(FieldEnvParams) == 80);

// The fog as the effect host takes it.
struct FieldFogRecord {
  ColorRGBA color;
  float nearDistance;
  float farDistance;
  float startFraction;
  float endFraction;
};
static_assert(sizeof(FieldFogRecord) == 32);

class FieldEnvironment {
 public:
  FieldEnvironment();

  // frames <= 0: the current set becomes `params` at once and the fog goes to
  // the effect host. Otherwise a blend from the previous target to `params`
  // starts with the next step, in max(frames, 1) steps.
  void Set(const FieldEnvParams& params, float frames);
  void BlendToDefaults(float frames);
  void Refresh();
  // One drawn frame of a running blend.
  void Step();

  const FieldEnvParams& Current() const { return current_; }
  const FieldEnvParams& From() const { return from_; }
  const FieldEnvParams& To() const { return to_; }
  const FieldFogRecord& Fog() const { return fog_; }
  float Progress() const { return progress_; }

  static FieldFogRecord FogOf(const FieldEnvParams& params);

 private:
  void HandFogToEffects();

  FieldFogRecord fog_{};
  FieldEnvParams current_, from_, to_;
  float rate_ = 1.0f;
  float progress_ = 1.0f;
};

FieldEnvironment& GetFieldEnvironment();

// Stage start: the set of the field pack's "param" entry, or the defaults.
void StageEnvLoad(const CatSlot* fieldPack);
// Each drawn frame before the scene: a blend step, then the fog to the renderer.
void StageEnvApply();
void SetSceneColorToField();
void SetSceneColorToCasts();
// Leaving the stage scene: back to the defaults over one frame.
void StageEnvReset();
