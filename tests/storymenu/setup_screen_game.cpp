// The equipment setup screen in the running game on the demo data, drawn on
// OpenGL at 640 by 360: the demo save's story menu, SETUP on its bar, the
// status and equipment of the story's character with its support windows, a
// character step, the slide to the command menu and back; one frame of the
// top page is held against a golden image. Then the reduced mode as the
// in-quest pause menu opens it: six rows and the played character's hit
// points. And two recorded players' roads from the title, replayed with their
// state hashes: to the setup screen of a new game, its top page held against
// a golden image; and into the demo save's setup screen, where an accessory
// is placed (the fields page held against a golden image) and the slot saved
// through START's question, which a second game then loads.
//
// To record the roads again after an intended change of the title, the new
// game, the story menu or the setup screen:
//   GAME_UPDATE_RECORDING=1 ctest --test-dir build/asan -R SetupReplay
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/name_hash.h"
#include "flow/save_requests.h"
#include "gamedata/chara_tables.h"
#include "gamedata/game_record.h"
#include "gamedata/quest_tables.h"
#include "gfx/golden_support.h"
#include "hud/act_menu.h"
#include "hud/hud_controller.h"
#include "input/input_recording.h"
#include "net/lounge_view.h"
#include "net/net_ui_seams.h"
#include "stage/quest_flow.h"
#include "stage/quest_stage.h"
#include "stage/stage_phases.h"
#include "stage/stage_scene_hooks.h"
#include "sysmenu/save_load_screen.h"
#include "sysmenu/title_menu.h"
#include "ui/notify_window.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "storymenu/setup_screen.h"
#include "storymenu/story_menu.h"
#include "support/game_harness.h"
#include "support/story_menu_script.h"
#include "support/title_replay.h"
#include "ui/command_menu.h"

namespace {

// The main window's opaque panel on the 640 by 360 screen (left, top, right,
// bottom), below the character arrows, which loop on.
constexpr int kPanel[4] = {16, 56, 184, 260};

// The top page's frame with everything but the main window's panel blacked
// out: the story menu behind it keeps animating on its own clock.
std::vector<std::uint32_t> MainPanelOnly(std::vector<std::uint32_t> frame) {
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < 640; ++x)
      if (x < kPanel[0] || x >= kPanel[2] || y < kPanel[1] || y >= kPanel[3]) frame[y * 640 + x] = 0xFF000000u;
  return frame;
}

bool AtTopPage() {
  SetupScreen* s = GetSetupScreen();
  return s->IsActive() && s->GetPhase() == kSetupRunning && s->GetPage() == kSetupPageTop &&
         !s->MainWindow().IsBusy() && !s->Cursor().IsBusy();
}

class SetupScreenGame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(game_.UseDemoData(&error)) << error;
    game_.UseWindowDevice();
    game_.WriteConfig("[screen_param]\nscreen_size=0\nscreen_type=0\n");
    // The demo save in the first slot: its characters wear what it gives them.
    ASSERT_TRUE(PutDemoStorySave(game_, 0));
    game_.StartInStory(0);
    ASSERT_EQ(game_.Start(), 0);
    // Only the top page's picture is read: the rest draws nothing.
    game_.SkipDrawing(true);
  }
  void TearDown() override { EXPECT_EQ(game_.Finish(), 0); }

  ScopedScriptedInput in_;
  GameHarness game_;
};

