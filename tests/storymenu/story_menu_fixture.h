#pragma once
// The story menu on the demo data's UI archives with a recording device: the
// game variables, quest table and texts are the test's, the pad is set per
// frame, the notify window is answered by the test, and the pointer is a
// scripted mouse over a 1920 by 1080 window.
//
// The device, the data root and the UI groups loaded from it are only read by
// the screens, and decoding the groups' textures costs far more than a test:
// a suite loads them once (SetUpTestSuite) and each test builds its own game
// state, widgets, screens and pointer on them.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "adv/adv_player.h"
#include "ui/ui_text_utils.h"
#include "core/config.h"
#include "gamedata/game_vars.h"
#include "gamedata/gamedata_fixture.h"
#include "gamedata/pad_layer.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "gamedata/text_tables.h"
#include "input/input.h"
#include "input/mouse.h"
#include "input/mouse_view.h"
#include "lib/database_writer.h"
#include "lib/gamedata_tables.h"
#include "platform/input/scripted_input.h"
#include "storymenu/chara_select_screen.h"
#include "storymenu/quest_info_ctrl.h"
#include "storymenu/story_menu.h"
#include "support/notify_script.h"
#include "ui/common_ui.h"
#include "ui/demo_ui_data.h"
#include "ui/named_rect_table.h"
#include "ui/notify_window.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"
#include "ui/ui_data.h"

namespace story_menu_test {

// Quests 0-2 in scene 1 (quest 1 with a preset pair), 3-13 in scene 2 (eleven
// open quests), quest 14 in scene 3 closed.
inline QuestRecord Quest(const char* name, int scene, std::uint32_t party = 0) {
  QuestRecord q{};
  std::snprintf(q.name, sizeof q.name, "%s", name);
  q.scene = static_cast<std::uint8_t>(scene);
  q.timeLimit = 15;
  q.partyBits = party;
  for (std::uint32_t b = party; b; b &= b - 1) ++q.partySize;
  return q;
}

class StoryMenuTest : public GameDataTest {
 public:
  // The device, the data root with every demo UI archive listed as ("UI",
  // name) and the groups the story scene loads, with their loads finished.
  static void SetUpTestSuite() {
    shared_ = std::make_unique<SharedUi>();
    ASSERT_TRUE(shared_->device.ok());
    UiGroupSetup();
    shared_->groupsSetUp = true;
    for (const auto& [file, bytes] : demo_ui::Archives()) {
      if (file.size() < 4 || file.compare(file.size() - 4, 4, ".cat") != 0) continue;
      std::string key = file.substr(0, file.size() - 4);
      for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      shared_->data.Add("UI", key, "ui/" + file, bytes);
    }
    ASSERT_TRUE(shared_->data.Publish());
    LoadCommonUiAssets();
    LoadQuestUiAsset();
    LoadStoryMenuUiAssets();
    ASSERT_TRUE(WaitLoaderIdle());
    shared_->ready = true;
  }
  // Every group still requested goes with the groups' teardown, a suite's own too.
  static void TearDownTestSuite() {
    if (!shared_) return;
    WaitLoaderIdle();
    if (shared_->groupsSetUp) UiGroupTeardown();
    shared_.reset();
  }

 protected:
  // Whether the suite's set-up went through; a suite's own loads go on only then.
  static bool SharedUiReady() { return shared_ && shared_->ready; }

  static std::string Vars() {
    std::string v = "int32 1 SelectScene 0\nint32 1 BondPoints 0\n";
    for (int i = 0; i < 15; ++i) {
      char line[64];
      std::snprintf(line, sizeof line, "pair 1 Op_q%02d %d\nint8 1 q%02d 0\n", i, i < 14 ? 3 : 0, i);
      v += line;
    }
    for (int i = 0; i < 28; ++i) {
      char line[48];
      std::snprintf(line, sizeof line, "bit 1 OPEN_CHR_%02d %d\n", i, i == 0 || i == 1 || i == 3 || i == 14);
      v += line;
    }
    for (int i = 0; i < 10; ++i) {
      char line[64];
      std::snprintf(line, sizeof line, "bit 1 adv_gakuya_%02d 0\nbit 1 adv_g%03d 0\n", i, i);
      v += line;
    }
    return v;
  }

