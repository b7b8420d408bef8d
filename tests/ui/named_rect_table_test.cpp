#include "ui/named_rect_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "asset/cat_archive.h"
#include "input/input.h"
#include "input/mouse.h"
#include "input/mouse_view.h"
#include "lib/menu_rect_writer.h"
#include "platform/input/scripted_input.h"
#include "ui_data.h"

namespace {

MenuRectEntry Rect(const char* name, float x, float y, float w, float h, std::uint8_t ax = 0, std::uint8_t ay = 0) {
  MenuRectEntry s;
  s.name = name;
  s.rect = MenuRect{x, y, w, h, ax, ay, {0, 0}};
  return s;
}

// The image as the game holds it: in an aligned block.
struct Image {
  explicit Image(const Bytes& bytes) : words((bytes.size() + 7) / 8 + 1), size(bytes.size()) {
    if (!bytes.empty()) std::memcpy(words.data(), bytes.data(), bytes.size());
  }
  const void* data() const { return words.data(); }
  std::vector<std::uint64_t> words;
  std::size_t size;
};

const std::map<int, std::vector<MenuRectEntry>> kScreens = {
    {0, {Rect("top_story", 100, 100, 200, 50), Rect("top_multi", 100, 200, 200, 50)}},
    {6, {Rect("abi_win_hp_f", 10, 10, 20, 20), Rect("abi_win_hp", 40, 10, 20, 20)}},
    {17, {Rect("list_01", 0, 0, 10, 10)}},
};

TEST(MenuRectFile, ReadsWhatTheWriterWrites) {
  const Image image(WriteMenuRectFile(kScreens, 19));  // one block more than the ids reach
  MenuRectTable table;
  table.Init();
  ASSERT_TRUE(table.Attach(image.data(), image.size, "rects"));
  EXPECT_EQ(table.GetRectCount(0), 2);
  EXPECT_EQ(table.GetRectCount(6), 2);
  EXPECT_EQ(table.GetRectCount(17), 1);
  for (int screen : {1, 3, 18, -1, 100}) EXPECT_EQ(table.GetRectCount(screen), 0) << screen;
  const MenuRect* multi = table.FindRectArea(0, "top_multi");
  ASSERT_NE(multi, nullptr);
  EXPECT_EQ(multi->y, 200.0f);
  EXPECT_EQ(multi->width, 200.0f);
  // A pattern is a part of a name; the first record in file order wins.
  EXPECT_STREQ(table.RectName(6, table.FindRect(6, "abi_win_hp")), "abi_win_hp_f");
  EXPECT_STREQ(table.RectName(0, table.FindRect(0, "multi")), "top_multi");
  EXPECT_EQ(table.FindRect(0, "list_01"), nullptr);   // another screen's name
  EXPECT_EQ(table.FindRect(18, "list_01"), nullptr);  // beyond the ids
  EXPECT_NE(table.FindRect(17, "list_01"), nullptr);

  // The UI-space source is stored centre-anchored in the pointer space.
  const MenuRect centred = MenuRectFromUi(0, 0, 100, 50);
  EXPECT_FLOAT_EQ(centred.x, 960.0f);
  EXPECT_FLOAT_EQ(centred.y, 540.0f);
  EXPECT_FLOAT_EQ(centred.width, 200.0f);
  EXPECT_EQ(centred.anchorX, kMenuRectAnchorCentre);
  std::map<int, std::vector<MenuRectEntry>> parsed;
  std::string error;
  ASSERT_TRUE(ParseMenuRectSource("screen 16\nrect sel_ok NOTIFY/j_ok 0 -70 180 44 # ok\n", &parsed, &error)) << error;
  ASSERT_EQ(parsed[16].size(), 1u);
  EXPECT_EQ(parsed[16][0].name, "sel_ok");
  for (const char* bad : {"rect a - 0 0 1 1\n", "screen 18\n", "screen 1\nrect a - 0 0 0 1\n", "screen 1\nbox\n"})
    EXPECT_FALSE(ParseMenuRectSource(bad, &parsed, &error)) << bad;

  // "@ @" takes the place of the node in its layout.
  const MenuRectNodePlace place = [](const std::string& node, float* x, float* y) {
    if (node != "WIN/j_ok") return false;
    *x = 100.0f;
    *y = -50.0f;
    return true;
  };
  parsed.clear();
  ASSERT_TRUE(ParseMenuRectSource("screen 16\nrect ok WIN/j_ok @ @ 180 40\n", &parsed, &error, place)) << error;
  ASSERT_EQ(parsed[16].size(), 1u);
  EXPECT_FLOAT_EQ(parsed[16][0].rect.x, MenuRectFromUi(100, -50, 180, 40).x);
  EXPECT_FLOAT_EQ(parsed[16][0].rect.y, MenuRectFromUi(100, -50, 180, 40).y);
  for (const char* bad : {"screen 1\nrect a WIN/j_none @ @ 1 1\n", "screen 1\nrect a WIN/j_ok @ 5 1 1\n",
                          "screen 1\nrect a WIN/j_ok 1x 5 1 1\n"})
    EXPECT_FALSE(ParseMenuRectSource(bad, &parsed, &error, place)) << bad;
  EXPECT_FALSE(ParseMenuRectSource("screen 1\nrect a WIN/j_ok @ @ 1 1\n", &parsed, &error)) << "nowhere to look";
}

TEST(MenuRectFile, MalformedFilesGiveNoRectangles) {
  const Bytes good = WriteMenuRectFile(kScreens);
  // Where the pieces are, read back through the cat header.
  const Image goodImage(good);
  const std::uint32_t section = CatHeaderOffsetOf(goodImage.data(), good.size(), 0);
  auto u32 = [&](std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, good.data() + at, 4);
    return v;
  };
  const std::uint32_t block0 = section + u32(section + kMenuRectSectionOffsets);
  const std::uint32_t firstName = block0 + u32(block0 + kMenuRectBlockHead);
  auto with = [&](std::size_t at, std::uint32_t v) {
    Bytes b = good;
    PokeU32(b, at, v);
    return b;
  };
  Bytes unterminated = good;
  unterminated.resize(firstName + 3);  // the file ends inside the first name
  Bytes large = good;
  large.resize(kMenuRectBlockSize + 1, 0);
  Bytes noScreens = good;
  PokeU32(noScreens, 12 + 8 * u32(4), 4);  // the section's type is no longer 0
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"cut in the header", Bytes(good.begin(), good.begin() + 10)},
      {"no screen section", noScreens},
      {"section beyond the file", with(12, static_cast<std::uint32_t>(good.size()))},
      {"screen count beyond the file", with(section + 4, 0x40000000u)},
      {"block beyond the file", with(section + kMenuRectSectionOffsets, 0x7FFFFFF0u)},
      {"block not aligned", with(section + kMenuRectSectionOffsets, u32(section + kMenuRectSectionOffsets) + 2)},
      {"record count beyond the file", with(block0, 5000)},
      {"name beyond the file", with(block0 + kMenuRectBlockHead, 0x10000000u)},
      {"name unterminated", unterminated},
      {"larger than the block", large},
  };
  for (const auto& c : cases) {
    const Image image(c.bytes);
    MenuRectTable table;
    table.Init();
    ASSERT_TRUE(table.Attach(goodImage.data(), good.size(), "good"));
    LogProbe probe;
    EXPECT_FALSE(table.Attach(image.data(), image.size, "bad.dat")) << c.what;
    EXPECT_EQ(probe.errors(), 1) << c.what;
    EXPECT_NE(probe.last().find("bad.dat"), std::string::npos) << c.what;
    EXPECT_FALSE(table.HasImage()) << c.what;
    EXPECT_EQ(table.GetRectCount(0), 0) << c.what;
    EXPECT_EQ(table.FindRect(0, "top"), nullptr) << c.what;
    EXPECT_EQ(table.TrackPointer(), -1) << c.what;
  }
}