TEST_F(SetupScreenGame, StoryMenuSetupShowsTheCharacterAndSlidesToTheCommandMenu) {
  ASSERT_TRUE(RunToStoryMenuBar(game_, *in_));
  // SETUP is the second bar.
  ASSERT_TRUE(TapStoryKey(game_, *in_, kKeyDown));
  ASSERT_TRUE(TapStoryKey(game_, *in_, kKeyK));
  ASSERT_TRUE(game_.RunUntil("the setup screen open", [] { return GetSetupScreen()->IsActive(); }));
  const int opened = game_.frames_run();
  ASSERT_TRUE(game_.RunUntil("the setup screen's top page", AtTopPage));
  SetupScreen* s = GetSetupScreen();
  EXPECT_EQ(GetStoryMenu()->GetState(), kStoryMenuStateSetup);
  EXPECT_EQ(s->GetTopRowCount(), 7);
  EXPECT_TRUE(s->SupportWindow().HasSupport()) << "opened from the story with its support slots";
  const int chara = s->GetCurrentChara();
  const CharaSaveRecord* record = GetCharaSaveRecord(chara);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(s->GetEquipment().weapon, static_cast<NameKey>(record->formA.weaponKey));
  // What the demo save gives the first character, kept through the load's
  // ownership checks.
  ASSERT_EQ(chara, 0);
  EXPECT_EQ(s->GetEquipment().weapon, NameHash("n00Wep01_00"));
  EXPECT_EQ(s->GetEquipment().costume, NameHash("n00Cos00_01"));
  EXPECT_EQ(s->GetEquipment().head, NameHash("n00head01_00"));
  EXPECT_EQ(s->GetEquipment().accessories[0], NameHash("faceAcc02_00"));
  EXPECT_EQ(s->GetEquipment().accessories[3], NameHash("headAcc05_00"));
  EXPECT_EQ(s->GetStatus().abilityPoints, 2500);
  EXPECT_GT(s->GetStatus().maxHp, 0);
  EXPECT_EQ(s->GetStatus().level, record->level);
  // The lounge's preview shows the character: its model cat holds the worn
  // accessories and its head joint stands above its feet.
  EXPECT_EQ(GetLoungePreviewState(), kLoungePreviewLoaded);
  ASSERT_NE(PreviewModelCat(), nullptr);
  EXPECT_TRUE(PreviewModelCat()->HasCat("EQACCE00"));
  Mat44 head;
  ASSERT_TRUE(PreviewJointMatrix(0, &head));
  EXPECT_GT(head.r[3].y, PreviewModelPosition().y + 50.0f);
  // The head models are drawn at that joint, as in a quest.
  Mat44 headModels;
  ASSERT_TRUE(PreviewHeadMatrix(&headModels));
  EXPECT_NEAR(headModels.r[3].x, head.r[3].x, 0.5f);
  EXPECT_NEAR(headModels.r[3].y, head.r[3].y, 0.5f);
  EXPECT_NEAR(headModels.r[3].z, head.r[3].z, 0.5f);

  // The windows' loops all started at the open: the picture is taken a fixed
  // number of passes after it, however long the top page took to settle.
  constexpr int kShotPass = 150;
  ASSERT_LE(game_.frames_run() - opened, kShotPass - GameHarness::kDrawnBeforePicture);
  game_.SkipDrawing(false);
  ASSERT_TRUE(game_.RunFrames(kShotPass - (game_.frames_run() - opened)));
  // Only the main window is held: the story menu behind it keeps animating on
  // its own clock.
  const std::vector<std::uint32_t> top = PresentedFrame();
  game_.SkipDrawing(true);
  ASSERT_EQ(top.size(), 640u * 360u);
  EXPECT_EQ(golden::Check("setup_top_page", MainPanelOnly(top), 640, 360), "");

  // Right steps to the next selectable character (or this one again).
  ASSERT_TRUE(TapStoryKey(game_, *in_, kKeyRight));
  EXPECT_EQ(s->GetPage(), kSetupPageCharaSwitch);
  ASSERT_TRUE(game_.RunUntil("the top page after the switch", AtTopPage));

  // Q (L1) slides the command menu in; back (L) there slides the status
  // panel in again from the right.
  ASSERT_TRUE(TapStoryKey(game_, *in_, kKeyQ));
  ASSERT_TRUE(game_.RunUntil("the command menu", [s] {
    return s->GetPage() == kSetupPageCommand && GetCommandMenu()->GetState() == CommandMenu::kInput;
  }));
  EXPECT_EQ(s->GetCommandSlideX(), 0.0f);
  ASSERT_TRUE(TapStoryKey(game_, *in_, kKeyL));
  int page = -1, menuState = -1;
  ASSERT_TRUE(game_.RunUntil("the status panel again", AtTopPage,
                             [&](int) {
                               page = s->GetPage();
                               menuState = GetCommandMenu()->GetState();
                             }))
      << "page " << page << ", command menu state " << menuState << ", main window " << s->MainWindow().GetState()
      << ", cursor " << s->Cursor().GetState();
  EXPECT_EQ(s->GetSlideX(), 0.0f);
  EXPECT_TRUE(GetCommandMenu()->IsClosed());

  // Back (L) closes the screen and the menu returns to its bar.
  ASSERT_TRUE(TapStoryKey(game_, *in_, kKeyL));
  ASSERT_TRUE(game_.RunUntil("the bar again", AtStoryMenuBar));
  EXPECT_TRUE(s->IsClosed());
}

