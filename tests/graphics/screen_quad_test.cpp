// The screen quad: virtual-screen rectangles to normalised corners, UVs,
// colours, and the quad's draw and state operations.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/cshader_bank.h"
#include "graphics/demo_shader_bank.h"
#include "graphics/shader_bank_fixture.h"
#include "graphics/render_state_cache.h"
#include "graphics/screen_quad.h"

namespace {

TEST(ScreenQuadFill, RectanglesBecomeNormalisedCorners) {
  ScreenQuad q{};
  // The rectangle is left, top, right, bottom on a 960x544 screen: 96 / 960 and 54.4 / 544 both
  // give 0.1. Corners are stored top left, top right, bottom left, bottom right.
  ScreenQuad::SetRect(q, {96, 54.4f, 480, 272});
  const float want[4][2] = {{0.1f, 0.1f}, {0.5f, 0.1f}, {0.1f, 0.5f}, {0.5f, 0.5f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(q.v[i].x, want[i][0]) << i;
    EXPECT_FLOAT_EQ(q.v[i].y, want[i][1]) << i;
  }
  // These values are already normalised and are stored without dividing by the screen size.
  ScreenQuad::SetCorners(q, {0.2f, 0.3f, 0.4f, 0.6f});
  EXPECT_EQ(q.v[1].x, 0.4f);
  EXPECT_EQ(q.v[1].y, 0.3f);
  EXPECT_EQ(q.v[2].x, 0.2f);
  EXPECT_EQ(q.v[2].y, 0.6f);

  ScreenQuad::SetUVRect(q, 0.1f, 0.2f, 0.3f, 0.4f);
  EXPECT_EQ(q.v[0].u, 0.1f);
  EXPECT_EQ(q.v[1].u, 0.3f);
  EXPECT_EQ(q.v[1].v, 0.2f);
  EXPECT_EQ(q.v[3].v, 0.4f);
  ScreenQuad::SetDefaultUV(q);
  EXPECT_EQ(q.v[3].u + q.v[3].v + q.v[0].u + q.v[0].v, 2.0f);
}

TEST(ScreenQuadFill, RotatedRectangles) {
  ScreenQuad a{}, b{}, c{};
  // The arguments are the centre, the half extents and an angle in radians. The left edge is 480 -
  // 100 = 380 and the right edge 480 + 100 = 580, so the quad is 200 wide.
  ScreenQuad::SetRectRotated(a, 480, 272, 100, 50, 0.0f);
  ScreenQuad::SetRectRotated(b, 480, 272, 100, 50, 6.2831853f);
  EXPECT_FLOAT_EQ(a.v[0].x, 380.0f / 960);
  EXPECT_FLOAT_EQ(a.v[0].y, 222.0f / 544);
  EXPECT_FLOAT_EQ(a.v[3].x, 580.0f / 960);
  // A full turn must land on the unrotated corners, with a tolerance for float error in the angle
  // and its sine and cosine.
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(a.v[i].x, b.v[i].x, 1e-5f);
    EXPECT_NEAR(a.v[i].y, b.v[i].y, 1e-5f);
  }
  // A half turn swaps opposite corners.
  ScreenQuad::SetRectRotated(c, 480, 272, 100, 50, 3.14159265f);
  EXPECT_NEAR(c.v[0].x, a.v[3].x, 1e-5f);
  EXPECT_NEAR(c.v[0].y, a.v[3].y, 1e-5f);
}

TEST(ScreenQuadFill, ColoursAndResets) {
  // This is a reference to the shared quad, so the effect of ResetScreenQuad() is visible through
  // it.
  ScreenQuad& q = GetScreenQuad();
  ScreenQuad::SetRect(q, {0, 0, 960, 544});
  ScreenQuad::SetUVRect(q, 0.5f, 0.5f, 1, 1);
  ScreenQuad::SetColor(q, 0.1f, 0.2f, 0.3f, 0.4f);
  ScreenQuad::SetDepth(q, 0.7f);
  // Replaces only the alpha of 0.4 set by SetColor(); blue must still read 0.3.
  ScreenQuad::SetAlpha(q, 0.9f);
  EXPECT_EQ(q.v[2].b, 0.3f);
  EXPECT_EQ(q.v[2].a, 0.9f);
  EXPECT_EQ(q.v[1].z, 0.7f);
  ResetScreenQuad();
  for (const Vertex36& v : q.v) {
    EXPECT_EQ(v.z, 0.0f);
    // A sum of 4 stands for opaque white, with all four channels at 1.
    EXPECT_EQ(v.r + v.g + v.b + v.a, 4.0f);
  }
  EXPECT_EQ(q.v[3].x, 1.0f) << "corners kept";
  EXPECT_EQ(q.v[0].u, 0.5f) << "UVs kept";
  // Depth starts at 5 so that clearing it shows, while x must keep its 1.
  Vertex36 list[2] = {{1, 1, 5, 1, 1, 0, 0, 0, 0}, {1, 1, 5, 1, 1, 0, 0, 0, 0}};
  ResetVertices36(list, 2);
  EXPECT_EQ(list[1].z, 0.0f);
  EXPECT_EQ(list[1].g, 1.0f);
  EXPECT_EQ(list[1].x, 1.0f);
  float px, py;
  GetTargetPixelSize(&px, &py);
  EXPECT_EQ(px, 1.0f / 960);
  EXPECT_EQ(py, 1.0f / 544);
}

TEST(SceneDefaults, TintAndFog) {
  // Fog and tint start away from their defaults, so the checks pass only if the reset writes them.
  SetFogColor(Vec4(0, 0, 0, 1));
  SetFogParams(Vec4(1, 2, 3, 4));
  SetCurrentTint(ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f));
  ResetSceneTintAndFog();
  const SceneConstantSources sources = GetSceneConstantSources();
  const Vec4 color = sources.fog_colour, params = sources.fog_params;
  const ColorRGBA tint = GetCurrentTint();
  EXPECT_EQ(color.x + color.y + color.z, 3.0f);
  EXPECT_EQ(color.w, 0.0f);
  EXPECT_EQ(params.x, 7000.0f);
  EXPECT_EQ(params.y, 43000.0f);
  EXPECT_EQ(params.z + params.w, 0.0f);
  EXPECT_EQ(tint.x + tint.y + tint.z + tint.w, 4.0f);
}

