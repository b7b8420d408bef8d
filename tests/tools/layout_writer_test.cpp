#include "lib/layout_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "graphics/kmd/ckmd_base.h"
#include "graphics/ctexture.h"
#include "graphics/kmd/ckmo.h"
#include "graphics/model_object.h"
#include "lib/font_asset.h"
#include "system/recording_device.h"

namespace {

const char* kSource = R"(
# a panel with a label and an anchor
layout SAMPLE
sheet 64 64
picture back 0 0 64 32 panel 102030 405060
picture text 0 32 64 32 label ffffff "はい"
material mt_back
material mt_text
node j_root - 0 0 0
node j_back j_root 10 0 0 quad 0 0 100 50 back mt_back
node j_text j_back 0 5 1 quad 0 0 60 20 text mt_text
node font_00 j_root 0 40 0
motion occ 30
key j_back 0 tx -10
key j_back 29 tx 0
key j_text 0 sx 0
mat mt_text 0 alpha 0
mat mt_text 29 alpha 1
motion key LOOP 20 loop
motion name SAMPLE_LP 10
)";

// The model is loaded on the recording device (its buffers are device buffers).
class LayoutWriterTest : public RecordingDeviceTest {};

TEST_F(LayoutWriterTest, CompilesModelsMotionsAndMaterialBlocks) {
  const tools::LayoutSource s = tools::ParseLayoutSource(kSource, "sample");
  EXPECT_EQ(s.name, "SAMPLE");
  ASSERT_EQ(s.nodes.size(), 4u);
  EXPECT_EQ(s.nodes[2].parent, 1);
  const tools::LayoutFiles f = tools::WriteLayout(s, tools::kIpaGothicPath);

  CKmd_Toon model;
  Bytes image = f.model;
  ASSERT_EQ(model.LoadInPlace(image.data(), image.size(), "SAMPLE"), 0);
  EXPECT_EQ(model.GetNodeCount(), 4);
  EXPECT_EQ(model.GetMeshCount(), 2);  // one mesh per picture quad
  EXPECT_EQ(model.GetMaterialCount(), 2);
  EXPECT_EQ(model.FindNode("font_00"), 3);
  EXPECT_GE(model.FindMaterialByKey(NameHash("mt_text")), 0);

  ASSERT_EQ(f.motions.size(), 3u);
  EXPECT_EQ(f.motions[0].first, "SAMPLE");
  EXPECT_EQ(f.motions[1].first, "SAMPLE_LOOP_MOT");
  EXPECT_EQ(f.materials[1].first, "SAMPLE_LOOP_MAT");
  EXPECT_EQ(f.motions[2].first, "SAMPLE_LP");
  EXPECT_EQ(f.materials[2].first, "SAMPLE_LP");
  CKmo motion;
  Bytes m = f.motions[0].second;
  ASSERT_EQ(motion.LoadInPlace(m.data(), m.size(), "SAMPLE"), 0);
  EXPECT_EQ(motion.GetFrameCount(), 30);
  EXPECT_EQ(motion.GetTrackCount(), 2);
  // A lone scale key of 0 keeps its value (a second key is written for it).
  KmoPose pose;
  motion.SampleFrame(pose, motion.TrackIndexByKey(NameHash("j_text")), 10);
  EXPECT_EQ(pose.scale.x, 0.0f);
  MatAnimBlock block;
  const char* why = "";
  ASSERT_TRUE(CheckMatAnimBlock(f.materials[0].second.data(), f.materials[0].second.size(), &block, &why)) << why;
  EXPECT_EQ(block.frames, 30);
  EXPECT_EQ(block.perFrame, 2);  // every material, every frame
  EXPECT_FALSE(block.loop);
  EXPECT_FLOAT_EQ(block.entries[1].opacity, 0.0f);  // mt_text fades in
  EXPECT_FLOAT_EQ(block.entries[0].opacity, 1.0f);
  ASSERT_TRUE(CheckMatAnimBlock(f.materials[1].second.data(), f.materials[1].second.size(), &block, &why));
  EXPECT_TRUE(block.loop);

  // The label was rendered into the sheet's lower half.
  const std::vector<std::uint8_t> sheet = tools::DrawLayoutSheet(s, tools::kIpaGothicPath);
  int covered = 0;
  for (std::size_t i = 64 * 32 * 4 + 3; i < sheet.size(); i += 4) covered += sheet[i] > 0x80;
  EXPECT_GT(covered, 50);
}

