#include "hud/action_hud.h"

#include <cstdio>

#include "base/log.h"
#include "core/name_hash.h"
#include "gamedata/game_vars.h"
#include "gamedata/quest_tables.h"
#include "hud/support_call_gauges.h"
#include "ui/notify_window.h"
#include "ui/ui_text_utils.h"

namespace {

bool ValidType(int type) { return type >= 1 && type <= kSupportTypes; }
bool ValidSlot(int slot) { return slot >= 0 && slot < kSupportSlots; }

// A slot's type lives in the save data as three one-bit game variables,
// weights 1, 2 and 4.
constexpr const char* kSlotVariables[kSupportSlots][3] = {{"bgm007", "bgm008", "bgm009"},
                                                          {"bgm010", "bgm011", "bgm012"}};

constexpr const char* kSupportFlags[] = {"supchr00", "supchr01", "supchr02", "supchr03", "supchr04", "supchr05"};
constexpr int kSupportFlagCount = static_cast<int>(sizeof kSupportFlags / sizeof kSupportFlags[0]);

struct QuestGrant {
  const char* quest;
  int type;
};
constexpr QuestGrant kQuestGrants[kSupportQuestCount] = {
    {"act_s003", 3}, {"act_s012", 4}, {"act_s017", 5}, {"act_s013", 6}};

}  // namespace

int ReadSupportCharaType(int slot) {
  if (!ValidSlot(slot)) return 0;
  int type = 0;
  for (int bit = 0; bit < 3; ++bit)
    if (GetGameVar(kSlotVariables[slot][bit]) != 0) type |= 1 << bit;
  return type;
}

void WriteSupportCharaType(int slot, int type) {
  if (!ValidSlot(slot) || !ValidType(type)) return;
  for (int bit = 0; bit < 3; ++bit) SetGameVar(kSlotVariables[slot][bit], (type >> bit) & 1);
}

void ResetSupportCharas() {
  WriteSupportCharaType(0, 1);
  WriteSupportCharaType(1, 2);
}

void CheckSupportCharas() {
  // A slot whose type is not available, or that repeats the other slot's,
  // takes the first available type the other slot does not hold.
  for (int slot = 0; slot < kSupportSlots; ++slot) {
    const int type = ReadSupportCharaType(slot);
    const int other = ReadSupportCharaType(1 - slot);
    if (IsSupportCharaAvailable(type) && type != other) continue;
    for (int t = 1; t <= kSupportTypes; ++t)
      if (t != other && IsSupportCharaAvailable(t)) {
        WriteSupportCharaType(slot, t);
        break;
      }
  }
}

int GetSupportCharaType(int slot) { return ValidSlot(slot) ? ReadSupportCharaType(slot) : -1; }

void SetSupportCharaType(int slot, int type) {
  if (!ValidSlot(slot) || !IsSupportCharaAvailable(type)) {
    LOG_ERROR("hud", "support type %d for slot %d refused", type, slot);
    return;
  }
  WriteSupportCharaType(slot, type);
}

bool IsSupportCharaAvailable(int type) {
  // The seventh comes with its add-on content; the others as unlocked.
  if (type == kSupportTypes) return GetGameVarBool("supchr06");
  return ValidType(type) && IsSupportCharaUnlocked(type);
}

bool IsSupportFlagSet(int i) { return i >= 0 && i < kSupportFlagCount && GetGameVarBool(kSupportFlags[i]); }

void SetSupportFlag(int i) {
  if (i >= 0 && i < kSupportFlagCount) SetGameVar(kSupportFlags[i], 1);
}

bool IsSupportCharaUnlocked(int type) {
  switch (type) {
    // The first two are the player's from the start unless the data says
    // otherwise; what the game has stored in their flags does not matter.
    case 1: return GetGameVarDefault(kSupportFlags[0]) != 0;
    case 2: return GetGameVarDefault(kSupportFlags[1]) != 0;
    case 3:
    case 4:
    case 5:
    case 6: return IsSupportFlagSet(type - 1);
    case 7: return true;
    default: return false;
  }
}

bool UnlockQuestSupportChara(int questIndex) {
  const NameKey quest = GetQuestNameKey(questIndex);
  for (int i = 0; i < kSupportQuestCount; ++i) {
    if (NameHash(kQuestGrants[i].quest) != quest || IsSupportCharaUnlocked(kQuestGrants[i].type)) continue;
    SetSupportFlag(kQuestGrants[i].type - 1);
    return true;
  }
  return false;
}

void ShowSupportCharaUnlockText(int questIndex) {
  const NameKey quest = GetQuestNameKey(questIndex);
  for (int i = 0; i < kSupportQuestCount; ++i) {
    if (NameHash(kQuestGrants[i].quest) != quest) continue;
    char key[32];
    std::snprintf(key, sizeof key, "GET_SUPCHARA%02d", i);
    NotifyWinSetText(TextByKey(key, 0));
  }
}

bool CallSupportChara(int slot) { return GetSupportCallGauges().Call(slot); }
