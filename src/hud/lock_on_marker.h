#pragma once
// The marker over the local player's lock-on target: two counter-turning
// square rings, a still base, a gauge that fills the square like a pie with
// the target's gauge ratio, and a name plate. The player's report switches it
// on every frame; the lock-on camera reports the target's place, name and
// gauge.
#include <cstdint>

#include "core/math.h"
#include "graphics/draw2d.h"

inline constexpr int kLockOnNameBytes = 48;
inline constexpr int kLockOnVertices = 24;

class LockOnMarker {
 public:
  void Clear();
  void SetActive(bool on) { active_ = on; }
  void SetTargetPos(const Vec4& position) { target_ = position; }
  // The name is cut to 47 bytes at a character boundary; null is empty.
  void SetTargetName(const char* name);
  void SetTargetGauge(float ratio) { gauge_ = ratio; }
  void Update();
  void Draw();

  // The gauge's pie over the base square: how many of the 24 vertices are
  // drawn, and the vertices (in 960 by 544 units before the division).
  static int BuildGauge(float ratio, float sx, float sy, Vertex36* out);

  bool Shown() const { return shown_; }
  bool Active() const { return active_; }
  float ScreenX() const { return screenX_; }
  float ScreenY() const { return screenY_; }
  float AngleA() const { return angleA_; }
  float AngleB() const { return angleB_; }
  float LabelX() const { return labelX_; }
  float LabelY() const { return labelY_; }
  const char* Name() const { return name_; }
  // The middle piece of the name plate, in screen units.
  float PlateMiddleWidth() const;

 private:
  Vec4 target_{0, 0, 0, 1};
  char name_[kLockOnNameBytes] = {};
  float gauge_ = 0.0f;
  float screenX_ = 0, screenY_ = 0;
  float angleA_ = 0, angleB_ = 0;
  float labelX_ = 0, labelY_ = 0;
  bool shown_ = false;
  bool active_ = false;
};
LockOnMarker& GetLockOnMarker();

void SetLockOnActive(bool on);
void SetLockOnTargetPos(const Vec4& position);
void SetLockOnTargetName(const char* name);
void SetLockOnTargetGauge(float ratio);
