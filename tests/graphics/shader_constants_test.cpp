#include <atomic>
#include <cmath>
#include <thread>

#include "shader_bank_fixture.h"

namespace {

constexpr VertexElementDesc kPos{0, 0, kTypeFloat, 3, kUsagePosition, 0};

// Program 10: setup handler 2 (variant 1); 11: handler 4; 12: handler 5; 13: handler 1.
TestPack HandlerPack() {
  TestPack p;
  p.rows = {{10, Row(0, -1, 0, "STW1", 1, 2)},
            {11, Row(0, -1, 0, "STW2", 0, 4)},
            {12, Row(0, -1, 0, "SCRN", 0, 5)},
            {13, Row(0, -1, 0, "MATL", 2, 1)}};
  return p;
}

Mat44 Numbered(float base) {
  Mat44 m;
  for (int i = 0; i < 16; ++i) m.data()[i] = base + static_cast<float>(i);
  return m;
}

class ShaderConstantsTest : public ShaderBankTest {
 protected:
  void SetUp() override {
    ShaderBankTest::SetUp();
    Create(HandlerPack());
    program = FindShaderProgram(13, &kPos, 1);
    ASSERT_NE(program, nullptr);
  }
  void TearDown() override {
    SetCurrentWorldMatrix(Mat44Identity());
    SetUiViewMatrix(Mat44Identity());
    SetUiProjMatrix(Mat44Identity());
    ShaderBankTest::TearDown();
  }
  void ExpectRegister(int stage, int reg, Vec4 want, const char* what) {
    const Sent* s = Last(stage, reg);
    ASSERT_NE(s, nullptr) << what;
    EXPECT_NEAR(s->v[0], want.x, 1e-4) << what;
    EXPECT_NEAR(s->v[1], want.y, 1e-4) << what;
    EXPECT_NEAR(s->v[2], want.z, 1e-4) << what;
    EXPECT_NEAR(s->v[3], want.w, 1e-4) << what;
  }
  ShaderProgram* program = nullptr;
};

// Before any bank exists (the 2D program set-up of a new bank clears the shader parameter).
TEST_F(ShaderBankTest, SceneSourcesStartAtTheirDefaults) {
  const SceneConstantSources s = GetSceneConstantSources();
  EXPECT_EQ(s.bone_count, 1);
  EXPECT_EQ(s.bones[0](3, 3), 1.0f);
  EXPECT_NEAR(s.highlight_direction.y, 0.3404f, 1e-4);
  EXPECT_NEAR(s.highlight_direction.z, 0.9403f, 1e-4);
  EXPECT_EQ(s.highlight_direction.w, -1.0f);
  EXPECT_EQ(s.light_colour[0].x, 1.0f);
  EXPECT_EQ(s.light_colour[1].w, 0.0f);
  EXPECT_EQ(s.light_position[2].y, 200.0f);
  EXPECT_EQ(s.shader_param.x, 256.0f);
  EXPECT_EQ(s.shader_param.z, 1.0f);
  EXPECT_EQ(s.outline_colour.x, 1.0f);
  EXPECT_EQ(GetOutlineScale(), 10.0f);
  EXPECT_EQ(GetShaderScreenTexture(), GetGameTargetTexture());
  EXPECT_EQ(GetCurrentTint().x, 1.0f);
}

TEST_F(ShaderConstantsTest, SceneUploadSendsMatricesAsColumnsAndEveryVector) {
  Mat44 world = Mat44Identity();
  world.r[3] = Vec4(10, 20, 30, 1);
  Mat44 view = Numbered(0.0f), projection = Mat44Identity();
  projection(0, 0) = 2.0f;
  SetCurrentWorldMatrix(world);
  SetUiViewMatrix(view);
  SetUiProjMatrix(projection);
  SetLightColor(Vec4(0.5f, 0.25f, 0.125f, 1), 2);
  SetLightColor(Vec4(9, 9, 9, 9), 3);  // there is no fourth light
  SetFogColor(Vec4(0.1f, 0.2f, 0.3f, 0.4f));
  SetCurrentTint(ColorRGBA(0.5f, 0.5f, 0.5f, 0.75f));
  Observe();
  SetSceneShaderConstants(program);
  SetCurrentTint(ColorRGBA(1, 1, 1, 1));

  // World: column 3 carries the translation.
  ExpectRegister(kStageVertex, 0, Vec4(1, 0, 0, 10), "world column 0");
  ExpectRegister(kStageVertex, 3, Vec4(0, 0, 0, 1), "world column 3");
  // Local: the world without its translation.
  ExpectRegister(kStageVertex, 4, Vec4(1, 0, 0, 0), "local column 0");
  // WVP = world x view x projection, row vectors.
  Mat44 wv, wvp;
  Mat44Multiply(wv, world, view);
  Mat44Multiply(wvp, wv, projection);
  ExpectRegister(kStageVertex, 8, Vec4(wvp(0, 0), wvp(1, 0), wvp(2, 0), wvp(3, 0)), "WVP column 0");
  ExpectRegister(kStageVertex, 10, Vec4(wvp(0, 2), wvp(1, 2), wvp(2, 2), wvp(3, 2)), "WVP column 2");
  // Bone palette: the default single identity bone.
  ExpectRegister(kStageVertex, 16, Vec4(1, 0, 0, 0), "bone 0 column 0");
  EXPECT_EQ(Last(kStageVertex, 20), nullptr);
  ExpectRegister(kStageVertex, 159, Vec4(0.5f, 0.25f, 0.125f, 1), "VS light colour 2");
  ExpectRegister(kStagePixel, 159, Vec4(0.5f, 0.25f, 0.125f, 1), "PS light colour 2");
  EXPECT_EQ(Last(kStageVertex, 160)->v[0], 0.0f);  // ambient, not a fourth light colour
  ExpectRegister(kStageVertex, 167, Vec4(0.5f, 0.5f, 0.5f, 0.75f), "VS colour scale (the tint)");
  ExpectRegister(kStagePixel, 167, Vec4(0.5f, 0.5f, 0.5f, 0.75f), "PS colour scale");
  ExpectRegister(kStagePixel, 177, Vec4(0.1f, 0.2f, 0.3f, 0.4f), "PS fog colour");
  ExpectRegister(kStagePixel, 174, Vec4(960, 544, 0, 0), "PS screen size");
  ExpectRegister(kStagePixel, 176, Vec4(4.0f / 255.0f, 0, 0, 0), "PS alpha reference");
  ExpectRegister(kStagePixel, 163, GetSceneConstantSources().highlight_direction, "PS highlight direction");
  // Vertex-only and pixel-only constants stay in their stage.
  EXPECT_EQ(Last(kStagePixel, 166), nullptr);   // outline parameter
  EXPECT_EQ(Last(kStageVertex, 161), nullptr);  // shadow light position

  // No bones: one zero register; a null program: nothing at all.
  ASSERT_TRUE(SetBonePalette(nullptr, 0));
  sent.clear();
  SetSceneShaderConstants(program);
  ExpectRegister(kStageVertex, 16, Vec4(0, 0, 0, 0), "no bones");
  EXPECT_EQ(Last(kStageVertex, 17), nullptr);
  sent.clear();
  SetSceneShaderConstants(nullptr);
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(SetBonePalette(nullptr, kMaxBonePalette + 1));
  const Mat44 one = Mat44Identity();
  ASSERT_TRUE(SetBonePalette(&one, 1));
}

TEST_F(ShaderConstantsTest, FogAttenuationFollowsTheCoefficientsAndTheColourStrength) {
  // Coefficients (2, -0.01): near 100, far 200, fractions 0 and 1.
  SetFogFactorCoeffs(100, 200, 0, 1);
  SetFogColorSource(Vec4(0, 0, 0, 1));
  struct Case {
    float w, strength, fade;
  };
  for (const Case& c :
       {Case{100, 1, 1}, Case{150, 1, 0.5f}, Case{250, 1, 0}, Case{50, 1, 1}, Case{250, 0.5f, 0.5f}, Case{250, 0, 1}}) {
    SetFogColorSource(Vec4(0, 0, 0, c.strength));
    Vec4 out;
    GetFogAttenuation(out, Vec4(0, 0, 0, c.w));
    EXPECT_NEAR(out.x, 2.0f, 1e-5);
    EXPECT_NEAR(out.y, -0.01f, 1e-6);
    EXPECT_NEAR(out.z, c.fade, 1e-5) << "w " << c.w << " strength " << c.strength;
  }
  SetFogRange(100, 200, 0.25f, 0.75f);
  EXPECT_EQ(GetGameConstantSources().fog_range.x, 125.0f);
  EXPECT_EQ(GetGameConstantSources().fog_range.y, 50.0f);
  // A zero-length fog keeps a finite slope.
  SetFogFactorCoeffs(100, 100, 0, 1);
  EXPECT_TRUE(std::isfinite(GetGameConstantSources().fog_coeffs.y));
  // The scene pass writes the stored fog into the scene sources; the overlay pass turns it off.
  ResetFogConstants(1000, 1);
  SetFogColorSource(Vec4(0.2f, 0.3f, 0.4f, 1));
  GetShaderBankControl()->BeginScenePass();
  EXPECT_EQ(GetSceneConstantSources().fog_colour.y, 0.3f);
  EXPECT_EQ(GetSceneConstantSources().fog_params.y, 1000.0f);
  GetShaderBankControl()->BeginOverlayPass();
  EXPECT_EQ(GetSceneConstantSources().fog_colour.w, 0.0f);
  EXPECT_EQ(GetSceneConstantSources().fog_colour.x, 1.0f);
}

TEST_F(ShaderConstantsTest, CharacterLightsTurnWithTheCamera) {
  const Vec4 still = GetCharConstLight(0).direction;
  EXPECT_NEAR(Vec3Length(still), 1.0f, 1e-5);
  EXPECT_EQ(still.w, 0.7f);
  EXPECT_EQ(GetCharConstLight(5).angles.x, GetCharConstLight(1).angles.x);  // clamped to the last light
  EXPECT_NEAR(GetCharConstLight(0).colour.x, 0.4f, 1e-6);

  // A camera turned about y: seen through its view, the light keeps the
  // direction it had under the identity view.
  ShaderCameraView camera{Vec4(0, 0, -10, 1), Vec4(0, 0, 0, 1), {}};
  Mat44SetRotationY(camera.view, 0.8f);
  camera.view.r[3] = Vec4(5, 6, 7, 1);  // the translation plays no part
  SetShaderCamera(camera);
  const Vec4 turned = GetCharConstLight(0).direction;
  Vec4 in_view;
  Vec3TransformNormal(in_view, turned, camera.view);
  EXPECT_NEAR(in_view.x, still.x, 1e-5);
  EXPECT_NEAR(in_view.y, still.y, 1e-5);
  EXPECT_NEAR(in_view.z, still.z, 1e-5);
  EXPECT_GT(std::fabs(turned.x - still.x) + std::fabs(turned.z - still.z), 0.1f);
  // The eye constants come from the same camera.
  const SceneConstantSources s = GetSceneConstantSources();
  EXPECT_EQ(s.eye_position.z, -10.0f);
  EXPECT_NEAR(s.eye_direction.z, -1.0f, 1e-6);
  SetShaderCamera(ShaderCameraView{Vec4(0, 0, 0, 1), Vec4(0, 0, 1, 1), Mat44Identity()});
}

TEST_F(ShaderConstantsTest, ProgramConstantsTintByTheMultiplierAndPadFloats) {
  SetCurrentTint(ColorRGBA(0.5f, 1, 1, 1));
  SetColorMultiplier(Vec4(0.5f, 0.5f, 1, 1));
  SetClipY(7.0f);
  SetAimColor(Vec4(1, 0, 0, 1));
  Observe();
  GetShaderBankControl()->SetProgramConstants(program, 0);
  ExpectRegister(kStageVertex, 167, Vec4(0.25f, 0.5f, 1, 1), "colour scale = tint x multiplier");
  EXPECT_EQ(GetCurrentTint().x, 0.5f);  // the tint itself is left as it was
  ExpectRegister(kStagePixel, 197, Vec4(7, 0, 0, 0), "clip y in one padded register");
  ExpectRegister(kStageVertex, 199, Vec4(0, 0, 0, 0), "time");
  ExpectRegister(kStagePixel, 193, Vec4(1, 0, 0, 1), "aim colour");
  ExpectRegister(kStageVertex, 190, Vec4(1, 0, 0, 0), "world x axis");
  ExpectRegister(kStagePixel, 180, Vec4(30, 4, 0, 0), "shininess");
  ExpectRegister(kStagePixel, 165, Vec4(1, 1, 1, 1), "PS outline colour");
  // Hair highlights with an identity projection: k = 1 at any distance.
  ExpectRegister(kStagePixel, 186, Vec4(-3000.0f / 960.0f, -5100.0f / 544.0f, 1, 0.4f), "hair highlight 0");
  // A world-screen position of the origin at the centre of the screen.
  ExpectRegister(kStageVertex, 189, Vec4(0.5f, 0.5f, 0, 1), "world-screen position");
  SetCurrentTint(ColorRGBA(1, 1, 1, 1));
  SetColorMultiplier(Vec4(1, 1, 1, 1));
  SetAimColor(Vec4(0, 0, 0, 0));
  SetClipY(20.0f);
}

TEST_F(ShaderConstantsTest, SetupHandlersPrepareStencilMaterialAndScreenTexture) {
  std::uint8_t material[kShaderMaterialBytes] = {};
  const float ref = 0.5f, fresnel[3] = {0.1f, 0.2f, 0.3f}, shininess = 12.0f;
  std::memcpy(material + 148, &ref, 4);
  std::memcpy(material + 180, fresnel, 12);
  std::memcpy(material + 196, &shininess, 4);

  // Handler 2 writes stencil 255 where the object draws.
  ShaderObjectRecord writer{10, material};
  GetShaderBankControl()->SetObjectConstants(&writer);
  auto calls = Calls();
  EXPECT_TRUE(Has(calls, "SetRenderState STENCILREF 255"));
  EXPECT_TRUE(Has(calls, "SetRenderState STENCILFUNC 8"));  // ALWAYS
  EXPECT_TRUE(Has(calls, "SetRenderState STENCILPASS 3"));  // REPLACE
  EXPECT_TRUE(Has(calls, "SetRenderState ALPHAREF 128"));
  EXPECT_EQ(GetShaderVariant(), 1);
  EXPECT_EQ(GetGameConstantSources().fresnel_colour.y, 0.2f);
  EXPECT_EQ(GetGameConstantSources().shininess_y, 12.0f);
  EXPECT_EQ(GetSceneConstantSources().outline_colour.x, 0.28125f);
  EXPECT_EQ(GetSceneConstantSources().outline_param.x, 0.5f);

  // Handler 4 draws only where the stencil is not 255 and clears it there.
  ShaderObjectRecord reader{11, material};
  GetShaderBankControl()->SetObjectConstants(&reader);
  calls = Calls();
  EXPECT_TRUE(Has(calls, "SetRenderState STENCILFUNC 6"));  // NOTEQUAL
  EXPECT_TRUE(Has(calls, "SetRenderState STENCILPASS 2"));  // ZERO
  EXPECT_EQ(GetShaderVariant(), 0);

  // Handler 5 puts the frame drawn so far on stage 0.
  ShaderObjectRecord screen{12, material};
  GetShaderBankControl()->SetObjectConstants(&screen);
  EXPECT_EQ(GetBoundTexture(0), GetGameTargetTexture());

  // An id without an entry (or no record) changes nothing.
  SetShaderVariant(3);
  ShaderObjectRecord unknown{200, material};
  GetShaderBankControl()->SetObjectConstants(&unknown);
  GetShaderBankControl()->SetObjectConstants(nullptr);
  EXPECT_EQ(GetShaderVariant(), 3);
}

TEST_F(ShaderConstantsTest, SourcesWrittenWhileUploadedAreNeverTorn) {
  // The update thread writes whole matrices while the drawing thread uploads:
  // every upload sees one matrix or the other, never a mix of the two.
  const Mat44 a = Numbered(100.0f), b = Numbered(500.0f);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) SetCurrentWorldMatrix(i % 2 ? a : b);
    stop = true;
  });
  int torn = 0, uploads = 0;
  while (!stop.load() || uploads < 10) {
    Observe();
    SetSceneShaderConstants(program);
    const Sent* c0 = Last(kStageVertex, 0);
    const Sent* c3 = Last(kStageVertex, 3);
    if (!c0 || !c3) break;
    const float first = c0->v[0], last = c3->v[3];
    const bool from_a = first == a(0, 0) && last == a(3, 3);
    const bool from_b = first == b(0, 0) && last == b(3, 3);
    const bool identity = first == 1.0f && last == 1.0f;
    if (!from_a && !from_b && !identity) ++torn;
    ++uploads;
  }
  writer.join();
  EXPECT_EQ(torn, 0);
  EXPECT_GE(uploads, 10);
}

}  // namespace