TEST_F(LayoutWriterTest, RefusesWhatTheSourceDoesNotDefine) {
  const std::string head = "layout BAD\nsheet 32 32\npicture p 0 0 32 32 arrow ffffff\nmaterial m\nnode j - 0 0 0\n";
  const struct {
    const char* line;
    const char* says;
  } cases[] = {
      {"node k missing 0 0 0", "no node named missing"},
      {"node k j 0 0 0 quad 0 0 8 8 nopicture m", "no picture named nopicture"},
      {"node k j 0 0 0 quad 0 0 8 8 p nomaterial", "no material named nomaterial"},
      {"node k j 0 0 0 quad 0 0 8 8 p m sideways", "PICTURE MATERIAL [flat]"},
      {"key j 0 tx 1", "before any motion"},
      {"motion occ 10\nkey nonode 0 tx 1", "no node named nonode"},
      {"motion occ 10\nkey j 10 tx 1", "outside the motion"},
      {"motion occ 10\nkey j 0 qq 1", "no channel named qq"},
      {"motion occ 10\nmat nomat 0 alpha 1", "no material named nomat"},
      {"picture q 20 20 20 20 panel 000000 ffffff", "not inside the sheet"},
      {"picture q 0 0 4 4 blob 000000", "no picture kind blob"},
      {"motion sideways 10", "occ, key or name"},
      {"variant 1 p arrow 00ff00", "a sheet the set does not hold"},
      {"sheets 2\nvariant 1 nopicture arrow 00ff00", "no picture named nopicture"},
      {"sheets 65", "sheets must be 1 to 64"},
      {"material m2 32", "slot must be 0 to 31"},
      {"picture q 0 0 8 8 label ffffff \"1\" fit", "fit W"},
      {"picture q 0 0 8 8 label ffffff \"1\" fit 9", "fit width must be 1 to"},
      {"frobnicate", "unknown line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    try {
      tools::ParseLayoutSource(head + c.line + "\n", "bad.txt");
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("bad.txt:"), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(tools::ParseLayoutSource("sheet 8 8\n", "x"), std::runtime_error);  // no name
  // A layout without a picture quad has nothing to draw.
  const tools::LayoutSource empty = tools::ParseLayoutSource(head, "x");
  EXPECT_THROW(tools::WriteLayout(empty, tools::kIpaGothicPath), std::runtime_error);
}

// A flat quad lies on the ground at its node's height, its picture's top edge
// away from the viewer; an upright one stands at its node's depth.
TEST_F(LayoutWriterTest, AFlatQuadLiesOnTheGround) {
  const tools::LayoutSource s = tools::ParseLayoutSource(R"(
layout FLAT
sheet 16 16
picture p 0 0 16 16 panel ffffff ffffff
material m
node j_root - 0 0 0
node j_floor j_root 0 5 0 quad 0 10 40 20 p m flat
node j_wall j_root 0 0 -30 quad 0 10 40 20 p m
)",
                                                         "flat");
  const tools::LayoutFiles f = tools::WriteLayout(s, tools::kIpaGothicPath);
  CKmd_Toon model;
  Bytes image = f.model;
  ASSERT_EQ(model.LoadInPlace(image.data(), image.size(), "FLAT"), 0);
  ASSERT_EQ(model.GetMeshCount(), 2);
  Vec4 centre, half;
  ASSERT_TRUE(model.GetBox(0, &centre, &half, nullptr));
  EXPECT_FLOAT_EQ(centre.y, 5.0f);
  EXPECT_FLOAT_EQ(half.y, 0.0f);
  EXPECT_FLOAT_EQ(centre.z, 10.0f);
  EXPECT_FLOAT_EQ(half.z, 10.0f);
  EXPECT_FLOAT_EQ(half.x, 20.0f);
  ASSERT_TRUE(model.GetBox(1, &centre, &half, nullptr));
  EXPECT_FLOAT_EQ(centre.z, -30.0f);
  EXPECT_FLOAT_EQ(half.z, 0.0f);
  EXPECT_FLOAT_EQ(centre.y, 10.0f);
  EXPECT_FLOAT_EQ(half.y, 10.0f);
}

// Node keys move the node between them as the layout widgets play them (the
// motion option on, steps of half a frame): a panel opening by its x scale and
// sliding by its y translation is partway at every frame between the keys.
TEST_F(LayoutWriterTest, NodeKeysAreInterpolatedBetweenKeys) {
  const tools::LayoutSource s = tools::ParseLayoutSource(R"(
layout OPEN
sheet 32 32
picture p 0 0 32 32 arrow ffffff
material m
node j_root - 0 0 0 quad 0 0 32 32 p m
motion occ 12
key j_root 0 sx 0.1
key j_root 11 sx 1
key j_root 3 ty 30
key j_root 9 ty 90
)",
                                                         "open");
  const tools::LayoutFiles f = tools::WriteLayout(s, tools::kIpaGothicPath);
  CKmd_Toon model;
  Bytes image = f.model;
  ASSERT_EQ(model.LoadInPlace(image.data(), image.size(), "OPEN"), 0);
  CKmo motion;
  Bytes m = f.motions[0].second;
  ASSERT_EQ(motion.LoadInPlace(m.data(), m.size(), "OPEN"), 0);

  ModelObject o;
  o.Create(&model, nullptr, model.GetNodeCount());
  o.SetMotionOption(true);
  MotionPlayParams play;
  o.PlayMotionEx(&motion, play);
  const int root = model.FindNode("j_root");
  ASSERT_GE(root, 0);
  const struct {
    float frame, scaleX, y;
  } cases[] = {
      {0.0f, 0.1f, 0.0f},                      // before the first translation key
      {2.5f, 0.1f + 0.9f * 2.5f / 11, 15.0f},  // between frame 2 (no key yet) and the key at 3
      {3.0f, 0.1f + 0.9f * 3 / 11, 30.0f},
      {5.5f, 0.1f + 0.9f * 5.5f / 11, 55.0f},
      {7.0f, 0.1f + 0.9f * 7 / 11, 70.0f},
      {10.5f, 0.1f + 0.9f * 10.5f / 11, 90.0f},
      {12.0f, 1.0f, 90.0f},  // held at the end
  };
  float at = 0.0f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    // The channel samples the frame reached by the previous evaluation.
    while (at < c.frame) {
      o.EvaluateMotion(0.5f);
      at += 0.5f;
    }
    o.EvaluateMotion(0.0f);
    o.ApplyPose();
    const Mat44* w = o.GetNodeWorldMatrix(root);
    ASSERT_NE(w, nullptr);
    EXPECT_NEAR((*w)(0, 0), c.scaleX, 1e-4f);
    EXPECT_NEAR((*w)(3, 1), c.y, 1e-3f);
  }
}

