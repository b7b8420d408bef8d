#pragma once
// The device layer for the GPU tests: a surfaceless OpenGL device with the demo
// shader bank, and frames whose back buffer is read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/demo_shader_bank.h"
#include "graphics/render_state_cache.h"
#include "platform/gfx/device.h"
#include "system/csystem.h"
#include "system/cvsync.h"

// A width x height back buffer on EGL surfaceless with the demo programs,
// the frame words reset and a fixed frame step.
inline ::testing::AssertionResult StartGpuFrames(int width, int height) {
  SetRenderBackendForTest(gfx::BackendKind::GlSurfaceless);
  SetBackBufferSize(width, height);
  if (CreateRenderDevice() != 0) return ::testing::AssertionFailure() << "no EGL surfaceless OpenGL 3.3 device";
  std::string error;
  if (!LoadDemoShaderBank(&error)) return ::testing::AssertionFailure() << error;
  ResetFrameWords();
  ResetRenderStates();
  SetFixedFrameStep(true);
  return ::testing::AssertionSuccess();
}

inline void StopGpuFrames() {
  SetFixedFrameStep(false);
  ReleaseDemoShaderBank();
  ReleaseRenderDevice();
  ClearRenderBackendForTest();
}

// One frame: `draw` runs inside it (on the game target), the game target goes
// onto the back buffer, the back buffer is read back and the frame presented.
template <typename Draw>
std::vector<std::uint32_t> PresentedFrame(Draw draw) {
  FrameBegin();
  draw();
  PresentOffscreen();
  FrameEndScene();
  gfx::Surface* back = nullptr;
  EXPECT_EQ(GetRenderDevice()->GetRenderTarget(0, &back), gfx::kOk);
  std::vector<std::uint32_t> px;
  if (back) {
    EXPECT_EQ(GetRenderDevice()->ReadSurface(back, &px), gfx::kOk);
    back->Release();
  }
  EXPECT_EQ(FramePresent(), 0);
  return px;
}

// One frame run as PresentedFrame runs it, but with the device skipping its
// clears and draws and nothing read back: for the frames a test only steps
// through on the way to the one it reads.
template <typename Draw>
void UndrawnFrame(Draw draw) {
  GetRenderDevice()->SkipDraws(true);
  FrameBegin();
  draw();
  PresentOffscreen();
  FrameEndScene();
  EXPECT_EQ(FramePresent(), 0);
  GetRenderDevice()->SkipDraws(false);
}

// A frame whose game target is only cleared to `argb`.
inline std::vector<std::uint32_t> ClearedFrame(std::uint32_t argb) {
  return PresentedFrame(
      [argb] { GetRenderDevice()->Clear(gfx::kClearTarget | gfx::kClearZBuffer | gfx::kClearStencil, argb, 1.0f, 0); });
}