// Hit tests through the input layer: a 1920 x 1080 window, so a client pixel
// is a pointer-space unit.
class MenuRectHitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PointerView view;
    view.clientWidth = view.backBufferWidth = view.displayModeWidth = 1920;
    view.clientHeight = view.backBufferHeight = view.displayModeHeight = 1080;
    OverridePointerView(&view);
    InputInit();
    MouseInit();
    std::map<int, std::vector<MenuRectEntry>> screens;
    screens[2] = {Rect("plain", 100, 100, 200, 100), Rect("centred", 960, 540, 200, 100, 1, 1),
                  Rect("far_corner", 1800, 1000, 100, 50, 2, 2), Rect("under", 500, 500, 100, 100),
                  Rect("over", 520, 520, 100, 100)};
    image = std::make_unique<Image>(WriteMenuRectFile(screens));
    table.Init();
    ASSERT_TRUE(table.Attach(image->data(), image->size, "rects"));
  }
  void TearDown() override {
    InputShutdown();
    OverridePointerView(nullptr);
  }
  // One frame: the input poll, then (after the screens' tests) the track.
  void Frame(int x, int y) {
    SetPointerPosition(x, y);
    PollFrameInput(1.0f);
  }
  int Hold(const std::vector<const char*>& names) {
    return table.HitOnHold(2, names.data(), static_cast<int>(names.size()));
  }

  ScopedScriptedInput in;
  std::unique_ptr<Image> image;
  MenuRectTable table;
};

