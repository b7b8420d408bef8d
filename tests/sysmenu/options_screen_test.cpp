// The options screen without its layouts: the row lists of each opener, the
// cheat notice, closing with and without the saves, and each page's input.
#include "sysmenu/options_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/file_table.h"
#include "gamedata/gamedata_fixture.h"
#include "gamedata/key_bindings.h"
#include "gamedata/pad_layer.h"
#include "gamedata/save_files.h"
#include "gamedata/save_requests.h"
#include "gamedata/text_tables.h"
#include "support/notify_script.h"
#include "support/temp_dir.h"
#include "ui/common_ui.h"

namespace {

namespace fs = std::filesystem;

const char* const kVars =
    "bit 1 adv_s201 0\n"
    "bit 2 CheatHenshin 0\nbit 2 CheatMuteki 0\nbit 2 CheatTeppeki 0\n"
    "bit 2 CheatAtkKill 0\nbit 2 CheatExe 0\nbit 2 CheatSkill 0\n";

// The display change the screen page asks for, answered at once.
struct DisplayRecorder {
  static inline std::vector<DisplayModeRecord> requests;
  static inline int changingFrames = 0;
  static bool Request(const DisplayModeRecord& r) {
    requests.push_back(r);
    changingFrames = 2;
    return true;
  }
  static bool IsChanging() { return changingFrames > 0 && changingFrames--; }
  static int Width() { return 1366; }
};
const OptionsDisplayOps kRecorder{DisplayRecorder::Request, DisplayRecorder::IsChanging, DisplayRecorder::Width};

class OptionsScreenTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    InstallVars(kVars);
    dir_ = std::make_unique<ScopedTempDir>();
    fs::create_directories(fs::path(dir_->path()) / "savedata");
    FileTableInit();
    InitTextTables();
    ResetSaveSteps();
    ResetSaveRequests();
    ResetConfigStateForTest();
    InitDataRoots();
    LoadScreenConfig();
    ResetPadLayer();
    DisplayRecorder::requests.clear();
    DisplayRecorder::changingFrames = 0;
    SetOptionsDisplayOps(&kRecorder);
    screen_ = GetConfigScreen();
    screen_->Init();
    screen_->Load();
    screen_->SetFromPause(false);
  }
  void TearDown() override {
    screen_->Release();
    SetOptionsDisplayOps(nullptr);
    ClearSaveRequests();
    ClearTextTables();
    ResetPadLayer();
    ResetConfigStateForTest();
    InitDataRoots();
    dir_.reset();
    GameDataTest::TearDown();
  }
  // One frame of the opener: the screen's logic, then its widgets.
  void Frame(ButtonMask pressed = 0, ButtonMask repeat = 0) {
    GetPadState()->pressed = pressed;
    GetPadState()->repeat = repeat;
    screen_->Control();
    screen_->Update(1.0f);
    GetPadState()->pressed = 0;
    GetPadState()->repeat = 0;
    notify_.Tick();
  }
  // Runs frames until the screen is in `state` (false past the bound).
  bool RunTo(int state, int bound = 30) {
    for (int i = 0; i < bound && screen_->GetState() != state; ++i) Frame();
    return screen_->GetState() == state;
  }
  // Dismisses the one-button notice once it is open and runs to the list.
  void DismissNotice() {
    for (int i = 0; i < 30 && NotifyWinGetView().state != 3; ++i) Frame();
    ASSERT_EQ(NotifyWinGetView().state, 3);
    notify_.Tick();
    notify_.Tick(kButtonCross);
    ASSERT_TRUE(RunTo(kConfigList));
    EXPECT_TRUE(NotifyWinIsIdle());
  }
  void OpenToList(bool online = false) {
    ASSERT_TRUE(screen_->Open(online, true, nullptr));
    ASSERT_TRUE(RunTo(kConfigList));
  }
  // Moves the list cursor to `item` and opens its page.
  void OpenPage(int item) {
    for (int i = 0; i < 9 && screen_->GetRowItem(screen_->GetCursor()) != item; ++i) Frame(0, kButtonDown);
    ASSERT_EQ(screen_->GetRowItem(screen_->GetCursor()), item);
    Frame(kButtonCross);
    ASSERT_EQ(screen_->GetState(), kConfigPage);
    ASSERT_EQ(screen_->GetPage(), item);
  }
  bool Exists(const char* file) const { return fs::exists(fs::path(dir_->path()) / file); }
  std::string SystemFile() const {
    char name[64];
    GetSaveFileName(kSystemFileIndex, name, sizeof name);
    return std::string("savedata/") + name;
  }

  std::unique_ptr<ScopedTempDir> dir_;
  NotifyScript notify_;
  ConfigScreen* screen_ = nullptr;
};

