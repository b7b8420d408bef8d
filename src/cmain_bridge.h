#pragma once
// TEMPORARY bridges: the least the shell needs from subsystems that other
// people are building right now (the device and presentation, the file
// table and asset loading, game data).
// Each function is named as the real one will be; when the real one lands,
// the call site switches to it and its bridge here is deleted.
#include <cstdint>

namespace bridge {

// Display record handed to the device reset.
struct DisplayModeRecord {
  std::int32_t width;
  std::int32_t height;
  std::int32_t unused0;
  std::int32_t unused1;
  std::int32_t refresh_rate;
  std::int32_t screen_type;  // 1 exclusive full screen, else a window
  std::int32_t device_lost;  // 1 when the rebuild follows a lost device
};

// Device, presentation and pacing.
int ProbeDisplay();
int GetProbedWidth();
int GetProbedHeight();
int GetProbedRefresh();
int CreateRenderDevice();
void ReleaseRenderDevice();
bool CanResetDevice(const DisplayModeRecord& record);
int ResetRenderDevice(const DisplayModeRecord& record);
void ReadDisplayMode(DisplayModeRecord* record);
void SetBackBufferSize(int width, int height);
int GetScreenWidth();
int GetScreenHeight();
void SetPresentFullScreen(std::uint8_t on);
bool IsPresentFullScreen();
void ResetFrameWords();
void ClearTargetRestored();
void FrameBegin();
void PresentOffscreen();
void FrameEndScene();
int FramePresent();
int FramePace();
void SetPresentEnabled(std::uint8_t on);
void SelectFrameRate(int mode);
void SetFixedFrameStep(bool on);
bool IsRenderErrorSet();
void SetScissorRect(int x, int y, int width, int height);
void InitGameShaderConstants();
void SetMipLodBiasAll(float bias);
void InitShaderConstantDefaults();
void RecoverResourceManagerClear();
void AllocShaderPackBuffer();
void ReleaseShaderBank();
void InitBitmapFont();
void ReleaseFontTextures();
void CreateWindowsFonts();
void ReleaseWindowsFonts();
void LoadFieldEffects();
void UnloadFieldEffects();
void InitScreenFade();
void ReleaseScreenFade();
void CrossFadeTexturesCreate();
void CrossFadeTexturesRelease();
void EffectHostReleaseDeviceResources();
void EffectHostRestoreDeviceResources();

// Files and asset loading.
void FileTableInit();
void FileTableShutdown();
void StopLoadQueue();
void StartLoadThread();
void StopLoadThread();
void LoaderBuffersInit();
void CatShareTableClear();
void GameServicesInit();
void GameServicesRelease();
void SceneAssetsInit();
void SceneAssetsRelease();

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