TEST_F(MenuRectHitTest, EdgesAnchorsAndListOrder) {
  in->SetMouseButton(0, true);
  struct Case {
    int x, y;
    std::vector<const char*> names;
    int hit;
  };
  const Case cases[] = {
      {101, 101, {"plain"}, 0},         {299, 199, {"plain"}, 0},
      {100, 150, {"plain"}, -1},  // each edge is outside
      {300, 150, {"plain"}, -1},        {200, 100, {"plain"}, -1},
      {200, 200, {"plain"}, -1},        {1000, 560, {"plain", "centred"}, 1},  // centred at (960, 540), 200 x 100
      {1061, 560, {"centred"}, -1},     {860, 540, {"centred"}, -1},
      {1750, 960, {"far_corner"}, 0},                                      // right and bottom edges at (1800, 1000)
      {1805, 960, {"far_corner"}, -1},  {550, 550, {"under", "over"}, 0},  // overlapping: the caller's first name wins
      {550, 550, {"over", "under"}, 0}, {550, 550, {"missing", "over"}, 1},  // a name not found holds nothing
      {10, 10, {"missing"}, -1},
  };
  for (const Case& c : cases) {
    Frame(c.x, c.y);
    EXPECT_EQ(Hold(c.names), c.hit) << c.x << "," << c.y << " " << c.names[0];
  }
  // A screen without the names, and an id beyond 17, find nothing.
  Frame(150, 150);
  const char* plain[] = {"plain"};
  EXPECT_EQ(table.HitOnHold(3, plain, 1), -1);
  EXPECT_EQ(table.HitOnHold(18, plain, 1), -1);
  // Only the first 32 names are looked at.
  std::vector<const char*> many(40, "missing");
  many[32] = "plain";
  EXPECT_EQ(Hold(many), -1);
  many[31] = "plain";
  EXPECT_EQ(Hold(many), 31);
  // The results: every name's record, the fractions across each rectangle.
  Frame(550, 550);
  const char* both[] = {"plain", "under", "over"};
  MenuRectHit hits[3];
  EXPECT_EQ(table.HitOnHold(2, both, 3, hits), 1);
  EXPECT_EQ(hits[0].hit, 0);
  EXPECT_EQ(hits[1].hit, 1);
  EXPECT_FLOAT_EQ(hits[1].fractionX[0], 0.5f);
  EXPECT_FLOAT_EQ(hits[1].fractionY[1], 0.5f);
  EXPECT_EQ(hits[2].hit, 1);
  EXPECT_FLOAT_EQ(hits[2].fractionX[1], 0.3f);
}

