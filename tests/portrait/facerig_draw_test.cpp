// The set-up's draw lists and feature meshes, and the draw pass on the
// recording device: the order of its groups with and without parts, the slot
// records, the switch mask, the face part's opacity and the picture eyes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "facerig_test_support.h"
#include "platform/gfx/device.h"
#include "portrait/facerig/facerig_draw.h"
#include "portrait/portrait_host.h"
#include "system/recording_device.h"

namespace {

using facerig_test::Hooks;
using Lines = std::vector<std::string>;

// Copies one draw list out by its recorded length, so a test can compare it with a vector literal
// and a mismatch prints both sequences.
std::vector<int> List(const FaceRigModel* m, int which) {
  return std::vector<int>(m->drawLists[which], m->drawLists[which] + m->drawListLengths[which]);
}

// The fixture joins the recording device with the counting allocator. A test calls Build, draws,
// and then reads either the device calls through Draws or the slot records through Drawn and the
// getters.
class FaceRigDraw : public RecordingDeviceTest {
 protected:
  // The base set-up comes first because the host record needs the render device. The test
  // allocator goes in before FaceRigInit, so that blocks taken by the initialisation are tracked
  // as well.
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    Hooks() = facerig_test::HookState{};
    FaceRigSetAllocator(facerig_test::TestAlloc, facerig_test::TestFree);
    host_ = {960, 540, nullptr, GetRenderDevice()};
    const FaceRigConfig config{48, 48, 0};
    ASSERT_EQ(FaceRigInit(&host_, &config), 1);
    ASSERT_EQ(GetRenderDevice()->CreateTexture(8, 8, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &texture_),
              gfx::kOk);
    box_.texture = texture_;
  }
  // The order matters: the model and the library must have given back their memory before the live
  // blocks are checked, and the default allocator returns only after that. The texture is released
  // while the recording device still exists.
  void TearDown() override {
    FreeFaceRigModel(model_);
    FaceRigShutdown();
    EXPECT_TRUE(Hooks().live.empty()) << Hooks().live.size() << " blocks left";
    FaceRigSetAllocator(nullptr, nullptr);
    HostSetTexture(nullptr, nullptr);
    texture_->Release();
    RecordingDeviceTest::TearDown();
  }
  // The demo rig with `extra` statements added, loaded, pictured and set up.
  void Build(const std::string& extra, int flags = 0) {
    auto source = facerig_tools::ParseFaceModelText(facerig_test::ReadSource("data_src/portrait/mp02_pose00.txt") +
                                                    "\n" + extra);
    source.flags = flags;
    const Bytes data = facerig_tools::WriteFaceModel(source);
    // The file bytes are local to Build, while the tests go on using the model after it returns,
    // so the model may not depend on this buffer.
    model_ = LoadFaceRigModel(data.data(), data.size());
    ASSERT_NE(model_, nullptr) << FaceRigGetError();
    FaceRigSetMainTexture(model_, &box_);
    ASSERT_EQ(FaceRigSetup(model_), 1) << FaceRigGetError();
    // The result is dropped on purpose: taking the calls empties the recording, so that Draws
    // later sees only the draw pass and not the set-up.
    Calls();
  }
  // The vertex counts of the user-memory draws, in order.
  std::vector<int> Draws() {
    std::vector<int> counts;
    for (const std::string& line : Calls()) {
      unsigned type, min, vertices, count;
      // Lines of other device calls do not match the leading word and convert nothing, so they are
      // passed over. The third number on a matching line is the vertex count.
      if (std::sscanf(line.c_str(), "DrawIndexedUP %u %u %u %u", &type, &min, &vertices, &count) == 4)
        counts.push_back(static_cast<int>(vertices));
    }
    return counts;
  }
  // Walks the slots by number, so the result is in ascending order and says nothing about the
  // order of drawing; Draws covers that.
  std::vector<int> Drawn() const {
    std::vector<int> slots;
    for (int s = 0; s < kFaceDrawSlots; ++s)
      if (FaceRigGetSlotDrawn(model_, s)) slots.push_back(s);
    return slots;
  }

