// A character's face read from its "FACIAL" block: blinks at frame steps 1
// and 3, expressions by index and by key, texture indices beyond the "HEAD"
// set, and blocks that declare more than they hold or than the tables take.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "asset/asset_test_util.h"
#include "asset/cat_archive.h"
#include "base/log.h"
#include "chara/body/facial_controller.h"
#include "core/heap.h"
#include "core/memory_area.h"
#include "core/name_hash.h"
#include "core/region.h"
#include "core/timer.h"
#include "graphics/ctexture.h"
#include "lib/cat_memory_load.h"
#include "lib/cat_writer.h"
#include "lib/facial_writer.h"

namespace {

bool MemoryReady() {
  static const bool ready = CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit());
  return ready;
}

// Eye rows: 0 blinks through textures 0, 1, 2; 1 never blinks. Mouth rows:
// 0 and 1. Expressions "normal", "smile", "angry".
tools::FacialSource Face() {
  tools::FacialSource s;
  s.eyes = {{5, {0, 1, 2}}, {1, {2, 2, 2}}};
  s.mouths = {{1, {0, 1, 1}}, {1, {2, 0, 0}}};
  s.expressions = {{"normal", 0, 0}, {"smile", 0, 1}, {"angry", 1, 0}};
  return s;
}

class FacialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MemoryReady());
    level = LogGetLevel();
    if (!std::getenv("GAME_LOG")) LogSetLevel(LogLevel::Off);
    ASSERT_TRUE(pool.MakeBuff(2));
    area = CreateArea("FACIAL_TEST", 0x100000, 0, 0x100000, 0);
    CatWriter w;
    w.Add(kCatTextures, "HEAD", GreyTexturePack({{4, 4}, {4, 4}, {4, 4}}));
    image = w.Build();
    CatSlot* slot = pool.GetCat("HEADPARTS");
    ASSERT_TRUE(CatLoadFromMemory("HEADPARTS", slot, area, image.data(), image.size()));
    ASSERT_TRUE(CatBind(slot));
    textures = CatFindTexture(slot, "HEAD", 0);
    ASSERT_NE(textures, nullptr);
    ASSERT_EQ(textures->GetCount(), 3);
    SetFrameStep(1.0f);
  }
  void TearDown() override {
    SetFrameStep(1.0f);
    pool.ReleaseAll();
    GetMemoryAreaManager().DestroyArea("FACIAL_TEST");
    LogSetLevel(level);
  }
  void Load(const Bytes& block) { face.Setup(block.data(), block.size(), textures); }
  // Eye stages of n frames (the update's step, then the animate pass).
  std::vector<int> Frames(int n) {
    std::vector<int> stages;
    for (int i = 0; i < n; ++i) {
      face.Step();
      face.ApplyPending();
      stages.push_back(face.GetEyeStage());
    }
    return stages;
  }

  CCatAsset pool;
  MemoryArea* area = nullptr;
  Bytes image;
  const CTexture* textures = nullptr;
  FacialController face;
  LogLevel level = LogLevel::Warn;
};

TEST_F(FacialTest, BlinkAtFrameStepOne) {
  Load(tools::WriteFacial(Face()));
  ASSERT_TRUE(face.IsActive());
  face.RequestExpression(0, 1);
  face.ApplyPending();
  EXPECT_EQ(Frames(5), (std::vector<int>{0, 2, 2, 1, 0}));
  EXPECT_TRUE(face.IsBlinkWaiting());
  EXPECT_GE(face.GetBlinkWait(), 90.0f);
  EXPECT_LE(face.GetBlinkWait(), 180.0f);
  // The eye texture follows the stage of the current row.
  face.RequestExpression(0, 1);
  face.ApplyPending();
  std::vector<int> textureIndices;
  for (int i = 0; i < 5; ++i) {
    face.Step();
    face.ApplyPending();
    textureIndices.push_back(face.GetEyeTexture());
  }
  EXPECT_EQ(textureIndices, (std::vector<int>{0, 2, 2, 1, 0}));
  // The eyes stay open while the wait runs.
  const std::vector<int> open = Frames(89);
  for (int s : open) EXPECT_EQ(s, 0);
}

TEST_F(FacialTest, BlinkAtFrameStepThreeVisitsTwoStages) {
  Load(tools::WriteFacial(Face()));
  face.RequestExpression(0, 1);
  face.ApplyPending();
  SetFrameStep(3.0f);
  EXPECT_EQ(Frames(2), (std::vector<int>{0, 1}));
  EXPECT_TRUE(face.IsBlinkWaiting());
}

