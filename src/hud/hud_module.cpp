#include "hud/hud_module.h"

#include "asset/load_queue.h"
#include "gamedata/game_record.h"
#include "hud/action_hud.h"
#include "stage/stage_scene_hooks.h"

namespace {
const SupportCharaHooks kSupportCharas{ResetSupportCharas, CheckSupportCharas};
}  // namespace

void RegisterHudModule() {
  RegisterLoadKind(kLoadActionHud, ActionHudLoadStep, true);
  SetSupportCharaHooks(&kSupportCharas);
  // The quest stage queues the HUD's set-up with its loads; the HUD's other
  // parts are not built, so the stage finds them done at once.
  StageHudHooks stage = GetStageHudHooks();
  stage.queueLayouts = [] { QueueActionHudSetup(); };
  SetStageHudHooks(stage);
}