  FaceRenderHost host_{};
  gfx::Texture* texture_ = nullptr;
  TextureBox box_{};
  FaceRigModel* model_ = nullptr;
};

// 48 cells need 49 points a side, hence 2401 vertices. The value must follow the grid size given
// to FaceRigInit in SetUp. The hair and the added layer 35 show this same count in the draw
// sequences, not only the face.
constexpr int kFace = 49 * 49;  // the 48 x 48 grid's vertices

TEST_F(FaceRigDraw, DrawListsFollowContourModeAndTheParts) {
  Build("");
  EXPECT_EQ(List(model_, 0), (std::vector<int>{17, 18, 1, 3, 5, 6, 8, 10, 21, 30, 11, 13, 0, 32, 12, 14, 22, 23}));
  EXPECT_TRUE(List(model_, 1).empty());
  // Build overwrites the pointer without freeing the old model, so a test that builds twice has to
  // free the first one itself or TearDown reports its blocks as left over.
  FreeFaceRigModel(model_);
  model_ = nullptr;

  Build("", 1);
  // Against the plain list, contour mode adds 2, 4, 7, 9, 19, 20, 24 and 25 and leaves out 32, 22
  // and 23. Here both lists are filled, whereas the plain rig leaves the second one empty.
  const std::vector<int> contour = {17, 18, 1, 2, 3, 4, 5, 19, 6, 7, 8, 9, 10, 20, 21, 30, 11, 12, 24, 13, 14, 25, 0};
  EXPECT_EQ(List(model_, 0), contour);
  EXPECT_EQ(List(model_, 1), contour);
  EXPECT_NE(FaceRigGetMesh(model_, 19), nullptr) << "contour mode has lid lines";
  EXPECT_NE(FaceRigGetMesh(model_, 24), nullptr) << "and eyelid blur bands";
  FreeFaceRigModel(model_);
  model_ = nullptr;

  // A layer-5 part carrying both marks.
  Build("layer 35 ribbon 128 384 64 64\npart 0 1 1 1 0 0 0 0\npart 5 1 1 1 1 1 0 0\n");
  // With parts given, the list is built from them: there is no part 2, so the hair slot 32 is
  // absent, and part 5 brings in layer 35 at the end.
  EXPECT_EQ(List(model_, 0), (std::vector<int>{17, 18, 1, 3, 5, 6, 8, 10, 21, 30, 11, 13, 0, 35}));
  const std::vector<int> two = List(model_, 1);
  EXPECT_EQ(std::vector<int>(two.end() - 4, two.end()), (std::vector<int>{35, 176, 172, 174}));
  EXPECT_EQ(FaceRigGetMesh(model_, 19), nullptr);
}

TEST_F(FaceRigDraw, FeatureMeshesTakeTheirShapeFromTheEyesAndTheTail) {
  Build("");
  // 22 contour points: 11 columns of 8 rows.
  HostMesh* band = FaceRigGetMesh(model_, 11);
  ASSERT_NE(band, nullptr);
  // The mesh records cells, not points: 11 by 8 points make 10 by 7 cells.
  EXPECT_EQ(band->columns, 10);
  EXPECT_EQ(band->rows, 7);
  EXPECT_EQ(FaceRigGetMesh(model_, 22)->columns, 10);  // shadow band: n - 1 cells
  EXPECT_EQ(FaceRigGetMesh(model_, 21)->vertexCount, 10);
  FreeFaceRigModel(model_);
  model_ = nullptr;

  // Eye style 1 takes five points of each contour row.
  Build("eye-style 1\ntail 0.60 0.53 0.40 0.53 0.50 0.30 0.42 0.27 0.58 0.34 35 35 0.05 0.05 1.0 1.0", 1);
  // Five points in each direction leave four cells.
  EXPECT_EQ(FaceRigGetMesh(model_, 12)->columns, 4);
  EXPECT_EQ(FaceRigGetMesh(model_, 12)->rows, 4);
  const HostMesh* teeth = FaceRigGetMesh(model_, 17);
  EXPECT_FLOAT_EQ(teeth->tint[0], 0.75f);
  EXPECT_FLOAT_EQ(teeth->tint[2], 0.65f);
  EXPECT_FLOAT_EQ(teeth->tint[3], 1.0f);
}

