// Glasses: their data and lens outline texts, the fit to the eyes, the layout
// on the face's depth and the draw's reflections and bands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "lib/facerig_attachment_writer.h"
#include "portrait/facerig/facerig_anim.h"
#include "portrait/facerig/facerig_draw.h"
#include "portrait/facerig/facerig_glasses.h"
#include "portrait/portrait_host.h"
#include "support/../portrait/facerig_test_support.h"

namespace {

using namespace facerig_test;
using facerig_tools::WriteFaceModel;

// The demo rig with eye contours whose centres lie exactly at the given points.
FaceModelSource Eyes(FacePoint eye0, FacePoint eye1) {
  FaceModelSource s = DemoSource();
  for (int k = 0; k < 2; ++k) {
    const FacePoint c = k == 0 ? eye0 : eye1;
    // The contours of eye 0 and eye 1 are lists 1 and 2 of the rig.
    FacePointList& list = s.rig.lists[1 + k];
    for (int i = 0; i < 6; ++i) list.points[i] = {c.x, c.y};
    // Points 0 and 3 move by the same 0.05 in opposite directions, so the contour gets a width of
    // 0.1 while its centre stays at c.
    list.points[0].x = c.x - 0.05f;
    list.points[3].x = c.x + 0.05f;
  }
  return s;
}

class FaceGlassesTest : public FaceRigFixture {
 protected:
  // Attaching does not hand the glasses over to the model, so both are freed here, the glasses
  // first even if the model still points to them. Either pointer is null in a test that did not
  // build it.
  void TearDown() override {
    FreeGlasses(glasses_);
    FreeFaceRigModel(model_);
    FaceRigFixture::TearDown();
  }
  // Overwrites model_ and glasses_, so a test that builds twice has to free the earlier pair
  // first. A failed ASSERT in here ends Build alone, not the test that called it.
  void Build(const FaceModelSource& s) {
    model_ = Load(WriteFaceModel(s));
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(FaceRigSetup(model_), 1);
    const Bytes block = facerig_tools::WriteGlassesBlock(facerig_tools::DemoGlasses());
    // The block is gone when Build returns, so the glasses must not keep pointers into it.
    glasses_ = CreateGlasses(block.data(), block.size());
    ASSERT_NE(glasses_, nullptr);
  }
  // Returns two numbers per vertex, u at even indices and 1 - v at odd ones, so a change in the
  // vertical coordinate appears with its sign turned round.
  static std::vector<float> Us(HostMesh* mesh) {
    std::vector<float> u;
    int stride = 0;
    const std::uint8_t* v = HostGetMeshVertices(nullptr, mesh, &stride);
    for (int k = 0; k < mesh->vertexCount; ++k) {
      float uv[2];
      // The texture coordinates follow the 12 bytes of position, and 4 more bytes when the mesh
      // has colours: offset 12 or 16.
      std::memcpy(uv, v + k * stride + 12 + (mesh->colourFlag ? 4 : 0), 8);
      u.push_back(uv[0]);
      u.push_back(1.0f - uv[1]);
    }
    return u;
  }
  // Stands in as the texture for every slot that needs one. As a member it outlives the draws that
  // use its address.
  TextureBox box_{};
  FaceRigModel* model_ = nullptr;
  GlassesModel* glasses_ = nullptr;
};

TEST_F(FaceGlassesTest, DataMustBeAWholeBlockWithItsMagic) {
  Bytes block = facerig_tools::WriteGlassesBlock(facerig_tools::DemoGlasses());
  ASSERT_EQ(block.size(), kGlassesDataSize);
  struct Case {
    std::size_t size;
    bool magic;
  };
  // One byte short, no bytes at all, and a full block whose first byte is wrong.
  for (const Case& c : std::vector<Case>{{kGlassesDataSize - 1, true}, {0, true}, {kGlassesDataSize, false}}) {
    Bytes data(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(c.size));
    // Reached only with the full block, so the empty case does not write to data[0].
    if (!c.magic) data[0] = 'X';
    EXPECT_EQ(CreateGlasses(data.data(), data.size()), nullptr) << c.size;
    EXPECT_EQ(FaceRigGetError(), kFaceRigBadData);
  }
  // Memory running out frees what was made.
  Hooks().failAfter = Hooks().allocations;
  // The limit equals the number of allocations made so far, so the very next one fails.
  EXPECT_EQ(CreateGlasses(block.data(), block.size()), nullptr);
  EXPECT_EQ(FaceRigGetError(), kFaceRigNoMemory);
  Hooks().failAfter = -1;
  GlassesModel* g = CreateGlasses(block.data(), block.size());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->lists[2].count, 8);
  EXPECT_FLOAT_EQ(g->lists[2].points[5].x, 0.60f);
  FreeGlasses(g);
}

