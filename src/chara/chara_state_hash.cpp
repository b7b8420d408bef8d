#include "chara/chara_state_hash.h"

#include "chara/character.h"
#include "chara/enemy/enemy_manager.h"
#include "chara/party/party.h"
#include "core/state_hash.h"
#include "gamedata/play_state.h"

namespace {

void HashFloat(StateHasher& h, float f) { h.Bytes(&f, sizeof f); }

// What a replay must repeat of a character on every frame: where it is and
// faces, what it does, and what it has left.
void HashCharacter(StateHasher& h, const CCharacter* c) {
  h.U32(c->GetCharaHash());
  const Vec4& p = *c->GetPosition();
  HashFloat(h, p.x);
  HashFloat(h, p.y);
  HashFloat(h, p.z);
  HashFloat(h, c->GetRotation()->y);
  h.I32(c->GetState());
  h.I32(c->GetSubState());
  h.I32(c->GetStance());
  h.I32(c->GetActionNumber());
  HashFloat(h, c->GetHitPoints());
  HashFloat(h, c->GetSkillGauge());
  HashFloat(h, c->GetSpecialGauge());
}

// The party's slots (each its active form) and every live enemy, in slot
// order; nothing outside the stage.
void HashCharacters(StateHasher& h) {
  for (int i = 0; i < kPartySlotCount; ++i) {
    const CCharacter* c = PartySlotGetCast(i);
    if (!c) continue;
    h.I32(i);
    HashCharacter(h, c);
  }
  EnemyManager* enemies = GetEnemyManager();
  if (!enemies) return;
  for (int i = 0; i < EnemyManager::kSlots; ++i) {
    if (!enemies->IsAlive(i)) continue;
    h.I32(kPartySlotCount + i);
    HashCharacter(h, &enemies->GetBody(i));
  }
}

}  // namespace

void RegisterCharaStateHashes() { RegisterStateHash("characters", HashCharacters); }
