// The portrait system and its holders on the recording device, and the
// picture loader: TEX blocks, layer lists, grey maps and picture folders.
#include "portrait/portrait_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "facerig_test_support.h"
#include "graphics/render_state_cache.h"
#include "lib/portrait_tex.h"
#include "platform/gfx/device.h"
#include "platform/image/image_file_writer.h"
#include "portrait/facerig/facerig_draw.h"
#include "portrait/portrait_picture.h"
#include "support/temp_dir.h"
#include "system/recording_device.h"

namespace {

using Bytes8 = std::vector<std::uint8_t>;

// One byte a pixel, rows in the order given. The encoder gets only the pointer, so `grey` must
// hold w * h values.
Bytes8 GreyTga(std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& grey) {
  return image::EncodeImageFile(image::FileKind::Tga, w, h, 1, grey.data());
}

// Every pixel is the same colour at alpha 255, four bytes each.
Bytes8 ColourTga(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> px;
  for (std::uint32_t i = 0; i < w * h; ++i) px.insert(px.end(), {r, g, b, 255});
  return image::EncodeImageFile(image::FileKind::Tga, w, h, 4, px.data());
}

// Built from the byte range rather than as a C string, so zero bytes inside a picture survive the
// trip to ScopedTempDir::Write.
std::string Text(const Bytes8& b) { return std::string(b.begin(), b.end()); }

// `extra` goes after the source text on a line of its own, so a test can add a statement such as
// "flags 2" without a second model file.
Bytes DemoModel(const std::string& extra = "") {
  auto source = facerig_tools::ParseFaceModelText(facerig_test::ReadSource("data_src/portrait/mp02_pose00.txt") + "\n" +
                                                  extra);
  return facerig_tools::WriteFaceModel(source);
}

// The time FakeClock reports. Tests set it by hand, so clock results are exact and do not depend
// on how fast the test runs.
std::uint32_t g_now = 0;
std::uint32_t FakeClock() { return g_now; }

// The first texel of a texture's level 0 as B, G, R, A.
std::array<std::uint8_t, 4> FirstTexel(gfx::Texture* texture) {
  // A failed lock leaves the texel all zero, which the checks for 255 and 128 then catch.
  gfx::LockedRect rect{};
  std::array<std::uint8_t, 4> texel{};
  if (texture->LockRect(0, &rect, gfx::kLockReadOnly) == gfx::kOk) {
    std::memcpy(texel.data(), rect.bits, 4);
    texture->UnlockRect(0);
  }
  return texel;
}

}  // namespace

TEST(PortraitLayerList, SectionsCommentsAndRefusedLines) {
  // The text opens without a section heading, so its first lines also show which section is the
  // default. Five of its lines should survive.
  const std::string text =
      "3 mouth mouth.tga\r\n"
      "; a comment keeps the section\n"
      "4 eyes.tga\n"
      "\n"
      "7\n"  // too few fields
      ";ZMAP\n"
      "2 base.tga x\n"  // ids 0 to 2 are the base maps
      "5 z5.tga x\n"
      "6 z6.tga\n"      // too few fields
      "34 z34.tga x\n"  // past the table
      ";TORSOMAP\n"
      "7 t7.tga\n"
      "33 t33.tga\n"
      "-1 tneg.tga\n"
      ";DRAW\n"
      "8 " +
      std::string(600, 'a') + "\n";  // read in pieces of 511
  const auto lines = ParseLayerList(text.data(), text.size());
  // Enough lines for the indexing below. The exact count comes after the field checks, so a
  // wrongly kept or dropped line first shows up as a wrong id or file.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0].section, LayerListSection::Draw);
  EXPECT_EQ(lines[0].id, 3);
  // The file is the last field: third in "3 mouth mouth.tga", second in "4 eyes.tga". The carriage
  // return must not stay on the name.
  EXPECT_EQ(lines[0].file, "mouth.tga");
  EXPECT_EQ(lines[1].id, 4);
  EXPECT_EQ(lines[1].file, "eyes.tga");
  EXPECT_EQ(lines[2].section, LayerListSection::ZMap);
  EXPECT_EQ(lines[2].id, 5);
  EXPECT_EQ(lines[2].file, "z5.tga");
  // The refused ZMAP lines leave nothing behind, so the torso line follows z5.tga directly. Ids 33
  // and -1 in this section are dropped as well.
  EXPECT_EQ(lines[3].section, LayerListSection::TorsoMap);
  EXPECT_EQ(lines[3].id, 7);
  ASSERT_EQ(lines.size(), 5u);
  // A piece is 511 characters and "8 " takes two, which leaves 509 of the 600 letters. The other
  // 91 form a piece without an id and a file, so they add no sixth line.
  EXPECT_EQ(lines[4].file.size(), 509u) << "the first piece of the long line";
}