TEST_F(FaceRigDraw, WithoutPartsTheGroupsComeInTheirFixedOrder) {
  Build("");
  ASSERT_EQ(DrawFaceRigModel(model_, 0, 0, 480, 270), 1);
  // These counts are read from the meshes, so the expected sequence follows a change in their
  // shape; the literal 45, 4 and 10 do not.
  const int patch = FaceRigGetMesh(model_, 0)->vertexCount, brow = FaceRigGetMesh(model_, 15)->vertexCount;
  const int band = FaceRigGetMesh(model_, 11)->vertexCount, shadow = FaceRigGetMesh(model_, 22)->vertexCount;
  // Teeth, picture eyes, mouth line, face, eyelid bands, mouth patch,
  // eyebrows, hair, eyelash lines, eye shadows.
  EXPECT_EQ(Draws(), (std::vector<int>{45,   45,   4,     4,    4,    4,     4,    4,    10,     kFace,
                                       band, band, patch, brow, brow, kFace, band, band, shadow, shadow}));
  // Twenty slots for the twenty draws above. The eyebrows, 15 and 16, are among them although the
  // draw list of the plain rig does not contain them.
  EXPECT_EQ(Drawn(), (std::vector<int>{0, 1, 3, 5, 6, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 21, 22, 23, 30, 32}));
  EXPECT_EQ(FaceRigGetSlotStencilMode(model_, 3), 1) << "the eyes mark the openings";
  EXPECT_EQ(FaceRigGetSlotStencilMode(model_, 30), 0) << "the face clears them where it covers";
  EXPECT_EQ(FaceRigGetSlotStencilMode(model_, 32), 3) << "the hair stays off what remains";
  EXPECT_FLOAT_EQ(FaceRigGetSlotAlphaRef(model_, 30), 0.0f);
  int x, y, w, h;
  // A return of -1 does not mean that nothing was written: the width and height are still filled
  // in, with the size passed to the draw.
  EXPECT_EQ(FaceRigGetSlotRegion(model_, 30, &x, &y, &w, &h), -1);
  EXPECT_EQ(w, 480);
  EXPECT_EQ(h, 270);
  // Layers are turned on the CPU: their world matrix is the identity; pieces
  // on the face carry the head transform.
  EXPECT_FLOAT_EQ(FaceRigGetSlotMatrix(model_, 32)[14], 0.0f);
  // Element 14 is the translation along z, which is 0 in an identity matrix.
  EXPECT_FLOAT_EQ(FaceRigGetSlotMatrix(model_, 17)[14], kFaceZShift);

  // A second, refused draw leaves the records alone.
  EXPECT_EQ(DrawFaceRigModel(model_, 0, 0, 0, 10), 0);
  EXPECT_EQ(FaceRigGetError(), kFaceRigBadArgument);
  EXPECT_EQ(FaceRigGetSlotDrawn(model_, 30), 1);
}