  void SetUp() override {
    GameDataTest::SetUp();
    InstallVars(Vars());
    for (int bank = 0; bank < 4; ++bank) ResetGameVarBank(bank, false);
    std::vector<QuestRecord> quests;
    for (int i = 0; i < 15; ++i) {
      char name[8];
      std::snprintf(name, sizeof name, "q%02d", i);
      quests.push_back(Quest(name, i < 3 ? 1 : (i < 14 ? 2 : 3), i == 1 ? (1u << 0) | (1u << 15) : 0));
    }
    quests_ = BuildQuestTable(quests);
    ASSERT_TRUE(BindQuestTable(quests_.data(), static_cast<int>(quests_.size())));
    ResetPlayState();
    ResetPadLayer();
    InitTextTables();
    help_ = BuildTextTable({{"TITLE_BACK_CONFIRM", "Back to the title?"},
                            {"CHASL_AFTER", "Go as a pair?"},
                            {"CHASL_AFTER_SOLO", "Go alone?"}});
    ASSERT_TRUE(InstallTextTable(kTextHelp, help_.data(), static_cast<int>(help_.size())));
    ClearAdvRequests();

    PointerView view;
    view.clientWidth = view.backBufferWidth = view.displayModeWidth = 1920;
    view.clientHeight = view.backBufferHeight = view.displayModeHeight = 1080;
    OverridePointerView(&view);
    InputInit();
    MouseInit();

    ASSERT_TRUE(SharedUiReady()) << "the suite's device, data root or UI groups did not come up";
    // The groups outlive the tests: one released by an earlier test would
    // leave this one's widgets without layouts.
    for (UiGroupId group : {UiGroupId::kCommon, UiGroupId::kQuest, UiGroupId::kChasl, UiGroupId::kShop,
                            UiGroupId::kStoryMenu, UiGroupId::kQuestSel, UiGroupId::kTreasure, UiGroupId::k2dBg,
                            UiGroupId::kConfig, UiGroupId::kCommand, UiGroupId::kSetupParts, UiGroupId::kTutorial})
      ASSERT_TRUE(IsUiGroupRequested(group)) << "UI group " << static_cast<int>(group) << " is no longer loaded";
    ASSERT_NE(GetStoryMenuUiAsset(), nullptr);
    rects_ = demo_ui::Archive("menu_rect.dat");
    GetNamedRectTable()->Init();
    ASSERT_TRUE(GetNamedRectTable()->Attach(rects_.data(), rects_.size(), "menu_rect.dat"));
    SetupUiCamera();
    UpdateUiCamera();
    GetCommonUi()->Init();
    GetCommonUi()->Load();
    GetUnlockNotice()->Reset();
    menu_ = GetStoryMenu();
    menu_->PresetJump(0, 0);
    menu_->Reset();
    menu_->LoadAssets();
  }

  void TearDown() override {
    menu_->Release();
    GetCommonUi()->Release();
    ReleaseUiCamera();
    GetNamedRectTable()->Detach();
    WaitLoaderIdle();
    InputShutdown();
    OverridePointerView(nullptr);
    ClearTextTables();
    ResetPadLayer();
    UnbindQuestTables();
    GameDataTest::TearDown();
  }

  // One frame as the story scene and the system overlay run it.
  void Frame(ButtonMask pressed = 0, ButtonMask repeat = 0) {
    PollFrameInput(1.0f);
    GetPadState()->pressed = pressed;
    GetPadState()->repeat = repeat;
    menu_->StateMachine();
    menu_->Logic();
    menu_->Update(1.0f);
    GetPadState()->pressed = 0;
    GetPadState()->repeat = 0;
    GetCommonUi()->Update(1.0f);
    GetCommonUi()->Animate();
    notify_.Tick(notifyButtons_);
    notifyButtons_ = 0;
    GameEndConfirmStep();
    GetNamedRectTable()->TrackPointer();
  }
  // Frames until `done` holds; false after `limit` frames.
  template <class Fn>
  bool RunUntil(Fn done, int limit = 600) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  bool AtMain() {
    return RunUntil([&] { return menu_->GetState() == kStoryMenuStateMain && menu_->Bar().GetSettle() == 2; });
  }
  bool ScenesReady() {
    return RunUntil([&] {
      return menu_->GetState() == kStoryMenuStateSceneSelect && menu_->GetPhase() == kStoryPhaseRun &&
             menu_->Scenes().AllBarsSteady() && menu_->Scenes().GetSettle() >= 2;
    });
  }
  bool CutsReady() {
    return RunUntil([&] {
      return menu_->GetState() == kStoryMenuStateCutSelect && menu_->GetPhase() == kStoryPhaseRun &&
             menu_->Cuts().AllBarsSteady() && menu_->Cuts().GetSettle() == 2;
    });
  }
  // From the main bar to the cut menu of scene `scene`.
  bool OpenCuts(int scene) {
    if (!AtMain()) return false;
    Frame(kButtonCross);
    if (!ScenesReady()) return false;
    for (int i = 0; i < scene; ++i) {
      Frame(0, kButtonDown);
      if (!ScenesReady()) return false;
    }
    Frame(kButtonCross);
    return CutsReady();
  }
  // The pointer at a point of the virtual screen (UI space, y up), in a
  // 1920 by 1080 window.
  void PointAt(float x, float y) {
    SetPointerPosition(static_cast<int>((x + 480.0f) * 2.0f), static_cast<int>((272.0f - y) * 1080.0f / 544.0f));
  }
  void Click(float x, float y) {
    PointAt(x, y);
    in_->SetMouseButton(0, true);
    Frame();
    in_->SetMouseButton(0, false);
    Frame();
  }

  ScopedScriptedInput in_;
  Bytes rects_;
  std::vector<std::uint8_t> quests_;
  std::vector<std::uint8_t> help_;
  NotifyScript notify_;
  ButtonMask notifyButtons_ = 0;
  StoryMenu* menu_ = nullptr;

 private:
  // The device comes first and goes last: the groups' textures live on it.
  struct SharedUi {
    RecordingDevice device;
    UiDataRoot data;
    bool groupsSetUp = false;
    bool ready = false;
  };
  static inline std::unique_ptr<SharedUi> shared_;
};

}  // namespace story_menu_test
