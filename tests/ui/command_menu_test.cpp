#include "ui/command_menu.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "input/input.h"
#include "ui/common_ui.h"
#include "ui/demo_ui_data.h"
#include "ui/page_widgets.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"
#include "ui_data.h"

namespace {

// A command list that records what the menu asks of it.
class FakeList : public CommandListUi {
 public:
  void Build() override { ++builds; }
  void PlayLoop() override { listState = kOpen; }
  void SetPage(int oldPage, int newPage) override { pages.push_back({oldPage, newPage}); }
  bool ArrowPos(Vec4& out, int side) const override {
    out = Vec4(100.0f, side == 0 ? 120.0f : -120.0f, 0.0f, 1.0f);
    return true;
  }
  bool CursorPos(Vec4& out, int side) const override {
    out = Vec4(side == 0 ? -10.0f : 10.0f, 0.0f, 0.0f, 1.0f);
    return true;
  }
  void SetCharaNameTex(int chara) override { nameChara = chara; }
  void SetCommandTex(int chara, const CTexture* set) override {
    texChara = chara;
    shown = set;
    ++texCalls;
  }
  int GetListState() const override { return listState; }
  void Forget() {
    listState = kClosed;
    pages.clear();
    nameChara = texChara = -100;
    texCalls = 0;
    shown = nullptr;
  }

  int builds = 0;
  int listState = kClosed;
  std::vector<std::pair<int, int>> pages;
  int nameChara = -100, texChara = -100, texCalls = 0;
  const CTexture* shown = nullptr;
};

FakeList g_list;

struct World {
  int setupChara = 0;
  int next = 0, prev = 0, toggles = 0;
  bool previewReady = true;
  int localChara = -1;
  std::uint32_t pad = 0;
  const char* name = "Hero";
};
World* g_world = nullptr;

const CommandMenuHooks kHooks{
    .commandList = [] { return static_cast<CommandListUi*>(&g_list); },
    .currentChara = [] { return g_world->setupChara; },
    .nextChara =
        [] {
          ++g_world->next;
          ++g_world->setupChara;
        },
    .prevChara =
        [] {
          ++g_world->prev;
          --g_world->setupChara;
        },
    .toggleTransform =
        [] {
          ++g_world->toggles;
          g_world->setupChara += 14;
        },
    .isPreviewCharaReady = [] { return g_world->previewReady; },
    .localPlayerChara = [] { return g_world->localChara; },
    .charaNameText = [](int) { return g_world->name; },
    .padTrigger =
        [] {
          const std::uint32_t p = g_world->pad;
          g_world->pad = 0;
          return p;
        },
};

// The menu on the demo's common archive and a few characters' pictures:
// 3, 13 and 15 have files, 4 has none.
class CommandMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device.ok());
    g_world = &world;
    g_list.Forget();
    previous_ = SetCommandMenuHooks(&kHooks);
    UiGroupSetup();
    data.Add("UI", "COMMON", "ui/common.cat", demo_ui::Archive("common.cat"));
    for (const char* name : {"COMMAND_n03", "COMMAND_n13", "COMMAND_g01"})
      data.Add("UI_TEX", "TEXTURE", name, std::string("ui/") + name + ".tex",
               GreyTexturePack({{4, 4}, {4, 4}, {4, 4}, {4, 4}}));
    ASSERT_TRUE(data.Publish());
    LoadCommonUiAsset();
    ASSERT_TRUE(WaitLoaderIdle());
    SetupUiCamera();
    GetHelpWinUi()->Init();
    menu = GetCommandMenu();
    menu->Init();
    menu->Load();
    SetInputLock(false);
  }
  void TearDown() override {
    menu->Release();
    SetInputLock(false);
    GetHelpWinUi()->Release();
    ReleaseUiCamera();
    WaitLoaderIdle();
    UiGroupTeardown();
    SetCommandMenuHooks(previous_);
    g_world = nullptr;
  }
  // Frames of the owner screen until the menu leaves the picture load.
  ::testing::AssertionResult RunUntilLoaded() {
    for (int i = 0; i < 20000; ++i) {
      menu->Control();
      menu->Update(1.0f);
      if (!menu->IsLoadingPictures()) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return ::testing::AssertionFailure() << "the pictures never loaded";
  }
  // Opened outside a quest with character `chara`'s pictures in place, taking input.
  void OpenLoaded(int chara) {
    world.setupChara = chara;
    ASSERT_TRUE(menu->Open(chara, false));
    ASSERT_TRUE(RunUntilLoaded());
    menu->Control();  // opening -> input
    ASSERT_EQ(menu->GetState(), CommandMenu::kInput);
  }
  void Press(std::uint32_t buttons) {
    world.pad = buttons;
    menu->Control();
  }

  RecordingDevice device;
  UiDataRoot data;
  World world;
  CommandMenu* menu = nullptr;
  const CommandMenuHooks* previous_ = nullptr;
};

