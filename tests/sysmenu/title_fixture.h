#pragma once
// The title menu and scene without a device: widgets without layouts (every
// motion has ended at once), sounds recorded instead of played, the save flow
// on a temporary save folder with a slot screen the test answers, and the
// notify window answered by the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/file_table.h"
#include "core/thread.h"
#include "flow/addon_mount.h"
#include "flow/addon_notice.h"
#include "gamedata/gamedata_fixture.h"
#include "gamedata/pad_layer.h"
#include "gamedata/runtime_area.h"
#include "flow/save_files.h"
#include "flow/save_requests.h"
#include "gamedata/text_tables.h"
#include "lib/gamedata_tables.h"
#include "support/notify_script.h"
#include "support/temp_dir.h"
#include "sysmenu/save_load_screen.h"
#include "sysmenu/title_menu.h"

// What the title played, in order: "bgm <name>", "stop bgm", "se <cue>",
// "voice <row>", "stop voice".
struct TitleSoundLog {
  static inline std::vector<std::string> events;
  static inline bool bgmPlaying = false;
  static inline bool voiceFinished = true;
  static void Reset() {
    events.clear();
    bgmPlaying = false;
    voiceFinished = true;
  }
  static void Add(const char* what, int n) { events.push_back(what + std::string(" ") + std::to_string(n)); }
  static const TitleSoundOps* Ops() {
    static const TitleSoundOps ops{[](const char* name, std::int32_t) {
                                     events.push_back(std::string("bgm ") + name);
                                     return 1;
                                   },
                                   [](const char*, std::int32_t) {
                                     events.push_back("stop bgm");
                                     return 1;
                                   },
                                   [] { return bgmPlaying; },
                                   [](int cue) {
                                     Add("se", cue);
                                     return 1;
                                   },
                                   [](int row) {
                                     Add("voice", row);
                                     return 1;
                                   },
                                   [] { return voiceFinished; },
                                   [] { events.push_back("stop voice"); }};
    return &ops;
  }
  static int Count(const std::string& event) {
    int n = 0;
    for (const std::string& e : events) n += e == event;
    return n;
  }
};

// The slot screen as the save flow sees it, answered by the test: it closes
// at once with the slot the test chose (-1: cancelled).
struct TitleSlotChooser {
  static inline int chosen = -1;
  static inline int mode = -1;
  static const SaveLoadScreenOps* Ops() {
    static const SaveLoadScreenOps ops{[](int m) { mode = m; }, [](const SaveSlotInfo*, int) { return true; },
                                       [] { return true; }, [](const SaveSlotInfo*, int) {}, [] { return chosen; }};
    return &ops;
  }
};

class TitleTest : public GameDataTest {
 protected:
  static constexpr const char* kVars =
      "bit 1 n02Cos02_03 0\n"
      "bit 1 supchr06 0\n"
      "bit 1 n09Wep00_04 0\n"
      "bit 1 n03Wep00_00 1\n"
      "bit 1 n03Wep01_00 0\n"
      "bit 1 n03Cos00_00 1\n"
      "bit 1 n03Cos01_00 0\n"
      "bit 1 GET_ACCE000 0\n";

