/*
 * Gives the bridge calls definitions to link against; every body is empty, so they hold no state
 * and can run in any order, repeatedly or unpaired.
 */
#include "cmain_bridge.h"

namespace bridge {

void LoadFieldEffects() {}
void UnloadFieldEffects() {}
void InitScreenFade() {}
void ReleaseScreenFade() {}
void CrossFadeTexturesCreate() {}
void CrossFadeTexturesRelease() {}
void EffectHostReleaseDeviceResources() {}
void EffectHostRestoreDeviceResources() {}
void GameDataReset() {}
void GameTablesRelease() {}
void ResetHitStop() {}
void LogicalInputInit() {}
void LogicalInputClear() {}
void GameTextPoolsInit() {}
void GameTextTablesClear() {}
void AddOnStateReset() {}
void AddOnStateRelease() {}

}  // namespace bridge