TEST_F(OptionsScreenTest, EachOpenerListsItsRows) {
  struct Case {
    const char* opener;
    bool fromPause, online;
    std::vector<int> items;
  };
  const Case cases[] = {
      {"title", false, false, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"room", false, true, {0, 1, 2, 3, 4, 7, 8}},
      {"pause menu offline", true, false, {0, 1, 2, 3, 4, 6, 7, 8}},
      {"pause menu online", true, true, {0, 1, 2, 3, 4, 7, 8}},
  };
  for (const Case& c : cases) {
    screen_->SetFromPause(c.fromPause);
    ASSERT_TRUE(screen_->Open(c.online, true, nullptr));
    std::vector<int> items;
    for (int i = 0; i < screen_->GetRowCount(); ++i) items.push_back(screen_->GetRowItem(i));
    EXPECT_EQ(items, c.items) << c.opener;
    EXPECT_TRUE(ConfigScreenIsOpen());
    screen_->ForceClose();
    EXPECT_FALSE(ConfigScreenIsOpen()) << c.opener;
  }
}

TEST_F(OptionsScreenTest, ListCursorWrapsAndRefusesLockedRows) {
  OpenToList();
  Frame(0, kButtonUp);
  EXPECT_EQ(screen_->GetCursor(), 8) << "up from the first row wraps to the last";
  Frame(0, kButtonDown);
  EXPECT_EQ(screen_->GetCursor(), 0);
  // Cheats are locked until the story has shown them: the row only buzzes.
  for (int i = 0; i < 7; ++i) Frame(0, kButtonDown);
  ASSERT_EQ(screen_->GetRowItem(screen_->GetCursor()), kConfigCheats);
  Frame(kButtonCross);
  EXPECT_EQ(screen_->GetState(), kConfigList);
  EXPECT_EQ(screen_->Row(screen_->GetCursor()).GetLabel(), CConfigZV::kCheatLockedLabel);
  // The language row of an opener that does not allow it is refused too.
  screen_->ForceClose();
  ASSERT_TRUE(screen_->Open(false, false, nullptr));
  ASSERT_TRUE(RunTo(kConfigList));
  for (int i = 0; i < 5; ++i) Frame(0, kButtonDown);
  Frame(kButtonCross);
  EXPECT_EQ(screen_->GetState(), kConfigList);
}

TEST_F(OptionsScreenTest, CheatNoticeShowsOnceAfterTheStoryOpensCheats) {
  // Before the story flag: no notice, nothing unlocked.
  OpenToList();
  EXPECT_TRUE(NotifyWinIsIdle());
  EXPECT_FALSE(IsCheatAvailable(1));
  screen_->ForceClose();

  SetGameVar("adv_s201", 1);
  ASSERT_TRUE(screen_->Open(false, true, nullptr));
  ASSERT_TRUE(RunTo(kConfigCheatNotice));
  EXPECT_EQ(NotifyWinGetView().kind, kNotifyMessage);
  for (int n = 1; n <= 5; ++n) EXPECT_TRUE(IsCheatAvailable(n)) << n;
  EXPECT_FALSE(IsCheatAvailable(0)) << "the transformation cheat opens elsewhere";
  EXPECT_TRUE(screen_->IsCheatAvailable());
  EXPECT_EQ(screen_->Row(7).GetLabel(), CConfigZV::kCheatLabel);
  // The list waits for the notice.
  Frame(0, kButtonDown);
  EXPECT_EQ(screen_->GetCursor(), 0);
  DismissNotice();
  screen_->ForceClose();

  // The next opening goes straight to the list.
  ASSERT_TRUE(screen_->Open(false, true, nullptr));
  ASSERT_TRUE(RunTo(kConfigList));
  EXPECT_TRUE(NotifyWinIsIdle());
}

