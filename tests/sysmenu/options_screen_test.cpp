// The options screen without its layouts: the row lists of each opener, the
// cheat notice, closing with and without the saves, and each page's input.
#include "sysmenu/options_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/file_table.h"
#include "input/input.h"
#include "input/mouse.h"
#include "input/mouse_view.h"
#include "lib/menu_rect_writer.h"
#include "platform/input/scripted_input.h"
#include "ui/named_rect_table.h"
#include "gamedata/gamedata_fixture.h"
#include "gamedata/key_bindings.h"
#include "gamedata/pad_layer.h"
#include "flow/save_files.h"
#include "flow/save_requests.h"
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
  // Runs frames until both buttons of the question have come in: the answer
  // is taken only then.
  bool RunToButtonsIn(int bound = 120) {
    auto in = [this](int i) {
      CConfMsgBtn& b = screen_->MessageWindow().Button(i);
      return b.IsMotion(1) || b.IsMotion(2);
    };
    for (int i = 0; i < bound && !(in(0) && in(1)); ++i) Frame();
    return in(0) && in(1);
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

// A lip-sync player of an opener that records what the reload asks of it.
struct RecordingLipSync : OptionsLipSyncHolder {
  std::string calls;
  void FreeTables() override { calls += "free "; }
  void Reset() override { calls += "reset "; }
  void LoadFromCat(const CatSlot*) override { calls += "load"; }
};

TEST_F(OptionsScreenTest, LeavingTheLanguagePageReloadsVoicesOnlyAfterAChange) {
  struct Case {
    const char* what;
    std::vector<ButtonMask> presses;  // left/right presses on the page
    int language;
    bool reloads;
  };
  const Case cases[] = {
      {"unchanged", {}, 0, false},
      {"changed", {kButtonRight}, 1, true},
      {"changed and back", {kButtonLeft, kButtonRight}, 0, false},
  };
  for (const Case& c : cases) {
    SetVoiceLanguage(0);
    RecordingLipSync lipSync;
    ASSERT_TRUE(screen_->Open(false, true, &lipSync));
    ASSERT_TRUE(RunTo(kConfigList));
    OpenPage(kConfigLanguage);
    EXPECT_EQ(screen_->GetValue(), 0) << c.what;
    for (ButtonMask b : c.presses) Frame(0, b);
    EXPECT_EQ(GetVoiceLanguage(), c.language) << c.what;
    EXPECT_EQ(screen_->GetValue(), c.language) << c.what;
    Frame(kButtonCircle);
    if (c.reloads) {
      EXPECT_EQ(screen_->GetState(), kConfigReloadingVoices) << c.what;
      ASSERT_TRUE(RunTo(kConfigList, 2000)) << c.what;
      EXPECT_EQ(lipSync.calls, "free reset load") << c.what;
    } else {
      EXPECT_EQ(screen_->GetState(), kConfigList) << c.what;
      EXPECT_EQ(lipSync.calls, "") << c.what;
    }
    // Leaving the page again without a change reloads nothing more.
    lipSync.calls.clear();
    OpenPage(kConfigLanguage);
    Frame(kButtonCircle);
    EXPECT_EQ(screen_->GetState(), kConfigList) << c.what;
    EXPECT_EQ(lipSync.calls, "") << c.what;
    screen_->ForceClose();
  }
}

TEST_F(OptionsScreenTest, LeavingTheScreenPageAppliesAChangedMode) {
  struct Case {
    const char* what;
    std::vector<ButtonMask> repeats;  // on the page, from the type row
    int type, size;
    bool requested;
    int width, height;  // of the request
  };
  // The display is 1366 wide: the borderless mode takes the largest size that fits.
  int fitting = 0;
  for (int i = 0; i < kWindowSizeCount; ++i)
    if (kWindowSizes[i].width <= 1366) fitting = i;
  const Case cases[] = {
      {"nothing changed", {}, 0, 5, false, 0, 0},
      {"size one smaller", {kButtonDown, kButtonLeft}, 0, 4, true, kWindowSizes[4].width, kWindowSizes[4].height},
      {"size wraps up",
       {kButtonDown, kButtonLeft, kButtonLeft, kButtonLeft, kButtonLeft, kButtonLeft, kButtonLeft},
       0,
       9,
       true,
       kWindowSizes[9].width,
       kWindowSizes[9].height},
      {"size changed and back", {kButtonDown, kButtonRight, kButtonLeft}, 0, 5, false, 0, 0},
      {"full screen", {kButtonRight}, 1, 5, true, GetProbedWidth(), GetProbedHeight()},
      {"borderless", {kButtonLeft}, 2, 5, true, kWindowSizes[fitting].width, kWindowSizes[fitting].height},
      // The size row is locked outside window mode: left and right only buzz.
      {"full screen, size locked",
       {kButtonRight, kButtonDown, kButtonLeft},
       1,
       5,
       true,
       GetProbedWidth(),
       GetProbedHeight()},
  };
  for (const Case& c : cases) {
    SetScreenType(kScreenTypeWindow);
    SetScreenSizeIndex(5);
    DisplayRecorder::requests.clear();
    OpenToList();
    OpenPage(kConfigScreen);
    for (ButtonMask b : c.repeats) Frame(0, b);
    EXPECT_EQ(GetScreenType(), c.type) << c.what;
    EXPECT_EQ(GetScreenSizeIndex(), c.size) << c.what;
    EXPECT_EQ(screen_->Panel().GetScreenType(), c.type) << c.what;
    Frame(kButtonCircle);
    if (!c.requested) {
      EXPECT_EQ(screen_->GetState(), kConfigList) << c.what;
      EXPECT_TRUE(DisplayRecorder::requests.empty()) << c.what;
    } else {
      EXPECT_EQ(screen_->GetState(), kConfigPage) << c.what;
      EXPECT_EQ(screen_->GetPage(), kConfigPageApplyScreen) << c.what;
      Frame();
      ASSERT_EQ(DisplayRecorder::requests.size(), 1u) << c.what;
      const DisplayModeRecord& r = DisplayRecorder::requests[0];
      EXPECT_EQ(r.screen_type, c.type) << c.what;
      EXPECT_EQ(r.width, c.width) << c.what;
      EXPECT_EQ(r.height, c.height) << c.what;
      // The list waits for the change.
      EXPECT_EQ(screen_->GetPage(), kConfigPageScreenWait) << c.what;
      Frame(0, kButtonDown);
      EXPECT_EQ(screen_->GetState(), kConfigPage) << c.what;
      ASSERT_TRUE(RunTo(kConfigList)) << c.what;
      EXPECT_EQ(DisplayRecorder::requests.size(), 1u) << c.what;
      // What was applied is the new starting point: leaving again asks nothing.
      OpenPage(kConfigScreen);
      Frame(kButtonCircle);
      EXPECT_EQ(screen_->GetState(), kConfigList) << c.what;
      EXPECT_EQ(DisplayRecorder::requests.size(), 1u) << c.what;
    }
    screen_->ForceClose();
  }
}

TEST_F(OptionsScreenTest, RestoringTheDefaults) {
  struct Case {
    const char* what;
    bool fromPause, online;
    bool yes;
    int bgm, language, type, size;
    bool requested;
    int state;  // after the question has closed and any mode change
  };
  const Case cases[] = {
      {"title, answered no", false, false, false, 20, 1, kScreenTypeFullScreen, 2, false, kConfigList},
      {"title, answered yes", false, false, true, 100, 0, kScreenTypeWindow, 5, true, kConfigReloadingVoices},
      // The room lists neither the language nor the screen: both are kept.
      {"room, answered yes", false, true, true, 100, 1, kScreenTypeFullScreen, 2, false, kConfigList},
      // The pause menu offline lists the screen, not the language.
      {"pause menu, answered yes", true, false, true, 100, 1, kScreenTypeWindow, 5, true, kConfigList},
  };
  for (const Case& c : cases) {
    SetBgmVolumeSetting(20);
    SetVoiceLanguage(1);
    SetScreenType(kScreenTypeFullScreen);
    SetScreenSizeIndex(2);
    SetBinding(0, 0, 44, kBindKeyboard);
    DisplayRecorder::requests.clear();
    screen_->SetFromPause(c.fromPause);
    OpenToList(c.online);
    OpenPage(kConfigDefaults);
    ASSERT_TRUE(screen_->MessageWindow().IsShown()) << c.what;
    EXPECT_EQ(screen_->MessageWindow().GetAnswer(), 0) << "the question opens on no";
    ASSERT_TRUE(RunToButtonsIn()) << c.what;
    if (c.yes) Frame(kButtonLeft);
    Frame(kButtonCross);
    for (int i = 0; i < 120 && screen_->GetState() == kConfigPage && screen_->GetPage() == kConfigDefaults; ++i)
      Frame();
    EXPECT_EQ(GetBgmVolumeSetting(), c.bgm) << c.what;
    EXPECT_EQ(GetVoiceLanguage(), c.language) << c.what;
    EXPECT_EQ(GetScreenType(), c.type) << c.what;
    EXPECT_EQ(GetScreenSizeIndex(), c.size) << c.what;
    EXPECT_EQ(GetBinding(0, 0, kBindKeyboard), c.yes ? 17 : 44) << c.what;
    for (int i = 0; i < 30 && screen_->GetState() == kConfigPage; ++i) Frame();
    EXPECT_EQ(DisplayRecorder::requests.size(), c.requested ? 1u : 0u) << c.what;
    if (c.requested) {
      EXPECT_EQ(DisplayRecorder::requests[0].width, kWindowSizes[5].width) << c.what;
      EXPECT_EQ(DisplayRecorder::requests[0].screen_type, kScreenTypeWindow) << c.what;
    }
    EXPECT_EQ(screen_->GetState(), c.state) << c.what;
    ASSERT_TRUE(RunTo(kConfigList, 2000)) << c.what;
    EXPECT_FALSE(screen_->Panel().IsModelVisible()) << c.what;
    screen_->ForceClose();
  }
}

// The pages driven by the keyboard, a pad and the pointer through the input
// layer and the named rectangles of screen 9 (a 1920 x 1080 window, so a
// client pixel is a pointer-space unit).
class OptionsInputTest : public OptionsScreenTest {
 protected:
  void SetUp() override {
    OptionsScreenTest::SetUp();
    PointerView view;
    view.clientWidth = view.backBufferWidth = view.displayModeWidth = 1920;
    view.clientHeight = view.backBufferHeight = view.displayModeHeight = 1080;
    OverridePointerView(&view);
    InputInit();
    MouseInit();
    auto rect = [](const char* name, float x, float y, float w, float h) {
      MenuRectEntry s;
      s.name = name;
      s.rect = MenuRect{x, y, w, h, 0, 0, {0, 0}};
      return s;
    };
    std::map<int, std::vector<MenuRectEntry>> screens;
    screens[9] = {
        rect("vol_bgm", 600, 300, 1000, 80),   rect("vol_se", 600, 400, 1000, 80), rect("bgm_vol", 700, 310, 800, 60),
        rect("bgm_min", 610, 310, 80, 60),     rect("bgm_max", 1510, 310, 80, 60), rect("se_vol", 700, 410, 800, 60),
        rect("bc_barbar", 1700, 200, 40, 600), rect("c_vols", 100, 100, 300, 50),  rect("c_vois", 100, 150, 300, 50)};
    bytes_ = WriteMenuRectFile(screens);
    words_.assign((bytes_.size() + 7) / 8, 0);
    std::memcpy(words_.data(), bytes_.data(), bytes_.size());
    GetNamedRectTable()->Init();
    ASSERT_TRUE(GetNamedRectTable()->Attach(words_.data(), bytes_.size(), "rects"));
    // Nothing else reads the pointer: no movement before the first frame.
    for (int i = 0; i < 2; ++i) PointerFrame(0, 0);
  }
  void TearDown() override {
    GetNamedRectTable()->Detach();
    in->ReleaseAllKeys();
    in->DisconnectPad();
    InputShutdown();
    OverridePointerView(nullptr);
    OptionsScreenTest::TearDown();
  }
  // One frame with the pointer at (x, y), the left button as given: input,
  // the screen, then the track that runs after the scenes.
  void PointerFrame(int x, int y, bool button = false) {
    in->SetMouseButton(0, button);
    SetPointerPosition(x, y);
    PollFrameInput(1.0f);
    Frame();
    GetNamedRectTable()->TrackPointer();
  }
  void Click(int x, int y) {
    PointerFrame(x, y, true);
    PointerFrame(x, y, false);
  }
  // One frame with the key held (or released) as the input layer sees it.
  void KeyFrame(int code, bool down) {
    in->SetKey(code, down);
    PollFrameInput(1.0f);
    Frame();
  }
  // One frame with a pad input held (-1: nothing): the left thumb's click
  // or the left stick pushed down.
  void PadPress(int input) {
    PadDeviceState pad;
    if (input == kPadInLeftThumb) pad.buttons = kPadLeftThumb;
    if (input == kPadInLeftDown) pad.thumbLY = -30000;
    in->ConnectPad(pad);
    PollFrameInput(1.0f);
    Frame();
  }
  // Runs frames until the message window has finished opening or closing.
  bool RunWindowTo(bool open, int bound = 120) {
    CConfMsgWin& w = screen_->MessageWindow();
    for (int i = 0; i < bound && (open ? !w.IsFullyOpen() : w.IsShown()); ++i) Frame();
    return open ? w.IsFullyOpen() : !w.IsShown();
  }
  // Runs frames while the screen is on `page` in its page state.
  bool RunPastPage(int page, int bound = 120) {
    for (int i = 0; i < bound && screen_->GetState() == kConfigPage && screen_->GetPage() == page; ++i) Frame();
    return !(screen_->GetState() == kConfigPage && screen_->GetPage() == page);
  }

  ScopedScriptedInput in;
  Bytes bytes_;
  std::vector<std::uint64_t> words_;
};

TEST_F(OptionsInputTest, PointerMovesTheListAndHoldsTheVolumeGauge) {
  OpenToList();
  // Hovering the second row moves the cursor; a click on it opens its page.
  PointerFrame(200, 170);
  PointerFrame(210, 170);
  EXPECT_EQ(screen_->GetCursor(), 1);
  Click(210, 170);
  EXPECT_EQ(screen_->GetPage(), kConfigVoices);
  Frame(kButtonCircle);
  PointerFrame(200, 120);
  PointerFrame(210, 120);
  ASSERT_EQ(screen_->GetCursor(), 0);
  Click(210, 120);
  ASSERT_EQ(screen_->GetPage(), kConfigVolume);

  // The gauge spans x 700 to 1500: the held fraction plus 0.005, in percent.
  struct Hold {
    int x;
    int volume;
  };
  const Hold holds[] = {{701, 0}, {900, 25}, {1100, 50}, {1298, 75}, {1499, 100}, {1100, 50}};
  for (const Hold& h : holds) {
    PointerFrame(h.x, 340, true);
    EXPECT_EQ(GetBgmVolumeSetting(), h.volume) << "held at x " << h.x;
    EXPECT_EQ(screen_->GetValue(), h.volume) << "held at x " << h.x;
    EXPECT_EQ(GetMovieVolumeSetting(), h.volume) << "held at x " << h.x;
  }
  PointerFrame(1100, 340, false);
  // The end buttons step by one; the row under the pointer takes them.
  Click(650, 340);
  EXPECT_EQ(GetBgmVolumeSetting(), 49);
  Click(1550, 340);
  Click(1550, 340);
  EXPECT_EQ(GetBgmVolumeSetting(), 51);
  // Moving onto the next row loads its value; holding its gauge sets it alone.
  SetSeVolumeSetting(10);
  PointerFrame(1100, 440);
  EXPECT_EQ(screen_->GetPageRow(), 1);
  EXPECT_EQ(screen_->GetValue(), 10);
  PointerFrame(1499, 440, true);
  EXPECT_EQ(GetSeVolumeSetting(), 100);
  EXPECT_EQ(GetBgmVolumeSetting(), 51);
}

TEST_F(OptionsInputTest, RebindingStoresAtOnceOrAsksAboutTheDuplicate) {
  constexpr int kKeyW = 17, kKeyS = 31, kKeyZ = 44;
  struct Case {
    const char* what;
    int listRow;  // row of the binding list (its action by KeyRowToAction)
    int column;
    int press;  // key code, or pad input for the pad column
    bool asked;
    ButtonMask answer;  // the duplicate question's input: right then confirm is yes
    int edited, other;  // the bindings of the edited row's action and of action 1 afterwards
  };
  const int action0 = ConfigScreen::KeyRowToAction(0);
  ASSERT_EQ(GetBinding(action0, 0, kBindKeyboard), kKeyW);
  ASSERT_EQ(GetBinding(1, 0, kBindKeyboard), kKeyS);
  const Case cases[] = {
      {"a free key", 0, 0, kKeyZ, false, 0, kKeyZ, kKeyS},
      {"the key it already has", 0, 0, kKeyW, false, 0, kKeyW, kKeyS},
      {"another action's key, answered yes", 0, 0, kKeyS, true, kButtonRight, kKeyS, kKeyW},
      {"another action's key, answered no", 0, 0, kKeyS, true, kButtonCross, kKeyW, kKeyS},
      {"another action's key, cancelled", 0, 0, kKeyS, true, kButtonCircle, kKeyW, kKeyS},
      {"a free pad input", 0, 1, kPadInLeftThumb, false, 0, kPadInLeftThumb, kPadInLeftDown},
      {"another action's pad input, answered yes", 0, 1, kPadInLeftDown, true, kButtonRight, kPadInLeftDown,
       kPadInLeftUp},
  };
  OpenToList();
  OpenPage(kConfigBindings);
  for (const Case& c : cases) {
    SetDefaultKeyBindings();
    SetDefaultPadBindings();
    const int device = c.column == 0 ? kBindKeyboard : kBindPad;
    if (screen_->GetValue() != c.column) Frame(0, kButtonRight);
    ASSERT_EQ(screen_->GetValue(), c.column) << c.what;
    ASSERT_EQ(screen_->GetPageRow(), c.listRow) << c.what;
    Frame(kButtonCross);
    ASSERT_EQ(screen_->GetPage(), kConfigPageKeyWait) << c.what;
    ASSERT_TRUE(RunWindowTo(true)) << c.what;
    EXPECT_FALSE(screen_->MessageWindow().Button(0).IsShown()) << "a prompt has no buttons";
    if (device == kBindKeyboard) {
      KeyFrame(c.press, true);
      KeyFrame(c.press, false);
    } else {
      PadPress(c.press);
      PadPress(-1);
    }
    ASSERT_NE(screen_->GetPage(), kConfigPageKeyWait) << c.what;
    if (c.asked) {
      EXPECT_EQ(screen_->GetConflictKey(), c.press) << c.what;
      EXPECT_EQ(screen_->GetConflictAction(), 1) << c.what;
      ASSERT_TRUE(RunPastPage(kConfigPageKeyPrompted)) << c.what;
      ASSERT_EQ(screen_->GetPage(), kConfigPageKeyDuplicate) << c.what;
      EXPECT_EQ(screen_->MessageWindow().GetAnswer(), 0) << "the question opens on no";
      ASSERT_TRUE(RunWindowTo(true)) << c.what;
      ASSERT_TRUE(RunToButtonsIn()) << c.what;
      Frame(c.answer);
      if (c.answer == kButtonRight) {
        EXPECT_EQ(screen_->MessageWindow().GetAnswer(), 1) << c.what;
        Frame(kButtonCross);
      }
    } else {
      EXPECT_EQ(screen_->GetConflictKey(), -1) << c.what;
      EXPECT_EQ(GetBinding(action0, 0, device), c.edited) << "stored as the key comes: " << c.what;
    }
    ASSERT_TRUE(RunWindowTo(false)) << c.what;
    for (int i = 0; i < 30 && screen_->GetPage() != kConfigBindings; ++i) Frame();
    ASSERT_EQ(screen_->GetPage(), kConfigBindings) << c.what;
    EXPECT_EQ(GetBinding(action0, 0, device), c.edited) << c.what;
    EXPECT_EQ(GetBinding(1, 0, device), c.other) << c.what;
    EXPECT_EQ(screen_->GetConflictKey(), -1) << c.what;
  }
  // Cancelling the prompt leaves the binding.
  SetDefaultKeyBindings();
  if (screen_->GetValue() != 0) Frame(0, kButtonRight);
  Frame(kButtonCross);
  ASSERT_TRUE(RunWindowTo(true));
  Frame(kButtonCircle);
  ASSERT_TRUE(RunWindowTo(false));
  for (int i = 0; i < 30 && screen_->GetPage() != kConfigBindings; ++i) Frame();
  EXPECT_EQ(screen_->GetPage(), kConfigBindings);
  EXPECT_EQ(GetBinding(action0, 0, kBindKeyboard), kKeyW);
}

TEST_F(OptionsInputTest, BindingListScrollsWithKeysAndTheBar) {
  OpenToList();
  OpenPage(kConfigBindings);
  struct Step {
    ButtonMask repeat;
    int row, top;
  };
  const Step steps[] = {
      {kButtonUp, 19, 12},
      {kButtonDown, 0, 0},
      {kButtonDown, 1, 0},
      {kButtonUp, 0, 0},
  };
  for (const Step& s : steps) {
    Frame(0, s.repeat);
    EXPECT_EQ(screen_->GetPageRow(), s.row);
    EXPECT_EQ(screen_->GetKeyListTop(), s.top);
  }
  for (int i = 0; i < 7; ++i) Frame(0, kButtonDown);
  EXPECT_EQ(screen_->GetKeyListTop(), 0) << "row 7 is the last visible one";
  Frame(0, kButtonDown);
  EXPECT_EQ(screen_->GetPageRow(), 8);
  EXPECT_EQ(screen_->GetKeyListTop(), 1);
  for (int i = 0; i < 8; ++i) Frame(0, kButtonUp);
  EXPECT_EQ(screen_->GetPageRow(), 0);
  EXPECT_EQ(screen_->GetKeyListTop(), 0);
  // The bar spans y 200 to 800: the top is (held fraction + 0.009) * 12 and
  // the row moves with it.
  struct Drag {
    int y;
    int top, row;
  };
  const Drag drags[] = {{500, 6, 6}, {201, 0, 0}, {799, 12, 12}, {350, 3, 3}};
  for (const Drag& d : drags) {
    PointerFrame(1720, d.y, true);
    EXPECT_EQ(screen_->GetKeyListTop(), d.top) << "held at y " << d.y;
    EXPECT_EQ(screen_->GetPageRow(), d.row) << "held at y " << d.y;
    EXPECT_EQ(screen_->Panel().GetKeyScrollTop(), d.top) << "held at y " << d.y;
  }
  PointerFrame(1720, 350, false);
  // The eight visible rows show the actions from the top on.
  for (int i = 0; i < ConfigScreen::kKeyRowsVisible; ++i) {
    const int key = GetBinding(ConfigScreen::KeyRowToAction(3 + i), 0, kBindKeyboard);
    EXPECT_STREQ(screen_->Panel().GetKeyText(i, 0), SystemTextByKey("KEY_NAME", GetKeyTableIndex(key))) << i;
  }
  Frame(kButtonCircle);
  EXPECT_EQ(screen_->GetState(), kConfigList);
  EXPECT_FALSE(screen_->Panel().IsKeyScrollBarShown());
}

}  // namespace