// Characters 0-13 use "COMMAND_n", the other forms "COMMAND_g" less 14; a
// character without an entry loads nothing, not the file before it.
TEST_F(CommandMenuTest, EachCharacterLoadsItsOwnPicturesIntoTheSetNotShown) {
  struct Case {
    int chara;
    const char* path;  // empty: no entry
  };
  const Case cases[] = {{3, "ui/COMMAND_n03.tex"}, {13, "ui/COMMAND_n13.tex"}, {15, "ui/COMMAND_g01.tex"}, {4, ""}};
  menu->Open(cases[0].chara, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chara);
    world.localChara = c.chara;
    const CTexture* before = menu->GetCurrentSet();
    menu->Control();  // the in-quest menu follows the local player's character
    ASSERT_TRUE(menu->IsLoadingPictures());
    EXPECT_EQ(menu->GetChara(), c.chara);
    EXPECT_EQ(g_list.nameChara, c.chara) << "the name picture changes at once";
    const std::string path = menu->GetPicturePath();
    EXPECT_EQ(path.size() >= std::strlen(c.path) ? path.substr(path.size() - std::strlen(c.path)) : path, c.path);
    EXPECT_EQ(path.empty(), !*c.path);
    ASSERT_TRUE(RunUntilLoaded());
    EXPECT_EQ(menu->GetState(), CommandMenu::kInput);
    EXPECT_NE(menu->GetCurrentSet(), before) << "loaded into the other set";
    EXPECT_EQ(menu->GetCurrentSet()->GetCount(), *c.path ? 4 : 0);
    EXPECT_EQ(g_list.shown, menu->GetCurrentSet());
    EXPECT_EQ(g_list.texChara, c.chara);
    EXPECT_EQ(before->GetCount(), 0) << "the set shown before is released";
  }
}

// The sets swap only once the queue is idle and five frames have passed; the
// list shows no pictures meanwhile, and the menu is not drawn.
TEST_F(CommandMenuTest, PicturesSwapAfterFiveFramesWithTheQueueIdle) {
  world.setupChara = 3;
  menu->Open(3, false);
  EXPECT_EQ(menu->GetState(), CommandMenu::kLoadingPictures);
  SetLoadQueueHeld(true);
  menu->Control();  // the load is queued
  EXPECT_EQ(g_list.shown, nullptr);
  for (int i = 0; i < 8; ++i) menu->Control();
  EXPECT_TRUE(menu->IsLoadingPictures()) << "the queue is not idle";
  SetLoadQueueHeld(false);
  ASSERT_TRUE(WaitLoaderIdle());
  menu->Control();
  EXPECT_FALSE(menu->IsLoadingPictures());
  EXPECT_EQ(menu->GetCurrentSet()->GetCount(), 4);

  // Idle at once, still five frames.
  world.localChara = 13;
  menu->Close();
  menu->Control();
  menu->Open(13, true);
  int frames = 0;
  while (menu->IsLoadingPictures() && frames < 100) {
    menu->Control();
    ++frames;
    if (frames < 6) {
      ASSERT_TRUE(WaitLoaderIdle());
    }
  }
  EXPECT_EQ(frames, 6) << "one frame to queue, five to wait";
}