TEST(PortraitPictures, TexBlocksAndGreyMaps) {
  // Different picture sizes, so that a length taken from the wrong picture, or from both, cannot
  // match.
  const Bytes8 first = ColourTga(2, 2, 1, 2, 3), second = ColourTga(4, 4, 9, 9, 9);
  const Bytes8 block = portrait_tools::WriteTexBlock({first, second});
  const std::uint8_t* picture = nullptr;
  std::size_t length = 0;
  ASSERT_TRUE(TexBlockPicture(block.data(), block.size(), &picture, &length));
  EXPECT_EQ(length, first.size()) << "two pictures: the first, offset 1 - offset 0 long";
  EXPECT_EQ(std::memcmp(picture, first.data(), length), 0);

  // Overwrites the 32-bit word at index i, counted from the start of the block.
  auto word = [](Bytes8& b, std::size_t i, std::uint32_t v) { std::memcpy(&b[4 * i], &v, 4); };
  struct Bad {
    const char* why;
    std::size_t index;
    std::uint32_t value;
  };
  for (const Bad& bad : {Bad{"no picture", 1, 0}, Bad{"more offsets than the block", 1, 1000},
                         Bad{"start past the end", 0, 0x7FFFFFF0}, Bad{"offsets backwards", 3, 0x10000}}) {
    // Each case spoils one word of a fresh copy, so a refusal comes from that word and not from an
    // earlier case.
    Bytes8 b = block;
    word(b, bad.index, bad.value);
    EXPECT_FALSE(TexBlockPicture(b.data(), b.size(), &picture, &length)) << bad.why;
  }
  const Bytes8 one = portrait_tools::WriteTexBlock({first});
  // The bytes are whole and only the stated size is one short, so the refusal must come from
  // checking the offsets against that size.
  EXPECT_FALSE(TexBlockPicture(one.data(), one.size() - 1, &picture, &length)) << "a cut block";

  // Rows (1 2 3 4) over (5 6 7 8): the map starts with the bottom row.
  GreyMap* map = nullptr;
  const Bytes8 grey = GreyTga(4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_EQ(LoadGreyMapBytes(grey.data(), grey.size(), "rows.tga", &map), 1);
  EXPECT_EQ(std::vector<std::uint8_t>(map->bytes, map->bytes + 8), (std::vector<std::uint8_t>{5, 6, 7, 8, 1, 2, 3, 4}));
  // Sampling stays inside the map whatever the point.
  EXPECT_FLOAT_EQ(SampleGreyMap(map, -3.0f, -3.0f), 5.0f);
  // Coordinates run from 0 to 1 across the map. (1, 1) is the last column of the last stored row,
  // 1 2 3 4, hence 4; the point far below zero is held at the first byte, 5.
  EXPECT_NEAR(SampleGreyMap(map, 1.0f, 1.0f), 4.0f, 1e-3);
  FreeGreyMap(map);
  // Same 4 by 2 size as the grey picture above, so it is the four channels that get it refused.
  const Bytes8 colour = ColourTga(4, 2, 10, 20, 30);
  EXPECT_EQ(LoadGreyMapBytes(colour.data(), colour.size(), "colour.tga", &map), 0);
}

// Runs each test with the portrait system started on the recording device and one empty holder.
// Load fills the holder; Calls() hands over the device calls recorded since it was last asked, so
// a test sees only what came after.
class PortraitSystemTest : public RecordingDeviceTest {
 protected:
  // The device has to exist before the portrait system starts on it. The last Calls() throws away
  // what the start-up recorded.
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    PortraitSystemInit();
    PortraitClear(&holder_);
    Calls();
  }
  // Reverse order of SetUp: the holder gives up its textures while the system and device still
  // exist. Releasing twice is allowed, so a test may release the holder itself. The clock source
  // is reset so that FakeClock does not carry over into later tests.
  void TearDown() override {
    PortraitRelease(&holder_);
    PortraitSystemShutdown();
    SetFaceClockSource(nullptr);
    RecordingDeviceTest::TearDown();
  }
  // Returns the model's expression count, or 0 when the load fails.
  int Load(const Bytes& model, const Bytes8& tex) {
    return PortraitLoad(&holder_, model.data(), model.size(), tex.data(), tex.size(), 0);
  }
  PortraitHolder holder_{};
};

