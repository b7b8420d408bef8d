// Portraits on OpenGL (EGL surfaceless) through the fixed-function path: the
// host's tint, multiply blend and stencil marks, and the demo portrait drawn
// into the game target at two sizes and with the head turned, against golden
// images.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "facerig_test_support.h"
#include "gfx/golden_support.h"
#include "graphics/demo_shader_bank.h"
#include "graphics/draw2d.h"
#include "graphics/render_state_cache.h"
#include "lib/portrait_tex.h"
#include "platform/gfx/device.h"
#include "platform/image/image_file_writer.h"
#include "lib/facerig_attachment_writer.h"
#include "portrait/facerig/facerig_anim.h"
#include "portrait/facerig/facerig_draw.h"
#include "portrait/facerig/facerig_glasses.h"
#include "portrait/facerig/facerig_overlay.h"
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

int SteadyRandom() { return 0; }

// A w x h picture painted by `paint` (picture coordinates, y up) into RGBA.
template <typename Paint>
TextureBox* Painted(FaceRenderHost* host, int w, int h, Paint paint) {
  std::vector<std::uint8_t> rgba;
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
      const float v = 1.0f - (static_cast<float>(row) + 0.5f) / static_cast<float>(h);
      const std::array<std::uint8_t, 4> c = paint(u, v);
      rgba.insert(rgba.end(), c.begin(), c.end());
    }
  const auto block = portrait_tools::WriteTexBlock({Tga(w, h, rgba)});
  TextureBox* box = nullptr;
  EXPECT_EQ(LoadTexPicture(block.data(), block.size(), 255, &box, host), 1);
  return box;
}

// Inside the ellipse of a demo lens, in the picture coordinates of a mesh
// that spans picture y from 0.25 to 0.75 over v 0 to 1.
float LensDistance(float u, float v) {
  const float y = 0.25f + 0.5f * v;
  const float d0 = std::hypot((u - 0.6f) / 0.07f, (y - 0.53f) / 0.045f);
  const float d1 = std::hypot((u - 0.4f) / 0.07f, (y - 0.53f) / 0.045f);
  return std::min(d0, d1);
}