TEST_F(FaceRigDraw, PartsInterleaveTheGroupsWithTheLayers) {
  const std::string layer = "layer 35 ribbon 128 384 64 64\n";
  Build(layer + "part 0 1 1 1 0 0 0 0\npart 1 1 1 1 0 0 0 0\npart 2 1 1 1 1 0 0 2\npart 5 1 1 1 0 0 0 0\n");
  // The three grid-sized draws expected below are the face, the hair and layer 35. The second pair
  // of eyelid bands, which follows the hair when there are no parts, is missing here.
  ASSERT_EQ(DrawFaceRigModel(model_, 0, 0, 480, 270), 1);
  const int patch = FaceRigGetMesh(model_, 0)->vertexCount, brow = FaceRigGetMesh(model_, 15)->vertexCount;
  const int band = FaceRigGetMesh(model_, 11)->vertexCount, shadow = FaceRigGetMesh(model_, 22)->vertexCount;
  // The shadows follow the hair, whose part has no eyelash mark.
  EXPECT_EQ(Draws(), (std::vector<int>{45, 45, 4, 4, 4, 4, 4, 4, 10, kFace, band, band, patch, brow, brow, kFace,
                                       shadow, shadow, kFace}));
  EXPECT_EQ(FaceRigGetSlotStencilMode(model_, 32), 3) << "hair with mark 1";
  EXPECT_TRUE(FaceRigGetSlotDrawn(model_, 35));
  FreeFaceRigModel(model_);
  model_ = nullptr;

  // Hair before the face: the hair (without mark 1) first, its eye shadows,
  // then the face group and the shadows again.
  Build("part 2 1 1 1 0 0 0 2\npart 0 1 1 1 0 0 0 0\n");
  ASSERT_EQ(DrawFaceRigModel(model_, 0, 0, 480, 270), 1);
  const std::vector<int> draws = Draws();
  // Guards the indexing below. After the hair come two shadows of 22 vertices, 11 columns by 2
  // rows, so index 3 is the first draw of the face group, the teeth with 45.
  ASSERT_GE(draws.size(), 4u);
  EXPECT_EQ(draws.front(), kFace);
  EXPECT_EQ(draws[1], 22);
  EXPECT_EQ(draws[3], 45);
  EXPECT_EQ(std::vector<int>(draws.end() - 2, draws.end()), (std::vector<int>{22, 22}));
  // Without mark 1 the hair gets no stencil mode, compared with mode 3 in the build above.
  EXPECT_EQ(FaceRigGetSlotStencilMode(model_, 32), -1);
}

TEST_F(FaceRigDraw, FacePartOpacityAndTheSwitchMask) {
  Build("part 0 1 0.5 1 0 0 0 0\npart 2 1 1 1 1 0 0 2\n");
  ASSERT_EQ(DrawFaceRigModel(model_, 0, 0, 480, 270), 1);
  // The face layer takes the part's 0.5 as it is, while the pieces of its group get 0.5 x 0.5 x
  // 0.5 x 0.5 = 0.0625.
  EXPECT_FLOAT_EQ(FaceRigGetMesh(model_, 30)->tint[3], 0.5f);
  EXPECT_FLOAT_EQ(FaceRigGetMesh(model_, 17)->tint[3], 0.0625f) << "the face group at opacity to the fourth";
  EXPECT_FLOAT_EQ(FaceRigGetMesh(model_, 3)->tint[3], 0.0625f);

  SetSwitchBit(model_, 0, 1);   // teeth
  // A set bit hides its group. Bit numbers wrap at 32, so 38 becomes 6, and the test call returns
  // the masked bit itself, 1 << 6 = 0x40, rather than 1.
  SetSwitchBit(model_, 38, 1);  // bit 6: hair
  EXPECT_EQ(TestSwitchBit(model_, 6), 0x40u);
  ASSERT_EQ(DrawFaceRigModel(model_, 0, 0, 480, 270), 1);
  EXPECT_FALSE(FaceRigGetSlotDrawn(model_, 17));
  EXPECT_FALSE(FaceRigGetSlotDrawn(model_, 32));
  EXPECT_TRUE(FaceRigGetSlotDrawn(model_, 30));
  SetSwitchBit(model_, 0, 2);  // an even value clears
  SetSwitchBit(model_, 35, 1);
  ASSERT_EQ(DrawFaceRigModel(model_, 0, 0, 480, 270), 1);
  EXPECT_TRUE(FaceRigGetSlotDrawn(model_, 17));
  EXPECT_FALSE(FaceRigGetSlotDrawn(model_, 30)) << "bit 35 is bit 3, the face layer";
}

TEST_F(FaceRigDraw, PictureEyeMovesOnlyTheEyeballByTheGazeAndRestoresTheMatrix) {
  Build("");
  // The head is turned about all three axes, so the gaze shift has to follow the turned first row
  // of the matrix and not simply the world's x axis.
  const float pivot[3] = {0.1f, 0.2f, 0.3f}, angles[3] = {5, 10, 15}, offset[3] = {0, 0, 0};
  SetFaceTransform(pivot, angles, offset);
  float before[16], after[16];
  GetFaceMatrix(before);
  HostSetTexture(&host_, nullptr);
  const float gaze[3] = {0.1f, 0, 0};
  DrawPictureEye(model_, 1, gaze, 1.0f, 0);
  GetFaceMatrix(after);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(after[i], before[i]) << i;
  // The shadow slot keeps the unmoved eye placement and serves as the reference for the other two.
  const float* shadow = FaceRigGetSlotMatrix(model_, 6);
  const float* ball = FaceRigGetSlotMatrix(model_, 8);
  const float* reflect = FaceRigGetSlotMatrix(model_, 10);
  // The gaze is a translation put in front of the eye placement.
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(ball[12 + j], shadow[12 + j] + 0.1f * before[j], 1e-5) << j;
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(reflect[i], shadow[i]) << i;
  EXPECT_TRUE(Has(Calls(), "SetTexture 0 " + Id(texture_)));
}

