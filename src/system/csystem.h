#pragma once
// The game's device layer: the one rendering device, the buffers every immediate
// draw shares, the off-screen game target with its depth texture, and the
// device textures that are rebuilt after a reset. Driven from the first thread.
#include <cstdint>
#include <memory>

#include "platform/gfx/device.h"
#include "core/config.h"  // the probed display mode

// What a device texture holds; values are stored in records.
enum TextureKind : std::uint8_t {
  kTextureNone = 0,
  kTextureImage = 1,  // created from a file image in memory
  kTextureRenderTarget = 2,
  kTextureDepthStencil = 3,
};

// Indexes into the sampler tables (address: 0 WRAP, 1 MIRROR, 2 CLAMP;
// filter: 0 NONE, 1 POINT, 2 LINEAR).
struct DeviceTexture {
  gfx::Texture* texture = nullptr;
  gfx::Surface* surface = nullptr;  // level 0, a reference of its own
  std::uint8_t address_u = 0, address_v = 0;
  std::uint8_t mag_filter = 0, min_filter = 0, mip_filter = 0;
  gfx::Format format = gfx::Format::Unknown;
  TextureKind kind = kTextureNone;
  // Kind 1: the file image it was made from (kept by its owner) and its size.
  const std::uint8_t* image = nullptr;
  std::uint32_t image_size = 0;
  // Kinds 2 and 3: the height it was made with.
  std::uint32_t height = 0;

  gfx::Texture* GetTexture() const { return texture; }
};

inline constexpr std::uint8_t kSamplerAddressTable[3] = {1, 2, 3};  // WRAP, MIRROR, CLAMP
inline constexpr std::uint8_t kSamplerFilterTable[3] = {0, 1, 2};   // NONE, POINT, LINEAR
// Target formats by target-format index.
inline constexpr gfx::Format kTargetFormatTable[3] = {gfx::Format::A8R8G8B8, gfx::Format::R8G8B8, gfx::Format::D24S8};

// The per-frame vertex ring: two buffers of 2 MB, one per frame.
inline constexpr std::uint32_t kVertexRingBytes = 2097152;
inline constexpr int kVertexRingCount = 2;
inline constexpr std::uint32_t kIndexBufferBytes = 65536;
inline constexpr int kMaxQuadsPerDraw = 5461;

struct VertexRingLock {
  void* data = nullptr;      // null when the lock failed: skip the draw
  std::uint32_t offset = 0;  // byte offset of the lock in the buffer
  gfx::VertexBuffer* buffer = nullptr;
};

// Start-up and creation.
int CreateRenderDevice();
bool CreateD3DDevice(int width, int height);
bool CreateDeviceBuffers(int width, int height);
void ReleaseDeviceBuffers();
bool CreateDefaultTextures();
void ReleaseDefaultTextures();
// Shutdown: default textures, buffers, then the device.
void ReleaseRenderDevice();

bool CreateTextureFromMemory(DeviceTexture* entry, const std::uint8_t* image, std::uint32_t size);
bool CreateRenderTargetTexture(DeviceTexture* entry, int width, int height, int format_index);
bool CreateDepthTexture(DeviceTexture* entry, int width, int height);
// Releases the surface and then the texture; the record keeps its other fields.
void ReleaseDeviceTexture(DeviceTexture* entry);

// Locks `bytes` at the ring's write offset and advances it. A lock that does not
// fit in the rest of the frame's buffer fails (data null, logged); the caller
// unlocks `buffer` after writing.
VertexRingLock& LockVertexRing(std::uint32_t bytes, VertexRingLock& out);
// Moves to the next ring buffer (once per frame, after Present).
void AdvanceVertexRing();
std::uint32_t GetVertexRingOffset();
int GetVertexRingIndex();

DeviceTexture* GetGameTargetTexture();
DeviceTexture* GetGameDepthTexture();
gfx::Surface* GetGameColorSurface();
gfx::Surface* GetCurrentGameDepthSurface();
// Replaces the held depth surface reference (takes over `surface`'s reference).
void SetCurrentGameDepthSurface(gfx::Surface* surface);
gfx::IndexBuffer* GetSequentialIndexBuffer();
gfx::IndexBuffer* GetQuadIndexBuffer();
gfx::Device* GetRenderDevice();

// Renderer error word: bit 0 = out of video memory or an internal driver error.
void SetRenderErrorBit(int bit);
bool IsRenderErrorSet(int bit);
void ClearRenderErrorFlags();

struct ScreenFitRect;
// What the drawing layer does at the device layer's moments; it registers
// them at start-up. A hook left null does nothing.
struct DeviceLayerHooks {
  // A new device or a restored frame target: nothing the state cache holds is known.
  void (*stateCacheInvalidated)();
  // The device is about to go: the 2D programs are released first.
  void (*releasePrograms)();
  // A reset: the fonts let go of their device objects before the buffers go,
  // and after the device is back they are rebuilt and every render state set again.
  void (*beforeReset)();
  void (*afterReset)();
  // The game target drawn as one quad onto the back buffer within `fit`
  // (already cleared to black and set as the target).
  void (*drawPresentQuad)(const ScreenFitRect& fit);
};
void SetDeviceLayerHooks(const DeviceLayerHooks& hooks);
const DeviceLayerHooks& GetDeviceLayerHooks();

// The size the device was created with.
int GetCreationWidth();
int GetCreationHeight();

// Display words shared with the window code.
int GetScreenWidth();
int GetScreenHeight();
void SetBackBufferSize(int width, int height);
void SetPresentFullScreen(std::uint8_t full_screen);
bool IsPresentFullScreen();
void SetTargetFormatIndex(int index);

// Tests: the backend to create (default: a GL context on the main window when
// there is one, else surfaceless GL off screen) and a replacement for device creation.
void SetRenderBackendForTest(gfx::BackendKind kind);
void ClearRenderBackendForTest();
using DeviceCreateFn = std::unique_ptr<gfx::Device> (*)(const gfx::DeviceDesc&, gfx::Result*);
void SetDeviceCreateForTest(DeviceCreateFn fn);
