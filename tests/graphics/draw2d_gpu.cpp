// 2D drawing on OpenGL (EGL surfaceless) with the game's own programs: pixels
// of the game target against golden images and against colours computed here.
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/golden_support.h"
#include "graphics/ctexture.h"
#include "graphics/demo_shader_bank.h"
#include "graphics/draw2d.h"
#include "graphics/immediate_draw.h"
#include "graphics/render_state_cache.h"
#include "graphics/screen_quad.h"
#include "lib/texture_pack_writer.h"
#include "platform/image/image_file_writer.h"
#include "system/cvsync.h"
#include "system/recording_device.h"

namespace {

constexpr int kW = 64, kH = 48;

// A 4x4 picture: red and white checks, the bottom row half transparent blue.
std::vector<std::uint8_t> PicturePack() {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // An even sum is red, so texel (0, 0) is red and (1, 0) is white, which the point checks
      // rely on.
      const bool red = (x + y) % 2 == 0;
      if (y == 3)
        rgba.insert(rgba.end(), {0, 0, 255, 128});
      else
        rgba.insert(rgba.end(),
                    {255, static_cast<std::uint8_t>(red ? 0 : 255), static_cast<std::uint8_t>(red ? 0 : 255), 255});
    }
  // PNG is lossless, so the texels reach the checks with exactly these values.
  return tools::WriteTexturePack({image::EncodeImageFile(image::FileKind::Png, 4, 4, 4, rgba.data())});
}

class Draw2DGpu : public ::testing::Test {
 protected:
  void SetUp() override {
    // The backend has to be chosen before the device is created; TearDown clears the choice so
    // that it does not leak into later tests.
    SetRenderBackendForTest(gfx::BackendKind::GlSurfaceless);
    SetBackBufferSize(kW, kH);
    ASSERT_EQ(CreateRenderDevice(), 0) << "no EGL surfaceless OpenGL 3.3 device";
    golden::RecordRenderer(GetRenderDevice()->BackendDescription());
    std::string error;
    ASSERT_TRUE(LoadDemoShaderBank(&error)) << error;
    ResetFrameWords();
    SetFixedFrameStep(true);
    pack_ = PicturePack();
    pictures_.Init();
    ASSERT_EQ(pictures_.LoadInMemory(pack_.data(), static_cast<std::uint32_t>(pack_.size()), "pictures"), 1);
    // Texel-exact sampling for the checks.
    pictures_.SetMagFilter(0, kFilterPoint);
    pictures_.SetMinFilter(0, kFilterPoint);
    // Opens the frame that Target() later ends and presents, so a test draws first and calls
    // Target() once, after its last draw.
    FrameBegin();
    GetRenderDevice()->Clear(gfx::kClearTarget | gfx::kClearZBuffer | gfx::kClearStencil, 0xFF202020u, 1.0f, 0);
  }
  void TearDown() override {
    // The textures and the shader bank go before the device they were made on.
    pictures_.Release();
    SetFixedFrameStep(false);
    ReleaseDemoShaderBank();
    ReleaseRenderDevice();
    ClearRenderBackendForTest();
  }
  std::vector<std::uint32_t> Target() {
    std::vector<std::uint32_t> px;
    // The pixels are read before the frame is ended and presented. EXPECT is used because a gtest
    // ASSERT cannot return from a function with a result.
    EXPECT_EQ(GetRenderDevice()->ReadSurface(GetGameColorSurface(), &px), gfx::kOk);
    FrameEndScene();
    FramePresent();
    return px;
  }
  // Rows are kW pixels long, so (8, 12) is element 12 x 64 + 8 = 776. There is no bounds check: x
  // and y must lie inside the target.
  static std::uint32_t At(const std::vector<std::uint32_t>& px, int x, int y) { return px[y * kW + x]; }
  // Compares the four bytes one by one, alpha included, so a rounding step such as 8F against 90
  // passes while a large error in one channel cannot hide behind the others.
  static bool Near(std::uint32_t a, std::uint32_t b, int tol = 3) {
    for (int s = 0; s < 32; s += 8) {
      const int d = static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF);
      if (d > tol || d < -tol) return false;
    }
    return true;
  }
  // Declared before pictures_ and so destroyed after it: the packed bytes outlive the texture set
  // loaded from them.
  std::vector<std::uint8_t> pack_;
  CTexture pictures_;
};