// One button a frame, checked in order: cancel, R1, L1, the character
// buttons, then up and down (the page wraps).
TEST_F(CommandMenuTest, OneButtonAFrameInItsOrder) {
  using M = CommandMenu;
  struct Case {
    const char* what;
    bool inQuest;
    std::uint32_t buttons;
    int state;  // after the frame
    int page;
    int exitFlag;
    int flashes;  // page-arrow flashes (left -1, right +1)
    int charaSteps;
  };
  const Case cases[] = {
      {"up on page 0", false, M::kUp, M::kInput, 2, 0, 0, 0},
      {"down on page 0", false, M::kDown, M::kInput, 1, 0, 0, 0},
      {"up and down", false, M::kUp | M::kDown, M::kInput, 2, 0, 0, 0},
      {"circle", false, M::kCircle | M::kUp, M::kClosed, 0, 1, 0, 0},
      {"R1", false, M::kR1 | M::kL1 | M::kUp, M::kClosed, 0, 1, 1, 0},
      {"L1", false, M::kL1 | M::kRight, M::kClosed, 0, 0, -1, 0},
      {"right and up", false, M::kRight | M::kUp, M::kLoadingPictures, 0, 0, 0, 1},
      {"triangle", false, M::kTriangle | M::kDown, M::kLoadingPictures, 0, 0, 0, 1},
      {"circle in a quest", true, M::kCircle, M::kClosing, 0, 0, 0, 0},
      {"R1 in a quest", true, M::kR1, M::kInput, 0, 0, 0, 0},
      {"right in a quest", true, M::kRight | M::kDown, M::kInput, 1, 0, 0, 0},
      {"nothing", false, 0, M::kInput, 0, 0, 0, 0},
  };
  CPageYazirusi arrows;
  arrows.Init();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world = World{};
    g_list.Forget();
    world.setupChara = 3;
    world.localChara = 3;
    menu->Init();
    menu->Open(3, c.inQuest);
    ASSERT_TRUE(RunUntilLoaded());
    menu->Control();
    g_list.SetPageArrows(&arrows);
    arrows.Close();
    const int before = arrows.GetState();
    Press(c.buttons);
    EXPECT_EQ(menu->GetState(), c.state);
    EXPECT_EQ(menu->GetPage(), c.page);
    EXPECT_EQ(menu->GetExitFlag(), c.exitFlag != 0);
    EXPECT_EQ(world.next + world.toggles, c.charaSteps);
    if (c.flashes) {
      EXPECT_EQ(arrows.GetState(), CPageYazirusi::kFlashing);
      EXPECT_EQ(arrows.GetPlayingName(), NameHash(c.flashes < 0 ? "SETUP_PAGE_YAZI_LEFT_ON" : "SETUP_PAGE_RIGHT_ON"));
    } else {
      EXPECT_EQ(arrows.GetState(), before);
    }
    if (c.page != 0) {
      ASSERT_EQ(g_list.pages.size(), 1u);
      EXPECT_EQ(g_list.pages[0], std::make_pair(0, c.page));
    }
    menu->Close();
    menu->Control();
    RunUntilLoaded();
  }
  // Down from the last page wraps to the first.
  world = World{};
  g_list.Forget();
  world.setupChara = 3;
  menu->Init();
  OpenLoaded(3);
  for (int p : {1, 2, 0}) {
    Press(M::kDown);
    EXPECT_EQ(menu->GetPage(), p);
  }
}

// The character buttons step the setup screen and load its new character.
TEST_F(CommandMenuTest, CharacterButtonsStepTheSetupScreenAndLoadItsCharacter) {
  OpenLoaded(13);
  Press(CommandMenu::kTriangle);
  EXPECT_EQ(world.setupChara, 27);
  EXPECT_EQ(menu->GetChara(), 27);
  ASSERT_TRUE(RunUntilLoaded());
  EXPECT_EQ(menu->GetCurrentSet()->GetCount(), 0) << "27 has no pictures";
  world.setupChara = 14;
  Press(CommandMenu::kRight);
  EXPECT_EQ(menu->GetChara(), 15);
  ASSERT_TRUE(RunUntilLoaded());
  EXPECT_EQ(menu->GetCurrentSet()->GetCount(), 4);
  ASSERT_NE(GetHelpWinUi()->GetText(1), nullptr);
  EXPECT_EQ(std::string(GetHelpWinUi()->GetText(1)).rfind("Hero", 0), 0u) << "the name, then the table's line";
}

