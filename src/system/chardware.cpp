/*
 * Picks the display mode to start with and takes the rendering device through a reset.
 * ProbeDisplay stores a mode in the shared configuration, and ReadDisplayMode copies the current
 * values into a record. ResetRenderDevice takes such a record, lets go of the device objects,
 * resets the device and builds the objects again. CRecoverResourceManager lists the textures that
 * live outside the device layer's own set. It holds plain pointers, so an entry has to be removed
 * before its record is destroyed.
 */
#include "system/chardware.h"

#include <algorithm>

#include "core/config.h"
#include "base/log.h"
#include "system/csystem.h"

namespace {
DisplayQueryFn g_query = nullptr;
}

void SetDisplayQueryForTest(DisplayQueryFn fn) { g_query = fn; }

// With a 1920x1080 screen at 60 Hz and the modes 1280x720@60, 2560x1440@144 and 1920x1080@60, the
// second is best until the third matches exactly and ends the loop. When false is returned the
// outputs are left unwritten.
bool ChooseDisplayMode(const gfx::DisplayInfo& info, int* width, int* height, int* refresh) {
  const gfx::DisplayMode* best = nullptr;
  std::uint32_t best_width = 0, best_refresh = 0;
  for (const gfx::DisplayMode& m : info.modes) {
    if (m.width == info.screen_width && m.height == info.screen_height && m.refresh_rate == info.desktop.refresh_rate) {
      best = &m;
      break;
    }
    // Height is not compared: of two modes with equal width and refresh rate, the one listed first
    // stays.
    if (m.width > best_width || (m.width == best_width && m.refresh_rate > best_refresh)) {
      best = &m;
      best_width = m.width;
      best_refresh = m.refresh_rate;
    }
  }
  if (!best) return false;
  *width = static_cast<int>(best->width);
  *height = static_cast<int>(best->height);
  *refresh = static_cast<int>(best->refresh_rate);
  return true;
}

int ProbeDisplay() {
  // Stored before the query, so a failed query or an empty mode list leaves this mode in force.
  SetProbedDisplayMode(640, 480, 60);
  gfx::DisplayInfo info;
  if (!(g_query ? g_query(&info) : gfx::QueryDisplay(&info))) return -1;
  int w, h, r;
  if (ChooseDisplayMode(info, &w, &h, &r)) SetProbedDisplayMode(w, h, r);
  return 0;
}

void ReadDisplayMode(DisplayModeRecord* out) {
  *out = DisplayModeRecord{};
  out->width = GetScreenWidth();
  out->height = GetScreenHeight();
  out->refresh_rate = GetProbedRefresh();
}

// A device that is not lost can be reset at once. A lost one has to report DeviceNotReset first;
// until then the answer is false and the caller has to ask again.
bool CanResetDevice(const DisplayModeRecord& record) {
  if (record.device_lost == 0) return true;
  gfx::Device* dev = GetRenderDevice();
  return dev && dev->TestCooperativeLevel() == gfx::kErrDeviceNotReset;
}

void ReleaseDeviceResources() {
  // The walk uses a copy, so the list's mutex is not held during the releases. The records stay
  // listed with their kind, format and image, which RecoverDeviceResources reads.
  for (DeviceTexture* t : CRecoverResourceManager::Instance().Snapshot()) {
    if (t->kind == kTextureImage || t->kind == kTextureRenderTarget || t->kind == kTextureDepthStencil)
      ReleaseDeviceTexture(t);
  }
}

void RecoverDeviceResources() {
  for (DeviceTexture* t : CRecoverResourceManager::Instance().Snapshot()) {
    if (t->kind == kTextureImage) {
      // This refuses an entry that still has a texture, so ReleaseDeviceResources must have run
      // before. The image bytes must still be in memory.
      CreateTextureFromMemory(t, t->image, t->image_size);
    } else if (t->kind == kTextureRenderTarget) {
      // Render targets come back at the new back-buffer size.
      const gfx::Format format = t->format;
      int index = 0;
      while (index < 2 && kTargetFormatTable[index] != format) ++index;
      if (!CreateRenderTargetTexture(t, GetScreenWidth(), GetScreenHeight(), index))
        LOG_ERROR("chardware", "render target could not be created again after the reset");
    }
  }
}

int ResetRenderDevice(const DisplayModeRecord& record) {
  // The new size is stored first because the buffers, default textures and recovered targets below
  // are all made from it.
  SetBackBufferSize(record.width, record.height);
  SetPresentFullScreen(record.screen_type == 1 ? 1 : 0);
  // As in Direct3D 9, a reset needs the default-pool objects gone: render targets, depth textures
  // and the vertex ring.
  ReleaseDeviceResources();
  if (GetDeviceLayerHooks().beforeReset) GetDeviceLayerHooks().beforeReset();
  ReleaseDefaultTextures();
  ReleaseDeviceBuffers();
  gfx::Device* dev = GetRenderDevice();
  if (dev) {
    // Starting from the device's present parameters keeps the fields not set here.
    gfx::PresentParameters pp = dev->present_parameters();
    pp.back_buffer_width = static_cast<std::uint32_t>(std::max(1, record.width));
    pp.back_buffer_height = static_cast<std::uint32_t>(std::max(1, record.height));
    pp.windowed = !IsPresentFullScreen();
    pp.fullscreen_refresh_hz = IsPresentFullScreen() ? static_cast<std::uint32_t>(record.refresh_rate) : 0;
    const gfx::Result r = dev->Reset(pp);
    if (r != gfx::kOk) {
      LOG_ERROR("chardware", "device reset to %dx%d failed (0x%08x)", record.width, record.height,
                static_cast<unsigned>(r));
      RequestQuit();  // the program ends through the main loop's quit path
    }
  }
  CreateDeviceBuffers(GetScreenWidth(), GetScreenHeight());
  CreateDefaultTextures();
  RecoverDeviceResources();
  if (GetDeviceLayerHooks().afterReset) GetDeviceLayerHooks().afterReset();
  return 0;
}

CRecoverResourceManager& CRecoverResourceManager::Instance() {
  // Never destroyed: texture sets that are themselves static objects leave the
  // list from their destructors, which may run after this one's at exit.
  static CRecoverResourceManager* const instance = new CRecoverResourceManager;
  return *instance;
}
void CRecoverResourceManager::Add(DeviceTexture* entry) {
  if (!entry) return;
  std::lock_guard<std::mutex> lk(mutex_);
  list_.push_back(entry);
}
void CRecoverResourceManager::Remove(DeviceTexture* entry) {
  std::lock_guard<std::mutex> lk(mutex_);
  // Add does not look for duplicates, so every occurrence goes; an entry that is not listed
  // changes nothing.
  list_.erase(std::remove(list_.begin(), list_.end(), entry), list_.end());
}
void CRecoverResourceManager::Clear() {
  std::lock_guard<std::mutex> lk(mutex_);
  list_.clear();
}
std::vector<DeviceTexture*> CRecoverResourceManager::Snapshot() {
  std::lock_guard<std::mutex> lk(mutex_);
  return list_;
}