TEST_F(PortraitSystemTest, DeviceRecordClockAndHolderLife) {
  EXPECT_EQ(GetPortraitDeviceInfo().screenWidth, GetScreenWidth());
  // Before a back buffer size is set, the height follows from the width at 16 : 9, cut to a whole
  // number.
  EXPECT_EQ(GetPortraitDeviceInfo().screenHeight, static_cast<int>(GetScreenWidth() / 16.0f * 9.0f));
  SetBackBufferSize(1366, 768);
  PortraitSystemReinit();
  EXPECT_EQ(GetPortraitDeviceInfo().screenHeight, 768) << "1366 / 16 x 9 = 768.375";
  EXPECT_EQ(GetFaceGrid().columns, 48);

  SetFaceClockSource(FakeClock);
  g_now = 0xFFFFFF00u;
  EXPECT_EQ(FaceAnimClockStart(), 0xFFFFFF00u);
  // The clock wraps between the two readings: 0x100 steps up to zero and 0x100 beyond give 0x200.
  // The time changes at the tick, so g_now is set first.
  g_now = 0x100;
  FaceAnimClockTick();
  EXPECT_EQ(FaceAnimClockTime(), 0x200u) << "unsigned 32-bit difference";

  // A failed load leaves the holder empty and the engine running.
  const Bytes model = DemoModel();
  Bytes broken = model;
  // Flipping every bit of the first byte guarantees that it differs from the original.
  broken[0] ^= 0xFF;
  EXPECT_EQ(Load(broken, {}), 0);
  EXPECT_EQ(holder_.model, nullptr);
  EXPECT_EQ(GetFaceGrid().columns, 48);
  // Four different values. They are looked at after the second PortraitAnimate below, where x and
  // w must still be 1 and 3: with no motion playing, nothing is written back.
  std::int32_t x = 1, y = 2, w = 3, h = 4;
  PortraitAnimate(&holder_, &x, &y, &w, &h);
  EXPECT_EQ(PortraitQuery(&holder_, 0, 0, 0), -1);
  EXPECT_EQ(PortraitPartCount(&holder_), 0);

  const Bytes8 tex = portrait_tools::WriteTexBlock({ColourTga(4, 4, 200, 100, 50)});
  ASSERT_EQ(Load(model, tex), 8) << "the expression count";
  ASSERT_NE(holder_.texTexture, nullptr);
  EXPECT_EQ(holder_.model->mainTexture, holder_.texTexture);
  // The third index picks one of the 8 expressions, so 7 is the last valid one and 8 the first
  // refused.
  EXPECT_EQ(PortraitQuery(&holder_, 5, 6, 7), 1);
  EXPECT_EQ(PortraitQuery(&holder_, 5, 6, 8), -1) << "an index equal to the count";
  EXPECT_EQ(PortraitQuery(&holder_, -1, 6, 7), -1) << "a negative index";
  EXPECT_EQ(PortraitQuery(&holder_, 5, 6, -7), -1) << "a negative index";
  // A new allocation gives back the old array and the motions it held; one
  // of no motions leaves none rather than an array its count does not cover.
  PortraitAllocMotions(&holder_, 2);
  PortraitAllocMotions(&holder_, 0);
  EXPECT_EQ(holder_.motions, nullptr);
  EXPECT_EQ(holder_.motionCount, 0);
  PortraitAllocMotions(&holder_, 3);
  EXPECT_EQ(holder_.motionCount, 3);
  PortraitSetMotion(&holder_, nullptr, 0, 7);  // outside the array: ignored
  PortraitPlayMotion(&holder_, -1, 300, 0);
  EXPECT_TRUE(PortraitIsIdle(&holder_)) << "no motion playback accepts yet";
  PortraitAnimate(&holder_, &x, &y, &w, &h);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(w, 3);

  PortraitRelease(&holder_);
  EXPECT_EQ(holder_.model, nullptr);
  EXPECT_EQ(holder_.motions, nullptr);
  EXPECT_EQ(holder_.texTexture, nullptr);
  // Drops the calls made by the release itself, so the check below covers only the draw and the
  // second release.
  Calls();
  PortraitDraw(&holder_, 0, 0, 100, 100);
  PortraitRelease(&holder_);
  EXPECT_TRUE(Calls().empty()) << "a released holder does nothing";
}

TEST_F(PortraitSystemTest, DrawTripleLeavesTheCacheAndStagesAsTheNextDrawExpectsThem) {
  const Bytes8 tex = portrait_tools::WriteTexBlock({ColourTga(4, 4, 200, 100, 50)});
  ASSERT_GT(Load(DemoModel(), tex), 0);
  // The three calls belong together in this order: set the mode, draw, restore. The recorded calls
  // are read once, after all three.
  PortraitSetDrawMode();
  PortraitDraw(&holder_, 0, 0, 480, 270);
  PortraitRestoreRenderState();
  const auto calls = Calls();
  EXPECT_TRUE(Has(calls, "SetRenderState CULLMODE 1")) << "the portraits draw without culling";
  EXPECT_TRUE(Has(calls, "SetRenderState STENCILENABLE 0"));
  EXPECT_TRUE(Has(calls, "SetTextureStageState 0 COLOROP 4")) << "stage 0 back to its default";
  EXPECT_TRUE(Has(calls, "SetTextureStageState 1 COLOROP 1"));
  // The cache no longer believes its own cull mode: setting it reaches the device.
  SetCullMode(1);
  SetZWrite(1);
  const auto after = Calls();
  // The cache's mode 1 reaches the device as 2, so this cannot be confused with the portraits' own
  // CULLMODE 1. Had the cache still trusted its old value, it would have skipped the call.
  EXPECT_TRUE(Has(after, "SetRenderState CULLMODE 2"));
  EXPECT_TRUE(Has(after, "SetRenderState ZWRITEENABLE 1"));
}

