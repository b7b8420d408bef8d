#include "portrait/portrait_system.h"

#include <cstring>
#include <new>

#include "core/heap.h"
#include "core/timer.h"
#include "graphics/render_state_cache.h"
#include "platform/gfx/device.h"
#include "portrait/facerig/facerig.h"
#include "portrait/facerig/facerig_draw.h"
#include "portrait/facerig/facerig_anim.h"
#include "portrait/facerig/facerig_motion.h"
#include "portrait/portrait_picture.h"
#include "system/csystem.h"

namespace {

PortraitDeviceInfo g_info{};
std::uint32_t g_clockStart = 0;
std::uint32_t g_clockTime = 0;
FaceClockSource g_clockSource = nullptr;

std::uint32_t ClockNow() {
  if (g_clockSource) return g_clockSource();
  return static_cast<std::uint32_t>(MicroTime() / 1000u);
}

void* PortraitAllocAligned(std::size_t size) { return AlignedAlloc(size, 16); }
void PortraitFreeAligned(void* block) {
  if (block) AlignedFree(block);
}

void StartEngine() {
  g_info.screenWidth = GetScreenWidth();
  // A 16:9 height from the width, whatever the back buffer's height.
  g_info.screenHeight = static_cast<std::int32_t>(static_cast<float>(g_info.screenWidth) / 16.0f * 9.0f);
  g_info.api = nullptr;
  g_info.device = GetRenderDevice();
  FaceRigSetAllocator(PortraitAllocAligned, PortraitFreeAligned);
  const FaceRigConfig config{48, 48, 0};
  FaceRigInit(&g_info, &config);
  FaceRigSetAllocator(PortraitAllocAligned, PortraitFreeAligned);
}

}  // namespace

// ---- system ----

void PortraitSystemInit() {
  StartEngine();
  g_clockStart = ClockNow();
}

void PortraitSystemReinit() { StartEngine(); }

void PortraitSystemShutdown() {
  FaceRigSetAllocator(PortraitAllocAligned, PortraitFreeAligned);
  FaceRigShutdown();
}

void PortraitShutdownWrap() { PortraitSystemShutdown(); }

const PortraitDeviceInfo& GetPortraitDeviceInfo() { return g_info; }

// ---- face clock ----

void SetFaceClockSource(FaceClockSource source) { g_clockSource = source; }

std::uint32_t FaceAnimClockStart() {
  g_clockStart = ClockNow();
  return g_clockStart;
}

void FaceAnimClockTick() { g_clockTime = ClockNow() - g_clockStart; }
std::uint32_t FaceAnimClockTime() { return g_clockTime; }

// ---- holders ----

PortraitHolder* PortraitClear(PortraitHolder* h) {
  h->model = nullptr;
  h->motions = nullptr;
  h->playing = 0;
  h->motionCount = 0;
  for (TextureBox*& box : h->layerTextures) box = nullptr;
  h->texTexture = nullptr;
  return h;
}

int PortraitLoad(PortraitHolder* h, const void* model, std::size_t modelSize, const void* tex, std::size_t texSize,
                 int passThrough) {
  h->model = LoadPortraitPicture(model, modelSize, tex, texSize, nullptr, passThrough, h->layerTextures, &h->texTexture,
                                 nullptr, 1, &g_info);
  // A failed load leaves this holder empty; the engine and its grid stay for
  // every other portrait.
  if (!h->model) return 0;
  return FaceRigGetInfo(h->model, 1);
}

namespace {
// The holder owns every motion of its array: they go with the array.
void FreeMotions(PortraitHolder* h) {
  // The model must not play a motion that is given back.
  if (h->model) {
    h->model->playback.current = h->model->playback.next = nullptr;
    h->model->playback.fading = 0;
    h->playing = 0;
  }
  if (h->motions) {
    for (int i = 0; i < h->motionCount; ++i)
      if (h->motions[i]) FreeFaceMotion(h->motions[i]);
    delete[] h->motions;
  }
  h->motions = nullptr;
  h->motionCount = 0;
}
}  // namespace

void PortraitAllocMotions(PortraitHolder* h, int count) {
  // A new array replaces the old one and its motions; a count of 0 or less
  // leaves the holder without motions rather than with a count that no
  // array backs.
  FreeMotions(h);
  if (count > 0) h->motions = new (std::nothrow) FaceMotion*[static_cast<std::size_t>(count)]();
  h->motionCount = h->motions ? count : 0;
}

void PortraitSetMotion(PortraitHolder* h, const void* motionData, std::size_t size, int index) {
  if (!h->motions || index < 0 || index >= h->motionCount) return;
  if (h->motions[index]) FreeFaceMotion(h->motions[index]);
  h->motions[index] = motionData ? BuildFaceMotion(motionData, size) : nullptr;
}

void PortraitPlayMotion(PortraitHolder* h, int index, int fadeMs, int loop) {
  if (!h->model) return;
  FaceMotion* motion = h->motions && index >= 0 && index < h->motionCount ? h->motions[index] : nullptr;
  if (FaceRigPlayMotion(h->model, motion, FaceAnimClockTime(), fadeMs, loop & 0xFF) == 1) h->playing = 1;
}

