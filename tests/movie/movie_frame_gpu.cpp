// A movie's first picture drawn over the game target on OpenGL (EGL surfaceless),
// against a golden image and against the picture the clip was made from.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "gfx/golden_support.h"
#include "graphics/demo_shader_bank.h"
#include "lib/movie_writer.h"
#include "movie/cmovie.h"
#include "support/deadline.h"
#include "support/temp_dir.h"
#include "system/cvsync.h"
#include "system/recording_device.h"

namespace {

constexpr int kW = 240, kH = 136;
constexpr std::uint32_t kColour = 0xc8502d;

TEST(MovieFrameGpu, TheFirstPictureFillsTheGameTarget) {
  ScopedTempDir dir;
  const std::string clip = dir.path() + "/clip.mp4";
  ASSERT_TRUE(WriteDemoMovie(clip, kW, kH, 30, 10, kColour, 0.0f));
  SetRenderBackendForTest(gfx::BackendKind::GlSurfaceless);
  SetBackBufferSize(kW, kH);
  ASSERT_EQ(CreateRenderDevice(), 0) << "no EGL surfaceless OpenGL 3.3 device";
  golden::RecordRenderer(GetRenderDevice()->BackendDescription());
  std::string error;
  ASSERT_TRUE(LoadDemoShaderBank(&error)) << error;
  ResetFrameWords();
  SetFixedFrameStep(true);
  SetMovieWindowActive(1);

  ASSERT_TRUE(GetMovie().Open(clip.c_str(), 1.0f));
  ASSERT_TRUE(GetMovie().Play());
  // The decoding thread hands the first picture over once it has it.
  const Deadline deadline(30);
  while (GetMovie().FramesShown() == 0 && !deadline.Passed()) {
    GetMovie().Advance(0.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(GetMovie().FramesShown(), 1);
  FrameBegin();
  GetRenderDevice()->Clear(gfx::kClearTarget | gfx::kClearZBuffer | gfx::kClearStencil, 0xFF000000u, 1.0f, 0);
  DrawMovieFrame();
  std::vector<std::uint32_t> px;
  ASSERT_EQ(GetRenderDevice()->ReadSurface(GetGameColorSurface(), &px), gfx::kOk);
  FrameEndScene();
  FramePresent();

  // Away from edges and the bar, the picture as drawn, within the encoding's loss.
  std::vector<std::uint8_t> expected(static_cast<std::size_t>(kW) * kH * 4);
  DrawDemoMovieFrame(0, kW, kH, kColour, expected.data());
  for (const auto& [x, y] : {std::pair{120, 100}, std::pair{200, 60}, std::pair{16, 16}}) {
    const std::uint32_t p = px[static_cast<std::size_t>(y) * kW + x];
    const std::uint8_t* e = &expected[(static_cast<std::size_t>(y) * kW + x) * 4];
    EXPECT_NEAR(static_cast<int>(p >> 16 & 0xFF), e[2], 24) << x << "," << y;
    EXPECT_NEAR(static_cast<int>(p >> 8 & 0xFF), e[1], 24) << x << "," << y;
    EXPECT_NEAR(static_cast<int>(p & 0xFF), e[0], 24) << x << "," << y;
  }
  EXPECT_EQ(golden::Check("movie_frame", px, kW, kH), "");

  GetMovie().Release();
  ReleaseMovieScreen();
  SetFixedFrameStep(false);
  ReleaseDemoShaderBank();
  ReleaseRenderDevice();
  ClearRenderBackendForTest();
}

}  // namespace
