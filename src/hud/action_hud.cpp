#include "hud/action_hud.h"

#include <cstdint>

#include "asset/load_queue.h"

void ActionHudSetup() {}

bool QueueActionHudSetup() { return QueueLoadRequestKind(kLoadActionHud); }

void ActionHudLoadStep(LoadRequest* r) {
  ActionHudSetup();
  EndLoadRequest(r);
}

// No support characters exist yet, so there is no selection to reset or check.
void ResetSupportCharas() {}
void CheckSupportCharas() {}
