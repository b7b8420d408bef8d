#include "hud/action_hud.h"

#include "base/log.h"
#include "gamedata/game_vars.h"

namespace {

int g_types[kSupportSlots] = {1, 2};

bool ValidType(int type) { return type >= 1 && type <= kSupportTypes; }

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
