#pragma once
// The hit blur: a zoom blur of a captured frame, drawn as several scaled copies
// whose spread swells and settles over the blur's duration while the strength
// falls.
#include <cstdint>

#include "core/math.h"
#include "graphics/ctexture.h"

class CBlur {
 public:
  CBlur();
  virtual ~CBlur();

  // Clears the fields and creates the capture target of the back-buffer size.
  void Init();
  void Release();
  // 1, or 0 while a blur runs. A duration of 0 or less runs as one frame.
  int Start(float duration, float spread, float strength, float base_scale, int passes, int capture_every_frame);
  void SetColor(const ColorRGBA* colour);  // null: white
  void SetDuration(float duration);
  void Stop();
  void Update(float step);
  void Draw();
  // The captured picture is gone (device reset): the next draw captures again.
  void ForgetCapture() { captured_ = 0; }

  bool running() const { return running_ != 0; }
  bool captured() const { return captured_ != 0; }
  float strength() const { return strength_; }
  float decay() const { return decay_; }
  float duration() const { return duration_; }
  float elapsed() const { return elapsed_; }
  int passes() const { return passes_; }
  // The spread of the draw at the current elapsed time.
  float EffectiveSpread() const;
  const CTexture& texture() const { return texture_; }

 private:
  void Clear();

  std::int32_t running_;
  std::int32_t captured_;
  std::int32_t capture_every_frame_;
  float strength_;
  float decay_;
  float base_scale_;
  float spread_;
  float duration_;
  float elapsed_;
  std::int32_t passes_;
  CTexture texture_;
  ColorRGBA colour_;
};

CBlur& GetBlur();
