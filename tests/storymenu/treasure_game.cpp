// The treasure screen in the running game on the demo data, drawn on OpenGL
// at 640 by 360: the demo save's story menu, TREASURE on its bar; the one
// complete treasure claimed, its reward popup closed, the slot saved; then a
// second run on that save finds the money, the items and the claim again.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "flow/save_files.h"
#include "flow/save_requests.h"
#include "gamedata/inventory.h"
#include "gamedata/progress.h"
#include "gfx/golden_support.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "storymenu/story_menu.h"
#include "storymenu/treasure_screen.h"
#include "support/game_harness.h"
#include "support/story_menu_script.h"

namespace {

// The navigator's balloon (left, top, right, bottom on the 640 by 360 screen)
// says one of three greetings picked at random: it is left out of the image.
constexpr int kBalloon[4] = {0, 280, 260, 345};

std::vector<std::uint32_t> WithoutBalloon(std::vector<std::uint32_t> frame) {
  for (int y = kBalloon[1]; y < kBalloon[3]; ++y)
    for (int x = kBalloon[0]; x < kBalloon[2]; ++x) frame[y * 640 + x] = 0xFF000000u;
  return frame;
}

CTreasureMainWin& Main() { return GetStoryMenu()->Treasure().Main(); }

bool Browsing() {
  return GetStoryMenu()->GetState() == kStoryMenuStateTreasure && Main().IsSteady() &&
         Main().SubStateNow() == CTreasureMainWin::kBrowsing;
}

std::string SlotName() {
  char name[64] = {};
  GetSaveFileName(0, name, sizeof name);
  return name;
}

// A game on the demo data whose first story slot is `save` (the demo save
// when empty).
::testing::AssertionResult StartOn(GameHarness& game, std::filesystem::path save) {
  std::string error;
  if (!game.UseDemoData(&error)) return ::testing::AssertionFailure() << error;
  game.UseWindowDevice();
  game.WriteConfig("[screen_param]\nscreen_size=0\nscreen_type=0\n");
  if (save.empty()) save = std::filesystem::path(game.work_dir()) / "data" / "saves" / "story_cleared.dat";
  const std::filesystem::path saves = std::filesystem::path(game.work_dir()) / "savedata";
  std::filesystem::create_directories(saves);
  std::filesystem::copy_file(save, saves / SlotName());
  game.StartInStory(0);
  if (game.Start() != 0) return ::testing::AssertionFailure() << "the game did not start";
  return ::testing::AssertionSuccess();
}

TEST(TreasureGame, ClaimsTheCompleteTreasureAndTheRewardSurvivesASaveAndReload) {
  std::vector<std::uint8_t> saved;
  int money = 0, items = 0;
  {
    ScopedScriptedInput in;
    GameHarness game;
    ASSERT_TRUE(StartOn(game, {}));
    auto tap = [&](int key) { return TapStoryKey(game, *in, key); };
    ASSERT_TRUE(RunToStoryMenuBar(game, *in));
    money = GetMoney();
    items = GetItemCount(2);
    ASSERT_TRUE(IsTreasureSetComplete(0));
    ASSERT_FALSE(IsTreasureSetRewarded(0));
    // TREASURE is the third bar.
    ASSERT_TRUE(tap(kKeyDown));
    ASSERT_TRUE(tap(kKeyDown));
    ASSERT_TRUE(tap(kKeyK));
    ASSERT_TRUE(game.RunUntil("the treasure list", Browsing));
    EXPECT_EQ(Main().Cursor(), 0);
    EXPECT_EQ(Main().GetCurrentMotion(), CTreasureMainWin::kIdleComplete);
    ASSERT_TRUE(game.RunFrames(30));
    const std::vector<std::uint32_t> shot = PresentedFrame();
    ASSERT_EQ(shot.size(), 640u * 360u);
    EXPECT_EQ(golden::Check("treasure_list", WithoutBalloon(shot), 640, 360), "");

    ASSERT_TRUE(tap(kKeyK));
    ASSERT_TRUE(game.RunUntil("the reward popup", [] { return Main().Popup().IsOpen(); }));
    EXPECT_TRUE(IsTreasureSetRewarded(0));
    EXPECT_EQ(GetMoney(), money + 3000);
    EXPECT_EQ(GetItemCount(2), items + 3);
    ASSERT_TRUE(game.RunUntil("the OK button", [] { return Main().Popup().OkButton().IsMotion(1); }));
    ASSERT_TRUE(tap(kKeyK));
    ASSERT_TRUE(game.RunUntil("the list again", Browsing));
    EXPECT_EQ(Main().GetCurrentMotion(), CTreasureMainWin::kIdleObtained);

    // Back to the bar; the slot is written through the save requests that
    // the menu's START question makes after its yes.
    ASSERT_TRUE(tap(kKeyL));
    ASSERT_TRUE(game.RunUntil("the story menu's bar", AtStoryMenuBar));
    bool requested = false, written = false;
    ASSERT_TRUE(game.RunUntil(
        "the save written", [&] { return written; },
        [&](int) {
          if (!requested) RequestGameSave();
          requested = true;
          written = written || PollSaveRequests();
        }));
    const std::filesystem::path file = std::filesystem::path(game.work_dir()) / "savedata" / SlotName();
    ASSERT_TRUE(std::filesystem::exists(file));
    saved.resize(std::filesystem::file_size(file));
    std::FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fread(saved.data(), 1, saved.size(), f), saved.size());
    std::fclose(f);
    EXPECT_EQ(game.Finish(), 0);
  }
  // A second game on the written slot.
  ScopedScriptedInput in;
  GameHarness game;
  const std::filesystem::path copy = std::filesystem::path(game.work_dir()).parent_path() /
                                     (std::filesystem::path(game.work_dir()).filename().string() + "_slot.dat");
  {
    std::FILE* f = std::fopen(copy.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(saved.data(), 1, saved.size(), f), saved.size());
    std::fclose(f);
  }
  ASSERT_TRUE(StartOn(game, copy));
  std::filesystem::remove(copy);
  ASSERT_TRUE(RunToStoryMenuBar(game, *in));
  EXPECT_EQ(GetMoney(), money + 3000);
  EXPECT_EQ(GetItemCount(2), items + 3);
  EXPECT_TRUE(IsTreasureSetRewarded(0));
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
