/*
 * Works on the slots that PartyEditSlot hands out and on a character's attack control, for callers
 * that hold only a slot index or a character. Lookups fall back to null or zero when the slot or
 * character is absent, and slot writes then do nothing. A slot's memberCount decides whether it is
 * occupied: setting it to 0 hides the members without clearing their pointers.
 */
#include "chara/party/party_accessors.h"

#include "chara/party/party.h"
#include "chara/party/party_member.h"
#include "chara/party/story_playable.h"
#include "gamedata/game_vars.h"
#include "stage/attack.h"

namespace {
constexpr int kItemUseState = 11;
constexpr std::int32_t kScriptOpenedValue = 3;

// Treats a slot without members like an index without a slot, so callers need one null test.
PartySlot* ActiveSlot(int slot) {
  PartySlot* s = PartyEditSlot(slot);
  return s && s->memberCount > 0 ? s : nullptr;
}
}  // namespace

ComboHandOverRecord TakeComboRecord(const CAtkCtrl& atk) {
  return ComboHandOverRecord{atk.GetComboCount(), atk.GetComboTimer(), atk.GetComboDamage(), atk.IsComboHeld()};
}

void ApplyComboRecord(CAtkCtrl& atk, const ComboHandOverRecord& r) {
  atk.SetComboCount(r.count);
  atk.SetComboTimer(r.timer);
  atk.SetComboDamage(r.damage);
  atk.SetComboHeld(r.paused);
}

std::uint32_t CharaGetBestCombo(CCharacter* c) { return c ? c->GetAtkCtrl().GetMaxCombo() : 0; }
float CharaGetComboDamage(CCharacter* c) { return c ? c->GetAtkCtrl().GetComboDamage() : 0.0f; }

PartyMember* PartySlotGetActiveMember(int slot) {
  PartySlot* s = ActiveSlot(slot);
  return s ? s->active : nullptr;
}

CStoryPlayable* PartySlotGetActiveCharacter(int slot) {
  PartyMember* m = PartySlotGetActiveMember(slot);
  return m ? m->GetCharacter() : nullptr;
}

void PartySlotDeactivate(int slot) {
  if (PartySlot* s = PartyEditSlot(slot)) s->memberCount = 0;
}

void PartySlotSetBrain(int slot, CBrainPad* brain) {
  PartySlot* s = PartyEditSlot(slot);
  if (!s) return;
  s->brain = brain;
  // The 2 keeps k inside members[2]; a deactivated slot stores the brain but passes it to no
  // member.
  for (int k = 0; k < s->memberCount && k < 2; ++k)
    if (s->members[k]) s->members[k]->SetBrain(brain);
}

// An absent slot, an empty one or one with no active member counts as wiped. With two members, a
// standby that is still up keeps the slot from being wiped.
bool PartySlotIsWiped(int slot) {
  const PartySlot* s = PartyEditSlot(slot);
  if (!s || s->memberCount <= 0 || !s->active) return true;
  if (!s->active->IsDown()) return false;
  return s->memberCount < 2 || !s->standby || s->standby->IsDown();
}

void PartySlotPlace(int slot, const Vec4& position, const Vec4& rotation) {
  PartySlot* s = PartyEditSlot(slot);
  if (!s) return;
  // The slot keeps the start pose even when it has no member to place.
  s->startPosition = position;
  s->startRotation = rotation;
  for (int k = 0; k < s->memberCount && k < 2; ++k)
    if (s->members[k]) s->members[k]->Place(position, rotation);
}

bool IsGameVarSet(const char* name) { return name && GetGameVar(name) != 0; }
bool PartyGameVarTrue(const char* name) { return IsGameVarSet(name); }
void PartySetGameVarTo3(const char* name) {
  if (name) SetGameVar(name, kScriptOpenedValue);
}

bool PartyLocalUseItem(int n) {
  CStoryPlayable* c = GetLocalStoryPlayer();
  // Item 1 asks for state 11 with argument 0. A refused item leaves the state unchanged.
  if (!c || !c->CanChangeState(kItemUseState, n - 1)) return false;
  c->ChangeState(kItemUseState, n - 1, nullptr, -1, 0);
  return true;
}
