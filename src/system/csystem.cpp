/*
 * Creates and owns the rendering device and the objects drawing shares: two fixed index buffers, a
 * ring of vertex buffers, and the off-screen colour and depth textures. CreateRenderDevice makes
 * the device first, because the buffers and textures are created from it. During a frame, draws
 * take slices of the current ring buffer through LockVertexRing until AdvanceVertexRing switches
 * to the other one. The buffer and texture functions also serve a reset, which releases and
 * creates them again around it at the stored back-buffer size. The state is kept in file-level
 * variables without a lock, the error word alone being atomic.
 */
#include "system/csystem.h"

#include <array>
#include <atomic>
#include <cstring>
#include <string>

#include "base/log.h"
#include "platform/gfx/display.h"
#include "platform/image/image_file_reader.h"

namespace {

std::unique_ptr<gfx::Device> g_device;
bool g_backend_forced = false;
// Counts only while g_backend_forced is true.
gfx::BackendKind g_forced_backend = gfx::BackendKind::Recording;
DeviceCreateFn g_create_fn = nullptr;

// Written by CreateRenderDevice alone; a later reset changes only the back-buffer size below.
int g_creation_width = 0, g_creation_height = 0;
int g_back_width = 960, g_back_height = 544;
std::uint8_t g_full_screen = 0;
int g_target_format_index = 0;

gfx::IndexBuffer* g_sequential_ib = nullptr;
gfx::IndexBuffer* g_quad_ib = nullptr;
std::array<gfx::VertexBuffer*, kVertexRingCount> g_ring{};
int g_ring_index = 0;
// Next free byte of the current ring buffer. It stays at or below kVertexRingBytes, so the
// subtraction in LockVertexRing cannot wrap.
std::uint32_t g_ring_offset = 0;

DeviceTexture g_game_target;
DeviceTexture g_game_depth;
gfx::Surface* g_game_color_surface = nullptr;  // copy of the target's surface pointer
gfx::Surface* g_current_depth = nullptr;       // a counted reference of its own

// Overwrites the pointers without releasing them, so whatever the record held must be released
// beforehand.
void ResetRecord(DeviceTexture* t) {
  *t = DeviceTexture{};
  t->address_u = t->address_v = 2;    // CLAMP
  t->mag_filter = t->min_filter = 2;  // LINEAR
  t->mip_filter = 0;
}

gfx::Format AdapterFormat() { return gfx::Format::X8R8G8B8; }

// Clears the caller's own pointer, which makes a second release of the same variable harmless.
template <typename T>
void SafeRelease(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

bool FillIndexBuffer(gfx::IndexBuffer* ib, bool quads) {
  void* p = nullptr;
  if (gfx::Failed(ib->Lock(0, 0, &p, 0))) return false;
  auto* idx = static_cast<std::uint16_t*>(p);
  const std::uint32_t count = kIndexBufferBytes / 2;
  // The sequential buffer holds 65536 / 2 = 32768 indices, 0 to 32767, all within 16 bits.
  if (!quads) {
    for (std::uint32_t i = 0; i < count; ++i) idx[i] = static_cast<std::uint16_t>(i);
  } else {
    // The quads fill 5461 x 6 = 32766 of the 32768 indices; clearing first gives the last two a
    // defined value.
    std::memset(idx, 0, kIndexBufferBytes);
    for (std::uint32_t q = 0; q < static_cast<std::uint32_t>(kMaxQuadsPerDraw); ++q) {
      // Quad q uses vertices 4q to 4q + 3 as two triangles sharing an edge, so its corners have to
      // be written in Z order. Quad 2 gives 8, 9, 10 and 10, 9, 11. The highest index is 5460 x 4
      // + 3 = 21843, which fits 16 bits.
      const std::uint16_t b = static_cast<std::uint16_t>(q * 4);
      std::uint16_t* o = idx + q * 6;
      o[0] = b;
      o[1] = b + 1;
      o[2] = b + 2;
      o[3] = b + 2;
      o[4] = b + 1;
      o[5] = b + 3;
    }
  }
  ib->Unlock();
  return true;
}

}  // namespace

namespace {
DeviceLayerHooks g_device_hooks = {};
std::atomic<std::uint32_t> g_render_errors{0};
}  // namespace

void SetRenderErrorBit(int bit) {
  // Shifting a 32-bit value by a negative count or by 32 and more is undefined, hence the range
  // check.
  if (bit >= 0 && bit < 32) g_render_errors |= 1u << bit;
}
bool IsRenderErrorSet(int bit) { return bit == 0 && (g_render_errors & 1u); }
void ClearRenderErrorFlags() { g_render_errors = 0; }

void SetDeviceLayerHooks(const DeviceLayerHooks& hooks) { g_device_hooks = hooks; }
const DeviceLayerHooks& GetDeviceLayerHooks() { return g_device_hooks; }

gfx::Device* GetRenderDevice() { return g_device.get(); }

// Stops at the first failure with -1 and leaves what was made so far in place. ReleaseRenderDevice
// can clear such a partial set, since SafeRelease skips null pointers.
int CreateRenderDevice() {
  g_creation_width = g_back_width;
  g_creation_height = g_back_height;
  if (!CreateD3DDevice(g_back_width, g_back_height)) return -1;
  if (!CreateDeviceBuffers(g_back_width, g_back_height)) return -1;
  if (!CreateDefaultTextures()) return -1;
  return 0;
}

bool CreateD3DDevice(int width, int height) {
  g_ring_offset = 0;
  g_ring_index = 0;
  // These pointers are dropped, not released, so the index buffers of an earlier device must be
  // gone by now.
  g_sequential_ib = g_quad_ib = nullptr;
  gfx::DeviceDesc desc;
  desc.present.back_buffer_width = static_cast<std::uint32_t>(width);
  desc.present.back_buffer_height = static_cast<std::uint32_t>(height);
  desc.present.back_buffer_format = AdapterFormat();
  desc.present.back_buffer_count = 1;
  desc.present.windowed = g_full_screen != 1;
  // The probed refresh rate applies to exclusive full screen only; a windowed device is given 0.
  desc.present.fullscreen_refresh_hz = g_full_screen == 1 ? static_cast<std::uint32_t>(GetProbedRefresh()) : 0;
  desc.present.lockable_back_buffer = true;
  desc.window = gfx::MainWindowHandle();
  desc.backend = g_backend_forced ? g_forced_backend
                 : desc.window    ? gfx::BackendKind::GlWindow
                                  : gfx::BackendKind::GlSurfaceless;
  struct Attempt {
    gfx::DeviceType type;
    std::uint32_t behaviour;
  };
  // Tried in order, the first success being kept: hardware vertex processing, then software vertex
  // processing on the same device type, then the reference device.
  const Attempt attempts[3] = {
      {gfx::DeviceType::Hal, gfx::kCreateHardwareVertexProcessing | gfx::kCreateMultithreaded},
      {gfx::DeviceType::Hal, gfx::kCreateSoftwareVertexProcessing | gfx::kCreateMultithreaded},
      {gfx::DeviceType::Ref, gfx::kCreateSoftwareVertexProcessing | gfx::kCreateMultithreaded},
  };
  for (const Attempt& a : attempts) {
    desc.type = a.type;
    desc.behaviour = a.behaviour;
    gfx::Result r = gfx::kOk;
    g_device = g_create_fn ? g_create_fn(desc, &r) : gfx::Device::Create(desc, &r);
    if (g_device) break;
    LOG_WARN("csystem", "device type %u behaviour 0x%x not available (0x%08x)", static_cast<unsigned>(a.type),
             a.behaviour, static_cast<unsigned>(r));
  }
  if (!g_device) {
    LOG_ERROR("csystem", "no rendering device could be created");
    return false;
  }
  LOG_INFO("csystem", "rendering device: %s", g_device->BackendDescription().c_str());
  // A new device has nothing bound: whatever the cache remembers is unknown.
  if (GetDeviceLayerHooks().stateCacheInvalidated) GetDeviceLayerHooks().stateCacheInvalidated();
  return true;
}

// Also sets the basic render state, because a reset device starts from default state again and
// this runs after each reset. A failed index buffer ends the call with false. A failed ring buffer
// is only logged, and LockVertexRing checks for an empty slot.
bool CreateDeviceBuffers(int width, int height) {
  gfx::Device* dev = g_device.get();
  if (!dev) return false;
  dev->SetViewport(
      gfx::Viewport{0, 0, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 0.0f, 1.0f});
  if (gfx::Failed(dev->CreateIndexBuffer(kIndexBufferBytes, gfx::kUsageWriteOnly, gfx::Format::Index16,
                                         gfx::Pool::Managed, &g_sequential_ib)) ||
      gfx::Failed(dev->CreateIndexBuffer(kIndexBufferBytes, gfx::kUsageWriteOnly, gfx::Format::Index16,
                                         gfx::Pool::Managed, &g_quad_ib))) {
    LOG_ERROR("csystem", "index buffers could not be created");
    return false;
  }
  FillIndexBuffer(g_sequential_ib, false);
  FillIndexBuffer(g_quad_ib, true);
  // The ring lives in the default pool, which does not survive a reset, so ReleaseDeviceBuffers
  // has to run before one. It drops the managed index buffers too, as this function creates both
  // kinds anew and would otherwise lose the old references.
  for (auto& vb : g_ring) {
    if (gfx::Failed(dev->CreateVertexBuffer(kVertexRingBytes, gfx::kUsageDynamic | gfx::kUsageWriteOnly,
                                            gfx::Pool::Default, &vb)))
      LOG_ERROR("csystem", "vertex ring buffer could not be created");
  }
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // With all three transforms at identity, fixed-function vertices pass through as clip-space
  // positions.
  dev->SetTransform(gfx::TransformState::World, kIdentity);
  dev->SetTransform(gfx::TransformState::View, kIdentity);
  dev->SetTransform(gfx::TransformState::Projection, kIdentity);
  using gfx::RenderState;
  dev->SetRenderState(RenderState::CullMode, static_cast<std::uint32_t>(gfx::Cull::None));
  dev->SetVertexShader(nullptr);
  dev->SetPixelShader(nullptr);
  dev->SetRenderState(RenderState::ZEnable, 1);
  dev->SetRenderState(RenderState::Lighting, 0);
  dev->SetRenderState(RenderState::FillMode, static_cast<std::uint32_t>(gfx::Fill::Solid));
  // Ordinary alpha blending: a source of 1.0 at alpha 0.25 over 0.2 gives 0.25 + 0.2 x 0.75 = 0.4.
  dev->SetRenderState(RenderState::AlphaBlendEnable, 1);
  dev->SetRenderState(RenderState::SrcBlend, static_cast<std::uint32_t>(gfx::Blend::SrcAlpha));
  dev->SetRenderState(RenderState::DestBlend, static_cast<std::uint32_t>(gfx::Blend::InvSrcAlpha));
  dev->SetRenderState(RenderState::DiffuseMaterialSource, static_cast<std::uint32_t>(gfx::MaterialSource::Color1));
  dev->SetRenderState(RenderState::ColorVertex, 1);
  dev->SetRenderState(RenderState::ScissorTestEnable, 0);
  dev->SetRenderState(RenderState::PointSpriteEnable, 1);
  return true;
}

// The ring's index and offset are left alone, so after a reset writing goes on at the same place
// in the new buffers.
void ReleaseDeviceBuffers() {
  SafeRelease(g_sequential_ib);
  SafeRelease(g_quad_ib);
  for (auto& vb : g_ring) SafeRelease(vb);
}

// Both records are wiped before they are filled, so ReleaseDefaultTextures must have run if they
// held anything.
bool CreateDefaultTextures() {
  ResetRecord(&g_game_target);
  CreateRenderTargetTexture(&g_game_target, g_back_width, g_back_height, g_target_format_index);
  g_game_color_surface = g_game_target.surface;
  ResetRecord(&g_game_depth);
  CreateDepthTexture(&g_game_depth, g_back_width, g_back_height);
  SafeRelease(g_current_depth);
  if (g_game_depth.surface) {
    g_current_depth = g_game_depth.surface;
    // The extra reference lets the current depth surface be replaced or released independently of
    // g_game_depth, which keeps its own.
    g_current_depth->AddRef();
  }
  // The creation results are judged here by the surfaces: CreateTargetTexture fills a record only
  // on success, so a failure leaves the surface null.
  return g_game_color_surface && g_game_depth.surface;
}

void ReleaseDefaultTextures() {
  SafeRelease(g_game_target.surface);
  SafeRelease(g_game_target.texture);
  SafeRelease(g_game_depth.surface);
  SafeRelease(g_game_depth.texture);
  SafeRelease(g_current_depth);
  // This pointer was never counted, so it is cleared without a release; the reference belonged to
  // g_game_target.
  g_game_color_surface = nullptr;
}

void ReleaseRenderDevice() {
  if (GetDeviceLayerHooks().releasePrograms) GetDeviceLayerHooks().releasePrograms();
  ReleaseDefaultTextures();
  ReleaseDeviceBuffers();
  // The device goes last so that the releases above still have a living device behind them.
  g_device.reset();
}

void ReleaseDeviceTexture(DeviceTexture* entry) {
  if (!entry) return;
  SafeRelease(entry->surface);
  SafeRelease(entry->texture);
}

// Refuses an entry that still has a texture, so a filled one must go through ReleaseDeviceTexture
// first. The entry is written only at the end, and a failed call leaves it unchanged. The image
// pointer is stored without copying the bytes, because RecoverDeviceResources decodes them again
// after a reset.
bool CreateTextureFromMemory(DeviceTexture* entry, const std::uint8_t* image, std::uint32_t size) {
  gfx::Device* dev = g_device.get();
  if (!entry || entry->texture || !dev) return false;
  image::DecodedImage img;
  std::string error;
  // Compressed levels stay compressed: the device takes them as they are.
  if (!image::DecodeImageFile(image, size, true, &img, &error)) {
    LOG_ERROR("csystem", "texture image of %u bytes refused: %s", size, error.c_str());
    return false;
  }
  gfx::Texture* tex = nullptr;
  if (gfx::Failed(dev->CreateTexture(img.width, img.height, static_cast<std::uint32_t>(img.levels.size()), 0,
                                     img.format, gfx::Pool::Managed, &tex)))
    return false;
  // Bounded by both counts, so neither a missing texture level nor a missing image level is
  // touched.
  for (std::uint32_t l = 0; l < tex->levels() && l < img.levels.size(); ++l) {
    gfx::LockedRect lr;
    // Every row of the level is copied below.
    if (gfx::Failed(tex->LockRect(l, &lr, gfx::kLockDiscard))) break;
    // Each level halves the size but never goes below 1: a 256x64 image at level 7 is 2 wide, and
    // 64 >> 7 = 0 becomes 1 high.
    const std::uint32_t w = std::max(1u, img.width >> l), h = std::max(1u, img.height >> l);
    // The format decides the row count, since a block-compressed format stores four lines of
    // pixels in one row.
    const std::uint32_t row = gfx::FormatRowPitch(img.format, w), rows = gfx::FormatRowCount(img.format, h);
    // Copied row by row because the locked pitch can be larger than the packed row. With rows of
    // 100 bytes and a pitch of 128, row 3 is read at 300 and written at 384.
    for (std::uint32_t y = 0; y < rows; ++y)
      std::memcpy(static_cast<std::uint8_t*>(lr.bits) + static_cast<std::size_t>(y) * lr.pitch,
                  img.levels[l].data() + static_cast<std::size_t>(y) * row, row);
    tex->UnlockRect(l);
  }
  gfx::Surface* surface = nullptr;
  if (gfx::Failed(tex->GetSurfaceLevel(0, &surface))) {
    // The entry does not hold the texture yet, so this is the last chance to release it.
    tex->Release();
    return false;
  }
  entry->texture = tex;
  entry->surface = surface;
  entry->format = img.format;
  entry->kind = kTextureImage;
  entry->image = image;
  entry->image_size = size;
  return true;
}

namespace {
// Shared by colour and depth targets. Unlike CreateTextureFromMemory it does not look for an
// existing texture: a filled entry must be released first, or its references are lost. The default
// pool means the result has to be released before a reset and made again afterwards. On failure
// the entry is unchanged.
bool CreateTargetTexture(DeviceTexture* entry, int width, int height, gfx::Format format, std::uint32_t usage,
                         TextureKind kind) {
  gfx::Device* dev = g_device.get();
  if (!entry || !dev || width <= 0 || height <= 0) return false;
  gfx::Texture* tex = nullptr;
  if (gfx::Failed(dev->CreateTexture(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 1, usage,
                                     format, gfx::Pool::Default, &tex)))
    return false;
  gfx::Surface* surface = nullptr;
  if (gfx::Failed(tex->GetSurfaceLevel(0, &surface))) {
    tex->Release();
    return false;
  }
  entry->texture = tex;
  entry->surface = surface;
  entry->format = format;
  entry->kind = kind;
  entry->height = static_cast<std::uint32_t>(height);
  return true;
}
}  // namespace

bool CreateRenderTargetTexture(DeviceTexture* entry, int width, int height, int format_index) {
  // Keeps the lookup inside the three entries of kTargetFormatTable.
  if (format_index < 0 || format_index > 2) return false;
  return CreateTargetTexture(entry, width, height, kTargetFormatTable[format_index], gfx::kUsageRenderTarget,
                             kTextureRenderTarget);
}

bool CreateDepthTexture(DeviceTexture* entry, int width, int height) {
  return CreateTargetTexture(entry, width, height, gfx::Format::D24S8, gfx::kUsageDepthStencil, kTextureDepthStencil);
}

// The result is filled in first with null data, so every early return already reads as a failed
// lock. The offset moves on only after a successful lock, so a refused draw uses up no space and a
// smaller one may still fit.
VertexRingLock& LockVertexRing(std::uint32_t bytes, VertexRingLock& out) {
  gfx::VertexBuffer* vb = g_ring[g_ring_index];
  out = VertexRingLock{nullptr, g_ring_offset, vb};
  if (!vb || bytes == 0) return out;
  // A frame's draws that do not fit in the rest of its buffer are refused
  // rather than written past the end.
  if (bytes > kVertexRingBytes - g_ring_offset) {
    LOG_ERROR("csystem", "vertex ring full: %u bytes asked at offset %u of %u; draw skipped", bytes, g_ring_offset,
              kVertexRingBytes);
    return out;
  }
  void* p = nullptr;
  if (gfx::Failed(vb->Lock(g_ring_offset, bytes, &p, gfx::kLockDiscard))) return out;
  out.data = p;
  g_ring_offset += bytes;
  return out;
}

// The index runs 0, 1, 0, 1, so the frame just submitted keeps its buffer while the next one
// writes to the other.
void AdvanceVertexRing() {
  g_ring_index = (g_ring_index + 1) % kVertexRingCount;
  g_ring_offset = 0;
}
std::uint32_t GetVertexRingOffset() { return g_ring_offset; }
int GetVertexRingIndex() { return g_ring_index; }

DeviceTexture* GetGameTargetTexture() { return &g_game_target; }
DeviceTexture* GetGameDepthTexture() { return &g_game_depth; }
gfx::Surface* GetGameColorSurface() { return g_game_color_surface; }
gfx::Surface* GetCurrentGameDepthSurface() { return g_current_depth; }
// The old reference is released before the new one is stored. Passing the surface already held
// therefore needs a further reference taken by the caller.
void SetCurrentGameDepthSurface(gfx::Surface* surface) {
  SafeRelease(g_current_depth);
  g_current_depth = surface;
}
gfx::IndexBuffer* GetSequentialIndexBuffer() { return g_sequential_ib; }
gfx::IndexBuffer* GetQuadIndexBuffer() { return g_quad_ib; }

int GetCreationWidth() { return g_creation_width; }
int GetCreationHeight() { return g_creation_height; }
int GetScreenWidth() { return g_back_width; }
int GetScreenHeight() { return g_back_height; }
// Only stores the size; the device and textures follow at the next creation or reset.
void SetBackBufferSize(int width, int height) {
  g_back_width = width;
  g_back_height = height;
}
void SetPresentFullScreen(std::uint8_t full_screen) { g_full_screen = full_screen; }
bool IsPresentFullScreen() { return g_full_screen == 1; }
// Not checked here and used at the next CreateDefaultTextures. An index outside 0 to 2 makes the
// target creation fail there.
void SetTargetFormatIndex(int index) { g_target_format_index = index; }

void SetRenderBackendForTest(gfx::BackendKind kind) {
  g_backend_forced = true;
  g_forced_backend = kind;
}
void ClearRenderBackendForTest() { g_backend_forced = false; }
// Passing null brings back gfx::Device::Create.
void SetDeviceCreateForTest(DeviceCreateFn fn) { g_create_fn = fn; }
