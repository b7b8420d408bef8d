#pragma once
// Small services of the party for the HUD, the scripts and the story flow:
// slot and member fields by slot index, the combo record a hand-over
// carries, game variables and the local player's item use.
#include <cstdint>

#include "core/math.h"

class CAtkCtrl;
class CBrainPad;
class CCharacter;
class CStoryPlayable;
class PartyMember;

// What a character hands to the one that takes its place.
struct ComboHandOverRecord {
  std::uint32_t count = 0;
  float timer = 0.0f;
  float damage = 0.0f;
  bool paused = false;
};
ComboHandOverRecord TakeComboRecord(const CAtkCtrl& atk);
void ApplyComboRecord(CAtkCtrl& atk, const ComboHandOverRecord& record);
// 0 without a character.
std::uint32_t CharaGetBestCombo(CCharacter* c);
float CharaGetComboDamage(CCharacter* c);

// Slot i's active member and its character (null when inactive or outside
// 0-3).
PartyMember* PartySlotGetActiveMember(int slot);
CStoryPlayable* PartySlotGetActiveCharacter(int slot);
void PartySlotDeactivate(int slot);
void PartySlotSetBrain(int slot, CBrainPad* brain);
// The active member is down and, with two members, the standby member too.
bool PartySlotIsWiped(int slot);
void PartySlotPlace(int slot, const Vec4& position, const Vec4& rotation);

bool IsGameVarSet(const char* name);
bool PartyGameVarTrue(const char* name);
void PartySetGameVarTo3(const char* name);
// The local player uses item n (1-based): it enters state (11, n - 1) when
// it may; whether it did.
bool PartyLocalUseItem(int n);
