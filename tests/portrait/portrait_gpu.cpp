// Portraits on OpenGL (EGL surfaceless) through the fixed-function path: the
// host's tint, multiply blend and stencil marks, and the demo portrait drawn
// into the game target at two sizes and with the head turned, against golden
// images.
#include <gtest/gtest.h>

#include "facerig_test_support.h"
#include "gfx/golden_support.h"
#include "graphics/render_state_cache.h"
#include "lib/portrait_tex.h"
#include "platform/gfx/device.h"
#include "platform/image/image_file_writer.h"
#include "portrait/facerig/facerig_draw.h"
#include "portrait/portrait_picture.h"
#include "portrait/portrait_system.h"
#include "system/csystem.h"
#include "system/cvsync.h"

namespace {

class PortraitGpu : public ::testing::Test {
 protected:
  void Start(int w, int h) {
    w_ = w;
    h_ = h;
    SetRenderBackendForTest(gfx::BackendKind::GlSurfaceless);
    SetBackBufferSize(w, h);
    ASSERT_EQ(CreateRenderDevice(), 0) << "no EGL surfaceless OpenGL 3.3 device";
    golden::RecordRenderer(GetRenderDevice()->BackendDescription());
    ResetFrameWords();
    FrameBegin();
    GetRenderDevice()->Clear(gfx::kClearTarget | gfx::kClearZBuffer | gfx::kClearStencil, 0xFF3050A0u, 1.0f, 0);
    PortraitSystemInit();
  }
  void TearDown() override {
    PortraitSystemShutdown();
    ReleaseRenderDevice();
    ClearRenderBackendForTest();
  }
  std::vector<std::uint32_t> Target() {
    std::vector<std::uint32_t> px;
    EXPECT_EQ(GetRenderDevice()->ReadSurface(GetGameColorSurface(), &px), gfx::kOk);
    FrameEndScene();
    return px;
  }
  FaceRenderHost* Host() { return const_cast<FaceRenderHost*>(&GetPortraitDeviceInfo()); }
  int w_ = 0, h_ = 0;
};

std::vector<std::uint8_t> Tga(int w, int h, const std::vector<std::uint8_t>& rgba) {
  return image::EncodeImageFile(image::FileKind::Tga, w, h, 4, rgba.data());
}

TEST_F(PortraitGpu, TintMultiplyAndStencilOfTheHost) {
  Start(64, 36);
  // A picture: left half opaque red, right half transparent.
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) rgba.insert(rgba.end(), {200, 40, 40, static_cast<std::uint8_t>(x < 2 ? 255 : 0)});
  const auto block = portrait_tools::WriteTexBlock({Tga(4, 4, rgba)});
  TextureBox* red = nullptr;
  ASSERT_EQ(LoadTexPicture(block.data(), block.size(), 255, &red, Host()), 1);
  std::vector<std::uint8_t> grey(4 * 4 * 4, 128);
  const auto greyBlock = portrait_tools::WriteTexBlock({Tga(4, 4, grey)});
  TextureBox* half = nullptr;
  ASSERT_EQ(LoadTexPicture(greyBlock.data(), greyBlock.size(), 255, &half, Host()), 1);

  HostMesh* quad = HostCreateGridMesh(Host(), 1, 1, 0);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Left: the red picture at half opacity; its transparent half marks nothing.
  HostBeginDraw(Host(), -16, 0, 32, 36);
  HostSetWorldMatrix(Host(), identity);
  HostSetBlendMode(Host(), 0, 0.01f);
  HostSetStencilMode(Host(), 1);
  const float halfTint[4] = {1, 1, 1, 0.5f};
  HostSetMeshTint(Host(), quad, halfTint);
  HostSetTexture(Host(), red);
  SetQuadPositionsAndDraw(quad, -2, 2, 2, -2, 0);
  // Across the whole target: grey multiplied in, only outside the marks.
  HostBeginDraw(Host(), 0, 0, 64, 36);
  HostSetBlendMode(Host(), 2, 0.0f);
  HostSetStencilMode(Host(), 3);
  const float white[4] = {1, 1, 1, 1};
  HostSetMeshTint(Host(), quad, white);
  HostSetTexture(Host(), half);
  SetQuadPositionsAndDraw(quad, -2, 2, 1, -1, 0);
  PortraitRestoreRenderState();
  const auto px = Target();
  EXPECT_EQ(golden::Check("portrait_host_subset", px, 64, 36), "");
  HostFreeMesh(Host(), quad);
  ReleaseTextureBox(red);
  ReleaseTextureBox(half);
}

TEST_F(PortraitGpu, DemoPortraitAtTwoSizesAndWithTheHeadTurned) {
  Start(192, 108);
  const std::string text = facerig_test::ReadSource("data_src/portrait/mp02_pose00.txt");
  const auto tex = portrait_tools::WriteTexBlock({portrait_tools::PaintPortraitAtlas(text)});
  // The same portrait with baked depths and follow factors, so that its layers
  // turn with the head (the archive portrait has none yet).
  const std::string baked = text + "\nversion 36\nbake 48 48 0.18 0.2 -1 0\n";
  PortraitHolder plain, turned;
  for (auto [holder, source] : {std::pair{&plain, &text}, std::pair{&turned, &baked}}) {
    const Bytes model = facerig_tools::WriteFaceModel(facerig_tools::ParseFaceModelText(*source));
    PortraitClear(holder);
    ASSERT_GT(PortraitLoad(holder, model.data(), model.size(), tex.data(), tex.size(), 0), 0);
  }
  PortraitSetDrawMode();
  PortraitDraw(&plain, -56, 0, 72, 72);
  PortraitDraw(&plain, 0, -10, 40, 40);
  turned.model->anim.headAngles[1] = 25.0f;
  turned.model->anim.headAngles[0] = -8.0f;
  PortraitDraw(&turned, 56, 0, 72, 72);
  PortraitRestoreRenderState();
  const auto px = Target();
  EXPECT_EQ(golden::Check("portrait_demo", px, 192, 108), "");
  PortraitRelease(&plain);
  PortraitRelease(&turned);
}

}  // namespace