TEST_F(FaceRigDraw, ByteTableReadsClampIntoTheFaceDepthMap) {
  Build("");
  EXPECT_EQ(FaceByteTableAt(model_, 1, 1), 0) << "no base map";
  std::vector<std::uint8_t> bytes(16);
  // Each byte is ten times its index, so a result names the cell that was read: column 1, row 2 of
  // a 4-wide map is index 2 x 4 + 1 = 9, value 90.
  for (int i = 0; i < 16; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(10 * i);
  GreyMap face{4, 4, bytes.data()}, other{4, 4, bytes.data()};
  GreyMap* maps[3] = {&face, &other, &other};
  const int ids[3] = {0, 1, 2};
  ASSERT_EQ(FaceRigSetBaseMaps(model_, 3, ids, 4, 4, maps), 1);
  const struct {
    int c, r, want;
  } cases[] = {{1, 2, 90}, {-5, 0, 0}, {0, -1, 0}, {9, 0, 30}, {2, 40, 140}, {99, 99, 150}, {-1, 99, 120}};
  // Column and row are clamped separately: (2, 40) becomes row 3, index 14, value 140, and (-1,
  // 99) becomes index 12, value 120.
  for (const auto& k : cases) EXPECT_EQ(FaceByteTableAt(model_, k.c, k.r), k.want) << k.c << "," << k.r;
  GreyMap narrow{2, 2, bytes.data()};  // smaller than the recorded width: read within its own bytes
  maps[0] = &narrow;
  ASSERT_EQ(FaceRigSetBaseMaps(model_, 1, ids, 4, 4, maps), 1);
  // Both coordinates clamp to 1, giving index 1 x 2 + 1 = 3. Stepping by the recorded width of 4
  // would reach index 5 and give 50.
  EXPECT_EQ(FaceByteTableAt(model_, 3, 3), 30) << "row 1, column 1 of a 2-wide map";
}

TEST(FaceRigBulge, CentreAndRecordFromAnEyeContour) {
  FacePointList eye{};
  eye.count = 6;
  const FacePoint p[6] = {{0.30f, 0.50f}, {0.35f, 0.56f}, {0.40f, 0.58f},
                          {0.50f, 0.50f}, {0.40f, 0.42f}, {0.35f, 0.44f}};
  for (int i = 0; i < 6; ++i) eye.points[i] = p[i];
  const FacePoint c = BulgeCentre(eye);
  // 0.40 lies halfway between the outermost x values 0.30 and 0.50; the mean of the six points
  // would be about 0.383.
  EXPECT_FLOAT_EQ(c.x, 0.40f);
  EXPECT_FLOAT_EQ(c.y, 0.50f);
  GazeBulge b{};
  // Starts from a value other than 0, so the last check proves that MakeBulge writes this field.
  b.reserved = 7;
  MakeBulge(&b, eye, 0.1f, -0.2f, 0.5f);
  EXPECT_FLOAT_EQ(b.cx, 0.40f);
  EXPECT_FLOAT_EQ(b.cy, 0.50f);
  // Both shifts come out at 0.3 times the values passed in, with the sign kept: 0.1 gives 0.03 and
  // -0.2 gives -0.06.
  EXPECT_FLOAT_EQ(b.dx, 0.03f);
  EXPECT_FLOAT_EQ(b.dy, -0.06f);
  EXPECT_FLOAT_EQ(b.rx, 13.0f);
  EXPECT_FLOAT_EQ(b.ry, 13.0f);
  EXPECT_EQ(b.reserved, 0);
}

}  // namespace