TEST_F(MenuRectHitTest, MoveHoldAndClickTiming) {
  const char* names[] = {"plain"};
  auto move = [&] { return table.HitOnMove(2, names, 1); };
  auto hold = [&] { return table.HitOnHold(2, names, 1); };
  auto click = [&] { return table.HitOnClick(2, names, 1); };
  // The pointer comes to rest inside: a move for two frames, until the track
  // has recorded the still position twice.
  std::vector<int> moves;
  for (int f = 0; f < 4; ++f) {
    Frame(150, 150);
    moves.push_back(move());
    EXPECT_EQ(table.TrackPointer(), 0);
  }
  EXPECT_EQ(moves, (std::vector<int>{0, 0, -1, -1}));
  // Held from the frame the button goes down until it is released; the click
  // only in the frame of the release.
  std::vector<int> holds, clicks;
  in->SetMouseButton(0, true);
  for (int f = 0; f < 6; ++f) {
    Frame(150, 150);
    holds.push_back(hold());
    clicks.push_back(click());
    table.TrackPointer();
  }
  in->SetMouseButton(0, false);
  for (int f = 0; f < 2; ++f) {
    Frame(150, 150);
    holds.push_back(hold());
    clicks.push_back(click());
    table.TrackPointer();
  }
  EXPECT_EQ(holds, (std::vector<int>{0, 0, 0, 0, 0, 0, -1, -1}));
  EXPECT_EQ(clicks, (std::vector<int>{-1, -1, -1, -1, -1, -1, 0, -1}));
  // A click outside is no click on the name.
  in->SetMouseButton(0, true);
  Frame(150, 150);
  in->SetMouseButton(0, false);
  Frame(400, 400);
  EXPECT_EQ(click(), -1);

  // With the mouse off every test gives -1.
  Frame(700, 700);
  in->SetMouseButton(0, true);
  Frame(150, 150);
  SetMouseSuspended(true);
  EXPECT_EQ(move(), -1);
  EXPECT_EQ(hold(), -1);
  EXPECT_FALSE(table.PointerEvent(MenuRectTable::kPointerNow, nullptr));
  SetMouseSuspended(false);
  EXPECT_EQ(hold(), 0);
  EXPECT_FALSE(table.PointerEvent(4, nullptr));
  float at[2] = {};
  ASSERT_TRUE(table.PointerEvent(MenuRectTable::kPointerNow, at));
  EXPECT_FLOAT_EQ(at[0], 150.0f);
  EXPECT_FLOAT_EQ(at[1], 150.0f);
}

// The boot's two steps through the load queue: the read into the 64 KB block,
// then the attach once the queue is idle.
TEST(MenuRectLoad, BootStepsReadAndAttachOnlyAFileThatHolds) {
  const Bytes good = WriteMenuRectFile(kScreens);
  Bytes large = good;
  large.resize(kMenuRectBlockSize + 16, 0);
  Bytes damaged = good;
  PokeU32(damaged, 4, 200);  // more sections than a cat holds
  const struct {
    const char* what;
    const Bytes* file;
    bool listed, attached;
  } cases[] = {
      {"a good file", &good, true, true},
      {"larger than the block: refused, not cut", &large, true, false},
      {"damaged", &damaged, true, false},
      {"not in the directory", &good, false, false},
  };
  for (const auto& c : cases) {
    UiDataRoot data;
    data.Add("MENU", c.listed ? "RECT" : "OTHER", "ui/menu_rect.dat", *c.file);
    ASSERT_TRUE(data.Publish()) << c.what;
    MenuRectTable table;
    table.Init();
    LogProbe probe;
    EXPECT_EQ(LoadMenuRects(&table), 0);
    ASSERT_NE(table.block(), nullptr);
    EXPECT_EQ(table.blockCapacity(), static_cast<std::int32_t>(kMenuRectBlockSize));
    ASSERT_TRUE(WaitLoaderIdle()) << c.what;
    EXPECT_EQ(AttachMenuRects(&table), 0);
    EXPECT_EQ(table.HasImage(), c.attached) << c.what;
    EXPECT_EQ(table.GetRectCount(0), c.attached ? 2 : 0) << c.what;
    EXPECT_EQ(probe.errors() + probe.warnings() > 0, !c.attached) << c.what << ": " << probe.last();
    if (c.file == &large) {
      EXPECT_EQ(table.bytesRead(), 0) << "nothing of it was kept";
    }
  }
}

}  // namespace