// Loads the demo shader bank on top of the base fixture and empties the call log, so tests see
// only their own calls. The bank is released before the base fixture is torn down.
class ScreenQuadDraw : public ShaderBankTest {
 protected:
  void SetUp() override {
    ShaderBankTest::SetUp();
    std::string error;
    ASSERT_TRUE(LoadDemoShaderBank(&error)) << error;
    Calls();
  }
  void TearDown() override {
    ReleaseDemoShaderBank();
    ShaderBankTest::TearDown();
  }
};

TEST_F(ScreenQuadDraw, FullScreenQuadCoversTheTarget) {
  Set2DDrawState(kBlend2DTextured);
  ResetScreenQuad();
  // Taken before drawing, because this is where the draw will place its vertices in the ring.
  const std::uint32_t before = GetVertexRingOffset();
  ASSERT_TRUE(DrawScreenQuad({0, 0, 960, 544}, {GetGameTargetTexture(), 0, 0, 1, 1}));
  const auto calls = Calls();
  EXPECT_TRUE(Has(calls, "SetTexture 0 " + Id(GetGameTargetTexture()->texture)));
  EXPECT_TRUE(Has(calls, "DrawIndexed 5 0 0 4 0 2"));
  VertexRingLock probe;
  LockVertexRing(0, probe);
  void* p = nullptr;
  // Reads back four vertices of 36 bytes from the saved offset, not from the position the probe
  // lock returned.
  ASSERT_EQ(probe.buffer->Lock(before, 4 * 36, &p, gfx::kLockReadOnly), gfx::kOk);
  GpuVertex36 v[4];
  std::memcpy(v, p, sizeof v);
  probe.buffer->Unlock();
  // Screen positions map to clip space as 2x - 1 and 1 - 2y, so the top left (0, 0) becomes (-1,
  // 1). UVs keep their downward v, and 0 and 1 are exact as half floats, which allows exact
  // comparison.
  const float want[4][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].x, want[i][0]);
    EXPECT_EQ(v[i].y, want[i][1]);
    EXPECT_EQ(HalfToFloat(v[i].u), want[i][2]);
    EXPECT_EQ(HalfToFloat(v[i].v), want[i][3]);
  }
}

TEST_F(ScreenQuadDraw, QuadRenderStateForTargets) {
  // Variant and blend set start at values the quad state has to overwrite with 0 and 1.
  SetShaderVariant(2);
  SetBlendSetSelect(0);
  Set2DQuadRenderState();
  EXPECT_EQ(GetShaderVariant(), 0);
  EXPECT_EQ(GetBlendSetSelect(), 1);
  EXPECT_EQ(GetZFuncIndex(), 7);
  EXPECT_TRUE(IsZWriteEnabled());
  EXPECT_EQ(GetCullModeIndex(), 1);
  EXPECT_FLOAT_EQ(GetAlphaRefValue(), 4.0f / 255.0f);
  EXPECT_TRUE(Has(Calls(), "SetRenderState ALPHAREF 4"));
}

}  // namespace