// An accessory placed on the editor's pages: which one and where.
struct PlacedAccessory {
  NameKey key = 0;
  AccessoryPlacement placement{};
};

bool Resting(int page) {
  SetupScreen* s = GetSetupScreen();
  return s->GetPage() == page && !s->MainWindow().IsBusy() && !s->Cursor().IsBusy();
}

// From the top page: the accessory row, slot 0, the first owned accessory,
// position x three steps up on the value page, then OK; the slot list shows
// again. `placed` gets what the slot should now hold.
void PlaceFirstAccessory(GameHarness& game, ScriptedInput& in, PlacedAccessory* placed) {
  SetupScreen* s = GetSetupScreen();
  auto tap = [&](int key) { ASSERT_TRUE(TapStoryKey(game, in, key)); };
  for (int i = 0; i < 8 && s->GetTopRow() != 5; ++i) ASSERT_NO_FATAL_FAILURE(tap(kKeyDown));
  ASSERT_EQ(s->GetTopRow(), 5);
  ASSERT_NO_FATAL_FAILURE(tap(kKeyK));
  ASSERT_TRUE(game.RunUntil("the accessory slots", [] { return Resting(kSetupPageAccSlots); }));
  ASSERT_NO_FATAL_FAILURE(tap(kKeyK));
  ASSERT_TRUE(game.RunUntil("the accessory list", [] { return Resting(kSetupPageAccList); }));
  ASSERT_GT(s->GetListCount(), 0) << "the demo save owns accessories";
  placed->key = s->AccessoryKey(s->NthOwnedAccessory(0));
  ASSERT_NO_FATAL_FAILURE(tap(kKeyK));
  ASSERT_TRUE(game.RunUntil("the placement fields", [] { return Resting(kSetupPageAccFields); }));
  placed->placement = s->GetEditorPlacement();
  placed->placement.position[0] = static_cast<std::int16_t>(placed->placement.position[0] + 3);

  ASSERT_NO_FATAL_FAILURE(tap(kKeyDown));
  ASSERT_EQ(s->GetAccFieldIndex(), 1);
  ASSERT_NO_FATAL_FAILURE(tap(kKeyK));
  ASSERT_EQ(s->GetPage(), kSetupPageAccValue);
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(tap(kKeyUp));
  ASSERT_NO_FATAL_FAILURE(tap(kKeyK));
  ASSERT_EQ(s->GetPage(), kSetupPageAccFields);
  ASSERT_NO_FATAL_FAILURE(tap(kKeyUp));
  ASSERT_NO_FATAL_FAILURE(tap(kKeyUp));
  ASSERT_EQ(s->GetAccFieldIndex(), 10);
  ASSERT_NO_FATAL_FAILURE(tap(kKeyK));
  ASSERT_TRUE(game.RunUntil("the accessory slots again", [] { return Resting(kSetupPageAccSlots); }));
}

// What slot 0 of character `chara`'s first form holds in the game record.
::testing::AssertionResult HoldsInSlot0(int chara, const PlacedAccessory& want) {
  const CharaSaveRecord* record = GetCharaSaveRecord(chara);
  if (!record) return ::testing::AssertionFailure() << "no record for character " << chara;
  if (static_cast<NameKey>(record->formA.accessoryKeys[0]) != want.key)
    return ::testing::AssertionFailure() << "slot 0 holds key " << record->formA.accessoryKeys[0] << ", not "
                                         << want.key;
  if (std::memcmp(record->formA.colours[0], &want.placement, sizeof want.placement) != 0)
    return ::testing::AssertionFailure() << "slot 0's placement differs";
  return ::testing::AssertionSuccess();
}

TEST_F(SetupScreenGame, AnAccessoryIsPlacedFieldByFieldAndOkKeepsItInTheSaveRecord) {
  ASSERT_TRUE(RunToStoryMenuBar(game_, *in_));
  ASSERT_TRUE(TapStoryKey(game_, *in_, kKeyDown));
  ASSERT_TRUE(TapStoryKey(game_, *in_, kKeyK));
  ASSERT_TRUE(game_.RunUntil("the setup screen's top page", AtTopPage));
  SetupScreen* s = GetSetupScreen();
  PlacedAccessory placed;
  ASSERT_NO_FATAL_FAILURE(PlaceFirstAccessory(game_, *in_, &placed));
  EXPECT_TRUE(HoldsInSlot0(s->GetCurrentChara(), placed));
  EXPECT_EQ(s->GetEquipment().accessories[0], placed.key);
  ASSERT_TRUE(TapStoryKey(game_, *in_, kKeyL));
  ASSERT_TRUE(game_.RunUntil("the top page", AtTopPage));
  ASSERT_TRUE(TapStoryKey(game_, *in_, kKeyL));
  ASSERT_TRUE(game_.RunUntil("the bar again", AtStoryMenuBar));
}

