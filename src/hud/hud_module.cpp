#include "hud/hud_module.h"

#include "asset/load_queue.h"
#include "hud/seams_assets.h"

void RegisterHudModule() {
  RegisterLoadKind(kLoadActionHud, ActionHudLoadStep, true);
}
