// The wait a player has at the start of an adventure scene: from the scene
// task's start to its first message on screen, the prologue of the demo data
// played by the whole game (the title under it) on the recording device, one
// main-loop pass after another without waiting between them. Each iteration
// is one scene start, timed by the wall clock, in milliseconds.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "adv/adv_player.h"
#include "adv/adv_scene.h"
#include "asset/load_queue.h"
#include "cmain.h"
#include "core/scene.h"
#include "core/task.h"
#include "platform/window/instance_lock.h"
#include "sysmenu/boot_scene.h"
#include "sysmenu/title_scene.h"
#include "system/csystem.h"
#include "system/cvsync.h"
#include "ui/notify_window.h"

#ifndef GAME_BENCH_DEMO_DATA
#define GAME_BENCH_DEMO_DATA ""
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Main-loop passes until `done`, at most `seconds` of wall clock; false when
// the time ran out or the loop ended.
bool PassUntil(const std::function<bool()>& done, double seconds, const std::function<void()>& before = {}) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (Clock::now() > end) return false;
    if (before) before();
    if (!GameMainLoopPass()) return false;
  }
  return true;
}

// The game started at its title in a scratch folder holding a link to the
// demo data, as the whole-game tests run it.
class HeadlessGame {
 public:
  bool Start(std::string* error) {
    const std::filesystem::path data = std::filesystem::path(GAME_BENCH_DEMO_DATA) / "data";
    if (!std::filesystem::is_directory(data)) {
      *error = "no demo data at " + data.string();
      return false;
    }
    char pattern[] = "/tmp/adv_scene_bench_XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) {
      *error = "no scratch folder";
      return false;
    }
    dir_ = dir;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    std::filesystem::create_directory_symlink(data, dir_ / "data");
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SetInstanceLockPath((dir_ / "instance.lock").c_str());
    SetTitleIdleReturnEnabled(false);
    SetRenderBackendForTest(gfx::BackendKind::Recording);
    SetFixedFrameStep(true);
    SetBootDataCheck(true);
    SetSceneAfterBoot(kSceneTitle);
    if (GameStartup() != 0) {
      *error = "the game did not start";
      return false;
    }
    running_ = true;
    // The add-on notice of a first start is closed as it comes.
    if (!PassUntil([] { return GetTitleSceneStep() == kTitleStepMenuWait && LoaderIdle(); }, 300.0,
                   [] { NotifyWinDismiss(); })) {
      *error = "the title menu did not come up";
      return false;
    }
    return true;
  }

  ~HeadlessGame() {
    if (running_) {
      GameShutdown();
      ClearRenderBackendForTest();
      SetFixedFrameStep(false);
    }
    SetTitleIdleReturnEnabled(true);
    SetSceneAfterBoot(kSceneLogo);
    SetInstanceLockPath(nullptr);
    std::error_code ec;
    if (!previous_.empty()) std::filesystem::current_path(previous_, ec);
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

 private:
  std::filesystem::path dir_, previous_;
  bool running_ = false;
};

bool FirstMessageShown() {
  const AdvController& ctl = GetAdvController();
  return IsAdvScenePlaying() && ctl.State() == 1 && ctl.TextInProgress();
}

void BM_AdvSceneStartToFirstMessage(benchmark::State& state) {
  HeadlessGame game;
  std::string error;
  if (!game.Start(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  CTask* root = GetRootTask();
  for (auto _ : state) {
    RequestAdvScene(6, "adv_s000");
    const auto begin = Clock::now();
    CTask* scene = StartAdvTask(root);
    if (!scene || !PassUntil(FirstMessageShown, 120.0)) {
      state.SkipWithError("the prologue showed no message");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
    // The scene is ended between two passes, as its parent would end it.
    scene->Kill();
    if (!PassUntil([] { return !IsAdvScenePlaying(); }, 60.0)) {
      state.SkipWithError("the scene did not end");
      return;
    }
    root->ClearChildSignal();
  }
}
BENCHMARK(BM_AdvSceneStartToFirstMessage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