TEST_F(FaceGlassesTest, LensOutlinesNeedSixteenAndRunBackwardsForLensZero) {
  Build(DemoSource());
  const facerig_tools::LensOutlineSource source = facerig_tools::DemoLensOutlines();
  const std::string text = facerig_tools::WriteLensOutlineText(source);
  EXPECT_EQ(ReadLensOutlines(glasses_, text.c_str(), text.size()), 16);
  // Index 16 exists although the count read is 16: a lens holds at least 17 points. The source's
  // order is expected for both lenses, so the reader has to undo any reversal in the text.
  for (int i : {0, 7, 16}) {
    EXPECT_FLOAT_EQ(glasses_->outline[0][i][0], source.lenses[0][i][0]) << i;
    EXPECT_FLOAT_EQ(glasses_->outline[1][i][1], source.lenses[1][i][1]) << i;
  }
  // Counts on either side of 16, a count that is no number, and the right count with no points
  // after it.
  for (const std::string& bad : {std::string("15\n"), std::string("17\n"), std::string("x\n"), std::string("16")}) {
    GlassesModel* g = glasses_;
    // The good read above left 16 here. Without the reset, the check after the call could not tell
    // a refusal from an old count.
    g->outlineCount = 0;
    EXPECT_EQ(ReadLensOutlines(g, bad.c_str(), bad.size()), 0) << bad;
    EXPECT_EQ(g->outlineCount, 0);
  }
}

TEST_F(FaceGlassesTest, GlassesFitTheEyeDistanceAndLine) {
  struct Case {
    FacePoint eye0, eye1;
    float k, scale, roll;
  };
  // The scale is k times the eye distance over 0.2: a distance of 0.3 gives 1.5, just as k = 1.5
  // does at 0.2. In the last case eye 0 is 0.04 higher over a width of 0.2, so the scale is about
  // 1.02 and the roll about -11.3 degrees.
  for (const Case& c : std::vector<Case>{
           {{0.6f, 0.53f}, {0.4f, 0.53f}, 1.0f, 1.0f, 0.0f},
           {{0.6f, 0.53f}, {0.4f, 0.53f}, 1.5f, 1.5f, 0.0f},
           {{0.65f, 0.53f}, {0.35f, 0.53f}, 1.0f, 1.5f, 0.0f},
           {{0.6f, 0.55f}, {0.4f, 0.51f}, 1.0f, std::hypot(0.2f, 0.04f) / 0.2f, -std::atan(0.2f) * 180.0f / kFacePi},
       }) {
    Build(Eyes(c.eye0, c.eye1));
    float scale = 0, roll = 0, anchor[2];
    ASSERT_TRUE(FitGlasses(glasses_, model_, c.k, &scale, &roll, anchor));
    EXPECT_NEAR(scale, c.scale, 1e-5f);
    EXPECT_NEAR(roll, c.roll, 1e-4f);
    // The eyes' middle is at 0.53 in each case and is scaled about 0.5: a scale of 1.5 gives
    // 0.545.
    EXPECT_NEAR(anchor[1], (0.53f - 0.5f) * c.scale + 0.5f, 1e-5f);
    FreeGlasses(glasses_);
    FreeFaceRigModel(model_);
    // Cleared because TearDown frees both pointers again, also when the next Build stops early.
    glasses_ = nullptr;
    model_ = nullptr;
  }
  // Eyes in one place give no distance: refused, nothing attached.
  Build(Eyes({0.5f, 0.5f}, {0.5f, 0.5f}));
  // Null parameters are allowed, as the attach in the reflections test shows, so the refusal here
  // comes from the zero eye distance.
  EXPECT_EQ(AttachGlasses(model_, glasses_, nullptr), 0);
  EXPECT_EQ(FaceRigGetError(), kFaceRigBadData);
  EXPECT_EQ(GetGlasses(model_), nullptr);
}

