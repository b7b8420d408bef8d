#include "stage/damage_ctrl.h"

#include <initializer_list>

#include "stage/attack.h"
#include "stage/quest_state.h"

void CDamageCtrl::ZeroCooldowns() {
  for (int i = 0; i < kPlayerSlots; ++i) cooldownA_[i] = cooldownB_[i] = 0;
}

bool CDamageCtrl::Init(int capacity, CCast** buffer, int ignored) {
  ZeroCooldowns();
  return CCasts::Init(capacity, buffer, ignored);
}

void CDamageCtrl::Release() {
  // The entries are other characters' attacks, whose pools may be gone by
  // now (the stage releases the enemies before the party): the record lets
  // go of them without writing into them.
  if (items_) Forget();
  CCasts::Release();
  ZeroCooldowns();
}

void CDamageCtrl::ClearRecord() {
  ZeroCooldowns();
  CCasts::Clear();
}

void CDamageCtrl::Update() {
  CCasts::Animate();
  const float s = GetStageFrameTime();
  for (float* c : {cooldownA_, cooldownB_})
    for (int i = 0; i < kPlayerSlots; ++i)
      if (c[i] > 0) c[i] = c[i] - s < 0 ? 0 : c[i] - s;
  for (int i = 0; i < capacity_; ++i) {
    const auto* o = static_cast<const CAtkObj*>(items_[i]);
    if (!o) continue;
    bool drop;
    if (o->GetMode() == kAttackPersistent) {
      drop = o->GetLife() < 0 || !o->IsAlive();
    } else {
      const CCast* owner = o->GetOwner();
      // An owner that is no player slot has no cooldown to wait for: its
      // counted attacks drop at once.
      drop = !owner || owner->GetKind() != kCastPlayer || !InSlots(owner->GetId()) || !(cooldownB_[owner->GetId()] > 0);
    }
    if (drop) RemoveAt(i);
  }
}

bool CDamageCtrl::WasHitBy(const CAtkObj& attack) const {
  for (int i = 0; i < capacity_; ++i) {
    const auto* o = static_cast<const CAtkObj*>(items_[i]);
    if (o && o->GetSerial() == attack.GetSerial()) return true;
  }
  return false;
}
