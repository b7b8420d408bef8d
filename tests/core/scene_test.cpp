/*
 * Tests the scene flow at its single steps, and the loading icon's counter. RequestScene stores a
 * pending scene, SceneSwitch ends the old scene and starts the new one as a child of the manager
 * task, and AdvanceBootChain turns that child's signal, or its absence, into the next request. One
 * test runs real frames on the frame threads; the other scene tests call the steps directly. The
 * pending scene, the scene parameters and the task pool are shared by the process, so the tests
 * reset what they touch.
 */
#include "core/scene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/config.h"
#include "asset/scene_loader_task.h"
#include "core/task.h"
#include "sysmenu/now_loading_screen.h"
#include "sysmenu/title_scene.h"

namespace {

TEST(SceneFlow, RootManagerLoaderOverlayAndBootOverFrames) {
  StartFrameThreads();
  SetFrameDrawEnabled(1);
  CreateRootSceneTask();
  EXPECT_EQ(GetPendingScene(), 0);
  std::vector<int> scenes;
  for (int frame = 0; frame < 4; ++frame) {
    RunFrame();
    scenes.push_back(GetCurrentScene());
  }
  // The root sets up in frame 1, the manager starts the boot scene in frame 2,
  // and the boot stays while it loads (the whole road to the title runs in the
  // whole-game tests, with data to load).
  EXPECT_EQ(scenes, (std::vector<int>{0, 1, 1, 1}));

  // Manager, loader and overlay are siblings under the root in this order. The running scene hangs
  // below the manager, and the scene's own tasks below the scene.
  CTask* root = GetRootTask();
  CTask* manager = root->GetFirstChild();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager, GetSceneManagerTask());
  CTask* loader = manager->GetNextSibling();
  EXPECT_EQ(loader, GetLoaderTask());
  CTask* overlay = loader->GetNextSibling();
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->GetPriority(), kSystemTaskPriority);
  EXPECT_EQ(overlay->GetNextSibling(), nullptr);
  CTask* boot = manager->GetFirstChild();
  ASSERT_NE(boot, nullptr);
  EXPECT_EQ(boot->GetNextSibling(), nullptr);
  EXPECT_NE(boot->GetFirstChild(), nullptr);  // the name-table task

  // Killing the root frees the whole tree, so a count above 0 would mean a task outside it. The
  // threads are stopped only after that.
  KillRootTask();
  EXPECT_EQ(TaskPoolUsedCount(), 0);
  StopFrameThreads();
}

// A manager with the given scene running, as the switch leaves it.
CTask* ManagerRunning(int32_t scene) {
  // Clears what an earlier case left in the pool; manager pointers from before this call must not
  // be used again.
  TaskPoolReset();
  CreateRootSceneTask();
  CTask* root = GetRootTask();
  // A bare task stands in for the manager. It has no callbacks and no frame is run, so only the
  // test's own calls move the scene.
  CTask* manager = StartTask(root, nullptr, nullptr);
  RequestScene(scene);
  SceneSwitch(manager);
  EXPECT_EQ(GetCurrentScene(), scene);
  // The switch uses the request up; AdvanceBootChain can then be checked by what it leaves
  // pending.
  EXPECT_FALSE(IsSceneRequestPending());
  return manager;
}