// The road a player takes to the first quest of a new game, then the pause
// menu as the HUD opens it.
class SetupQuestGame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(game_.UseDemoData(&error)) << error;
    game_.StartInStory(0);
    ASSERT_EQ(game_.Start(), 0);
    ASSERT_TRUE(RunToStoryMenuBar(game_, *in_));
    ASSERT_TRUE(ChooseStoryQuest(game_, *in_, 0, 0));
    ASSERT_TRUE(RunUntilReading(game_, *in_, "the quest", [] { return GetStoryFlowView().phase == kStoryQuest; }));
    ASSERT_TRUE(RunUntilReading(game_, *in_, "play on the stage", [] {
      return IsStageBuilt() && GetStageState() == kStageStateRunning && GetStagePhase() == kPhasePlay &&
             GetHudMode() == kHudModePlay;
    }));
  }
  void TearDown() override { EXPECT_EQ(game_.Finish(), 0); }

  ::testing::AssertionResult Tap(int key) { return TapStoryKey(game_, *in_, key); }

  ScopedScriptedInput in_;
  GameHarness game_;
};

// The quest's played character as the setup screen reads it. The party does
// not hand its player out yet (GetLocalPlayerCharacter answers null), so the
// test stands in for it; the preview stays the lounge's.
SetupPlayedChara g_played{};
const SetupPreviewOps kPlayedStandIn{
    .release = LoungeCharaRelease,
    .applySetup = LoungeCharaApplySetup,
    .startLoad = LoungeCharaStartLoad,
    .isActive = IsLoungeCharaActive,
    .isReady = IsLoungeCharaReady,
    .step = LoungeCharaStep,
    .showParts = LoungeCharaShowParts,
    .draw = DrawLoungeChara,
    .turn = LoungeCharaTurn,
    .setCamera = SetLoungePreviewCamera,
    .playPose = LoungeCharaPlayPose,
    .playedChara =
        [](SetupPlayedChara* out) {
          *out = g_played;
          return true;
        },
    .modelCat = nullptr,
    .jointMatrix = nullptr,
};

TEST_F(SetupQuestGame, PauseMenuOpensTheReducedScreenWithSixRowsAndLiveHitPoints) {
  g_played = {GetCharaKey(1), 321.0f, 1000.0f};
  const SetupPreviewOps* previous = SetSetupPreviewOps(&kPlayedStandIn);
  GetStageHudHooks().openMenu();
  ASSERT_TRUE(game_.RunUntil("the act menu's list", [] { return GetActMenu().GetState() == kActMenuList; }));
  ASSERT_TRUE(Tap(kKeyDown));
  ASSERT_EQ(GetActMenu().GetEntryId(GetActMenu().GetCursor()), kActEntrySetup);
  ASSERT_TRUE(Tap(kKeyK));
  ASSERT_TRUE(game_.RunUntil("the reduced setup screen's top page", AtTopPage));
  SetupScreen* s = GetSetupScreen();
  EXPECT_TRUE(s->IsReduced());
  EXPECT_EQ(s->GetTopRowCount(), 6);
  EXPECT_FALSE(s->MainWindow().IsAbilityRowShown());
  EXPECT_EQ(s->GetCurrentChara(), 1) << "the played character is shown";
  EXPECT_EQ(s->GetStatus().hp, 321);
  EXPECT_EQ(s->GetStatus().maxHp, 1000);

  // The hit points follow the played character frame by frame.
  g_played.hp = 123.9f;
  ASSERT_TRUE(game_.RunUntil("the status following the player", [s] { return s->GetStatus().hp == 123; }));
  EXPECT_EQ(s->MainWindow().GetHp(), 123);

  // Back closes it at once and the act menu takes input again.
  ASSERT_TRUE(Tap(kKeyL));
  ASSERT_TRUE(game_.RunUntil("the setup screen closed", [s] { return s->IsClosed(); }));
  ASSERT_TRUE(game_.RunUntil("the act menu's list again", [] { return GetActMenu().GetState() == kActMenuList; }));
  SetSetupPreviewOps(previous);
}

