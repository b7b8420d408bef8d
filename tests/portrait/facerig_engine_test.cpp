// The engine's outer interface: the error code, picture binding, variants,
// part operations and the set-up.
#include <gtest/gtest.h>

#include <vector>

#include "support/../portrait/facerig_test_support.h"

namespace {

using namespace facerig_test;
using facerig_tools::WriteFaceModel;

// Textures and maps are only compared by address here.
TextureBox* Texture(int n) { return reinterpret_cast<TextureBox*>(static_cast<std::uintptr_t>(0x1000 + 16 * n)); }
// Numbers give addresses 16 bytes apart, Map(34) being 0x2220, so different numbers compare
// unequal. The pointers lead to no object and must not be read through.
GreyMap* Map(int n) { return reinterpret_cast<GreyMap*>(static_cast<std::uintptr_t>(0x2000 + 16 * n)); }

// Gives each test a fresh large model of the newest version, so a test may change the model's
// fields directly without affecting the next one.
class FaceRigEngineTest : public FaceRigFixture {
 protected:
  void SetUp() override {
    FaceRigFixture::SetUp();
    model_ = Load(WriteFaceModel(LargeSource(kFaceModelNewestVersion)));
    ASSERT_NE(model_, nullptr);
  }
  // Runs even when SetUp stopped at its ASSERT, in which case model_ is still null. The model goes
  // first because the base fixture then checks that no block is left.
  void TearDown() override {
    FreeFaceRigModel(model_);
    FaceRigFixture::TearDown();
  }
  FaceRigModel* model_ = nullptr;
};

TEST_F(FaceRigEngineTest, ErrorCodeIsReadOnceAndInitClearsIt) {
  EXPECT_EQ(FaceRigGetInfo(model_, 2), -1);
  EXPECT_EQ(FaceRigGetError(), kFaceRigBadArgument);
  EXPECT_EQ(FaceRigGetError(), kFaceRigOk);
  EXPECT_EQ(FaceRigGetInfo(model_, 0), 1);
  EXPECT_EQ(FaceRigGetInfo(model_, 1), 9);
  // Leaves an error pending on purpose. It is not read here, so the kFaceRigOk below can come only
  // from FaceRigInit clearing it.
  FaceRigSetZMap(model_, 99, nullptr);
  // The engine stops and starts again while model_ stays loaded; TearDown frees the model under
  // the new start.
  FaceRigShutdown();
  const FaceRigConfig config{10, 10, 0};
  ASSERT_EQ(FaceRigInit(nullptr, &config), 1);
  EXPECT_EQ(FaceRigGetError(), kFaceRigOk);
}

TEST_F(FaceRigEngineTest, GreyMapsBindWithinTheirSlots) {
  struct Case {
    int (*bind)(FaceRigModel*, int, GreyMap*);
    int id;
    bool ok;
  };
  for (const Case& c : std::vector<Case>{{FaceRigSetZMap, 34, true},
                                         {FaceRigSetZMap, 35, false},
                                         {FaceRigSetZMap, -1, false},
                                         {FaceRigSetTorsoMap, 33, true},
                                         {FaceRigSetTorsoMap, 34, false},
                                         {FaceRigSetTorsoMap, -1, false}}) {
    // Z maps take ids up to 34 and torso maps up to 33, so the same id 34 is good for one setter
    // and refused by the other.
    EXPECT_EQ(c.bind(model_, c.id, Map(c.id)), c.ok ? 1 : 0) << c.id;
    // Reading the code also resets it, so one case's error cannot show up in the next.
    EXPECT_EQ(FaceRigGetError(), c.ok ? kFaceRigOk : kFaceRigBadArgument) << c.id;
  }
  EXPECT_EQ(model_->zMaps[34], Map(34));
  EXPECT_EQ(model_->torsoMaps[33], Map(33));

  const int ids[] = {0, 1, 2};
  GreyMap* const maps[] = {Map(40), Map(41), Map(42)};
  // Ids 0 and 2 land in zMaps at their own index, while id 1 goes to torsoMaps[0].
  EXPECT_EQ(FaceRigSetBaseMaps(model_, 3, ids, 256, 256, maps), 1);
  EXPECT_EQ(model_->zMaps[0], Map(40));
  EXPECT_EQ(model_->zMaps[2], Map(42));
  EXPECT_EQ(model_->torsoMaps[0], Map(41));
  EXPECT_EQ(FaceRigGetGreyMapWidth(model_), 256);
  // A bad id after good ones: code 1, the maps before it stay bound.
  const int badIds[] = {1, 3};
  GreyMap* const other[] = {Map(50), Map(51)};
  EXPECT_EQ(FaceRigSetBaseMaps(model_, 2, badIds, 128, 128, other), 0);
  EXPECT_EQ(FaceRigGetError(), kFaceRigBadArgument);
  EXPECT_EQ(model_->baseMaps[1], Map(50));
  // The failed call asked for 128 x 128, but the width stays 256: a bad id keeps the new size from
  // being taken, although Map(50) was already bound.
  EXPECT_EQ(FaceRigGetGreyMapWidth(model_), 256);
  for (auto size : {std::pair{0, 256}, std::pair{256, -1}}) {
    EXPECT_EQ(FaceRigSetBaseMaps(model_, 1, ids, size.first, size.second, maps), 0);
    EXPECT_EQ(FaceRigGetError(), kFaceRigBadArgument);
  }
  // The arrays hold three entries, so a count of 4 has to be refused before a fourth id or map is
  // read.
  EXPECT_EQ(FaceRigSetBaseMaps(model_, 4, ids, 256, 256, maps), 0);
}

TEST_F(FaceRigEngineTest, TexturesFollowTheLayerState) {
  // Layer 3 is drawn by slot 33.
  EXPECT_EQ(FaceRigSetLayerTexture(model_, 33, Texture(3)), 1);
  EXPECT_EQ(FaceRigGetTexture(model_, 33), Texture(3));
  // The main texture overrides what was set for single layers: slot 33 loses Texture(3) until a
  // texture is set for it again.
  FaceRigSetMainTexture(model_, Texture(99));
  EXPECT_EQ(FaceRigGetTexture(model_, 33), Texture(99));
  EXPECT_EQ(FaceRigGetTexture(model_, 0), Texture(99)) << "fixed textures too";
  EXPECT_EQ(FaceRigSetLayerTextureAlt(model_, 33, Texture(4)), 1);
  EXPECT_EQ(FaceRigGetTexture(model_, 33), Texture(4));
  // State 2 marks the slot as showing its alternate texture, which is why Texture(4) wins over the
  // main texture set before it.
  EXPECT_EQ(model_->layerStates[33], 2);

  // Bounds: the fixed textures, the part layers with a table entry, the extra layers.
  struct Case {
    int id;
    bool ok;
  };
  for (const Case& c : std::vector<Case>{{-1, false},
                                         {20, true},
                                         {21, false},
                                         {29, false},
                                         {36, true},
                                         {37, false},
                                         {160, false},
                                         {300, true},
                                         {301, false}}) {
    EXPECT_EQ(FaceRigSetLayerTexture(model_, c.id, Texture(c.id)), c.ok ? 1 : 0) << c.id;
    EXPECT_EQ(FaceRigGetError(), c.ok ? kFaceRigOk : kFaceRigBadArgument) << c.id;
  }
  // An extra layer's texture is not stored under its id: 300 ends up at index 1.
  EXPECT_EQ(model_->extraTextures[1], Texture(300));
  EXPECT_EQ(FaceRigSetPartTexture(model_, 21, Texture(1)), 0);
  EXPECT_EQ(FaceRigGetError(), kFaceRigBadArgument);

  // The contour-eye textures of flag bit 0, and the brow fallback without it.
  EXPECT_EQ(FaceRigSetPartTexture(model_, 16, Texture(16)), 1);
  EXPECT_EQ(FaceRigSetPartTexture(model_, 8, Texture(8)), 1);
  EXPECT_EQ(FaceRigSetPartTexture(model_, 0, Texture(0)), 1);
  // Null is an accepted picture. Clearing number 14 prepares the fallback to texture 0 that id 15
  // shows below.
  EXPECT_EQ(FaceRigSetPartTexture(model_, 14, nullptr), 1);
  // The flag is looked at when a texture is asked for, not when it is set: the same bindings give
  // id 1 Texture(16) with the bit and Texture(8) without it.
  model_->flags = 1;
  EXPECT_EQ(FaceRigGetTexture(model_, 1), Texture(16));
  EXPECT_EQ(FaceRigGetTexture(model_, 15), nullptr);
  model_->flags = 0;
  EXPECT_EQ(FaceRigGetTexture(model_, 1), Texture(8));
  EXPECT_EQ(FaceRigGetTexture(model_, 161), Texture(8));
  // The main texture 99 from above no longer stands in for the fixed textures here, so an id with
  // nothing bound reads null.
  EXPECT_EQ(FaceRigGetTexture(model_, 2), nullptr);
  EXPECT_EQ(FaceRigGetTexture(model_, 15), Texture(0)) << "no brow picture: the face";
  EXPECT_EQ(FaceRigGetTexture(model_, 177), nullptr);
  EXPECT_EQ(FaceRigGetTexture(nullptr, 0), nullptr);
}

TEST_F(FaceRigEngineTest, VariantsSwapTheSlotMeshAndRestoreTheDefault) {
  // Extra layer 322 (the third) is variant 2 of slot 8 (the eyebrow patch of eye 0).
  ASSERT_EQ(FaceRigSetup(model_), 1);
  // The table is fetched once and read after each selection, so a selection has to change its
  // entries in place and not build a new table.
  HostMesh* const* table = FaceRigGetVariantTable(model_);
  ASSERT_NE(table, nullptr);
  // The default mesh is also kept outside the table. That lets variant 0 put it back after
  // table[8] has been overwritten.
  HostMesh* brow = model_->variantDefaults[8];
  HostMesh* extra = model_->extraLayerMeshes[2];
  ASSERT_NE(brow, nullptr);
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(table[8], brow);
  FaceRigSelectVariant(model_, 8, 2);
  EXPECT_EQ(table[8], extra);
  EXPECT_EQ(FaceRigGetVariant(model_, 8), 2);
  FaceRigSelectVariant(model_, 8, 3);  // no such layer: unchanged
  EXPECT_EQ(FaceRigGetVariant(model_, 8), 2);
  FaceRigSelectVariant(model_, 8, 0);
  EXPECT_EQ(table[8], brow);
  EXPECT_EQ(FaceRigGetVariant(model_, 8), 0);
  FaceRigSelectVariant(model_, 3, 1);  // no such layer: unchanged
  EXPECT_EQ(FaceRigGetVariant(model_, 3), 0);
  // Slot number 10 stands for a group and has no entry of its own to check, so slot 4 is tested as
  // one of its members.
  FaceRigSelectVariant(model_, 10, 0);  // slots 2 to 7 at once
  EXPECT_EQ(table[4], model_->variantDefaults[4]);
  EXPECT_EQ(FaceRigGetVariant(nullptr, 8), 0);
}

TEST_F(FaceRigEngineTest, PartOperationsFindPartsByLayer) {
  std::int32_t out = -1;
  EXPECT_EQ(FaceRigPartInfo(model_, 0, 2, &out), 1);
  EXPECT_EQ(out, 4);
  EXPECT_EQ(FaceRigPartInfo(model_, 5, 0, &out), 1);
  EXPECT_EQ(out, 0xA2);
  EXPECT_EQ(FaceRigPartInfo(model_, 5, 1, &out), 1);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(FaceRigPartInfo(model_, 7, 0, &out), 0);
  EXPECT_EQ(FaceRigShowPart(model_, 5, 0, 0), 1);
  // Layer 5 is held by parts[2], so the call has to search for the layer and cannot use its number
  // as an index.
  EXPECT_EQ(model_->parts[2].shown, 0);
  EXPECT_EQ(FaceRigShowPart(model_, 8, 0, 1), 0);
  float value = 0;
  EXPECT_EQ(FaceRigSetPartValue(model_, 2, 1, 0.25f), 1);
  EXPECT_EQ(FaceRigGetPartValue(model_, 2, 1, &value), 1);
  EXPECT_EQ(value, 0.25f);
  // Both values are clamped to 0..1, so 1.5 is stored as 1 and -0.5 as 0. The array takes the
  // arguments in reverse order: layer 2 with index 1 is fadeTimings[1][2].
  EXPECT_EQ(FaceRigSetPartFadeTiming(model_, 2, 1, 1.5f, -0.5f), 1);
  EXPECT_EQ(model_->fadeTimings[1][2][0], 1.0f);
  EXPECT_EQ(model_->fadeTimings[1][2][1], 0.0f);
  EXPECT_EQ(FaceRigSetPartFadeTiming(model_, 9, 0, 0.5f, 0.5f), 0);
  std::int32_t a = 0, b = 0;
  EXPECT_EQ(FaceRigGetTextureSize(model_, &a, &b), 1);
  EXPECT_EQ(a, 512);
  EXPECT_EQ(b, 256);
  // Without a model the call still succeeds and gives a default size, here 512 where this model
  // has 256.
  EXPECT_EQ(FaceRigGetTextureSize(nullptr, &a, &b), 1);
  EXPECT_EQ(b, 512);
  FaceRigSetEyeColour(model_, 0.1f, 0.2f, 0.3f);
  // The setter takes no eye number; eye 1 is checked to show that the colour reaches more than the
  // first eye.
  EXPECT_EQ(model_->rig.eyes[1].colour1[2], 0.3f);
  EXPECT_EQ(SwapIntBytes(0x11223344), 0x44332211);
  EXPECT_EQ(SwapFloatBytes(SwapFloatBytes(1.5f)), 1.5f);
}

TEST_F(FaceRigEngineTest, DepthSettersFollowTheVersion) {
  FaceRigSetDepth(model_, 2.0f, -1.0f);
  EXPECT_EQ(model_->depthRange, 2.0f);
  EXPECT_EQ(model_->pivot[2], -1.0f);
  EXPECT_EQ(model_->depthMidpoint, 0.375f) << "version 39 keeps its own midpoint";
  // Changing the version on the loaded model is enough, since the setter looks at it on each call.
  // The same arguments now overwrite the midpoint that version 39 kept.
  model_->version = 38;
  FaceRigSetDepth(model_, 2.0f, -1.0f);
  EXPECT_EQ(model_->depthMidpoint, 1.0f);
}

}  // namespace