TEST(SceneSwitch, NextSceneRules) {
  // kNone and kChildGone both leave the signal at 0; they differ in whether the scene's task still
  // exists, which matters for the boot scene.
  enum Signal { kNone, kFromChild, kChildGone };
  struct Case {
    int32_t current;
    Signal how;
    // From the title this is the number of the scene to go to. From the other scenes 1 only says
    // that they are done.
    int32_t signal;
    int32_t next;  // -1: no request
  };
  const Case cases[] = {
      {kSceneBoot, kFromChild, 1, kSceneLogo},
      {kSceneBoot, kNone, 0, kSceneRequestNone},  // still booting
      {kSceneBoot, kChildGone, 0, kSceneLogo},    // ended by killing itself
      {kSceneLogo, kFromChild, 1, kSceneOpeningMovie},
      {kSceneLogo, kNone, 0, kSceneRequestNone},
      {kSceneTitle, kFromChild, kSceneGallery, kSceneGallery},
      {kSceneTitle, kFromChild, kSceneGameEnd, kSceneGameEnd},
      {kSceneTitle, kNone, 0, kSceneRequestNone},
      {kSceneStory, kFromChild, 1, kSceneTitle},
      {kSceneStory, kChildGone, 0, kSceneRequestNone},  // only the boot scene may vanish
      {kSceneMultiplayer, kFromChild, 1, kSceneTitle},
      {kSceneOnlineRanking, kFromChild, 1, kSceneTitle},
      {kSceneGallery, kFromChild, 1, kSceneTitle},
      {kSceneOpeningMovie, kFromChild, 1, kSceneTitle},
      {kSceneEndingMovie, kFromChild, 1, kSceneTitle},
      {kSceneEndingMovie, kNone, 0, kSceneRequestNone},
      {kSceneGameEnd, kNone, 0, kSceneTitle},  // every frame, signal or not
  };
  for (const Case& c : cases) {
    CTask* manager = ManagerRunning(c.current);
    // Null for the game-end scene, which starts no task; its case uses kNone, so the pointer is
    // not used there.
    CTask* scene = manager->GetFirstChild();
    if (c.how == kChildGone && scene) scene->Kill();
    if (c.how == kFromChild) {
      ASSERT_NE(scene, nullptr) << c.current;
      scene->SignalParent(c.signal);
    }
    AdvanceBootChain(manager);
    EXPECT_EQ(GetPendingScene(), c.next) << "scene " << c.current << " signal " << c.signal;
    if (c.next != kSceneRequestNone) {
      // A signal left standing after its request would be read again as the answer of the scene
      // started next.
      EXPECT_EQ(manager->GetChildSignal(), 0) << c.current;
    }
  }
  TaskPoolReset();
}

// Whole-game tests enter a scene right after the boot's loading; only the
// boot's own hand-over changes, and it comes back to the logo when reset.
TEST(SceneSwitch, TheBootHandsOverToTheSceneNamedForIt) {
  // This setting is not part of the task pool: it survives the pool reset in ManagerRunning, so
  // the test has to put the logo back itself before it ends.
  SetSceneAfterBoot(kSceneTitle);
  CTask* manager = ManagerRunning(kSceneBoot);
  manager->GetFirstChild()->SignalParent(1);
  AdvanceBootChain(manager);
  EXPECT_EQ(GetPendingScene(), kSceneTitle);
  SceneSwitch(manager);
  EXPECT_EQ(GetCurrentScene(), kSceneTitle);
  EXPECT_NE(manager->GetFirstChild(), nullptr) << "started from the scene table";

  manager = ManagerRunning(kSceneLogo);
  manager->GetFirstChild()->SignalParent(1);
  AdvanceBootChain(manager);
  EXPECT_EQ(GetPendingScene(), kSceneOpeningMovie) << "the logo's own rule stays";

  SetSceneAfterBoot(kSceneLogo);
  manager = ManagerRunning(kSceneBoot);
  manager->GetFirstChild()->SignalParent(1);
  AdvanceBootChain(manager);
  EXPECT_EQ(GetPendingScene(), kSceneLogo);
  TaskPoolReset();
}

TEST(SceneSwitch, UnknownRequestKillsTheSceneAndAsksForTheLogo) {
  for (int32_t bad : {0, 11, -5}) {
    CTask* manager = ManagerRunning(kSceneStory);
    ASSERT_NE(manager->GetFirstChild(), nullptr);
    RequestScene(bad);
    SceneSwitch(manager);
    // Recovery takes two switches. The first kills the old scene, leaves the current number as it
    // was and replaces the bad request with the logo; the second starts the logo.
    EXPECT_EQ(manager->GetFirstChild(), nullptr) << bad;
    EXPECT_EQ(GetCurrentScene(), kSceneStory);
    EXPECT_EQ(GetPendingScene(), kSceneLogo);
    SceneSwitch(manager);
    EXPECT_EQ(GetCurrentScene(), kSceneLogo);
    EXPECT_NE(manager->GetFirstChild(), nullptr);
  }
  TaskPoolReset();
}

