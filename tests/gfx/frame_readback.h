#pragma once
// One frame of the device layer for the GPU tests: `draw` runs inside the frame
// (on the game target), the game target goes onto the back buffer, the back
// buffer is read back and the frame presented.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/gfx/device.h"
#include "system/csystem.h"
#include "system/cvsync.h"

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

// A frame whose game target is only cleared to `argb`.
inline std::vector<std::uint32_t> ClearedFrame(std::uint32_t argb) {
  return PresentedFrame([argb] {
    GetRenderDevice()->Clear(gfx::kClearTarget | gfx::kClearZBuffer | gfx::kClearStencil, argb, 1.0f, 0);
  });
}
