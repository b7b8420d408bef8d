#pragma once
// TEMPORARY bridges: the least the shell needs from subsystems that other
// people are building right now (shaders, fonts, screen fades and effects
// of the graphics layer, the file table and asset loading, game data).
// Each function is named as the real one will be; when the real one lands,
// the call site switches to it and its bridge here is deleted.
#include <cstdint>

namespace bridge {

// Device-bound set-up of the fade and effect parts.
void LoadFieldEffects();
void UnloadFieldEffects();
void InitScreenFade();
void ReleaseScreenFade();
void CrossFadeTexturesCreate();
void CrossFadeTexturesRelease();
void EffectHostReleaseDeviceResources();
void EffectHostRestoreDeviceResources();

// Game data and flow.
void GameDataReset();
void GameTablesRelease();
void ResetHitStop();
void LogicalInputInit();
void LogicalInputClear();
void GameTextPoolsInit();
void GameTextTablesClear();
void AddOnStateReset();
void AddOnStateRelease();

}  // namespace bridge
