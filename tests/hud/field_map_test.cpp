/*
 * Checks the field map: reading its bounds record, turning world points into screen positions, the
 * marker and arrow lists, and the remaining-count text. SetUp hands the map a picture size and
 * bounds directly, with no field pack, and then runs Update. Markers and arrows go into global
 * lists; Draw turns them into quads, and the first entry added after a draw empties both lists.
 * The recording device from HudDeviceTest lets the drawing tests read those quads back without a
 * screen.
 */
#include "hud/field_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/heap.h"
#include "core/region.h"
#include "gamedata/text_tables.h"
#include "hud/hud_device_test.h"
#include "hud/hud_neighbours.h"
#include "lib/gamedata_tables.h"
#include "lib/map_bin_writer.h"
#include "system/chardware.h"
#include "system/csystem.h"

namespace {

// A 250 by 125 picture of the world from (-100, -50) to (100, 50): drawn
// 125 by 62.5 pixels about the frame's centre (886.5, 74.5).
constexpr MapBinRecord kBounds{-100, -50, 100, 50, 2};

class FieldMapTest : public HudDeviceTest {
 protected:
  void SetUp() override {
    // A fatal failure inside SetUpDevice leaves only that function. The macro makes SetUp return
    // as well, before the map is loaded without a device.
    ASSERT_NO_FATAL_FAILURE(SetUpDevice());
    ClearHudMarkers();
    map_.Reset();
    map_.Load();
    map_.LoadBoundsForTest(250, 125, kBounds);
    map_.Update();
  }
  void TearDown() override {
    ClearHudMarkers();
    // The map is released while the device it was loaded under still exists.
    map_.Release();
    TearDownDevice();
  }
  FieldMap& map_ = GetFieldMap();
};

TEST(MapBin, ReaderRefusesShortOrEmptyBounds) {
  struct Case {
    MapBinRecord r;
    std::size_t size;
    bool ok;
  };
  const float nan = std::nanf("");
  // A record takes 20 bytes: more are accepted, fewer refused. The bounds must rise on both axes,
  // so 5 to 5 and 10 to -10 fail, as does NaN in the first or the last field.
  const Case cases[] = {
      {{-10, -10, 10, 10, 1}, 20, true},  {{-10, -10, 10, 10, 1}, 24, true},    {{-10, -10, 10, 10, 1}, 19, false},
      {{-10, -10, 10, 10, 1}, 0, false},  {{5, -10, 5, 10, 1}, 20, false},      {{-10, 10, 10, -10, 1}, 20, false},
      {{nan, -10, 10, 10, 1}, 20, false}, {{-10, -10, 10, 10, nan}, 20, false},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = tools::WriteMapBin(c.r);
    ASSERT_EQ(bytes.size(), 20u);
    // Cuts the 20 written bytes short, or pads them with zeros, to the size under test.
    bytes.resize(c.size, 0);
    MapBinRecord out{};
    EXPECT_EQ(ReadMapBin(bytes.data(), static_cast<std::int32_t>(bytes.size()), &out), c.ok) << c.size;
    if (c.ok) {
      EXPECT_EQ(std::memcmp(&out, &c.r, sizeof out), 0);
    }
  }
  MapBinRecord out{};
  EXPECT_FALSE(ReadMapBin(nullptr, 20, &out));
}

TEST_F(FieldMapTest, WorldToScreenAtTheBoundsOfTheWholeFieldView) {
  EXPECT_TRUE(map_.Loaded());
  EXPECT_FLOAT_EQ(map_.Scale(), 0.5f);
  EXPECT_FLOAT_EQ(map_.ViewCentre().x, 125.0f);
  EXPECT_FLOAT_EQ(map_.ViewCentre().y, 62.5f);
  float x = 0, y = 0;
  // 200 world units span 250 picture pixels drawn at scale 0.5, so one unit is 0.625 pixels and
  // 100 units from the centre make 62.5. A smaller z lies higher on the screen.
  ASSERT_TRUE(map_.WorldToScreen(-100, -50, &x, &y));
  EXPECT_FLOAT_EQ(x, 886.5f - 62.5f);
  EXPECT_FLOAT_EQ(y, 74.5f - 31.25f);
  ASSERT_TRUE(map_.WorldToScreen(100, 50, &x, &y));
  EXPECT_FLOAT_EQ(x, 886.5f + 62.5f);
  EXPECT_FLOAT_EQ(y, 74.5f + 31.25f);
  ASSERT_TRUE(map_.WorldToScreen(0, 0, &x, &y));
  EXPECT_FLOAT_EQ(x, 886.5f);
  // The reference (the local player) does not move the whole-field view.
  SetMapReference(Vec4(80, 0, 40, 1));
  map_.Update();
  EXPECT_FLOAT_EQ(map_.ViewCentre().x, 125.0f);
}

TEST_F(FieldMapTest, ListsKeepSixtyFourMarkersAndFourArrowsUntilTheNextFrameAfterTheDraw) {
  // One marker and one arrow more than the lists hold. The surplus ones are dropped and nothing is
  // overwritten, so entry 63 still has x = 63.
  for (int i = 0; i < 65; ++i) AddHudMarker(2, Vec4(static_cast<float>(i), 7, -1, 1));
  for (int i = 0; i < 5; ++i) AddPartyMapArrow(i % 4, Vec4(0, 0, 0, 1), 0);
  ASSERT_EQ(GetHudMarkerCount(), kHudMarkerCapacity);
  ASSERT_EQ(GetPartyMapArrowCount(), kPartyArrowCapacity);
  EXPECT_EQ(GetHudMarker(63).x, 63.0f);
  EXPECT_EQ(GetHudMarker(63).z, -1.0f) << "the height is not kept";
  EXPECT_EQ(GetHudMarker(64).kind, 0) << "nothing read past the count";
  SetMapReference(Vec4(5, 0, 6, 1));
  map_.Draw();
  EXPECT_EQ(map_.DrawnMarkers(), 64);
  EXPECT_EQ(map_.DrawnArrows(), 4);
  // A draw with no new frame in between shows the same lists; the next
  // frame's first entry starts them anew.
  map_.Draw();
  EXPECT_EQ(map_.DrawnMarkers(), 64);
  EXPECT_EQ(map_.DrawnArrows(), 4);
  // A single arrow empties the marker list too, since both lists start anew together. The
  // reference point is not part of them and keeps its value.
  AddPartyMapArrow(1, Vec4(0, 0, 0, 1), 0);
  EXPECT_EQ(GetHudMarkerCount(), 0);
  EXPECT_EQ(GetPartyMapArrowCount(), 1);
  Vec4 reference;
  GetMapReference(&reference);
  EXPECT_EQ(reference.x, 5.0f);
}

TEST_F(FieldMapTest, MarkersKeepTheirPixelSizeAndUnknownKindsDrawNothing) {
  AddHudMarker(2, Vec4(-100, 0, -50, 1));  // 10 x 10 at the top left corner
  AddHudMarker(0, Vec4(0, 0, 0, 1));
  AddHudMarker(8, Vec4(0, 0, 0, 1));
  AddHudMarker(-3, Vec4(0, 0, 0, 1));
  AddHudMarker(5, Vec4(100, 0, 50, 1));  // 32 x 32 at the bottom right
  map_.Draw();
  // Kinds 0, 8 and -3 take no quad, and quads are numbered by what was drawn: kind 5 is the fifth
  // entry but quad 1.
  ASSERT_EQ(map_.DrawnMarkers(), 2);
  const Vertex36* a = map_.MarkerQuad(0);
  EXPECT_NEAR(a[0].x * 960, 824.0f - 5, 1e-3f);
  EXPECT_NEAR(a[3].x * 960, 824.0f + 5, 1e-3f);
  EXPECT_NEAR(a[0].y * 544, 43.25f - 5, 1e-3f);
  EXPECT_FLOAT_EQ(a[0].u, 0.0625f) << "kind 2's picture";
  const Vertex36* b = map_.MarkerQuad(1);
  EXPECT_NEAR(b[3].x * 960 - b[0].x * 960, 32.0f, 1e-3f);
  EXPECT_NEAR(b[0].x * 960, 949.0f - 16, 1e-3f);
}

TEST_F(FieldMapTest, ArrowsTurnByPiLessTheirDirection) {
  AddPartyMapArrow(1, Vec4(0, 0, 0, 1), 3.14159265f);
  AddPartyMapArrow(2, Vec4(0, 0, 0, 1), 0.0f);
  map_.Draw();
  ASSERT_EQ(map_.DrawnArrows(), 2);
  const Vertex36* up = map_.ArrowQuad(0);
  EXPECT_NEAR(up[0].x * 960, 886.5f - 6.5f, 1e-3f) << "direction pi: unrotated";
  EXPECT_NEAR(up[0].y * 544, 74.5f - 8.5f, 1e-3f);
  EXPECT_FLOAT_EQ(up[0].u, 0.23125f) << "party slot 1's picture";
  const Vertex36* down = map_.ArrowQuad(1);
  // Half a turn carries corner 0 to the opposite side of the centre, from (-6.5, -8.5) to (+6.5,
  // +8.5).
  EXPECT_NEAR(down[0].x * 960, 886.5f + 6.5f, 1e-3f) << "direction 0: turned half round";
  EXPECT_NEAR(down[0].y * 544, 74.5f + 8.5f, 1e-3f);
}

TEST_F(FieldMapTest, AnUnloadedMapPlacesNothingButTheListsStillStartAnew) {
  // Drops the bounds that SetUp loaded, so the map starts this test unloaded.
  map_.Reset();
  map_.Load();
  // No field pack is loaded: the map stays unloaded.
  map_.LoadFieldMap();
  EXPECT_FALSE(map_.Loaded());
  map_.LoadBoundsForTest(0, 64, kBounds);
  EXPECT_FALSE(map_.Loaded()) << "a picture without width";
  map_.Update();
  float x = 0, y = 0;
  EXPECT_FALSE(map_.WorldToScreen(0, 0, &x, &y));
  AddHudMarker(2, Vec4(0, 0, 0, 1));
  AddPartyMapArrow(0, Vec4(0, 0, 0, 1), 0);
  // Draw has to count as a draw even without a map. Otherwise the lists would keep their old
  // entries and fill up.
  map_.Draw();
  EXPECT_EQ(map_.DrawnMarkers(), 0);
  EXPECT_EQ(map_.DrawnArrows(), 0);
  AddPartyMapArrow(0, Vec4(0, 0, 0, 1), 0);
  EXPECT_EQ(GetHudMarkerCount(), 0) << "the next frame starts the lists anew";
  EXPECT_TRUE(std::isfinite(map_.ViewCentre().x));
}

TEST_F(FieldMapTest, RemainLineJoinsTheTwoTextsAroundThreeDigits) {
  InitTextTables();
  const std::vector<std::uint8_t> system = BuildTextTable({{"REMAIN", "left "}, {"REMAIN", " to go"}});
  ASSERT_TRUE(InstallTextTable(kTextSystem, system.data(), static_cast<int>(system.size())));
  SetFieldMapRemain(true, 7);
  EXPECT_TRUE(map_.RemainShown());
  EXPECT_STREQ(map_.RemainText(), "left 007 to go");
  // Three digits are a minimum, so 1234 keeps all four. The text is rebuilt even when the line is
  // switched off.
  SetFieldMapRemain(false, 1234);
  EXPECT_STREQ(map_.RemainText(), "left 1234 to go");
  map_.Reset();
  EXPECT_FALSE(map_.RemainShown());
  // The text tables are global and would otherwise stay installed for later tests.
  ClearTextTables();
}

}  // namespace
