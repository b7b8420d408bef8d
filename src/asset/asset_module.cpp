/*
 * Plugs the loader task starter and the effect set hooks into the engine.
 */
#include "asset/asset_module.h"

#include "asset/effect_sets.h"
#include "asset/scene_loader_task.h"
#include "core/scene.h"

void RegisterAssetModule() {
  SetLoaderTaskStarter(StartLoaderTask);
  RegisterEffectSetHooks();
}