// Input waits for the list to be open and, in the setup screen, for the
// preview character.
TEST_F(CommandMenuTest, InputWaitsForTheListAndThePreviewCharacter) {
  OpenLoaded(3);
  world.previewReady = false;
  Press(CommandMenu::kDown);
  EXPECT_EQ(menu->GetPage(), 0);
  world.previewReady = true;
  g_list.listState = CommandListUi::kOpening;
  Press(CommandMenu::kDown);
  EXPECT_EQ(menu->GetPage(), 0);
  g_list.listState = CommandListUi::kOpen;
  Press(CommandMenu::kDown);
  EXPECT_EQ(menu->GetPage(), 1);
}

// A menu closed while its pictures load finishes the load on later Control
// calls and ends closed; a release meanwhile drops the load.
TEST_F(CommandMenuTest, ClosingWhileLoadingFinishesTheLoadAndEndsClosed) {
  world.setupChara = 3;
  menu->Open(3, false);
  menu->Control();  // queued
  menu->Close();
  EXPECT_FALSE(menu->IsOpen());
  EXPECT_TRUE(menu->IsLoadingPictures());
  ASSERT_TRUE(RunUntilLoaded());
  EXPECT_TRUE(menu->IsClosed());
  EXPECT_EQ(menu->GetCurrentSet()->GetCount(), 4);
  EXPECT_EQ(g_list.shown, menu->GetCurrentSet());

  // Reopened while loading: the load keeps its step and the menu then takes input.
  world.localChara = 13;
  menu->Open(3, true);
  menu->Control();
  ASSERT_TRUE(menu->IsLoadingPictures());
  menu->Close();
  menu->Open(13, true);
  EXPECT_TRUE(menu->IsLoadingPictures());
  ASSERT_TRUE(RunUntilLoaded());
  EXPECT_EQ(menu->GetState(), CommandMenu::kInput);

  world.localChara = 15;
  SetLoadQueueHeld(true);
  menu->Control();
  menu->Control();
  menu->Release();
  SetLoadQueueHeld(false);
  EXPECT_TRUE(LoaderIdle()) << "the release dropped the queued load";
  EXPECT_TRUE(menu->IsClosed());
}

// The lock that held before the menu opened holds again after it closed;
// the menu itself runs unlocked.
TEST_F(CommandMenuTest, TheInputLockBeforeOpeningIsBackAfterClosing) {
  for (bool locked : {true, false}) {
    SCOPED_TRACE(locked);
    SetInputLock(locked);
    OpenLoaded(3);
    EXPECT_FALSE(IsInputLocked());
    menu->Close();
    EXPECT_EQ(IsInputLocked(), locked);
    menu->Control();
    EXPECT_TRUE(menu->IsClosed());
    SetInputLock(!locked);
    menu->Close();  // nothing saved any more
    EXPECT_EQ(IsInputLocked(), !locked);
  }
}

// The help line: the character's name and the table's line, cut to 63
// bytes without splitting a double-byte character.
TEST_F(CommandMenuTest, TheHelpLineIsCutAtACharacterBoundary) {
  std::string longName;
  for (int i = 0; i < 40; ++i) longName += "\x82\xa0";
  world.name = longName.c_str();
  OpenLoaded(3);
  EXPECT_EQ(std::strlen(menu->GetHelpText()), 62u);
  EXPECT_EQ(std::string(menu->GetHelpText()), longName.substr(0, 62));
  EXPECT_STREQ(GetHelpWinUi()->GetText(1), menu->GetHelpText());
}

}  // namespace
