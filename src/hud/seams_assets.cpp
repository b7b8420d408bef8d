/*
 * Queues a load request whose step runs the empty setup, then ends it.
 */
#include "hud/seams_assets.h"

#include <cstdint>

#include "asset/load_queue.h"

void ActionHudSetup() {}

bool QueueActionHudSetup() { return QueueLoadRequestKind(kLoadActionHud); }

void ActionHudLoadStep(LoadRequest* r) {
  ActionHudSetup();
  EndLoadRequest(r);
}