TEST_F(OptionsScreenTest, ClosingSavesTheSystemFileAndTheScreenFileOnlyWhenItChanged) {
  struct Case {
    const char* what;
    bool fromPause;
    bool changeSize;
    bool systemFile, configFile;
  };
  const Case cases[] = {
      {"title, nothing changed", false, false, true, false},
      {"title, size changed", false, true, true, true},
      {"pause menu", true, true, false, false},
  };
  for (const Case& c : cases) {
    fs::remove(fs::path(dir_->path()) / SystemFile());
    fs::remove(fs::path(dir_->path()) / "config.ini");
    screen_->SetFromPause(c.fromPause);
    OpenToList();
    if (c.changeSize) SetScreenSizeIndex(GetScreenSizeIndex() == 2 ? 3 : 2);
    Frame(kButtonCircle);
    EXPECT_EQ(screen_->GetState(), kConfigClosing) << c.what;
    for (int i = 0; i < 200 && screen_->IsOpen(); ++i) Frame();
    EXPECT_FALSE(screen_->IsOpen()) << c.what;
    EXPECT_EQ(screen_->GetState(), kConfigClosed) << c.what;
    EXPECT_EQ(Exists(SystemFile().c_str()), c.systemFile) << c.what;
    EXPECT_EQ(Exists("config.ini"), c.configFile) << c.what;
    EXPECT_FALSE(GetSaveIcon()->IsShown()) << c.what;
    if (c.configFile) {
      EXPECT_NE(dir_->Read("config.ini").find("screen_size=" + std::to_string(GetScreenSizeIndex())),
                std::string::npos);
      LoadScreenConfig();  // the changed size becomes the saved one
    }
  }
}

TEST_F(OptionsScreenTest, VolumePageStepsClampsAndWraps) {
  SetBgmVolumeSetting(1);
  SetSeVolumeSetting(99);
  SetVoiceVolumeSetting(50);
  OpenToList();
  OpenPage(kConfigVolume);
  struct Step {
    ButtonMask repeat;
    int row, value, bgm, se;
  };
  const Step steps[] = {
      {kButtonLeft, 0, 0, 0, 99},                                      // 1 -> 0
      {kButtonLeft, 0, 0, 0, 99},                                      // stays at 0
      {kButtonDown, 1, 99, 0, 99},                                     // the row's value is loaded
      {kButtonRight, 1, 100, 0, 100}, {kButtonRight, 1, 100, 0, 100},  // stays at 100
      {kButtonUp, 0, 0, 0, 100},      {kButtonUp, 2, 50, 0, 100},      // wraps to the voice row
      {kButtonDown, 0, 0, 0, 100},
  };
  for (const Step& s : steps) {
    Frame(0, s.repeat);
    EXPECT_EQ(screen_->GetPageRow(), s.row);
    EXPECT_EQ(screen_->GetValue(), s.value);
    EXPECT_EQ(GetBgmVolumeSetting(), s.bgm);
    EXPECT_EQ(GetSeVolumeSetting(), s.se);
  }
  EXPECT_EQ(GetMovieVolumeSetting(), 0) << "the music row sets the movie volume too";
  Frame(kButtonCircle);
  EXPECT_EQ(screen_->GetState(), kConfigList);
}

TEST_F(OptionsScreenTest, VoicePageTogglesAndMovesWithinColumnsAndAcross) {
  OpenToList();
  OpenPage(kConfigVoices);
  struct Step {
    ButtonMask pressed, repeat;
    int index;
  };
  const Step steps[] = {
      {0, kButtonUp, 4},    {0, kButtonDown, 0},  {0, kButtonLeft, 10}, {0, kButtonLeft, 5}, {0, kButtonRight, 10},
      {0, kButtonRight, 0}, {0, kButtonDown, 1},  {0, kButtonRight, 6}, {0, kButtonDown, 7}, {0, kButtonRight, 12},
      {0, kButtonDown, 13}, {0, kButtonDown, 14}, {0, kButtonDown, 10}, {0, kButtonUp, 14},
  };
  for (const Step& s : steps) {
    Frame(s.pressed, s.repeat);
    EXPECT_EQ(screen_->GetPageRow(), s.index);
  }
  ASSERT_EQ(GetVoiceSwitch(14), 1);
  Frame(kButtonCross);
  EXPECT_EQ(GetVoiceSwitch(14), 0);
  Frame(kButtonCross);
  EXPECT_EQ(GetVoiceSwitch(14), 1);
}

