#pragma once
// The damage record every hittable character or gimmick owns: the attack
// objects that already hit it (so one attack does not hit it twice) and two
// cooldowns per player slot that its receive-hit operation sets to space out
// hits from each player.
#include "stage/cast.h"

class CAtkObj;

class CDamageCtrl : public CCasts {
 public:
  static constexpr int kPlayerSlots = 4;

  bool Init(int capacity, CCast** buffer = nullptr, int ignored = 0) override;
  void Release() override;
  // The record takes no stepped update; it runs once a frame through Update().
  void Update(float) override {}
  // Once a frame: animates the entries, runs the cooldowns down and drops the
  // attacks that may hit again.
  void Update();
  virtual void ClearRecord();

  // True when an entry carries the same attack serial.
  bool WasHitBy(const CAtkObj& attack) const;
  float GetCooldownA(int slot) const { return InSlots(slot) ? cooldownA_[slot] : 0.0f; }
  float GetCooldownB(int slot) const { return InSlots(slot) ? cooldownB_[slot] : 0.0f; }
  void SetCooldownA(int slot, float frames) {
    if (InSlots(slot)) cooldownA_[slot] = frames;
  }
  void SetCooldownB(int slot, float frames) {
    if (InSlots(slot)) cooldownB_[slot] = frames;
  }

 private:
  static bool InSlots(int slot) { return slot >= 0 && slot < kPlayerSlots; }
  void ZeroCooldowns();

  float cooldownA_[kPlayerSlots] = {};
  float cooldownB_[kPlayerSlots] = {};
};
