#pragma once
// The two panels at the right edge that follow the local player's combos:
// the hit counter slides in while a combo runs and out when it ends; the
// combo damage panel stays for six seconds after the last hit. Both read the
// hit count and combo damage the party reports every frame.
#include <cstdint>

#include "graphics/draw2d.h"

struct DeviceTexture;

inline constexpr int kHitCounterDigits = 4;
// Up to seven digits and two separators; room for the ten the loop allows.
inline constexpr int kComboDamageGlyphs = 13;
inline constexpr int kComboSeparatorGlyph = 10;

struct ComboDisplay {
  std::int32_t shownHits = 0;
  bool running = false;
  bool counterVisible = false;
  float counterSlide = 0.0f;
  float damageSlide = 0.0f;
  float holdTimer = 0.0f;
  std::int32_t shownDamage = 0;
  const DeviceTexture* counterTexture = nullptr;
  const DeviceTexture* damageTexture = nullptr;

  // What the last draws submitted (tests): quads of four vertices.
  Vertex36 counterQuads[(kHitCounterDigits + 1) * 4] = {};
  int counterVertexCount = 0;
  Vertex36 damageQuads[(kComboDamageGlyphs + 1) * 4] = {};
  int damageVertexCount = 0;
};
ComboDisplay& GetComboDisplay();

// The damage glyph list, ones first, with separators after the 3rd, 6th and
// 9th digit: glyph numbers 0-10; returns the count.
int ComboDamageGlyphs(std::int32_t damage, int* out);