// ---- title -> STORY -> a new game -> SETUP, recorded and replayed ----

constexpr int kReplayShotPass = 150;  // passes after the screen opened
constexpr double kReplaySeconds = 300.0;

void RecordTitleToSetup(const std::string& path) {
  ScopedScriptedInput in;
  GameHarness game;
  ASSERT_NO_FATAL_FAILURE(StartRecordingToTitleMenu(game, *in, path, false));
  auto tap = [&](int key) { ASSERT_TRUE(TapStoryKey(game, *in, key)); };
  auto wait = [&](const char* what, const std::function<bool()>& done) {
    ASSERT_TRUE(game.RunUntil(what, done, {}, 120));
  };
  // STORY is the first entry.
  ASSERT_NO_FATAL_FAILURE(tap(kKeyK));
  ASSERT_NO_FATAL_FAILURE(
      wait("the slot list", [] { return GetSaveLoadScreen()->GetState() == SaveLoadScreen::kList; }));
  ASSERT_NO_FATAL_FAILURE(tap(kKeyK));
  ASSERT_NO_FATAL_FAILURE(wait("the new-game question", [] { return NotifyOpen(kNotifyYesNo); }));
  ASSERT_NO_FATAL_FAILURE(tap(kKeyLeft));
  ASSERT_NO_FATAL_FAILURE(tap(kKeyK));
  ASSERT_TRUE(RunToStoryMenuBar(game, *in));
  ASSERT_NO_FATAL_FAILURE(tap(kKeyDown));
  ASSERT_NO_FATAL_FAILURE(tap(kKeyK));
  ASSERT_NO_FATAL_FAILURE(wait("the setup screen open", [] { return GetSetupScreen()->IsActive(); }));
  ASSERT_NO_FATAL_FAILURE(wait("the setup screen's top page", AtTopPage));
  ASSERT_TRUE(game.RunFrames(kReplayShotPass + 30));
  ASSERT_EQ(game.Finish(), 0);
}

TEST(SetupReplayGame, TitleToTheSetupScreenReplaysWithItsHashesAndTheTopPageLooksTheSame) {
  recording::InputRecording rec;
  GameHarness game;
  ASSERT_NO_FATAL_FAILURE(
      StartTitleReplay(game, TestRecordingPath("title_story_setup.rec"), false, RecordTitleToSetup, &rec));
  int opened = -1;
  bool topPage = false;
  std::vector<std::uint32_t> shot;
  // Only the top page's picture is read: the passes from its first rest to
  // it draw, the rest of the road draws nothing.
  game.SkipDrawing(true);
  const ReplayReport report = game.RunReplay(kReplaySeconds, [&](int frame) {
    if (opened < 0 && GetSetupScreen()->IsActive()) opened = frame;
    topPage = topPage || (opened >= 0 && AtTopPage());
    const bool drawn = game.DrawWhile(topPage && frame < opened + kReplayShotPass);
    if (opened >= 0 && frame == opened + kReplayShotPass && drawn) shot = PresentedFrame();
  });
  EXPECT_EQ(report.firstDifferentFrame, -1) << report.reason;
  EXPECT_EQ(report.framesReplayed, static_cast<int>(rec.frames.size()));
  game.Finish();
  ASSERT_GE(opened, 0) << "the setup screen never opened";
  EXPECT_TRUE(topPage);
  ASSERT_EQ(shot.size(), 640u * 360u) << "no frame was taken";
  EXPECT_EQ(golden::Check("setup_replay_top_page", MainPanelOnly(shot), 640, 360), "");
  // GAME_TEST_SHOT_DIR keeps the whole picture, the preview character (its
  // head and accessories on) included, for a look.
  if (const char* dir = std::getenv("GAME_TEST_SHOT_DIR")) {
    const std::vector<std::uint8_t> rgba = golden::ToRgba(shot);
    stbi_write_png((std::string(dir) + "/setup_replay_top_page_whole.png").c_str(), 640, 360, 4, rgba.data(), 640 * 4);
  }
}

// ---- title -> STORY -> the demo save -> an accessory placed -> START's
// save, recorded and replayed; a second game loads the slot ----

constexpr int kFieldsShotPass = 40;  // passes after the placement fields first rest