// A texture set of several copies of the sheet, one of them with a picture
// drawn anew; materials showing other entries of the set, whole.
TEST_F(LayoutWriterTest, SheetVariantsAndMaterialsOfOtherEntries) {
  const tools::LayoutSource s = tools::ParseLayoutSource(R"(
layout SETS
sheet 64 64
sheets 3
picture plate 0 0 64 32 cap_top ff0000 0000ff
picture word 0 32 64 32 label ffffff "No"
variant 2 word label ffffff "Yes"
material mt_sheet
material mt_cell 2
node j_root - 0 0 0
node j_plate j_root 0 0 0 quad 0 0 100 50 plate mt_sheet
node j_cell j_root 0 60 0 quad 0 0 40 40 * mt_cell
)",
                                                         "sets");
  // Copy 2 differs from copy 0 in the label's place only.
  const auto first = tools::DrawLayoutSheet(s, tools::kIpaGothicPath, 0);
  const auto second = tools::DrawLayoutSheet(s, tools::kIpaGothicPath, 1);
  const auto third = tools::DrawLayoutSheet(s, tools::kIpaGothicPath, 2);
  EXPECT_EQ(first, second);
  int inLabel = 0, elsewhere = 0;
  for (std::size_t i = 0; i < first.size(); ++i) (i >= 64 * 32 * 4 ? inLabel : elsewhere) += first[i] != third[i];
  EXPECT_GT(inLabel, 50);
  EXPECT_EQ(elsewhere, 0);
  // The band of a cap is along its top edge.
  EXPECT_EQ(first[0], 0xFF);
  EXPECT_EQ(first[2], 0x00);
  EXPECT_EQ(first[(31 * 64) * 4 + 2], 0xFF);

  const tools::LayoutFiles f = tools::WriteLayout(s, tools::kIpaGothicPath);
  CTexture set;
  Bytes pack = f.textures;
  ASSERT_GT(set.LoadInMemory(pack.data(), static_cast<std::uint32_t>(pack.size()), "SETS"), 0);
  EXPECT_EQ(set.GetCount(), 3);
  set.Release();
  CKmd_Toon model;
  Bytes image = f.model;
  ASSERT_EQ(model.LoadInPlace(image.data(), image.size(), "SETS"), 0);
  EXPECT_EQ(model.GetMaterialTextureSlot(model.FindMaterialByKey(NameHash("mt_cell")), 0), 2);
  EXPECT_EQ(model.GetMaterialTextureSlot(model.FindMaterialByKey(NameHash("mt_sheet")), 0), 0);
}

