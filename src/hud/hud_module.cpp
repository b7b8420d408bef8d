#include "hud/hud_module.h"

#include "asset/load_queue.h"
#include "hud/action_hud.h"

void RegisterHudModule() { RegisterLoadKind(kLoadActionHud, ActionHudLoadStep, true); }
