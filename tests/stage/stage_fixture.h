#pragma once
// What the stage's unit tests share: the memory regions the lists and pools
// come from, a frame step of 1 and fake casts with gauges and hit parts.
#include <gtest/gtest.h>

#include <vector>

#include "core/heap.h"
#include "core/region.h"
#include "core/timer.h"
#include "stage/cast.h"
#include "stage/hit_test.h"
#include "stage/stage_hooks.h"

inline bool StageMemoryReady() {
  static const bool ready = CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit());
  return ready;
}

// A body of `parts` hit parts, each one own-shape sphere or capsule (or the
// shapes of a table), with a gauge per part; it records the hits it takes.
class FakeBody : public CCast {
 public:
  explicit FakeBody(std::int32_t kind = kCastEnemy, int parts = 1) : parts_(parts) {
    SetKind(kind);
    gauges.assign(16, 1.0f);
  }
  int GetHitPartCount() const override { return table ? HitPartCount(table) : parts_; }
  int GetHitShapeCount(int part) const override { return table ? HitShapeCount(table, part) : shapes; }
  const HitPartTable* GetHitPartTable() const override { return table; }
  float GetGauge(int i) const override { return i >= 0 && i < 16 ? gauges[i] : 0.0f; }
  bool ReceiveHit(CCast*, const Vec4& point, std::int32_t bits) override {
    ++hits;
    lastPoint = point;
    lastBits = bits;
    return accept;
  }
  float GetLastDamage() const override { return lastDamage; }

  std::vector<float> gauges;
  const HitPartTable* table = nullptr;
  int shapes = 1;
  int hits = 0;
  Vec4 lastPoint{0, 0, 0, 0};
  std::int32_t lastBits = 0;
  bool accept = true;
  float lastDamage = 0;

 private:
  int parts_;
};

// Every fake body counts as a character for the hooks.
class StageHooksScope {
 public:
  explicit StageHooksScope(const StageCharacterHooks& h) : saved_(GetStageCharacterHooks()) {
    SetStageCharacterHooks(h);
  }
  ~StageHooksScope() { SetStageCharacterHooks(saved_); }

 private:
  StageCharacterHooks saved_;
};

inline CCast* AnyCharacter(CCast* c) { return c && IsCharacterKind(c->GetKind()) ? c : nullptr; }