TEST_F(Draw2DGpu, ColouredAndTexturedRectanglesInSeveralBlendTypes) {
  // Colour rectangle (type 1), half transparent red over the grey.
  Set2DDrawState(kBlend2DColor);
  // Position and size are fractions of the target: this covers columns 0 to 15 and rows 0 to 23.
  // Blending gives red 0.5 x 255 + 0.5 x 32 = 143.5, about 8F, and 16 = 10 hex in green and blue.
  const Rect2DRecord colour{0, 0, 0, 0.25f, 0.5f, 1, 0, 0, 0.5f};
  ASSERT_TRUE(DrawRect2D(&colour, 0));
  // The picture as it is (type 0), greyed (type 6) and inverted (type 5).
  BindTextureSetEntry(&pictures_, 0, 0);
  const int types[3] = {0, 6, 5};
  for (int i = 0; i < 3; ++i) {
    Set2DDrawState(types[i]);
    // The copies start at columns 16, 32 and 48, each 16 x 24 pixels, so one texel covers 4 x 6
    // pixels. Pixel (17, 2) therefore falls in texel (0, 0) and (21, 2) in texel (1, 0).
    const Rect2DUVRecord r{0.25f + 0.25f * i, 0, 0, 0.25f, 0.5f, 0, 1, 0, 1, 1, 1, 1, 1};
    ASSERT_TRUE(DrawRect2DUV(&r, 0)) << types[i];
  }
  // A turned green rectangle across the lower half.
  Set2DDrawState(kBlend2DColor);
  const Rect2DRecord turned{0.3f, 0.6f, 0, 0.4f, 0.2f, 0, 1, 0, 1};
  // The turn is about the rectangle's centre, near pixel (32, 33.6). The probe at (32, 36) is
  // closer to it than half the height, 4.8 pixels, so it stays covered at any angle.
  ASSERT_TRUE(DrawRect2D(&turned, 0.5f));
  const auto px = Target();

  EXPECT_TRUE(Near(At(px, 8, 12), 0xFF8F1010u)) << std::hex << At(px, 8, 12);  // red 0.5 over 0x20
  EXPECT_TRUE(Near(At(px, 17, 2), 0xFFFF0000u)) << std::hex << At(px, 17, 2);  // picture texel (0, 0): red
  EXPECT_TRUE(Near(At(px, 21, 2), 0xFFFFFFFFu)) << std::hex << At(px, 21, 2);  // texel (1, 0): white
  EXPECT_TRUE(Near(At(px, 2, 30), 0xFF202020u)) << "below the colour rectangle: background";
  EXPECT_TRUE(Near(At(px, 32, 36), 0xFF00FF00u)) << std::hex << At(px, 32, 36);  // centre of the turned rectangle
  // The greyed and inverted copies have no point checks above; only the golden image covers them.
  EXPECT_EQ(golden::Check("draw2d_rects", px, kW, kH), "");
}

TEST_F(Draw2DGpu, ScreenQuadCopiesACapturedFrame) {
  // Four colour quadrants, captured into a render target of the set.
  Set2DDrawState(kBlend2DColor);
  const float colours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
  for (int i = 0; i < 4; ++i) {
    // i % 2 picks the column and i / 2 the row: red top left, green top right, blue bottom left,
    // yellow bottom right. Four different colours expose a flipped or mirrored copy.
    const Rect2DRecord q{0.5f * (i % 2), 0.5f * (i / 2), 0, 0.5f, 0.5f, colours[i][0], colours[i][1], colours[i][2], 1};
    ASSERT_TRUE(DrawRect2D(&q, 0));
  }
  CTexture capture;
  capture.Init();
  ASSERT_EQ(capture.CreateRenderTargets(kW, kH, "capture", false, 0, 1), 1);
  RestoreFrameTarget(true);
  // The capture has to hold the quadrants once this returns, because the frame is cleared to black
  // next and the quad then reads only from the capture.
  ASSERT_EQ(capture.ClearRenderTarget(0), 1);
  // Back on the frame: clear it and copy the capture into the middle half.
  GetRenderDevice()->Clear(gfx::kClearTarget, 0xFF000000u, 1.0f, 0);
  Set2DDrawState(kBlend2DTextured);
  ResetScreenQuad();
  // The corners are in 960 x 544 layout units: 240 / 960 x 64 = 16 and 136 / 544 x 48 = 12, up to
  // 48 and 36. The four colours meet at (32, 24), and the probes sit on either side of it.
  ASSERT_TRUE(DrawScreenQuad({240, 136, 720, 408}, {capture.GetTexture(0), 0, 0, 1, 1}));
  const auto px = Target();
  // Released only after Target() has read the pixels, since the quad samples this texture.
  capture.Release();

  EXPECT_EQ(At(px, 4, 4), 0xFF000000u) << "outside the copy";
  EXPECT_TRUE(Near(At(px, 20, 16), 0xFFFF0000u)) << std::hex << At(px, 20, 16);
  EXPECT_TRUE(Near(At(px, 43, 16), 0xFF00FF00u)) << std::hex << At(px, 43, 16);
  EXPECT_TRUE(Near(At(px, 20, 31), 0xFF0000FFu)) << std::hex << At(px, 20, 31);
  EXPECT_TRUE(Near(At(px, 43, 31), 0xFFFFFF00u)) << std::hex << At(px, 43, 31);
  EXPECT_EQ(golden::Check("screen_quad_copy", px, kW, kH), "");
}