TEST_F(FaceGlassesTest, TheLensSurfaceLiesOnTheFaceButNotAboveItsCap) {
  Build(Eyes({0.6f, 0.53f}, {0.4f, 0.53f}));
  // A face depth map: one step, the upper half deep.
  std::vector<std::uint8_t> bytes(4 * 4, 0);
  // Bytes 8 to 15 are rows 2 and 3 of the 4 x 4 map.
  for (int i = 8; i < 16; ++i) bytes[static_cast<std::size_t>(i)] = 255;
  GreyMap map{4, 4, bytes.data()};
  model_->baseMaps[0] = &map;
  model_->depthRange = 0.5f;
  const float params[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  ASSERT_EQ(AttachGlasses(model_, glasses_, params), 1);
  EXPECT_EQ(GetGlasses(model_), glasses_);
  int stride = 0;
  const std::uint8_t* v = HostGetMeshVertices(nullptr, glasses_->surface, &stride);
  // With a depth range of 0.5 a byte of 0 puts the surface at -0.5, while a byte of 255 is held at
  // the cap, 0.64 x 0.5 = 0.32.
  const float cap = 0.64f * 0.5f;
  for (int k = 0; k < glasses_->surface->vertexCount; ++k) {
    float p[3];
    std::memcpy(p, v + k * stride, 12);
    // Map rows 2 and 3 hold the points from two thirds of the way up.
    const float want = p[1] > 0.66f ? cap : -0.5f;
    EXPECT_NEAR(p[2], want, 1e-5f) << k;
  }
  // A map of one texel serves every point.
  std::uint8_t one = 0;
  GreyMap single{1, 1, &one};
  model_->baseMaps[0] = &single;
  // Attaching again lays out the same surface mesh. The loop below reads through the v fetched
  // earlier, so the vertices have to be rewritten in place.
  ASSERT_EQ(AttachGlasses(model_, glasses_, params), 1);
  for (int k = 0; k < glasses_->surface->vertexCount; ++k) {
    float p[3];
    std::memcpy(p, v + k * stride, 12);
    EXPECT_NEAR(p[2], -0.5f, 1e-5f) << k;
  }
  // Both maps are locals of this test, so the model's pointer to them is cleared before they go.
  model_->baseMaps[0] = nullptr;
  // Attaching null detaches and leaves the glasses as they are.
  ASSERT_EQ(AttachGlasses(model_, nullptr, nullptr), 1);
  EXPECT_EQ(GetGlasses(model_), nullptr);
  EXPECT_FLOAT_EQ(glasses_->scale, 1.0f);
}

TEST_F(FaceGlassesTest, ReflectionsSlideWithTheHeadAndBandsNeedOutlineTextureAndAlpha) {
  Build(Eyes({0.6f, 0.53f}, {0.4f, 0.53f}));
  ASSERT_EQ(AttachGlasses(model_, glasses_, nullptr), 1);
  for (int k = 0; k < 4; ++k) SetGlassesTexture(glasses_, k, &box_);
  // Only lens 1 gets a band texture, which is why the checks further down look at bands[1].
  SetGlassesBandTexture(glasses_, 1, &box_);
  // Texture slots run from 0 to 3; 4 is the first one refused.
  SetGlassesTexture(glasses_, 4, &box_);
  EXPECT_EQ(FaceRigGetError(), kFaceRigBadArgument);

  DrawGlasses(glasses_, model_);
  // The first draw, at the head angles the model was loaded with, is the base that the turned
  // draws are measured against.
  const std::vector<float> level = Us(glasses_->strips[0]);
  struct Turn {
    float pitch, yaw, du, dv;
  };
  // A yaw of 30 moves u by -0.25. A pitch of 30 raises 1 - v by 0.25, which means the stored v
  // falls by that much.
  for (const Turn& t : std::vector<Turn>{{0, 30, -0.25f, 0}, {30, 0, 0, 0.25f}}) {
    // Both angles are set for each turn, so the yaw of the first one does not carry over into the
    // second.
    model_->anim.headAngles[0] = t.pitch;
    model_->anim.headAngles[1] = t.yaw;
    DrawGlasses(glasses_, model_);
    const std::vector<float> turned = Us(glasses_->strips[0]);
    for (std::size_t i = 0; i < level.size(); i += 2) {
      EXPECT_NEAR(turned[i] - level[i], t.du, 1e-5f) << i;
      EXPECT_NEAR(turned[i + 1] - level[i + 1], t.dv, 1e-5f) << i;
    }
  }

  // The band mesh keeps the tint of the last band drawn.
  const std::string text = facerig_tools::WriteLensOutlineText(facerig_tools::DemoLensOutlines());
  struct Band {
    bool outlines;
    float reflection, tintAlpha;
    float want;  // band tint alpha after the draw; -1: no band drawn
  };
  // A tint alpha above 0 replaces the reflection and is not combined with it: 0.7 and 0.4 give
  // 0.4. At 0 the reflection is used, and if that is 0 too, or the outlines are missing, no band
  // is drawn.
  for (const Band& b : std::vector<Band>{{false, 0.7f, 0.4f, -1},
                                         {true, 0.7f, 0.0f, 0.7f},
                                         {true, 0.0f, 0.4f, 0.4f},
                                         {true, 0.0f, 0.0f, -1},
                                         {true, 0.7f, 0.4f, 0.4f}}) {
    glasses_->outlineCount = 0;
    if (b.outlines) {
      ASSERT_EQ(ReadLensOutlines(glasses_, text.c_str(), text.size()), 16);
    }
    SetGlassesReflection(glasses_, b.reflection);
    SetGlassesTint(glasses_, 0.2f, 0.3f, 0.4f, b.tintAlpha);
    // A value that no case sets as alpha, so it survives only if the draw leaves the band alone.
    glasses_->bands[1]->tint[3] = -1;
    DrawGlasses(glasses_, model_);
    EXPECT_FLOAT_EQ(glasses_->bands[1]->tint[3], b.want) << b.outlines << b.reflection << b.tintAlpha;
  }
}

}  // namespace
