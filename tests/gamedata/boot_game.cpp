// The boot and logo scenes in the real main loop on the demo data as the builder
// writes it: the name tables, boot cats, shader bank and system file are loaded
// through the load queue on "LoadThread", the logo pictures play in order, and
// the game arrives at the title with the queue idle and nothing failed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "asset/asset_directory.h"
#include "flow/asset_groups.h"
#include "asset/cat_archive.h"
#include "asset/load_queue.h"
#include "input/keyconfig.h"
#include "base/log.h"
#include "core/scene.h"
#include "asset/scene_loader_task.h"
#include "core/task.h"
#include "effect/fx_runtime_core.h"
#include "effect/fx_shader_pack.h"
#include "sysmenu/boot_logo.h"
#include "sysmenu/boot_scene.h"
#include "gamedata/chara_params.h"
#include "lib/font_asset.h"
#include "gamedata/equip_tables.h"
#include "gamedata/game_vars.h"
#include "gamedata/pad_layer.h"
#include "gamedata/quest_tables.h"
#include "gamedata/text_tables.h"
#include "flow/save_files.h"
#include "graphics/cshader_bank.h"
#include "movie/cmovie.h"
#include "platform/input/scripted_input.h"
#include "support/game_harness.h"
#include "sysmenu/now_loading_screen.h"
#include "sysmenu/title_scene.h"