TEST_F(FacialTest, NoBlinkWithoutTheFlagOrOnARowOfOneFrame) {
  Load(tools::WriteFacial(Face()));
  face.RequestExpression(0, 0);
  face.ApplyPending();
  for (int s : Frames(8)) EXPECT_EQ(s, 0);
  face.RequestExpression(2, 1);  // "angry": eye row 1 of one frame
  face.ApplyPending();
  for (int s : Frames(8)) EXPECT_EQ(s, 0);
  EXPECT_EQ(face.GetEyeTexture(), 2);
}

TEST_F(FacialTest, ExpressionsByIndexAndKey) {
  Load(tools::WriteFacial(Face()));
  struct Case {
    int index, expected;
  };
  for (const Case c : {Case{1, 1}, Case{2, 2}, Case{-1, 0}, Case{3, 0}, Case{100, 0}}) {
    face.RequestExpression(c.index, 0);
    EXPECT_EQ(face.GetRequestedExpression(), face.GetExpression(c.expected)) << c.index;
    face.ApplyPending();
    EXPECT_EQ(face.GetCurrentExpression(), face.GetExpression(c.expected)) << c.index;
    EXPECT_EQ(face.GetRequestedExpression(), nullptr);
  }
  // "smile" shows mouth row 1.
  face.RequestExpressionByKey(static_cast<std::int32_t>(NameHash("smile")), 1);
  face.ApplyPending();
  EXPECT_EQ(face.GetCurrentExpression(), face.GetExpression(1));
  EXPECT_EQ(face.GetMouthTexture(), 2);
  // An unknown key changes only the requested eye flag.
  face.RequestExpressionByKey(static_cast<std::int32_t>(NameHash("nobody")), 0);
  EXPECT_EQ(face.GetRequestedExpression(), nullptr);
  EXPECT_EQ(face.GetRequestedEyeFlag(), 0);
  // Two requests before the animate pass: the last one holds.
  face.RequestExpression(2, 0);
  face.RequestExpression(0, 0);
  face.ApplyPending();
  EXPECT_EQ(face.GetCurrentExpression(), face.GetExpression(0));
}

TEST_F(FacialTest, TextureIndicesBeyondTheHeadSetFallBackToZero) {
  tools::FacialSource s = Face();
  s.eyes[0].textures = {2, 3, -1};
  Load(tools::WriteFacial(s));
  EXPECT_EQ(face.GetEyeRow(0).texture[0], 2);
  EXPECT_EQ(face.GetEyeRow(0).texture[1], 0);
  EXPECT_EQ(face.GetEyeRow(0).texture[2], 0);
  EXPECT_EQ(face.GetEyeRow(0).frames, 5);
  // Without a texture set only index 0 is kept.
  face.Setup(tools::WriteFacial(s).data(), tools::WriteFacial(s).size(), nullptr);
  EXPECT_EQ(face.GetEyeRow(0).texture[0], 0);
}

TEST_F(FacialTest, BlocksAreReadWithinTheirBytesAndTheTables) {
  // No block, a block shorter than its header, negative counts: inactive.
  face.Setup(nullptr, 0, textures);
  EXPECT_FALSE(face.IsActive());
  const Bytes shortBlock(12, 0);
  Load(shortBlock);
  EXPECT_FALSE(face.IsActive());
  Load(tools::WriteFacialRaw(-1, 0, 1, Bytes(8, 0)));
  EXPECT_FALSE(face.IsActive());
  face.ApplyPending();
  EXPECT_EQ(face.GetEyeTexture(), 0);

  // Forty eye rows and forty expressions: 32 of each are read.
  Bytes body;
  for (int i = 0; i < 40; ++i) body.insert(body.end(), {5, 1, 1, 1});
  for (int i = 0; i < 40; ++i) {
    const std::uint8_t e[8] = {static_cast<std::uint8_t>(i), 0, 0, 0, 39, 0, 0, 0};
    body.insert(body.end(), e, e + 8);
  }
  Load(tools::WriteFacialRaw(40, 0, 40, body));
  EXPECT_EQ(face.GetEyeRowCount(), 32);
  EXPECT_EQ(face.GetExpressionCount(), 32);
  // Expression rows beyond the rows read select row 0.
  EXPECT_EQ(face.GetExpression(5)->eyeRow, 0);

  // Counts past the block's end are cut to what it holds.
  Load(tools::WriteFacialRaw(2, 1, 9, Bytes(4 * 3 + 8 * 2 + 3, 0)));
  EXPECT_EQ(face.GetEyeRowCount(), 2);
  EXPECT_EQ(face.GetMouthRowCount(), 1);
  EXPECT_EQ(face.GetExpressionCount(), 2);
  Load(tools::WriteFacialRaw(1, 1, 1, Bytes(4, 0)));
  EXPECT_EQ(face.GetMouthRowCount(), 0);
  EXPECT_FALSE(face.IsActive());
}

}  // namespace