// The demo portrait living: four copies stepped by the animation with sway,
// blinks and jitter off and a fixed random source: eyes open, mid-blink, eyes
// held to the left, and smiling; below them a contour-mode copy with drawn
// eyes and the glasses and a hair overlay fitted to the face.
TEST_F(PortraitGpu, LivingDemoPortraitBlinksLooksSmilesAndWearsGlasses) {
  Start(512, 256);
  FaceRigSetRandomSource(SteadyRandom);
  const std::string text = facerig_test::ReadSource("data_src/portrait/mp02_pose00.txt");
  const auto tex = portrait_tools::WriteTexBlock({portrait_tools::PaintPortraitAtlas(text)});
  const Bytes model = facerig_tools::WriteFaceModel(facerig_tools::ParseFaceModelText(text));
  const Bytes contour = facerig_tools::WriteFaceModel(facerig_tools::ParseFaceModelText(
      text +
      "\nflags 1\ntail 0.60 0.53 0.40 0.53 0.50 0.30 0.42 0.27 0.58 0.34 110 110 0.006 0.006 1 1\n"
      "eye-colour 0 70 140 60\neye-colour 1 70 140 60\n"
      // Six-point contours from the inner corner (0) over the upper lid to
      // the outer corner (3) and back under the lower lid.
      "points 1 0.55 0.53 0.58 0.55 0.62 0.55 0.65 0.53 0.62 0.51 0.58 0.51\n"
      "points 2 0.45 0.53 0.42 0.55 0.38 0.55 0.35 0.53 0.38 0.51 0.42 0.51\n"));
  PortraitHolder holders[6];
  for (int i = 0; i < 6; ++i) {
    PortraitClear(&holders[i]);
    if (i == 4) continue;
    ASSERT_GT(PortraitLoad(&holders[i], model.data(), model.size(), tex.data(), tex.size(), 0), 0) << i;
  }
  // The drawn eyes take pictures of their own (the demo's single picture has
  // them only as rectangles of itself): a white, a disc for rim, iris and
  // pupil, and a highlight dot. The highlight quad keeps the face's
  // rectangle, the upper left quarter of its picture, so the dot lies there.
  using Rgba = std::array<std::uint8_t, 4>;
  TextureBox* eyeWhite = Painted(Host(), 32, 32, [](float u, float v) {
    return Rgba{255, 255, 255, static_cast<std::uint8_t>(std::hypot(u - 0.5f, v - 0.5f) < 0.5f ? 255 : 0)};
  });
  TextureBox* disc = Painted(Host(), 32, 32, [](float u, float v) {
    return Rgba{255, 255, 255, static_cast<std::uint8_t>(std::hypot(u - 0.5f, v - 0.5f) < 0.45f ? 255 : 0)};
  });
  TextureBox* dot = Painted(Host(), 128, 128, [](float u, float v) {
    return Rgba{255, 255, 255, static_cast<std::uint8_t>(std::hypot(u - 0.235f, v - 0.765f) < 0.01f ? 255 : 0)};
  });
  TextureBox* atlas = nullptr;
  ASSERT_EQ(LoadTexPicture(tex.data(), tex.size(), 255, &atlas, Host()), 1);
  FaceRigModel* drawn = LoadFaceRigModel(contour.data(), contour.size());
  ASSERT_NE(drawn, nullptr);
  FaceRigSetMainTexture(drawn, atlas);
  FaceRigSetLayerTexture(drawn, 16, eyeWhite);
  FaceRigSetLayerTexture(drawn, 17, disc);
  FaceRigSetLayerTexture(drawn, 18, disc);
  FaceRigSetLayerTexture(drawn, 19, dot);
  ASSERT_EQ(FaceRigSetup(drawn), 1);
  holders[4].model = drawn;
  for (PortraitHolder& h : holders)
    for (int p : {0, 1, 2, 9, 12, 16, 20}) FaceRigSetAnimSwitch(h.model, p, 0);
  FaceRigBlinkNow(holders[1].model, 0, 1.0f);
  FaceRigSetEyeTarget(holders[2].model, 0, 0.0f, 0.5f, 1.0f, 1);
  ASSERT_EQ(FaceRigApplyPreset(holders[3].model, 0), 1);

  const Bytes block = facerig_tools::WriteGlassesBlock(facerig_tools::DemoGlasses());
  GlassesModel* glasses = CreateGlasses(block.data(), block.size());
  ASSERT_NE(glasses, nullptr);
  const std::string outlines = facerig_tools::WriteLensOutlineText(facerig_tools::DemoLensOutlines());
  ASSERT_EQ(ReadLensOutlines(glasses, outlines.c_str(), outlines.size()), 16);
  TextureBox* shine = Painted(Host(), 16, 16, [](float u, float v) {
    return Rgba{255, 255, 255, static_cast<std::uint8_t>(std::fabs(u - v) < 0.15f ? 120 : 0)};
  });
  TextureBox* frame = Painted(Host(), 128, 64, [](float u, float v) {
    const float d = LensDistance(u, v);
    const bool bridge = std::fabs(u - 0.5f) < 0.03f && std::fabs(0.25f + 0.5f * v - 0.545f) < 0.006f;
    return Rgba{60, 35, 25, static_cast<std::uint8_t>((d > 0.95f && d < 1.15f) || bridge ? 255 : 0)};
  });
  TextureBox* lens = Painted(Host(), 128, 64, [](float u, float v) {
    return Rgba{190, 215, 255, static_cast<std::uint8_t>(LensDistance(u, v) < 1.0f ? 70 : 0)};
  });
  SetGlassesTexture(glasses, 0, shine);
  SetGlassesTexture(glasses, 1, frame);
  SetGlassesTexture(glasses, 2, lens);
  SetGlassesTexture(glasses, 3, shine);
  SetGlassesReflection(glasses, 0.5f);
  ASSERT_EQ(AttachGlasses(holders[5].model, glasses, nullptr), 1);
  // A beret as a hair overlay, fitted to the same face. It is drawn on the
  // hair layer's mesh, whose texture points cover the upper right quarter of
  // a picture: the beret is painted there in overlay coordinates.
  const std::string guide = facerig_tools::WritePointListText(facerig_tools::DemoHairGuide());
  std::vector<std::uint8_t> depth = facerig_tools::WriteDomeMap(kHairMapSize, kHairMapSize, 0.5f, 0.6f, 0.5f, 220, 120);
  const GreyMap depthMap{kHairMapSize, kHairMapSize, depth.data()};
  HairOverlay* beret = CreateHairOverlay(guide.c_str(), guide.size(), &depthMap);
  ASSERT_NE(beret, nullptr);
  TextureBox* beretPicture = Painted(Host(), 128, 128, [](float u, float v) {
    const float x = 2 * u - 1, y = 2 * v - 1;
    const bool on = u >= 0.5f && v >= 0.5f && std::hypot((x - 0.5f) / 0.24f, (y - 0.86f) / 0.08f) < 1.0f;
    return Rgba{170, 30, 40, static_cast<std::uint8_t>(on ? 255 : 0)};
  });
  SetHairOverlayTexture(beret, 0, beretPicture);
  ASSERT_EQ(AttachHairOverlay(holders[5].model, beret), 1);

  // The forced blink starts with the first update; the last update comes 4 ms
  // after the one before, so the lid of the first pass is 37 ms into the blink.
  for (PortraitHolder& h : holders)
    for (std::uint32_t t : {1000u, 1036u, 1040u}) ASSERT_EQ(FaceRigUpdate(h.model, t), 1);
  ASSERT_EQ(FaceRigUpdate(holders[3].model, 1500), 1);
  float closures[4], weights[4];
  FaceRigGetEyelids(holders[1].model, 0, closures, weights);
  EXPECT_FLOAT_EQ(closures[0], FaceBlinkCurve(0)[37]);
  PortraitSetDrawMode();
  for (int i = 0; i < 4; ++i) PortraitDraw(&holders[i], -192 + 128 * i, 64, 128, 128);
  PortraitDraw(&holders[4], -64, -64, 128, 128);
  PortraitDraw(&holders[5], 64, -64, 128, 128);
  PortraitRestoreRenderState();
  const auto px = Target();
  EXPECT_EQ(golden::Check("portrait_living", px, 512, 256), "");
  AttachGlasses(holders[5].model, nullptr, nullptr);
  FreeGlasses(glasses);
  DetachHairOverlay(holders[5].model, beret);
  FreeHairOverlay(beret);
  FreeFaceRigModel(drawn);
  holders[4].model = nullptr;
  for (TextureBox* box : {shine, frame, lens, eyeWhite, disc, dot, atlas, beretPicture}) ReleaseTextureBox(box);
  for (PortraitHolder& h : holders) PortraitRelease(&h);
  FaceRigSetRandomSource(nullptr);
}

