#pragma once
// The numbers that pop up over a hit body part of an enemy: each is squeezed
// from a tall start to its size, held, then rises and fades within 40 frame
// steps. The characters' damage step only queues requests; the HUD's update
// turns them into numbers one step later, so the queue is the only part the
// first update pass touches.
#include <cstdint>

#include "core/math.h"
#include "graphics/draw2d.h"

class CTexture;

inline constexpr int kDamageNumberSlots = 100;
inline constexpr int kDamageNumberDigits = 5;
inline constexpr std::int32_t kDamageNumberMax = 99999;

enum DamageNumberStyle : std::uint8_t {
  kDamageNumberPlain = 0,
  // The glyphs of the digit picture's lower row.
  kDamageNumberLowerRow = 1,
};

struct DamageNumberRequest {
  std::int32_t record = 0;
  Vec4 position{0, 0, 0, 1};
  std::int32_t amount = 0;
  std::uint8_t style = 0;
  const void* owner = nullptr;
};

struct DamageNumber {
  std::int32_t amount = 0;
  std::int32_t digitCount = 0;
  bool live = false;
  bool reserved = false;
  std::uint8_t style = 0;
  Vec2 position{0, 0};  // back-buffer pixels, y down
  Vec2 scale{0, 0};
  Vec2 offset{0, 0};
  float opacity = 0.0f;
  float age = 0.0f;
  const void* owner = nullptr;
  // One quad per shown digit: bottom-left, bottom-right, top-left, top-right.
  Vertex36 vertices[kDamageNumberDigits][4] = {};
};

class DamageNumberSet {
 public:
  // 0 when queued; -1 when the queue is full or no record is free.
  std::int32_t Request(const Vec4& position, std::int32_t amount, std::uint8_t style, const void* owner);
  // One step of every live number, then the queued requests become numbers.
  void Update();
  void Draw();
  void Bind();
  void Reset();
  void FlushRequests();
  // The record index, or -2 when the point is off screen (the record is
  // freed, whatever it showed before).
  std::int32_t Create(int index, const Vec4& position, std::int32_t amount, std::uint8_t style, const void* owner);

  const DamageNumber& Record(int i) const { return records_[i]; }
  int RequestCount() const { return requestCount_; }

 private:
  DamageNumberRequest requests_[kDamageNumberSlots];
  int requestCount_ = 0;
  DamageNumber records_[kDamageNumberSlots];
  const CTexture* source_ = nullptr;
};
DamageNumberSet& GetDamageNumberSet();

// out = a + (b - a) x t, for x and y.
Vec2& Vec2KeyLerp(Vec2& out, const Vec2& a, const Vec2& b, float t);

// The digit picture's glyph of a digit 0-9, in its pixels.
struct DamageDigitGlyph {
  float x, y, w, h;
};
const DamageDigitGlyph& GetDamageDigitGlyph(int digit);
