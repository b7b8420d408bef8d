#include "cmain_bridge.h"

namespace bridge {

void InitBitmapFont() {}
void ReleaseFontTextures() {}
void CreateWindowsFonts() {}
void ReleaseWindowsFonts() {}
void LoadFieldEffects() {}
void UnloadFieldEffects() {}
void InitScreenFade() {}
void ReleaseScreenFade() {}
void CrossFadeTexturesCreate() {}
void CrossFadeTexturesRelease() {}
void EffectHostReleaseDeviceResources() {}
void EffectHostRestoreDeviceResources() {}
void FileTableInit() {}
void FileTableShutdown() {}
void StopLoadQueue() {}
void StartLoadThread() {}
void StopLoadThread() {}
void LoaderBuffersInit() {}
void CatShareTableClear() {}
void GameServicesInit() {}
void GameServicesRelease() {}
void SceneAssetsInit() {}
void SceneAssetsRelease() {}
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
