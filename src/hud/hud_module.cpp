#include "hud/hud_module.h"

#include "asset/load_queue.h"
#include "gamedata/game_record.h"
#include "hud/action_hud.h"

namespace {
const SupportCharaHooks kSupportCharas{ResetSupportCharas, CheckSupportCharas};
}  // namespace

void RegisterHudModule() {
  RegisterLoadKind(kLoadActionHud, ActionHudLoadStep, true);
  SetSupportCharaHooks(&kSupportCharas);
}
