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

int g_types[kSupportSlots] = {1, 2};

bool ValidType(int type) { return type >= 1 && type <= kSupportTypes; }

constexpr const char* kSupportFlags[] = {"supchr00", "supchr01", "supchr02", "supchr03", "supchr04", "supchr05"};
constexpr int kSupportFlagCount = static_cast<int>(sizeof kSupportFlags / sizeof kSupportFlags[0]);

struct QuestGrant {
  const char* quest;
  int type;
};
constexpr QuestGrant kQuestGrants[kSupportQuestCount] = {
    {"act_s003", 3}, {"act_s012", 4}, {"act_s017", 5}, {"act_s013", 6}};

}  // namespace

void ResetSupportCharas() {
  g_types[0] = 1;
  g_types[1] = 2;
}

void CheckSupportCharas() {
  // A slot whose type is no longer available, or that repeats the other
  // slot's, takes the first available type the other slot does not hold.
  for (int slot = 0; slot < kSupportSlots; ++slot) {
    const int other = g_types[1 - slot];
    if (IsSupportCharaAvailable(g_types[slot]) && g_types[slot] != other) continue;
    for (int type = 1; type <= kSupportTypes; ++type)
      if (type != other && IsSupportCharaAvailable(type)) {
        g_types[slot] = type;
        break;
      }
  }
}

int GetSupportCharaType(int slot) { return slot >= 0 && slot < kSupportSlots ? g_types[slot] : 1; }

void SetSupportCharaType(int slot, int type) {
  if (slot < 0 || slot >= kSupportSlots || !ValidType(type)) {
    LOG_ERROR("hud", "support type %d for slot %d refused", type, slot);
    return;
  }
  g_types[slot] = type;
}

bool IsSupportCharaAvailable(int type) {
  if (!ValidType(type)) return false;
  return type != kSupportTypes || GetGameVarBool("supchr06");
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