void PortraitBindLipSync(PortraitHolder* h, const void* envData, int leadIn, int tail) {
  if (!h->model) return;
  FaceRigStopLipSync(h->model);
  BindLipSyncData(&h->lipSync, envData);
  FaceRigBindLipSync(h->model, &h->lipSync, leadIn, tail);
}

void PortraitStop(PortraitHolder* h) {
  if (h->model) FaceRigStopLipSync(h->model);
}
void PortraitSetMode1(PortraitHolder* h) {
  if (h->model) FaceRigPauseLipSync(h->model);
}
void PortraitSetMode2(PortraitHolder* h) {
  if (h->model) FaceRigResumeLipSync(h->model);
}

bool PortraitIsIdle(const PortraitHolder* h) { return h->playing == 0; }

void PortraitAnimate(PortraitHolder* h, std::int32_t* x, std::int32_t* y, std::int32_t* w, std::int32_t* h2) {
  if (!h->model) return;
  const std::uint32_t time = FaceAnimClockTime();
  if (h->playing == 1) {
    float dx = 0, dy = 0, s = 1;
    const int r = FaceRigMotionStep(h->model, time, &dx, &dy, &s);
    if (r == 0) {
      h->playing = 0;
      return;
    }
    // -1: the face time lies before the cross-fade began; no placement.
    if (r < 0) return;
    const std::int32_t w0 = *w, h0 = *h2;
    *x += static_cast<std::int32_t>(static_cast<float>(w0) * dx);
    *y += static_cast<std::int32_t>(static_cast<float>(h0) * dy);
    *w = static_cast<std::int32_t>(static_cast<float>(w0) * s);
    *h2 = static_cast<std::int32_t>(static_cast<float>(h0) * s);
    return;
  }
  FaceRigUpdate(h->model, time);
}

void PortraitAdvanceClock(PortraitHolder* h) {
  if (h->model) FaceRigStartAutoExpressions(h->model, FaceAnimClockTime());
}

void PortraitSetDrawMode() { SetCullMode(1); }

void PortraitDraw(PortraitHolder* h, int x, int y, int w, int h2) {
  if (h->model) DrawFaceRigModel(h->model, x, y, w, h2);
}

void PortraitRestoreRenderState() {
  SetStencilEnable(false);
  ResetStencilState();
  ResetViewport();
  SetZEnable(1);
  InvalidateShaderCaches();
  // The portrait draw set states on the device directly: the cached ones are
  // unknown now, and the fixed-function ones go back to their defaults.
  InvalidateRenderStateCache();
  SetAlphaTest(GetAlphaRefValue());
  if (gfx::Device* d = g_info.device) {
    std::uint32_t stages[gfx::kTextureStageCount][gfx::kTextureStageStateCount];
    gfx::FillDefaultStageStates(stages);
    for (std::uint32_t stage = 0; stage < 3; ++stage)
      for (auto s :
           {gfx::TextureStageState::ColorOp, gfx::TextureStageState::ColorArg1, gfx::TextureStageState::ColorArg2,
            gfx::TextureStageState::AlphaOp, gfx::TextureStageState::AlphaArg1, gfx::TextureStageState::AlphaArg2,
            gfx::TextureStageState::TexCoordIndex, gfx::TextureStageState::Constant})
        d->SetTextureStageState(stage, s, stages[stage][static_cast<std::uint32_t>(s)]);
    d->SetRenderState(gfx::RenderState::Clipping, 1);
    d->SetRenderState(gfx::RenderState::Lighting, 1);
    d->SetRenderState(gfx::RenderState::ColorVertex, 1);
    d->SetTexture(0, nullptr);
  }
  HostSetTexture(nullptr, nullptr);
}

void PortraitRelease(PortraitHolder* h) {
  // The motions first, while the model that may play them is still there.
  FreeMotions(h);
  if (h->model) {
    FaceRigStopLipSync(h->model);
    FreePortraitPicture(h->model, h->layerTextures, &h->texTexture, nullptr);
  }
  // Cleared, so that a later call on this holder does nothing.
  PortraitClear(h);
  h->lipSync.data = nullptr;
}

int PortraitQuery(PortraitHolder* h, int a, int b, int c) {
  if (!h->model) return -1;
  const int count = h->model->expressionCount;
  // Lip sync indexes the expressions with these: a negative one is no expression either.
  if (a < 0 || b < 0 || c < 0 || a >= count || b >= count || c >= count) return -1;
  FaceRigSetMouthExpressions(h->model, a, b, c);
  return 1;
}

int PortraitPartCount(const PortraitHolder* h) {
  std::int32_t count = 0;
  if (h->model) FaceRigPartInfo(h->model, 0, 2, &count);
  return count;
}

void PortraitShowPart(PortraitHolder* h, int layer, int shown) {
  if (h->model) FaceRigShowPart(h->model, layer, 0, shown);
}

void PortraitSetPartValue(PortraitHolder* h, int layer, float value) {
  if (h->model) FaceRigSetPartValue(h->model, layer, 1, value);
}

void PortraitLink(PortraitHolder* h, int slot, int variant) {
  if (h->model) FaceRigSelectVariant(h->model, slot, variant);
}
