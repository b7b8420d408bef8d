#pragma once
// Display probing and device resets.
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/gfx/display.h"

struct DeviceTexture;

// The request the display-mode change hands to the reset.
struct DisplayModeRecord {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t unused0 = 0;
  std::int32_t unused1 = 0;
  std::int32_t refresh_rate = 0;
  std::int32_t screen_type = 0;  // 1 = exclusive full screen, anything else a window
  std::uint8_t device_lost = 0;  // set when Present reported a lost device
};

// Chooses the full-screen mode: the screen size at the desktop refresh rate when
// offered, else the widest mode (then the highest refresh). False when no mode.
bool ChooseDisplayMode(const gfx::DisplayInfo& info, int* width, int* height, int* refresh);

int ProbeDisplay();
void ReadDisplayMode(DisplayModeRecord* out);
bool CanResetDevice(const DisplayModeRecord& record);
int ResetRenderDevice(const DisplayModeRecord& record);
void ReleaseDeviceResources();
void RecoverDeviceResources();

// The device textures to rebuild after a reset.
class CRecoverResourceManager {
 public:
  static CRecoverResourceManager& Instance();
  void Add(DeviceTexture* entry);
  void Remove(DeviceTexture* entry);
  void Clear();
  std::vector<DeviceTexture*> Snapshot();

 private:
  std::mutex mutex_;
  std::vector<DeviceTexture*> list_;
};

// Tests: where the display description comes from.
using DisplayQueryFn = bool (*)(gfx::DisplayInfo*);
void SetDisplayQueryForTest(DisplayQueryFn fn);