  void SetUp() override {
    GameDataTest::SetUp();
    InstallVars(kVars);
    ResetPadLayer();
    InitTextTables();
    texts_ = BuildTextTable({{"LOAD_FAILED", "The save data could not be read."}});
    ASSERT_TRUE(InstallTextTable(kTextSystem, texts_.data(), static_cast<int>(texts_.size())));
    help_ = BuildTextTable({{"TITLE_HELP", "help"},
                            {"TITLE_MENU", "story"},
                            {"TITLE_MENU", "multi"},
                            {"TITLE_MENU", "gallery"},
                            {"TITLE_MENU", "add-ons"},
                            {"TITLE_MENU", "options"},
                            {"TITLE_MENU", "end"},
                            {"TITLE_MULTI_MENU", "-"},
                            {"TITLE_MULTI_MENU", "net"},
                            {"TITLE_MULTI_MENU", "rank"},
                            {"DLC_CONTENTS", "costume"},
                            {"DLC_CONTENTS", "support"},
                            {"DLC_CONTENTS", "weapon"},
                            {"DLC_CONTENTS", "not installed"}});
    ASSERT_TRUE(InstallTextTable(kTextHelp, help_.data(), static_cast<int>(help_.size())));
    TitleSoundLog::Reset();
    SetTitleSoundOps(TitleSoundLog::Ops());
    SetTitleCursors(0, 0, 0);
    AddOnMountReset();
    AddOnStateReset();
    WorkerPoolStart();
    dir_ = std::make_unique<ScopedTempDir>();
    std::filesystem::create_directories(std::filesystem::path(dir_->path()) / "savedata");
    ResetSaveSteps();
    FileTableInit();
    TitleSlotChooser::chosen = -1;
    TitleSlotChooser::mode = -1;
    SetSaveLoadScreenOps(TitleSlotChooser::Ops());
  }
  void TearDown() override {
    GetTitleMenu()->Release();
    SetSaveLoadScreenOps(&kSaveLoadScreenOps);
    FileTableShutdown();
    dir_.reset();
    WorkerPoolStop();
    AddOnStateRelease();
    AddOnMountReset();
    SetTitleSoundOps(nullptr);
    ClearTextTables();
    ResetPadLayer();
    GameDataTest::TearDown();
  }

  std::filesystem::path SlotPath(int slot) const {
    char name[32];
    GetSaveFileName(slot, name, sizeof name);
    return std::filesystem::path(dir_->path()) / "savedata" / name;
  }
  // Writes the current game record into a slot through the save flow.
  void SaveIntoSlot(int slot) {
    SetCurrentSlot(slot);
    StartGameSave();
    int result = kSaveBusy;
    for (int i = 0; i < 2000 && result == kSaveBusy; ++i) result = PollSaveStep();
    EndSaveStep();
    ASSERT_EQ(result, kSaveDone);
    SetCurrentSlot(-1);
  }
  void WriteBytes(int slot, const std::string& bytes) { std::ofstream(SlotPath(slot), std::ios::binary) << bytes; }
  std::string ReadBytes(int slot) const {
    std::ifstream in(SlotPath(slot), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // One frame of the menu with these newly pressed and repeating buttons, as
  // the title scene and the system overlay run it.
  void Frame(ButtonMask pressed = 0, ButtonMask repeat = 0) {
    GetPadState()->pressed = pressed;
    GetPadState()->repeat = repeat;
    menu_.Step();
    menu_.Update(1.0f);
    GetPadState()->pressed = 0;
    GetPadState()->repeat = 0;
    AddOnNoticeUpdate();
    notify_.Tick(notifyButtons_);
  }
  // Runs frames until the menu leaves `state` (bounded); false if it never does.
  bool RunWhile(int state, int limit = 3000) {
    for (int i = 0; i < limit && menu_.GetState() == state; ++i) Frame();
    return menu_.GetState() != state;
  }
  // Init, load without a cat and open the menu, then run it to the main menu.
  void OpenToMain() {
    menu_.Init();
    menu_.Load(nullptr);
    ASSERT_TRUE(menu_.Open());
    for (int i = 0; i < 5 && menu_.GetState() != TitleMenu::kMain; ++i) Frame();
    ASSERT_EQ(menu_.GetState(), TitleMenu::kMain);
  }
  // Moves the main cursor to `entry` with the down key and confirms it.
  void Confirm(int entry) {
    while (GetTitleMainCursor() != entry) Frame(0, kButtonDown);
    Frame(kButtonCross);
  }

  TitleMenu& menu_ = *GetTitleMenu();
  NotifyScript notify_;
  ButtonMask notifyButtons_ = 0;
  std::vector<uint8_t> texts_;
  std::vector<uint8_t> help_;
  std::unique_ptr<ScopedTempDir> dir_;
};