TEST_F(PortraitGpu, A2DDrawAfterThePortraitsIsUnaffected) {
  Start(64, 36);
  std::string error;
  ASSERT_TRUE(LoadDemoShaderBank(&error)) << error;
  const std::string text = facerig_test::ReadSource("data_src/portrait/mp02_pose00.txt");
  const Bytes model = facerig_tools::WriteFaceModel(facerig_tools::ParseFaceModelText(text));
  const auto tex = portrait_tools::WriteTexBlock({portrait_tools::PaintPortraitAtlas(text)});
  PortraitHolder holder;
  PortraitClear(&holder);
  ASSERT_GT(PortraitLoad(&holder, model.data(), model.size(), tex.data(), tex.size(), 0), 0);
  PortraitSetDrawMode();
  PortraitDraw(&holder, 0, 0, 36, 36);
  PortraitRestoreRenderState();
  // A half-transparent green rectangle over the left quarter, drawn by the 2D
  // programs with their own states.
  Set2DDrawState(kBlend2DColor);
  const Rect2DRecord rect{0, 0, 0, 0.25f, 1, 0, 1, 0, 0.5f};
  ASSERT_TRUE(DrawRect2D(&rect, 0));
  const auto px = Target();
  const std::uint32_t left = px[18 * 64 + 4];
  EXPECT_NEAR(static_cast<int>((left >> 8) & 0xFF), 0x80 + 0x50 / 2, 3) << std::hex << left;  // green over the blue
  EXPECT_NEAR(static_cast<int>(left & 0xFF), 0xA0 / 2, 3) << std::hex << left;
  EXPECT_NE(px[18 * 64 + 32], 0xFF3050A0u) << "the portrait is there";
  PortraitRelease(&holder);
  ReleaseDemoShaderBank();
}

}  // namespace
