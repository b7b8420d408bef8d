// The title scene's steps, frame by frame, driven as the task tree would: the
// scene's update, then the system overlay's fade and save machines.
#include "sysmenu/title_scene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/name_hash.h"
#include "core/scene.h"
#include "core/task.h"
#include "core/timer.h"
#include "gamedata/chara_tables.h"
#include "gamedata/equip_tables.h"
#include "gamedata/game_record.h"
#include "gamedata/game_vars.h"
#include "gamedata/system_record.h"
#include "graphics/screen_fade.h"
#include "sysmenu/options_screen.h"
#include "title_fixture.h"

namespace {

using Log = TitleSoundLog;

class TitleSceneTest : public TitleTest {
 protected:
  void SetUp() override {
    TitleTest::SetUp();
    InitScreenFade();
    root_ = CreateRootTask(nullptr);
    ASSERT_NE(root_, nullptr);
    RunAddOnNoticeOnce();
    scene_ = CreateChildTask(root_, TitleSceneStart, nullptr, nullptr);
    ASSERT_NE(scene_, nullptr);
    TitleSceneStart(scene_);
  }
  void TearDown() override {
    TaskPoolReset();
    ReleaseScreenFade();
    TitleTest::TearDown();
  }

  // The add-on notice runs once per run of the program: it ran before this
  // visit of the title (its mount stood in by the test).
  void RunAddOnNoticeOnce() {
    StartAddOnNotice(root_);
    for (int f = 0; f < 100 && !IsAddOnNoticeDone(); ++f) {
      CTask* notice = root_->GetFirstChild();
      if (!notice) break;
      if (CTask* mount = notice->GetFirstChild()) {
        mount->SignalParent(1);
        mount->Kill();
      }
      AddOnNoticeMain(notice);
      notify_.Tick(kButtonCross);
    }
    StartAddOnNotice(root_);
    ASSERT_TRUE(IsAddOnNoticeDone());
  }

  bool SceneAlive() const { return root_->GetFirstChild() == scene_ && scene_->InUse(); }

  // One frame: the scene's update, then what the overlay runs after it.
  void SceneFrame(ButtonMask pressed = 0, ButtonMask repeat = 0, float fadeStep = 1.0f) {
    GetPadState()->pressed = pressed;
    GetPadState()->repeat = repeat;
    if (SceneAlive()) TitleSceneTask(scene_);
    GetPadState()->pressed = 0;
    GetPadState()->repeat = 0;
    UpdateScreenFade(fadeStep);
    AddOnNoticeUpdate();
    notify_.Tick(notifyButtons_);
  }
  int Step() const { return scene_->GetWork(); }
  // Runs the scene until it reaches `step` (bounded).
  bool RunToStep(int step, int limit = 2000) {
    for (int i = 0; i < limit && SceneAlive() && Step() != step; ++i) SceneFrame();
    return SceneAlive() && Step() == step;
  }
  // From the start to the title menu waiting for the player.
  void RunToMenu() {
    ASSERT_TRUE(RunToStep(kTitleStepMenuWait));
    for (int i = 0; i < 5 && menu_.GetState() != TitleMenu::kMain; ++i) SceneFrame();
    ASSERT_EQ(menu_.GetState(), TitleMenu::kMain);
  }
  // Runs until the scene has signalled its parent and ended (bounded).
  int RunToEnd(int limit = 4000) {
    for (int i = 0; i < limit && SceneAlive(); ++i) SceneFrame();
    return SceneAlive() ? -1 : root_->GetChildSignal();
  }