TEST_F(PortraitSystemTest, PictureFolderLayersPlacementAndBaseMaps) {
  ScopedTempDir dir;
  // The second line supplies the depth range, 0.5, and the third pivot component, -0.25, both
  // checked on the loaded model.
  dir.Write("Config.txt", "512 512\n0.5 -0.25\n");
  dir.Write("mouth.tga", Text(ColourTga(4, 4, 255, 0, 0)));
  // Three by three is deliberately no power of two, so the texture has to grow to 4.
  dir.Write("eyes.tga", Text(GreyTga(3, 3, std::vector<std::uint8_t>(9, 128))));
  // Id 9 names a file that is not there, and the ZMAP line has the extra field its section
  // requires.
  dir.Write("layername.txt", ";DRAW\n3 mouth mouth.tga\n; comment\n4 eyes.tga\n9 missing.tga\n;ZMAP\n5 z.tga x\n");
  dir.Write("z.tga", Text(GreyTga(2, 2, {0, 64, 128, 255})));
  for (const char* base : {"facez.tga", "torso_factor.tga", "hairz.tga"})
    dir.Write(base, Text(GreyTga(4, 4, std::vector<std::uint8_t>(16, 100))));

  TextureBox* layers[kPictureLayerTextures] = {};
  TextureBox* tex = nullptr;
  GreyMap* bases[3] = {};
  const Bytes model = DemoModel();
  FaceRigModel* m = LoadPortraitPicture(model.data(), model.size(), nullptr, 0, dir.path().c_str(), 0, layers, &tex,
                                        bases, 1, const_cast<PortraitDeviceInfo*>(&GetPortraitDeviceInfo()));
  ASSERT_NE(m, nullptr) << FaceRigGetError();
  ASSERT_NE(layers[0], nullptr);
  ASSERT_NE(layers[1], nullptr);
  EXPECT_EQ(layers[2], nullptr) << "a picture that cannot be read takes no entry";
  // The layer array is filled in list order without gaps, while the model's table is indexed by
  // the id from the list: id 3 is entry 0, id 4 is entry 1.
  EXPECT_EQ(m->fixedTextures[3], layers[0]);
  EXPECT_EQ(m->fixedTextures[4], layers[1]);
  EXPECT_EQ(layers[0]->texture->width(), 4u);
  EXPECT_EQ(layers[1]->texture->width(), 4u) << "the next power of two";
  const auto texel = FirstTexel(layers[1]->texture);
  EXPECT_EQ(texel[0], 255);
  EXPECT_EQ(texel[2], 255);
  EXPECT_EQ(texel[3], 128) << "grey 128 is white at alpha 128";
  EXPECT_FLOAT_EQ(m->depthRange, 0.5f);
  EXPECT_FLOAT_EQ(m->pivot[2], -0.25f);
  for (GreyMap* map : bases) EXPECT_NE(map, nullptr);
  EXPECT_EQ(m->zMaps[5], nullptr) << "the loader's own maps are gone after the set-up";
  // The model points at the same map the caller received, not at a copy, so the base maps must
  // outlive the model's use of them. FreePortraitPicture takes both together and clears the
  // caller's pointers.
  EXPECT_EQ(m->zMaps[0], bases[0]);
  FreePortraitPicture(m, layers, &tex, bases);
  for (GreyMap* map : bases) EXPECT_EQ(map, nullptr);

  // A missing base map fails the whole load.
  std::remove((dir.path() + "/hairz.tga").c_str());
  EXPECT_EQ(LoadPortraitPicture(model.data(), model.size(), nullptr, 0, dir.path().c_str(), 0, layers, &tex, bases, 1,
                                const_cast<PortraitDeviceInfo*>(&GetPortraitDeviceInfo())),
            nullptr);
  // A model with a non-zero flags word takes two base maps only.
  const Bytes flagged = DemoModel("flags 2");
  // hairz.tga is still missing here, so a load that succeeds shows that the third base map was not
  // asked for.
  m = LoadPortraitPicture(flagged.data(), flagged.size(), nullptr, 0, dir.path().c_str(), 0, layers, &tex, bases, 1,
                          const_cast<PortraitDeviceInfo*>(&GetPortraitDeviceInfo()));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(bases[2], nullptr);
  FreePortraitPicture(m, layers, &tex, bases);
}