namespace {

struct ErrorCount {
  ErrorCount() { LogSetHook(&Hook, this); }
  ~ErrorCount() { LogSetHook(nullptr, nullptr); }
  static void Hook(LogLevel level, const char* tag, const char* message, void* user) {
    auto* self = static_cast<ErrorCount*>(user);
    if (level == LogLevel::Warn && std::string(message).find("FXRT") != std::string::npos) ++self->fxrt_warnings;
    if (level != LogLevel::Error) return;
    // The shell presents the game target every frame, also in the first frames
    // before the boot has built the shader bank; that present is skipped.
    if (std::string(tag) == "draw2d" && !IsShaderBankCreated()) return;
    ++self->errors;
    self->last = message;
  }
  int errors = 0;
  int fxrt_warnings = 0;
  std::string last;
};

// Starts the game on the demo data, with the whole boot chain: the logos and
// the opening movie are what these tests look at.
::testing::AssertionResult StartOnDemoData(GameHarness& game) {
  std::string error;
  if (!game.UseDemoData(&error)) return ::testing::AssertionFailure() << error;
  if (game.Start() != 0) return ::testing::AssertionFailure() << "the game did not start";
  return ::testing::AssertionSuccess();
}

TEST(BootGame, LoadsTheDemoDataPlaysTheLogosAndReachesTheTitle) {
  ScopedScriptedInput in;
  GameHarness game;
  ErrorCount log;
  ASSERT_TRUE(StartOnDemoData(game));

  std::vector<int> scenes;
  std::vector<int> pictures;      // heights of the pictures shown, in order
  std::vector<int> shown_frames;  // frames each of them was up
  std::vector<int> logos;         // the logo steps as they came: picture heights, 0 for the movie
  bool busy_seen = false, drew_before_boot = false, cross_down = false;
  int max_icon_counter = 0;
  // The pad layer copies the words of each poll into the menu pad record in
  // the frame after it: what the poll held after one pass is what the
  // record holds after the next.
  ButtonMask polled = 0;
  int pad_frames = 0, pad_mismatches = 0, pad_cross_frames = 0;
  ASSERT_TRUE(game.RunUntilLoopEnds("the title with the loading indicator gone, then the close", [&](int) {
    const int scene = GetCurrentScene();
    if (scene == kSceneLogo) {
      ++pad_frames;
      pad_mismatches += GetPadHold() != polled;
      pad_cross_frames += (GetPadHold() & kButtonCross) != 0;
    }
    polled = InputHeld();
    if (scenes.empty() || scenes.back() != scene) scenes.push_back(scene);
    busy_seen = busy_seen || !LoaderIdle();
    max_icon_counter = std::max(max_icon_counter, LoadingIconCounter());
    if (scene == kSceneBoot && !IsBootChainFinished() && IsBootLoaded() && !CatIsLoaded(GetBootCat()))
      drew_before_boot = true;
    if (IsLogoPictureVisible()) {
      if (pictures.empty() || pictures.back() != LogoPictureHeight()) {
        pictures.push_back(LogoPictureHeight());
        shown_frames.push_back(0);
      }
      ++shown_frames.back();
      if (logos.empty() || logos.back() != LogoPictureHeight()) logos.push_back(LogoPictureHeight());
    }
    if (scene == kSceneLogo && !GetMovie().IsFinished() && (logos.empty() || logos.back() != 0)) logos.push_back(0);
    // The player hammers the pad's A (cross) all through the logos.
    cross_down = scene == kSceneLogo && !cross_down;
    PadDeviceState pad;
    pad.buttons = cross_down ? kPadA : 0;
    in->ConnectPad(pad);
    if (scene == kSceneTitle && LoadingIconCounter() == 0) game.Close();
  }));

  EXPECT_EQ(scenes, (std::vector<int>{0, kSceneBoot, kSceneLogo, kSceneOpeningMovie, kSceneTitle}));
  // Both pictures of the table, in its order: the 1024-high one, then the 512-high one.
  EXPECT_EQ(pictures, (std::vector<int>{1024, 512}));
  // The logo movie plays between them, as the step table orders it.
  EXPECT_EQ(logos, (std::vector<int>{1024, 0, 512}));
  // The first may be skipped: each press ends its fade in, hold or fade out.
  // The second may not: 0.3 s in, its 1 s and 0.3 s out at 60 frames a second.
  ASSERT_EQ(shown_frames.size(), 2u);
  EXPECT_LE(shown_frames[0], 8);
  EXPECT_NEAR(shown_frames[1], 18 + 60 + 18, 2);
  EXPECT_FALSE(IsLogoPictureVisible());

  // The name tables are in the directory and answer lookups by their keys.
  const AssetDirEntry* table = FindAssetEntryStr("LOGO", "TABLE", nullptr, nullptr, 0);
  ASSERT_NE(table, nullptr);
  EXPECT_NE(std::string(table->fullPath).find("logo/logo.cat"), std::string::npos) << table->fullPath;
  EXPECT_NE(FindAssetEntryStr("BOOTSTRAP", "MAIN", nullptr, nullptr, 0), nullptr);
  EXPECT_NE(FindAssetEntryStr("SHADER", "MAIN", nullptr, nullptr, 0), nullptr);
  // The boot cats sit in their slots, the shader bank is built, drawing is on.
  EXPECT_TRUE(CatIsLoaded(GetBootCat()));
  EXPECT_TRUE(CatIsLoaded(GetGameTextCat()));
  EXPECT_NE(CatFindParamData(GetGameTextCat(), "SYSTEM", 0, nullptr), nullptr);
  // Both effect shader cats are found and loaded, and the pack they carry is
  // installed for the effect runtime.
  EXPECT_TRUE(CatIsLoaded(BootCatPool().GetCat("BOOTSTRAP_FXRT_VSHADER")));
  EXPECT_TRUE(CatIsLoaded(BootCatPool().GetCat("BOOTSTRAP_FXRT_PSHADER")));
  EXPECT_EQ(log.fxrt_warnings, 0);
  EXPECT_TRUE(FxShaderPackInstalled(FxGetShaderPackHolder()));
  // The database and text tables of those cats answer by key.
  EXPECT_GT(GetEventCount(), 0);
  EXPECT_GT(GetTextCount(kTextSystem), 0);
  EXPECT_NE(GameTextFind(kTextName, "n00", 0), nullptr);
  // The game database of the boot cat: quests and their events, the eight
  // equipment tables and the character parameters.
  EXPECT_EQ(GetQuestCount(), 8);
  EXPECT_EQ(GetQuestEvCount(), 8);
  EXPECT_EQ(FindQuestIndex(NameHash("act_s053")), 5);
  EXPECT_EQ(FindQuestIndex(NameHash("act_m000")), 4);
  EXPECT_EQ(GetQuestRecord(4)->kind, 1);
  const char* secondName = GetQuestSecondName(0);
  EXPECT_EQ(std::string(secondName ? secondName : ""), tools::Utf8ToCp932("港町"));
  EXPECT_EQ(GetQuestRecord(0)->rankThresholds[4], 2400u);
  // The key lists give every listed key a row, before the demo's own extra ones.
  const int counts[kEquipTableCount] = {126, 86, 3, 65, 253, 3, 25, 4};
  for (int t = 0; t < kEquipTableCount; ++t) EXPECT_EQ(GetEquipRecordCount(t), counts[t]) << "table " << t;
  EXPECT_EQ(EquipI32(FindEquipRecord(NameHash("n00Wep01_00")), kWeaponAttackOffset), 150);
  EXPECT_EQ(EquipI32(FindProcessorRecord(NameHash("g00Pro00_00")), kProcessorRateOffset), 150);
  EXPECT_EQ(EquipI32(UpgradeProgramRecord(2), 8), 4);
  EXPECT_EQ(GetCharaParamCount(), 5);
  EXPECT_EQ(FindLevelRow(NameHash("n01"), 2)->hp, 1080);
  EXPECT_EQ(GetPointHpBonus(NameHash("n00"), 2), 100);
  EXPECT_GT(pad_frames, 10);
  EXPECT_GT(pad_cross_frames, 0);
  EXPECT_EQ(pad_mismatches, 0);
  EXPECT_TRUE(IsShaderBankCreated());
  EXPECT_GT(GetShaderProgramRecordCount(), 0);
  EXPECT_TRUE(IsBootLoaded());
  EXPECT_FALSE(drew_before_boot);
  // The fresh system file was written.
  char name[64] = {};
  ASSERT_TRUE(GetSaveFileName(kSystemFileIndex, name, sizeof name));
  EXPECT_TRUE(std::filesystem::exists(game.work_dir() + "/savedata/" + name)) << name;

  // The fresh system record's key bindings replace the engine's start-up keys:
  // cross is K, circle L, up the up arrow; the menus' keys stay beside them
  // (cross: Enter, Space, numeric pad 0; circle: Backspace, Escape, numeric
  // pad point).
  const struct {
    int row;
    std::int32_t keys[kKeysPerAction];
  } rows[] = {{10, {37, 28, 57, 82}}, {9, {38, 14, 1, 83}}, {2, {200, 0, 0, 0}}, {1, {15, 0, 0, 0}}};
  for (const auto& r : rows) {
    std::int32_t keys[kKeysPerAction] = {-1, -1, -1, -1};
    ASSERT_TRUE(GetActionKeys(r.row, keys));
    EXPECT_EQ(std::vector<std::int32_t>(keys, keys + kKeysPerAction),
              std::vector<std::int32_t>(r.keys, r.keys + kKeysPerAction))
        << "row " << r.row;
  }

  // The loader task saw the queue busy and then idle again: the indicator's
  // count rose and is back at 0 with the indicator hidden.
  EXPECT_TRUE(busy_seen);
  EXPECT_GT(max_icon_counter, 0);
  EXPECT_TRUE(LoaderIdle());
  EXPECT_EQ(LoadingIconCounter(), 0);
  EXPECT_FALSE(GetNowLoadingScreen()->IsActive());
  EXPECT_EQ(LoaderFailureCount(), 0);
  EXPECT_EQ(log.errors, 0) << log.last;
  EXPECT_EQ(game.Finish(), 0);
}

// A second game in the same process (after the heap of the first is gone and a
// new one is laid out) boots, plays both logo pictures and reaches the title
// without a failed load: nothing keeps an address of the first game's heap.
TEST(BootGame, ASecondGameInTheSameProcessLoadsAgain) {
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ScopedScriptedInput in;
    GameHarness game;
    ErrorCount log;
    ASSERT_TRUE(StartOnDemoData(game));
    std::vector<int> pictures;
    ASSERT_TRUE(game.RunUntilLoopEnds("the title with the queue idle, then the close", [&](int) {
      if (IsLogoPictureVisible() && (pictures.empty() || pictures.back() != LogoPictureHeight()))
        pictures.push_back(LogoPictureHeight());
      if (GetCurrentScene() == kSceneTitle && LoaderIdle()) game.Close();
    }));
    EXPECT_EQ(pictures, (std::vector<int>{1024, 512}));
    EXPECT_EQ(LoaderFailureCount(), 0);
    EXPECT_EQ(log.errors, 0) << log.last;
    EXPECT_EQ(game.Finish(), 0);
  }
}