TEST_F(OptionsScreenTest, CameraDisplayAndCheatPagesCycleTheirChoices) {
  SetGameVar("adv_s201", 1);
  ASSERT_TRUE(screen_->Open(false, true, nullptr));
  ASSERT_TRUE(RunTo(kConfigCheatNotice));
  DismissNotice();
  struct Step {
    int page;
    ButtonMask repeat;
    int row, value;
    int (*read)();
    int stored;
  };
  const Step steps[] = {
      {kConfigCamera, kButtonRight, 0, 1, [] { return GetCameraInvertX(); }, 1},
      {kConfigCamera, kButtonRight, 0, 0, [] { return GetCameraInvertX(); }, 0},
      {kConfigCamera, kButtonUp, 2, 1, [] { return GetCameraSpeed(); }, 1},
      {kConfigCamera, kButtonRight, 2, 2, [] { return GetCameraSpeed(); }, 2},
      {kConfigCamera, kButtonRight, 2, 0, [] { return GetCameraSpeed(); }, 0},
      {kConfigCamera, kButtonLeft, 2, 2, [] { return GetCameraSpeed(); }, 2},
      {kConfigCamera, kButtonUp, 1, 0, [] { return GetCameraInvertY(); }, 0},
      {kConfigCamera, kButtonLeft, 1, 1, [] { return GetCameraInvertY(); }, 1},
      // Display rows 0-2 show 0 for "on" and store the shown byte.
      {kConfigDisplay, kButtonRight, 0, 1, [] { return GetSystemOptionByte(0); }, 0},
      {kConfigDisplay, kButtonDown, 1, 0, [] { return GetSystemOptionByte(2); }, 1},
      {kConfigDisplay, kButtonLeft, 1, 1, [] { return GetSystemOptionByte(2); }, 0},
      {kConfigDisplay, kButtonDown, 2, 0, [] { return GetShowChatText(); }, 1},
      {kConfigDisplay, kButtonRight, 2, 1, [] { return GetShowChatText(); }, 0},
      {kConfigDisplay, kButtonDown, 3, 1, [] { return GetTextSpeed(); }, 1},
      {kConfigDisplay, kButtonLeft, 3, 0, [] { return GetTextSpeed(); }, 0},
      {kConfigDisplay, kButtonDown, 0, 1, [] { return GetSystemOptionByte(0); }, 0},
      // Cheat values are 0 for on; cheat 1 (invincible) is row 0.
      {kConfigCheats, kButtonRight, 0, 0, [] { return GetCheatSwitch(1); }, 1},
      {kConfigCheats, kButtonUp, 4, 1, [] { return GetCheatSwitch(5); }, 0},
      {kConfigCheats, kButtonLeft, 4, 0, [] { return GetCheatSwitch(5); }, 1},
  };
  int page = -1;
  for (const Step& s : steps) {
    if (s.page != page) {
      if (page >= 0) Frame(kButtonCircle);
      OpenPage(s.page);
      page = s.page;
    }
    Frame(0, s.repeat);
    EXPECT_EQ(screen_->GetPageRow(), s.row) << "page " << s.page;
    EXPECT_EQ(screen_->GetValue(), s.value) << "page " << s.page << " row " << s.row;
    EXPECT_EQ(s.read(), s.stored) << "page " << s.page << " row " << s.row;
  }
  // A cheat whose unlock variable is not set does not change.
  SetCheatAvailable(3, 0);
  Frame(0, kButtonUp);
  Frame(0, kButtonUp);
  ASSERT_EQ(screen_->GetPageRow(), 2);
  Frame(0, kButtonRight);
  EXPECT_EQ(GetCheatSwitch(3), 0);
  EXPECT_EQ(screen_->GetValue(), 1);
}

}  // namespace