TEST(SceneSwitch, GameEndRequestsTheQuitAndParametersGoToLogoAndTitle) {
  // The quit request outlives a test. It is cleared first so that an old one cannot satisfy the
  // check, and again afterwards so that later tests do not see it.
  ClearQuitRequest();
  CTask* manager = ManagerRunning(kSceneGameEnd);
  EXPECT_TRUE(IsQuitRequested());
  ClearQuitRequest();
  EXPECT_EQ(manager->GetFirstChild(), nullptr);

  for (int32_t scene : {kSceneLogo, kSceneTitle}) {
    auto* params = static_cast<unsigned char*>(GetSceneParams());
    // Adding the scene number gives each round its own pattern, so bytes left from the logo cannot
    // pass for the title's. The block must be filled before SceneSwitch, which hands the bytes to
    // the new task and then zeroes the block.
    for (int i = 0; i < kTaskParamBytes; ++i) params[i] = static_cast<unsigned char>(i + scene);
    RequestScene(scene);
    SceneSwitch(manager);
    CTask* started = manager->GetFirstChild();
    ASSERT_NE(started, nullptr);
    const auto* got = static_cast<const unsigned char*>(started->GetParams());
    for (int i = 0; i < kTaskParamBytes; ++i) ASSERT_EQ(got[i], i + scene) << scene << " byte " << i;
    for (int i = 0; i < kTaskParamBytes; ++i) ASSERT_EQ(params[i], 0) << "cleared after the switch";
  }
  // Scenes started with StartTask get zero parameters whatever the block holds.
  static_cast<unsigned char*>(GetSceneParams())[0] = 9;
  RequestScene(kSceneGallery);
  SceneSwitch(manager);
  EXPECT_EQ(manager->GetFirstChild()->GetParamWord(0), 0);
  TaskPoolReset();
}

TEST(LoadingIcon, ShowsAfterTenBusyFramesAndHidesTenIdleFramesLater) {
  LoadCtrl::NowLoading* screen = GetNowLoadingScreen();
  struct Step {
    int frames;
    bool idle;
    bool shown_after;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // A busy frame counts up to at most 10 and an idle one down to 0; the icon appears at 10 and
  // goes at 0. In the second last case 15 busy frames leave 10, so the tenth idle frame hides it.
  // In the last the counter runs 10, 5, 6, 1, 0.
  const Case cases[] = {
      {"9 busy frames never show it", {{9, false, false}, {1, true, false}}},
      {"the 10th busy frame shows it", {{9, false, false}, {1, false, true}}},
      {"hidden on the 10th idle frame after the counter stood at 10",
       {{15, false, true}, {9, true, true}, {1, true, false}}},
      {"a busy frame while counting down only adds one frame",
       {{10, false, true}, {5, true, true}, {1, false, true}, {5, true, true}, {1, true, false}}},
  };
  for (const Case& c : cases) {
    // The first case ends with the counter at 8. Without a restart from 0 the second case would
    // show the icon after two busy frames instead of ten.
    LoadingIconStart();
    screen->LoadIcon(nullptr);  // the screen switches on only once its icon is loaded
    for (size_t k = 0; k < c.steps.size(); ++k) {
      for (int i = 0; i < c.steps[k].frames; ++i) UpdateLoadingIcon(c.steps[k].idle);
      EXPECT_EQ(screen->IsActive(), c.steps[k].shown_after) << c.what << ", step " << k;
    }
  }
  EXPECT_EQ(LoadingIconCounter(), 0);
  LoadingIconStop();
}

TEST(LoadingIcon, HideRestartsTheCount) {
  LoadCtrl::NowLoading* screen = GetNowLoadingScreen();
  LoadingIconStart();
  screen->LoadIcon(nullptr);
  for (int i = 0; i < 10; ++i) UpdateLoadingIcon(false);
  EXPECT_TRUE(screen->IsActive());
  HideLoadingIcon();
  EXPECT_FALSE(screen->IsActive());
  // Had hiding left the counter at 10, the first of these busy frames would show the icon again;
  // nine frames without it prove a restart from 0.
  for (int i = 0; i < 9; ++i) UpdateLoadingIcon(false);
  EXPECT_FALSE(screen->IsActive());
  LoadingIconStop();
  EXPECT_FALSE(screen->IsActive());
}

}  // namespace