// Closing the window while the logo scene loads its table, while its first
// picture is being read and while a picture is shown: the queue is let run
// empty, the task tree is killed, and the scene and the picture task hand back
// their pool, areas, picture block and texture set (the sanitizer build's leak
// check sees what they keep). One game per case, each in a test of its own.
struct QuitPoint {
  const char* name;
  // Whether to close the window now, given whether the logo scene has had the
  // queue busy with its table yet.
  bool (*quit_now)(bool table_loading_seen);
};

class QuitDuringLogos : public ::testing::TestWithParam<QuitPoint> {};

TEST_P(QuitDuringLogos, ReleasesWhatTheLogosHold) {
  ScopedScriptedInput in;
  GameHarness game;
  ErrorCount log;
  ASSERT_TRUE(StartOnDemoData(game));
  bool table_loading_seen = false, quit = false, past_logos = false;
  ASSERT_TRUE(game.RunUntilLoopEnds("the quit point, then the close", [&](int) {
    if (quit) return;
    const bool logo = GetCurrentScene() == kSceneLogo;
    past_logos = past_logos || GetCurrentScene() == kSceneOpeningMovie;
    if (past_logos || (logo && GetParam().quit_now(table_loading_seen))) {
      quit = true;
      game.Close();
    }
    table_loading_seen = table_loading_seen || (logo && !LoaderIdle());
  }));
  EXPECT_FALSE(past_logos) << "the logos ended before the quit point";
  EXPECT_TRUE(game.loop_ended());
  EXPECT_EQ(game.Finish(), 0);
  EXPECT_FALSE(IsLogoPictureVisible());
  EXPECT_EQ(LogoPictureHeight(), 0);
  EXPECT_EQ(log.errors, 0) << log.last;
}

INSTANTIATE_TEST_SUITE_P(BootGame, QuitDuringLogos,
                         ::testing::Values(QuitPoint{"TableLoading", [](bool) { return !LoaderIdle(); }},
                                           QuitPoint{"PictureLoading", [](bool) { return IsLogoPictureBeingRead(); }},
                                           QuitPoint{"PictureShown", [](bool) { return IsLogoPictureVisible(); }}),
                         [](const ::testing::TestParamInfo<QuitPoint>& info) { return std::string(info.param.name); });

}  // namespace