  CTask* root_ = nullptr;
  CTask* scene_ = nullptr;
};

// Steps 4 and 5 in one frame, one frame each for 12 and 13 (the menu is not
// stepped in the frame that ends in 13), 9 and 10 together once the add-on
// notice has run, and the fade-in over two seconds before the menu steps.
TEST_F(TitleSceneTest, StepsFrameByFrame) {
  EXPECT_EQ(Step(), kTitleStepStart);
  std::vector<int> steps;
  std::vector<int> counters;
  for (int f = 0; f < 10; ++f) {
    SceneFrame();
    steps.push_back(Step());
    counters.push_back(menu_.GetCounter());
  }
  EXPECT_EQ(steps, (std::vector<int>{kTitleStepWaitLoad, kTitleStepSaveWatch, kTitleStepSaveWait, kTitleStepAddOns,
                                     kTitleStepEquipment, kTitleStepPause, kTitleStepQuiet, kTitleStepFadeIn,
                                     kTitleStepFadingIn, kTitleStepFadingIn}));
  // The menu opens in step 14 and is stepped from that frame on.
  EXPECT_EQ(counters, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 1, 2}));
  EXPECT_EQ(Log::events, (std::vector<std::string>{"bgm bgm001"}));
  EXPECT_TRUE(IsScreenFadingIn());

  // Two seconds of fade (120 frames of step 1), then 16 and 17 in one frame.
  int fadeFrames = 1;
  while (Step() == kTitleStepFadingIn && fadeFrames < 500) {
    SceneFrame();
    ++fadeFrames;
  }
  EXPECT_NEAR(fadeFrames, 2 * GetTargetFps(), 2);
  EXPECT_EQ(Step(), kTitleStepMenu);
  SceneFrame();
  EXPECT_EQ(Step(), kTitleStepMenuWait);
}

// Once four seconds of the fade-in have passed the music starts again whenever
// it has stopped, and once more when the fade-in ends.
TEST_F(TitleSceneTest, Bgm001RestartsWhileTheFadeInRuns) {
  ASSERT_TRUE(RunToStep(kTitleStepFadingIn));
  Log::events.clear();
  const int fps = GetTargetFps();
  int frame = 0;
  std::vector<int> restarts;
  // A slow fade (a quarter step a frame) keeps step 15 going for eight seconds.
  ASSERT_GT(8 * fps, (4 * fps + 49) / 50 * 50);
  while (Step() == kTitleStepFadingIn && frame < 2000) {
    Log::bgmPlaying = frame % 50 != 0;  // the music stops now and then
    const int before = Log::Count("bgm bgm001");
    SceneFrame(0, 0, 0.25f);
    if (Log::Count("bgm bgm001") > before) restarts.push_back(frame);
    ++frame;
  }
  ASSERT_EQ(Step(), kTitleStepMenu);
  ASSERT_FALSE(restarts.empty());
  for (int f : restarts) {
    if (f != frame - 1) {
      EXPECT_TRUE(f % 50 == 0 && f >= 4 * fps) << "restarted in frame " << f;
    }
  }
  EXPECT_EQ(restarts.front(), (4 * fps + 49) / 50 * 50);
}

TEST_F(TitleSceneTest, IdleForSixtyFourSecondsReturnsToTheOpeningMovie) {
  RunToMenu();
  const int fps = GetTargetFps();
  // Input after the first four seconds starts the count again.
  for (int f = 0; f < 10 * fps; ++f) SceneFrame();
  GetPadState()->held = kButtonSquare;
  SceneFrame();
  GetPadState()->held = 0;
  EXPECT_LT(GetTitleIdleTimer(), 2.0f);
  for (int f = 0; f < 63 * fps; ++f) SceneFrame();
  EXPECT_EQ(Step(), kTitleStepMenuWait);
  Log::events.clear();
  for (int f = 0; f < 2 * fps && Step() == kTitleStepMenuWait; ++f) SceneFrame();
  EXPECT_EQ(Step(), kTitleStepIdleClosing);
  EXPECT_TRUE(GetTitleIdleReplay());
  EXPECT_EQ(Log::events, (std::vector<std::string>{"stop bgm"}));
  EXPECT_EQ(RunToEnd(), kSceneOpeningMovie);
  EXPECT_TRUE(GetTitleIdleReplay()) << "the exit stops every sound for the movie";
  EXPECT_FALSE(menu_.IsActive());
}

