// The story menu on OpenGL (EGL surfaceless) from the demo data's UI
// archives, compared with golden images: the main bar, the cut menu with the
// quest panel beside it, and the character select.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gamedata/game_record.h"
#include "gamedata/game_vars.h"
#include "gamedata/gamedata_fixture.h"
#include "gamedata/pad_layer.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "lib/database_writer.h"
#include "lib/gamedata_tables.h"
#include "storymenu/chara_select_screen.h"
#include "storymenu/quest_info_ctrl.h"
#include "storymenu/story_menu.h"
#include "support/engine_services_env.h"
#include "support/ui_gpu_fixture.h"
#include "ui/named_rect_table.h"
#include "ui/notify_window.h"

namespace {

// Drives the story menu with button presses and compares three rendered screens with stored
// images. The fixture builds a small set of flags and quests, loads the UI archives and resets the
// menu. The test then repeats one pattern: press a button, step frames until the wanted state has
// settled, step a fixed number more, and take a shot. Menu, pad and tables are global state, so
// TearDown has to undo what SetUp installed.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new EngineServicesEnvironment);

class StoryMenuGpu : public UiGpuTest {
 protected:
  void SetUp() override {
    UiGpuTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so the outcome is
    // checked before going on.
    if (!SetUpDone()) return;
    ASSERT_TRUE(LoadFont({}));
    UninstallGameVarTable();
    InitGameRecord(false);
    flags_ = FlagBlock(
        "int32 1 SelectScene 0\npair 1 Op_q00 3\npair 1 Op_q01 3\npair 1 Op_q02 3\nint8 1 q00 0\nint8 1 q01 5\n"
        "int8 1 q02 0\nbit 1 OPEN_CHR_00 1\nbit 1 OPEN_CHR_01 1\nbit 1 OPEN_CHR_14 1\n");
    InstallGameVarTable(flags_.data(), static_cast<int>(flags_.size()));
    for (int bank = 0; bank < 4; ++bank) ResetGameVarBank(bank, false);
    std::vector<QuestRecord> quests(3);
    for (int i = 0; i < 3; ++i) {
      // The names q00 to q02 match the flags above, and the time limits come out as 10, 15 and 20.
      std::snprintf(quests[i].name, sizeof quests[i].name, "q%02d", i);
      quests[i].scene = 1;
      quests[i].timeLimit = 10 + 5 * i;
      quests[i].credits = 500;
    }
    // snprintf ends the text inside the field; the panel shows no text that fills its field
    // without an end.
    std::snprintf(reinterpret_cast<char*>(quests[0].infoData), sizeof quests[0].infoData, "Clear the harbour.");
    quests_ = BuildQuestTable(quests);
    ASSERT_TRUE(BindQuestTable(quests_.data(), static_cast<int>(quests_.size())));
    ResetPlayState();
    ResetPadLayer();
    for (const char* key : {"COMMON", "COMTEX", "QUEST", "STORYMENU", "QUESTSEL", "CHASL", "2DBG"}) {
      std::string file = key;
      // The cast keeps tolower defined for negative chars; CHASL, for example, loads chasl.cat.
      for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      AddArchive(key, file + ".cat");
    }
    ASSERT_TRUE(StartUi([] {
      LoadQuestUiAsset();
      LoadStoryMenuUiAssets();
    }));
    NotifyWinResetForTest();
    GetUnlockNotice()->Reset();
    menu_ = GetStoryMenu();
    menu_->PresetJump(0, 0);
    menu_->Reset();
    menu_->LoadAssets();
  }
  void TearDown() override {
    // TearDown also runs after a SetUp that stopped early, when the menu was never fetched.
    if (menu_) {
      menu_->Release();
      ReleaseStoryMenuUiAssets();
      WaitLoaderIdle();
    }
    UnbindQuestTables();
    UninstallGameVarTable();
    ResetPadLayer();
    UiGpuTest::TearDown();
  }
  // The buttons are down in the first frame only, so a longer run is still one press. StateMachine
  // runs before Logic, so what Logic sets in one frame is acted on in the next.
  void Run(int frames, ButtonMask pressed = 0, ButtonMask repeat = 0) {
    for (int i = 0; i < frames; ++i) {
      GetPadState()->pressed = i == 0 ? pressed : 0;
      GetPadState()->repeat = i == 0 ? repeat : 0;
      menu_->StateMachine();
      menu_->Logic();
      menu_->Update(1.0f);
      GetCommonUi()->Update(1.0f);
      GetCommonUi()->Animate();
    }
    GetPadState()->pressed = 0;
    GetPadState()->repeat = 0;
  }
  // Steps no frame if the condition already holds, and tests it once more after the last step.
  template <class Fn>
  bool RunUntil(Fn done, int limit = 600) {
    for (int i = 0; i < limit && !done(); ++i) Run(1);
    return done();
  }
  // Two frames, each stepped and drawn as the story scene does; the second is read back.
  std::vector<std::uint32_t> Shot() {
    std::vector<std::uint32_t> px;
    for (int i = 0; i < 2; ++i) {
      Run(1);
      px = Frame([] {
        GetStoryMenu()->Draw();
        Mat44 view, proj;
        GetUiViewMatrix(view);
        GetUiProjMatrix(proj);
        GetQuestInfoCtrl()->Draw(view, proj);
        GetCommonUi()->Draw();
      });
    }
    return px;
  }

  // Handed over by pointer and size; as members they outlive the unbinding in TearDown.
  std::vector<std::uint8_t> flags_, quests_;
  StoryMenu* menu_ = nullptr;
};

TEST_F(StoryMenuGpu, MainBarCutMenuWithThePanelAndCharacterSelect) {
  ASSERT_TRUE(RunUntil([&] { return menu_->GetState() == kStoryMenuStateMain && menu_->Bar().GetSettle() == 2; }));
  // A fixed count after the settled state keeps the animation at the same point in each run.
  Run(30);
  EXPECT_EQ(golden::Check("story_menu_main", Shot(), kW, kH), "");

  Run(1, kButtonCross);
  ASSERT_TRUE(RunUntil([&] {
    return menu_->GetState() == kStoryMenuStateSceneSelect && menu_->Scenes().AllBarsSteady() &&
           menu_->Scenes().GetSettle() >= 2;
  }));
  Run(1, kButtonCross);
  ASSERT_TRUE(RunUntil([&] {
    return menu_->GetState() == kStoryMenuStateCutSelect && menu_->GetPhase() == kStoryPhaseRun &&
           menu_->Cuts().AllBarsSteady() && menu_->Cuts().GetSettle() == 2;
  }));
  Run(60);
  ASSERT_TRUE(GetQuestInfoCtrl()->IsLoopMotion());
  EXPECT_EQ(golden::Check("story_menu_cut_menu", Shot(), kW, kH), "");

  // Cursor moves are read from the repeat field, confirms from pressed.
  Run(1, 0, kButtonDown);
  Run(20);
  Run(1, kButtonCross);
  CharaSelectScreen* select = GetStoryCharaSelect();
  ASSERT_TRUE(RunUntil([&] {
    // State 1 is the leader's pick; waiting for the stand keeps a half-changed character out of
    // the image.
    return select->GetState() == 1 && select->Window().GetState() == CChaslUI_Win::kInput &&
           !select->Stand().IsChanging();
  }));
  Run(30);
  EXPECT_EQ(golden::Check("story_menu_chara_select", Shot(), kW, kH), "");
}

}  // namespace