TEST_F(Draw2DGpu, ImmediateDrawTrianglesAndALineList) {
  // Coloured layout (format 1), identity matrices: positions in clip space.
  const Mat44 id = Mat44Identity();
  SetDrawWorldMatrix(id);
  SetDrawViewMatrix(id);
  SetDrawProjectionMatrix(id);
  SetDrawShaderSlot(1);
  SetCullMode(0);           // the shapes below are wound either way
  SetDrawPrimitiveKind(2);  // fan
  // Fan corners run round the edge from the top left. In pixels the shape spans about 3 to 29
  // across and 2 to 22 down, so the check at (16, 12) is well inside.
  const Vertex28 fan[4] = {{-0.9f, 0.9f, 0, 1, 0.5f, 0, 1},
                           {-0.1f, 0.9f, 0, 1, 0.5f, 0, 1},
                           {-0.1f, 0.1f, 0, 1, 0.5f, 0, 1},
                           {-0.9f, 0.1f, 0, 1, 0.5f, 0, 1}};
  ASSERT_TRUE(DrawPrimitiveList(fan, 4));
  SetDrawPrimitiveKind(3);  // quads
  // Quad corners go row by row instead: top left, top right, bottom left, bottom right. Listing
  // them round the edge, as in the fan, would make the two triangles overlap and leave a gap.
  const Vertex28 quads[4] = {{0.1f, 0.9f, 0, 0, 0.5f, 1, 1},
                             {0.9f, 0.9f, 0, 0, 0.5f, 1, 1},
                             {0.1f, 0.1f, 0, 0, 0.5f, 1, 1},
                             {0.9f, 0.1f, 0, 0, 0.5f, 1, 1}};
  ASSERT_TRUE(DrawPrimitiveList(quads, 4));

  // A line list through the ring draw the vertex lists share, with the same program.
  const VertexElementDesc elements[2] = {{0, 0, kTypeFloat, 3, kUsagePosition, 0},
                                         {0, 12, kTypeFloat, 4, kUsageColor, 0}};
  ShaderProgram* program = FindShaderProgram(kImmediateFormats[1].program_id, elements, 2);
  ASSERT_TRUE(program);
  const Vertex28 lines[6] = {{-0.9f, -0.3f, 0, 1, 1, 1, 1}, {0.9f, -0.3f, 0, 1, 1, 1, 1}, {-0.9f, -0.6f, 0, 1, 1, 0, 1},
                             {0.9f, -0.6f, 0, 1, 1, 0, 1},  {0.0f, -0.2f, 0, 0, 1, 1, 1}, {0.0f, -0.9f, 0, 0, 1, 1, 1}};
  VertexRingLock lock;
  LockVertexRing(sizeof lines, lock);
  ASSERT_TRUE(lock.data);
  std::memcpy(lock.data, lines, sizeof lines);
  // The copy must be finished and the buffer unlocked before the draw reads it.
  lock.buffer->Unlock();
  ASSERT_TRUE(BindShaderProgram(program, kImmediateFormats[1].declaration));
  GetShaderBankControl()->SetProgramConstants(program, 0);
  // The ring is shared between draws, so the stream starts at the offset this lock returned, not
  // at 0.
  GetRenderDevice()->SetStreamSource(0, lock.buffer, lock.offset, sizeof(Vertex28));
  // Kind 4 is a line list here, so 6 vertices make 3 lines. These kinds are numbered apart from
  // those of SetDrawPrimitiveKind.
  ASSERT_TRUE(DrawRingPrimitives(4, GetSequentialIndexBuffer(), 6, nullptr, 0, 0));
  const auto px = Target();

  EXPECT_TRUE(Near(At(px, 16, 12), 0xFFFF8000u)) << std::hex << At(px, 16, 12);
  EXPECT_TRUE(Near(At(px, 48, 12), 0xFF0080FFu)) << std::hex << At(px, 48, 12);
  // The first line lies at (1 + 0.3) / 2 x 48 = 31.2, just below row 30, so a line drawn too thick
  // or too high would show here. The lines themselves are checked only by the golden image.
  EXPECT_TRUE(Near(At(px, 8, 30), 0xFF202020u)) << "between the lines";
  EXPECT_EQ(golden::Check("immediate_lines", px, kW, kH), "");
}

}  // namespace