// A label set narrow and stretched keeps its glyph across the picture: shown
// on a quad a tenth as wide, the digit is then as wide as it is tall.
TEST(LayoutWriterFit, AFittedLabelSpreadsItsInkAcrossThePicture) {
  auto inkColumns = [](const char* label) {
    const std::string source = std::string("layout FIT\nsheet 160 24\npicture p 0 0 160 24 label ffffff \"1\"") +
                               label + "\nmaterial m\nnode j - 0 0 0 quad 0 0 14 20 p m\n";
    const std::vector<std::uint8_t> sheet = tools::DrawLayoutSheet(tools::ParseLayoutSource(source, "fit"),
                                                                   tools::kIpaGothicPath);
    int first = 160, last = -1;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 160; ++x)
        if (sheet[(static_cast<std::size_t>(y) * 160 + x) * 4 + 3] > 0x80) {
          first = std::min(first, x);
          last = std::max(last, x);
        }
    return last - first + 1;
  };
  const int plain = inkColumns("");
  const int fitted = inkColumns(" fit 16");
  ASSERT_GT(plain, 0);
  EXPECT_GE(fitted, plain * 5) << "plain " << plain << ", fitted " << fitted;
}

}  // namespace

// A backdrop hides what lies behind it: a solid picture is opaque everywhere,
// where a panel lets a little through inside its border.
TEST_F(LayoutWriterTest, ASolidPictureIsOpaqueWhereAPanelIsNot) {
  const tools::LayoutSource s = tools::ParseLayoutSource(R"(
layout BACK
sheet 32 16
picture s 0 0 16 16 solid 102040 304870
picture p 16 0 16 16 panel 102040 304870
material m
node j_root - 0 0 0 quad 0 0 16 16 s m
)",
                                                         "back");
  const std::vector<std::uint8_t> rgba = tools::DrawLayoutSheet(s, tools::kIpaGothicPath);
  ASSERT_EQ(rgba.size(), 32u * 16u * 4u);
  auto alpha = [&](int x, int y) { return rgba[(static_cast<std::size_t>(y) * 32 + x) * 4 + 3]; };
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(alpha(x, y), 0xFF) << x << "," << y;
  EXPECT_LT(alpha(24, 8), 0xFF);
  // The gradient runs from the first colour at the top to the second.
  EXPECT_EQ(rgba[0], 0x10);
  EXPECT_EQ(rgba[(15 * 32) * 4], 0x30);
}
