// Model drawing on the recording device: the states and the order of a model's
// draw, the toon outline pass, the model colour gate, materials of opacity 0,
// group masks, layer offsets and bone palettes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "graphics/kmd/ckmd_base.h"
#include "graphics/ctexture.h"
#include "graphics/model_object.h"
#include "graphics/shader_selection.h"
#include "lib/kmd_writer.h"
#include "shader_bank_fixture.h"

namespace {

class ModelDrawTest : public ShaderBankTest {
 protected:
  void SetUp() override {
    ShaderBankTest::SetUp();
    TestPack pack;
    pack.rows = {{49, Row(0, 2, 0, "SOLD")}, {70, Row(0, 2, 1, "TOON")}, {65, Row(0, 2, 0, "OUTL")}};
    Create(pack);
    SetCurrentTint(ColorRGBA(1, 1, 1, 1));
  }
  void TearDown() override {
    object.Release();
    model.ReleaseAll();
    ShaderBankTest::TearDown();
  }

  // Two meshes: mesh 0 (clockwise faces culled) draws triangle range 0 with
  // material 0 and range 1 with material 1; mesh 1 draws range 1 with material 0.
  void Load(float opacity0 = 1.0f, std::int16_t layerU = 0, bool skinned = false, int paletteUsed = 1) {
    tools::KmdSource s;
    s.flags = kKmdPosition | kKmdNormal | kKmdPackedNormal | kKmdTexCoord0 | kKmdInterleaved;
    if (skinned) s.flags |= kKmdSkinned;
    s.paletteWidth = 32;
    s.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    s.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    s.texCoords[0] = {{{0, 0}}, {{1024, 0}}, {{0, -1024}}, {{1024, -1024}}};
    if (skinned) {
      s.blendWeights.assign(4, {{255, 0, 0, 0}});
      s.blendIndices.assign(4, {{0, 0, 0, 0}});
      s.nodes = {{"root", Vec4(0, 0, 0, 1), -1}};
      s.palettes = {std::vector<std::int32_t>(static_cast<std::size_t>(paletteUsed), 0)};
    }
    s.indices = {0, 1, 2, 1, 3, 2};
    s.ranges = {{1, 0}, {1, 1}};
    tools::KmdMaterialSource a, b;
    a.name = "a";
    a.shader = "TOON";
    a.opacity = opacity0;
    a.layers = {{0, 0, 2.0f, 3.0f, layerU, 0}};
    b = a;
    b.name = "b";
    b.opacity = 0.7f;
    s.materials = {a, b};
    tools::KmdMeshSource m0, m1;
    m0.cullClockwise = true;
    m0.words = {KmdDrawWord(kKmdDrawMaterial, 0), KmdDrawWord(kKmdDrawTriangles, 0), KmdDrawWord(kKmdDrawMaterial, 1),
                KmdDrawWord(kKmdDrawTriangles, 1)};
    if (skinned) m0.words.insert(m0.words.begin() + 1, KmdDrawWord(kKmdDrawPalette, 0));
    m1.words = {KmdDrawWord(kKmdDrawMaterial, 0), KmdDrawWord(kKmdDrawTriangles, 1)};
    s.meshes = {m0, m1};
    bytes = tools::WriteKmd(s);
    ASSERT_EQ(model.LoadInPlace(bytes.data(), bytes.size(), "draw"), 0);
    ASSERT_EQ(texture.Allocate("tex", 1), 1);
    texture.SetEntrySource(GetGameTargetTexture(), 0);
    model.BindTextureSet(&texture);
    object.Create(&model, &texture, model.GetNodeCount(), true);
    Calls();
  }
  static int Count(const std::vector<std::string>& calls, const std::string& prefix) {
    return static_cast<int>(
        std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
  }
  // Index of the first call starting with prefix at or after `from`; -1 when none.
  static int Find(const std::vector<std::string>& calls, const std::string& prefix, int from = 0) {
    for (int i = from; i < static_cast<int>(calls.size()); ++i)
      if (calls[static_cast<std::size_t>(i)].rfind(prefix, 0) == 0) return i;
    return -1;
  }
  static std::string Dump(const std::vector<std::string>& calls) {
    std::string s;
    for (const auto& c : calls) s += c + "\n";
    return s;
  }

  Bytes bytes;
  CKmd_Toon model;
  CTexture texture;
  ModelObject object;
};

TEST_F(ModelDrawTest, ModelDrawSetsItsStatesThenDrawsEachRange) {
  Load();
  SetZFunc(7);
  SetCullMode(0);
  Calls();
  ASSERT_EQ(model.BeginDraw(), 1);
  ASSERT_EQ(model.DrawAll(), 1);
  ASSERT_EQ(model.EndDraw(), 1);
  const auto calls = Calls();
  const int zfunc = Find(calls, "SetRenderState ZFUNC 4");
  const int cull = Find(calls, "SetRenderState CULLMODE 2");
  const int stream = Find(calls, "SetStreamSource 0 ");
  const int decl = Find(calls, "SetDeclaration");
  const int indices = Find(calls, "SetIndices");
  const int draw = Find(calls, "DrawIndexed 4 0 0 3 0 1");
  ASSERT_TRUE(zfunc >= 0 && cull > zfunc && stream > cull && decl > stream && indices > decl && draw > indices)
      << Dump(calls);
  EXPECT_NE(Find(calls, "SetRenderState CULLMODE 1", draw), -1) << Dump(calls);  // mesh 1 draws without culling
  EXPECT_EQ(Count(calls, "DrawIndexed"), 3);
  EXPECT_NE(Find(calls, "DrawIndexed 4 0 1 3 0 1"), -1);  // range 1 uses vertices 1 to 3

  model.SetCullOverride(3);
  model.DrawMesh(0);
  EXPECT_EQ(Find(Calls(), "SetRenderState CULLMODE 2"), -1);
  EXPECT_EQ(model.GetMeshCullMode(2), 3);
}

// The outline pass draws with the outline programs, its faces culled the other
// way, and a depth bias around every triangle draw.
TEST_F(ModelDrawTest, OutlinePassBiasesEachDraw) {
  Load();
  object.SetOutlineDepthBias(7, 9);
  Mat44 id;
  Mat44SetIdentity(id);
  ModelObject::DrawArgs args;
  args.view = args.projection = args.world = &id;
  ASSERT_TRUE(object.DrawOutline(args));
  const auto calls = Calls();
  const int bias = Find(calls, "SetRenderState DEPTHBIAS 9");
  const int draw = Find(calls, "DrawIndexed", bias);
  const int reset = Find(calls, "SetRenderState DEPTHBIAS 0", draw);
  ASSERT_TRUE(bias >= 0 && draw > bias && reset > draw) << Dump(calls);
  EXPECT_NE(Find(calls, "SetRenderState SLOPESCALEDEPTHBIAS 7"), -1);
  EXPECT_NE(Find(calls, "SetRenderState CULLMODE 3"), -1) << Dump(calls);  // outline cull 2: counter-clockwise
  EXPECT_EQ(Count(calls, "DrawIndexed"), 3);

  ModelObject plain;
  plain.Create(&model, &texture, 0);
  EXPECT_FALSE(plain.DrawOutline(args));  // created without the outline option
}

TEST_F(ModelDrawTest, ModelColourGatesTheDraws) {
  Load();
  Mat44 id;
  Mat44SetIdentity(id);
  ModelObject::DrawArgs args;
  args.view = args.projection = args.world = &id;
  SetCurrentTint(ColorRGBA(1, 1, 1, 0));
  EXPECT_FALSE(object.Draw(args));
  EXPECT_TRUE(object.DrawIgnoringFade(args));
  EXPECT_EQ(model.DrawAll(), -1);
  EXPECT_EQ(Count(Calls(), "DrawIndexed"), 0);

  SetCurrentTint(ColorRGBA(1, 1, 1, 1));
  const std::uint8_t groups[2] = {0, 1};
  const std::uint8_t none[2] = {0, 0};
  args.groups = groups;
  args.mask = none;
  EXPECT_TRUE(object.Draw(args));
  EXPECT_EQ(Count(Calls(), "DrawIndexed"), 0);
  const std::uint8_t second[2] = {0, 1};
  args.mask = second;
  EXPECT_TRUE(object.Draw(args));
  EXPECT_EQ(Count(Calls(), "DrawIndexed"), 1);
}

// The extra swap records reach the model in the draw that ignores the fade
// (and the UI draw), after the sixteen slots; the plain draw leaves them out.
TEST_F(ModelDrawTest, ExtraSwapsApplyInTheDrawsThatTakeThem) {
  Load();
  ASSERT_NE(GetGameDepthTexture(), nullptr);
  CTexture other;
  ASSERT_EQ(other.Allocate("other", 1), 1);
  other.SetEntrySource(GetGameDepthTexture(), 0);
  const TextureSwapSlot extra[2] = {{0, 0, 0, &other, 0}, {NameHash("a"), 0, 0, &other, 0}};
  Mat44 id;
  Mat44SetIdentity(id);
  ModelObject::DrawArgs args;
  args.view = args.projection = args.world = &id;
  auto stage0 = [&](bool ignoringFade) {
    InvalidateRenderStateCache();
    Calls();
    EXPECT_TRUE(ignoringFade ? object.DrawIgnoringFade(args) : object.Draw(args));
    const auto calls = Calls();
    const int at = Find(calls, "SetTexture 0 ");
    return at < 0 ? std::string() : calls[static_cast<std::size_t>(at)];
  };
  const std::string plain = stage0(false);
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(stage0(true), plain) << "no extra records yet";
  object.SetExtraSwaps(extra, 2);
  EXPECT_EQ(stage0(false), plain);
  EXPECT_NE(stage0(true), plain);
  EXPECT_EQ(model.SlotTexture(0), GetGameTargetTexture()) << "the overrides are cleared after the draw";
  object.ApplyExtraSwaps();
  EXPECT_EQ(model.SlotTexture(0), GetGameDepthTexture());
  model.ClearTextureOverrides();
  object.Release();
  object.ApplyExtraSwaps();
  EXPECT_EQ(model.SlotTexture(0), GetGameTargetTexture()) << "released with the object";
}

// The object's material step skips materials of opacity 0, leaves the last
// opacity in the tint and hands the layer offsets over in 1/32767.
TEST_F(ModelDrawTest, ObjectMaterialStepUsesOpacityAndOffsets) {
  Load(0.0f, 32767);
  Mat44 id;
  Mat44SetIdentity(id);
  ModelObject::DrawArgs args;
  args.view = args.projection = args.world = &id;
  const std::uint8_t groups[2] = {0, 1};
  const std::uint8_t first[2] = {1, 0};
  args.groups = groups;
  args.mask = first;
  ASSERT_TRUE(object.Draw(args));
  const auto calls = Calls();
  EXPECT_EQ(Count(calls, "DrawIndexed"), 1) << Dump(calls);  // material 0 skipped, material 1 drawn
  EXPECT_NE(Find(calls, "DrawIndexed 4 0 1 3 0 1"), -1);
  EXPECT_FLOAT_EQ(GetCurrentTint().w, 0.7f);
  const SceneConstantSources src = GetSceneConstantSources();
  EXPECT_NEAR(src.uv_scale[0].z, 0.99972f, 1e-5f);
  EXPECT_EQ(src.uv_scale[0].x, 2.0f);
  EXPECT_EQ(src.uv_scale[0].y, 3.0f);
}

// A full palette of 32 slots reaches the bone constants (33 are refused at load).
TEST_F(ModelDrawTest, FullBonePaletteUploads) {
  Load(1.0f, 0, true, 32);
  Mat44 skin[1];
  Mat44SetIdentity(skin[0]);
  skin[0](3, 0) = 5;
  model.SetSkinMatrices(skin);
  model.BeginDraw();
  ASSERT_EQ(model.DrawMesh(0), 1);
  const SceneConstantSources src = GetSceneConstantSources();
  EXPECT_EQ(src.bone_count, 32);
  EXPECT_EQ(src.bones[31](3, 0), 5.0f);
  EXPECT_EQ(Count(Calls(), "DrawIndexed"), 2);
}

// The other passes, each from the depth states it must change: the no-depth
// pass tests and writes no depth; the prepared pass draws with the matrices
// already current, testing less-or-equal and writing depth; the on-top pass
// draws with no depth and the material's data first, without setting the
// meshes' cull modes and without the model colour gate.
TEST_F(ModelDrawTest, PassesSetTheirDepthStatesBeforeDrawing) {
  Load();
  Mat44 id;
  Mat44SetIdentity(id);
  ModelObject::DrawArgs args;
  args.view = args.projection = args.world = &id;
  struct Case {
    const char* name;
    std::function<bool()> draw;
    int fromZFunc, fromZWrite;
    const char *zfunc, *zwrite;
    bool setsCull;
    int drawsWhenFaded;
  } cases[] = {
      {"no depth", [&] { return object.DrawNoDepth(args); }, 3, 1, "SetRenderState ZFUNC 8",
       "SetRenderState ZWRITEENABLE 0", true, 0},
      {"prepared", [&] { return object.DrawPrepared(); }, 7, 0, "SetRenderState ZFUNC 4",
       "SetRenderState ZWRITEENABLE 1", true, 0},
      {"on top", [&] { return object.DrawOnTop(); }, 3, 1, "SetRenderState ZFUNC 8", "SetRenderState ZWRITEENABLE 0",
       false, 3},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetCurrentTint(ColorRGBA(1, 1, 1, 1));
    SetZFunc(c.fromZFunc);
    SetZWrite(c.fromZWrite);
    SetCullMode(0);
    Calls();
    ASSERT_TRUE(c.draw());
    auto calls = Calls();
    const int zfunc = Find(calls, c.zfunc), zwrite = Find(calls, c.zwrite), draw = Find(calls, "DrawIndexed");
    EXPECT_TRUE(zfunc >= 0 && zwrite >= 0 && draw > zfunc && draw > zwrite) << Dump(calls);
    EXPECT_EQ(Count(calls, "DrawIndexed"), 3) << Dump(calls);
    EXPECT_EQ(Find(calls, "SetRenderState CULLMODE 2") >= 0, c.setsCull) << Dump(calls);

    SetCurrentTint(ColorRGBA(1, 1, 1, 0));
    EXPECT_TRUE(c.draw());
    EXPECT_EQ(Count(Calls(), "DrawIndexed"), c.drawsWhenFaded);

    object.SetVisible(false);
    EXPECT_FALSE(c.draw());
    EXPECT_EQ(Count(Calls(), "DrawIndexed"), 0);
    object.SetVisible(true);
  }
}

// Around a device reset: released buffers draw nothing; restored ones are the
// vertex buffer and an index buffer per triangle record, and draw again.
TEST_F(ModelDrawTest, GpuBuffersReleaseAndRestore) {
  Load();
  ASSERT_EQ(model.ReleaseGpuBuffers(), 0);
  EXPECT_EQ(Count(Calls(), "Destroy"), 4);
  model.BeginDraw();
  model.DrawAll();
  EXPECT_EQ(Count(Calls(), "DrawIndexed"), 0);

  ASSERT_EQ(model.RestoreGpuBuffers(), 0);
  auto calls = Calls();
  EXPECT_EQ(Count(calls, "CreateBuffer"), 4) << Dump(calls);
  int vertex = 0, index = 0;
  for (const auto& c : calls) {
    vertex += c.find(" vertex ") != std::string::npos;
    index += c.find(" index16 6") != std::string::npos;
  }
  EXPECT_EQ(vertex, 1) << Dump(calls);
  EXPECT_EQ(index, 3) << Dump(calls);  // each record's one triangle, 16-bit
  model.BeginDraw();
  model.DrawAll();
  EXPECT_EQ(Count(Calls(), "DrawIndexed"), 3);
  EXPECT_EQ(model.RestoreGpuBuffers(), 0);  // nothing missing: nothing made
  EXPECT_EQ(Count(Calls(), "CreateBuffer"), 0);

  CKmd_Toon empty;
  EXPECT_EQ(empty.ReleaseGpuBuffers(), -1);
  EXPECT_EQ(empty.RestoreGpuBuffers(), -1);
}

// The shared model textures go to the stages a replacement program reads; a
// texture the shared set lacks leaves its stage as it was.
TEST_F(ModelDrawTest, MissingSharedModelTexturesLeaveTheirStages) {
  Load();
  CTexture shared;
  ASSERT_EQ(shared.Allocate("shared", 4), 1);
  shared.SetEntrySource(GetGameTargetTexture(), 0);  // entry 3 stays empty
  struct Case {
    const CTexture* set;
    bool stage1, stage2;
  } cases[] = {{nullptr, false, false}, {&shared, true, false}};
  for (const Case& c : cases) {
    SetSharedModelTextures(c.set);
    InvalidateRenderStateCache();
    Calls();
    model.BindSharedModelTextures(0, ShaderKey("TOON"));
    const auto calls = Calls();
    EXPECT_EQ(Find(calls, "SetTexture 1 ") >= 0, c.stage1) << Dump(calls);
    EXPECT_EQ(Find(calls, "SetTexture 2 ") >= 0, c.stage2) << Dump(calls);
  }
  shared.SetEntrySource(GetGameTargetTexture(), 3);
  model.BindSharedModelTextures(0, ShaderKey("TOON"));
  EXPECT_NE(Find(Calls(), "SetTexture 2 "), -1);
  SetSharedModelTextures(nullptr);
}

}  // namespace