// The menu's choice becomes the scene the title signals; options stay in
// the scene and come back to the menu.
TEST_F(TitleSceneTest, ChoicesToResultScenes) {
  SaveIntoSlot(2);
  struct Case {
    int entry;
    int sub;
    int scene;
  };
  const Case cases[] = {
      {kTitleEntryStory, 0, kSceneStory},         {kTitleEntryMulti, 0, kSceneMultiplayer},
      {kTitleEntryMulti, 1, kSceneOnlineRanking}, {kTitleEntryGallery, 0, kSceneGallery},
      {kTitleEntryEnd, 0, kSceneGameEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    SetTitleCursors(c.entry, c.sub, 0);
    TitleSlotChooser::chosen = 2;
    RunToMenu();
    Log::events.clear();
    SceneFrame(kButtonCross);
    for (int i = 0; i < 3000 && SceneAlive() && menu_.GetState() != TitleMenu::kMulti && Step() == kTitleStepMenuWait;
         ++i)
      SceneFrame();
    if (menu_.GetState() == TitleMenu::kMulti) SceneFrame(kButtonCross);
    ASSERT_TRUE(RunToStep(kTitleStepClosing));
    EXPECT_TRUE(IsScreenFadingOut());
    EXPECT_EQ(Log::Count("stop bgm"), 1);
    EXPECT_EQ(RunToEnd(), c.scene);
    EXPECT_FALSE(GetTitleIdleReplay());
    // The next visit of the title.
    root_->ClearChildSignal();
    scene_ = CreateChildTask(root_, TitleSceneStart, nullptr, nullptr);
    ASSERT_NE(scene_, nullptr);
    TitleSceneStart(scene_);
  }
}

TEST_F(TitleSceneTest, OptionsStayInTheSceneWithoutFadeOrMusicStop) {
  SetTitleCursors(kTitleEntryOptions, 0, 0);
  RunToMenu();
  Log::events.clear();
  SceneFrame(kButtonCross);
  ASSERT_TRUE(RunToStep(kTitleStepChoice));
  const int counter = menu_.GetCounter();
  SceneFrame();
  EXPECT_EQ(Step(), kTitleStepOptions);
  EXPECT_EQ(menu_.GetState(), TitleMenu::kClosed);
  EXPECT_EQ(menu_.GetCounter(), counter) << "the frame that opens the options steps nothing";
  SceneFrame();
  EXPECT_EQ(Step(), kTitleStepOptions) << "the scene waits for the options screen";
  EXPECT_TRUE(GetConfigScreen()->IsOpen());
  GetConfigScreen()->ForceClose();
  SceneFrame();
  // The options screen closed: the menu is open again on the same entry.
  EXPECT_EQ(Step(), kTitleStepMenuWait);
  EXPECT_EQ(menu_.GetState(), TitleMenu::kOpening);
  EXPECT_EQ(GetTitleMainCursor(), kTitleEntryOptions);
  EXPECT_FALSE(IsScreenFadingOut());
  EXPECT_EQ(Log::Count("stop bgm"), 0);
}

// Each add-on entry's variable is 1 only with its package mounted and its
// switch ON, set when the title ends.
TEST_F(TitleSceneTest, AddOnSwitchesSetTheirVariablesWhenTheTitleEnds) {
  struct Case {
    bool mounted[3];
    int switches[3];
    int vars[3];
  };
  const Case cases[] = {
      {{true, true, true}, {1, 1, 1}, {1, 1, 1}},
      {{true, false, true}, {1, 1, 0}, {1, 0, 0}},
      {{false, false, false}, {1, 1, 1}, {0, 0, 0}},
      {{true, true, true}, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    AddOnMountReset();
    for (int e = 0; e < 3; ++e) {
      if (c.mounted[e]) MarkAddOnMounted(TitleAddOnPackage(e));
      SetAddOnSwitch(e, c.switches[e]);
      SetGameVar(TitleAddOnVariable(e), 1 - c.vars[e]);
    }
    ApplyTitleAddOnSwitches();
    for (int e = 0; e < 3; ++e) EXPECT_EQ(GetGameVar(TitleAddOnVariable(e)), c.vars[e]) << "entry " << e;
  }
  // Through the scene: the end entry, entry 0 mounted and switched ON.
  AddOnMountReset();
  MarkAddOnMounted("ACTIONPALORINA05");
  SetAddOnSwitch(0, 1);
  SetGameVar("n02Cos02_03", 0);
  SetTitleCursors(kTitleEntryEnd, 0, 0);
  RunToMenu();
  SceneFrame(kButtonCross);
  EXPECT_EQ(GetGameVar("n02Cos02_03"), 0) << "set only when the title ends";
  EXPECT_EQ(RunToEnd(), kSceneGameEnd);
  EXPECT_EQ(GetGameVar("n02Cos02_03"), 1);
}

TEST_F(TitleSceneTest, RecheckCharaEquipmentResetsWhatIsNoLongerAvailable) {
  // Character 3's weapons and costumes: the first of each is open.
  auto key = [](const char* name) { return static_cast<int32_t>(NameHash(name)); };
  uint8_t weapons[2 * kWeaponRecordSize] = {};
  uint8_t costumes[2 * kEquipRecordSize[0]] = {};
  const int32_t weaponRows[2][2] = {{key("n03Wep00_00"), static_cast<int32_t>(GetCharaKey(3))},
                                    {key("n03Wep01_00"), static_cast<int32_t>(GetCharaKey(3))}};
  const int32_t costumeRows[2][2] = {{key("n03Cos00_00"), static_cast<int32_t>(GetCharaKey(3))},
                                     {key("n03Cos01_00"), static_cast<int32_t>(GetCharaKey(3))}};
  for (int i = 0; i < 2; ++i) {
    std::memcpy(weapons + i * kWeaponRecordSize, weaponRows[i], 8);
    std::memcpy(costumes + i * kEquipRecordSize[0], costumeRows[i], 8);
  }
  BindEquipTable(1, weapons, 2);
  BindEquipTable(0, costumes, 2);

  struct Case {
    const char* weapon;
    const char* costume;
    bool weaponOpen, costumeOpen;
    const char* weaponAfter;
    const char* costumeAfter;
  };
  const Case cases[] = {
      {"n03Wep01_00", "n03Cos01_00", false, false, "n03Wep00_00", "n03Cos00_00"},
      {"n03Wep01_00", "n03Cos01_00", true, true, "n03Wep01_00", "n03Cos01_00"},
      {"n03Wep01_00", "n03Cos01_00", true, false, "n03Wep01_00", "n03Cos00_00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.weaponOpen << c.costumeOpen);
    SetGameVar("n03Wep01_00", c.weaponOpen);
    SetGameVar("n03Cos01_00", c.costumeOpen);
    CharaSaveRecord* r = GetCharaSaveRecord(3);
    for (FormHalf* half : {&r->formA, &r->formB}) {
      half->weaponKey = key(c.weapon);
      half->costumeKey = key(c.costume);
    }
    RecheckCharaEquipment();
    EXPECT_EQ(r->formA.weaponKey, key(c.weaponAfter));
    EXPECT_EQ(r->formA.costumeKey, key(c.costumeAfter));
  }
  // Without an accessory table the accessories cannot be judged and stay.
  FormHalf& b = GetCharaSaveRecord(3)->formB;
  b.accessoryKeys[2] = 4242;
  RecheckCharaEquipment();
  EXPECT_EQ(b.accessoryKeys[2], 4242);
  // With one: keys not in it and accessories not owned are taken off.
  uint8_t accessories[kEquipRecordSize[3]] = {};
  const int32_t accessory = key("acc_ring");
  std::memcpy(accessories, &accessory, 4);
  BindEquipTable(3, accessories, 1);
  for (bool owned : {false, true}) {
    SetGameVar("GET_ACCE000", owned);
    b.accessoryKeys[0] = accessory;
    b.accessoryKeys[2] = 4242;
    RecheckCharaEquipment();
    EXPECT_EQ(b.accessoryKeys[0], owned ? accessory : 0);
    EXPECT_EQ(b.accessoryKeys[2], 0);
  }
  BindEquipTable(3, nullptr, 0);
  BindEquipTable(1, nullptr, 0);
  BindEquipTable(0, nullptr, 0);
}

}  // namespace