// The fields page's frame without the character arrows and the OK button
// (left, top, right, bottom), which pulse on their own clocks.
std::vector<std::uint32_t> WithoutPulses(std::vector<std::uint32_t> frame) {
  constexpr int kPulses[3][4] = {{0, 36, 24, 56}, {170, 36, 196, 56}, {130, 200, 180, 236}};
  for (const auto& r : kPulses)
    for (int y = r[1]; y < r[3]; ++y)
      for (int x = r[0]; x < r[2]; ++x) frame[y * 640 + x] = 0xFF000000u;
  return frame;
}

void RecordTitleToPlacementSave(const std::string& path) {
  ScopedScriptedInput in;
  GameHarness game;
  ASSERT_NO_FATAL_FAILURE(StartRecordingToTitleMenu(game, *in, path, true));
  ASSERT_TRUE(EnterStoryFromTitle(game, *in, true));
  ASSERT_TRUE(RunToStoryMenuBar(game, *in));
  ASSERT_TRUE(TapStoryKey(game, *in, kKeyDown));
  ASSERT_TRUE(TapStoryKey(game, *in, kKeyK));
  ASSERT_TRUE(game.RunUntil("the setup screen's top page", AtTopPage));
  PlacedAccessory placed;
  ASSERT_NO_FATAL_FAILURE(PlaceFirstAccessory(game, *in, &placed));
  ASSERT_TRUE(TapStoryKey(game, *in, kKeyL));
  ASSERT_TRUE(game.RunUntil("the top page", AtTopPage));
  ASSERT_TRUE(TapStoryKey(game, *in, kKeyL));
  ASSERT_TRUE(SaveFromStoryMenu(game, *in));
  ASSERT_TRUE(game.RunFrames(10));
  ASSERT_EQ(game.Finish(), 0);
}

TEST(SetupReplayGame, APlacementMadeFromTheTitleIsSavedAndTheNextGameLoadsIt) {
  std::vector<char> saved, demo;
  PlacedAccessory want;
  {
    recording::InputRecording rec;
    GameHarness game;
    ASSERT_NO_FATAL_FAILURE(StartTitleReplay(game, TestRecordingPath("title_setup_placement_save.rec"), true,
                                             RecordTitleToPlacementSave, &rec));
    demo = ReadStorySlot(game, 0);
    // What the editor starts from and the accessory listed first, read when
    // the fields first rest; the recorded player steps position x up three.
    int fields = -1;
    std::vector<std::uint32_t> shot;
    // Only the fields page's picture is read: the passes from its first rest
    // to it draw, the rest of the road draws nothing.
    game.SkipDrawing(true);
    const ReplayReport report = game.RunReplay(kReplaySeconds, [&](int frame) {
      SetupScreen* s = GetSetupScreen();
      if (fields < 0 && s->IsActive() && Resting(kSetupPageAccFields)) {
        fields = frame;
        want.key = s->AccessoryKey(s->NthOwnedAccessory(0));
        want.placement = s->GetEditorPlacement();
        want.placement.position[0] = static_cast<std::int16_t>(want.placement.position[0] + 3);
      }
      const bool drawn = game.DrawWhile(fields >= 0 && frame < fields + kFieldsShotPass);
      if (fields >= 0 && frame == fields + kFieldsShotPass && drawn) shot = PresentedFrame();
    });
    EXPECT_EQ(report.firstDifferentFrame, -1) << report.reason;
    EXPECT_EQ(report.framesReplayed, static_cast<int>(rec.frames.size()));
    ASSERT_GE(fields, 0) << "the placement fields never showed";
    EXPECT_TRUE(AtStoryMenuBar()) << "the replay ends on the bar after the save";
    EXPECT_FALSE(DidSaveRequestsFail());
    EXPECT_TRUE(HoldsInSlot0(0, want));
    saved = ReadStorySlot(game, 0);
    game.Finish();
    ASSERT_EQ(shot.size(), 640u * 360u) << "no frame was taken";
    EXPECT_EQ(golden::Check("setup_replay_placement_fields", WithoutPulses(shot), 640, 360), "");
  }
  ASSERT_FALSE(saved.empty());
  EXPECT_NE(saved, demo) << "the slot was written";

  ScopedScriptedInput in;
  GameHarness game;
  ASSERT_TRUE(StartStoryOnSlot(game, *in, saved));
  EXPECT_TRUE(HoldsInSlot0(0, want));
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
