#include "support/game_harness.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/log.h"
#include "cmain.h"
#include "system/csystem.h"
#include "system/cvsync.h"
#include "core/config.h"
#include "core/region.h"
#include "core/scene.h"
#include "core/task.h"
#include "flow/save_files.h"
#include "gamedata/game_record.h"
#include "gamedata/inventory.h"
#include "gamedata/runtime_area.h"
#include "platform/audio/cue_engine.h"
#include "platform/gfx/device.h"
#include "platform/window/event_inject.h"
#include "platform/window/instance_lock.h"
#include "platform/window/window.h"
#include "portrait/portrait_system.h"
#include "support/deadline.h"
#include "support/demo_data.h"
#include "sysmenu/boot_scene.h"
#include "sysmenu/save_load_screen.h"
#include "sysmenu/title_scene.h"

namespace {

// A stop signal (ctest's timeout, a watchdog's alarm) must end a test that
// hangs anywhere. While the harness runs main-loop passes the game ends in
// order, as its own handling of the signal would; anywhere else (start-up,
// shutdown, the test's own waits) nothing would ever look at the request, so
// the program ends at once. A second signal before the loop took the first
// ends it too: a pass that never returns.
volatile sig_atomic_t g_in_loop = 0;
volatile sig_atomic_t g_stop_pending = 0;

// The game's clock under the fixed step: 1/60 s per pass, however long the
// pass took. The face animations read it instead of the wall clock, so they
// move as far in a test's passes as in the game's own frames.
std::atomic<std::uint64_t> g_passes{0};
std::uint32_t PassClockMilliseconds() { return static_cast<std::uint32_t>(g_passes.load() * 1000u / 60u); }
std::uint64_t PassMixClockMilliseconds() { return g_passes.load() * 1000u / 60u; }

// GAME_HARNESS_TRACE=1: each phase of a test (start-up, every wait, the
// shutdown) is written to stderr with its passes, wall and CPU seconds, so
// that a slow test shows where its time goes.
bool Tracing() {
  static const bool on = [] {
    const char* v = std::getenv("GAME_HARNESS_TRACE");
    return v && *v && std::string(v) != "0";
  }();
  return on;
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

class PhaseTrace {
 public:
  explicit PhaseTrace(std::string what)
      : what_(std::move(what)), passes_(g_passes.load()), wall_(std::chrono::steady_clock::now()),
        cpu_(Tracing() ? CpuSeconds() : 0.0) {}
  ~PhaseTrace() {
    if (!Tracing()) return;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count();
    std::fprintf(stderr, "harness: %-40s %6llu passes %7.2f s wall %7.2f s cpu\n", what_.c_str(),
                 static_cast<unsigned long long>(g_passes.load() - passes_), wall, CpuSeconds() - cpu_);
  }
  PhaseTrace(const PhaseTrace&) = delete;
  PhaseTrace& operator=(const PhaseTrace&) = delete;

 private:
  std::string what_;
  std::uint64_t passes_;
  std::chrono::steady_clock::time_point wall_;
  double cpu_;
};

void EndByThisSignal(int sig) {
  static const char kMessage[] = "game harness: stop signal outside the game loop; the test program ends\n";
  [[maybe_unused]] ssize_t n = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  signal(sig, SIG_DFL);
  raise(sig);
}

void OnStopSignal(int sig) {
  if (!g_in_loop || g_stop_pending) {
    EndByThisSignal(sig);  // the signal is blocked here: it ends us on return
    return;
  }
  g_stop_pending = 1;
}

// Installed before the game's start-up, so the windowing library leaves
// these signals to us (it only takes them over from the default action).
void InstallStopSignalHandlers() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGALRM, &action, nullptr);
    return true;
  }();
  (void)installed;
}

// While the harness runs passes (with the test's callbacks between them) a
// stop signal becomes the game's quit before the next pass.
struct LoopRunning {
  LoopRunning() { g_in_loop = 1; }
  ~LoopRunning() { g_in_loop = 0; }
  LoopRunning(const LoopRunning&) = delete;
  LoopRunning& operator=(const LoopRunning&) = delete;
};

bool g_skip_draws = false;  // GameHarness::SkipDrawing
int g_drawn_in_row = 0;     // passes drawn one after another up to the last one

bool LoopPass() {
  ++g_passes;
  // The device may have been made again (a display change): each pass tells
  // the current one; it passes on only a change.
  if (gfx::Device* dev = GetRenderDevice()) dev->SkipDraws(g_skip_draws);
  g_drawn_in_row = g_skip_draws ? 0 : g_drawn_in_row + 1;
  if (g_stop_pending) {
    g_stop_pending = 0;
    // what the game does with the signal when it runs on its own
    PlatformInjectWindowEvent(InjectedWindowEvent::Close);
  }
  return GameMainLoopPass();
}

// ---------------------------------------------------------- a story slot loaded
//
// The boot hands over to a scene of the harness's own, registered in the
// scene table at a number the game leaves free. Its task loads the slot
// through the save steps as the title menu does once the player has chosen
// one, the slot list answering with the slot at once; then it does what the
// title does as it ends and asks for the story scene.

constexpr int32_t kStorySlotScene = kSceneTableSize - 1;
int g_story_slot = -1;
bool g_story_slot_scene = false;  // registered by this harness, taken out again at its end

enum StorySlotStep : int32_t { kSlotLoadStart, kSlotLoading, kSlotNewGameSaving, kSlotLoaded };

const SaveLoadScreenOps kSlotChosenAtOnce{
    .set_mode = [](int) {},
    .open = [](const SaveSlotInfo*, int) { return true; },
    .is_idle = [] { return true; },
    .refresh = [](const SaveSlotInfo*, int) {},
    .chosen_slot = [] { return g_story_slot; },
};

int32_t StorySlotTask(CTask* task) {
  switch (task->GetWork()) {
    case kSlotLoadStart:
      SetSaveLoadScreenOps(&kSlotChosenAtOnce);
      StartSlotLoad(1);
      task->SetWork(kSlotLoading);
      break;
    case kSlotLoading: {
      const int result = PollSaveStep();
      if (result == kSaveBusy) break;
      EndSaveStep();
      SetSaveLoadScreenOps(&kSaveLoadScreenOps);
      if (result == kSaveDone) {
        task->SetWork(kSlotLoaded);
      } else if (result == kSaveSlotUnreadable && !SaveSlotFileExists(g_story_slot)) {
        InitGameRecord(false);
        ResetInventoryForNewGame();
        StartGameSave();
        task->SetWork(kSlotNewGameSaving);
      } else {
        LOG_ERROR("harness", "story slot %d could not be loaded; the title starts instead", g_story_slot);
        SetCurrentSlot(-1);
        RequestScene(kSceneTitle);
      }
      break;
    }
    case kSlotNewGameSaving:
      if (PollSaveStep() == kSaveBusy) break;
      EndSaveStep();
      task->SetWork(kSlotLoaded);
      break;
    case kSlotLoaded:
      ResetRegions3And4();
      ApplyTitleAddOnSwitches();
      ValidateCharaEquipment();
      RecheckCharaEquipment();
      RequestScene(kSceneStory);
      task->SetWork(-1);
      break;
    default: break;
  }
  return 0;
}

void StartStorySlotScene(CTask* manager, void*) {
  if (!StartTask(manager, StorySlotTask, nullptr)) LOG_ERROR("harness", "no task node for the story slot's load");
}

}  // namespace

GameHarness::GameHarness() {
  InstallStopSignalHandlers();
  // Passes run unpaced while a test waits on other threads, so the title's 64
  // seconds without input would pass in moments and end it towards the
  // opening movie under a test resting at the title.
  SetTitleIdleReturnEnabled(false);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  char pattern[] = "/tmp/game_harness_XXXXXX";
  const char* dir = mkdtemp(pattern);
  work_dir_ = dir ? dir : "/tmp";
  previous_dir_ = std::filesystem::current_path().string();
  std::filesystem::current_path(work_dir_);
  SetInstanceLockPath((work_dir_ + "/instance.lock").c_str());
  PlatformSetMessageBoxHook(&GameHarness::OnMessageBox, this);
}

GameHarness::~GameHarness() {
  if (running_) Finish();
  SetTitleIdleReturnEnabled(true);
  SetBootDataCheck(true);
  FinishInputSession();  // a session chosen for a game that never started
  ClearRenderBackendForTest();
  SetFixedFrameStep(false);
  SetFaceClockSource(nullptr);
  audio::SetSilentMixClock(nullptr);
  SetSceneAfterBoot(kSceneLogo);
  if (g_story_slot_scene) {
    RegisterScene(kStorySlotScene, nullptr);
    SetSaveLoadScreenOps(&kSaveLoadScreenOps);
    g_story_slot_scene = false;
  }
  PlatformSetMessageBoxHook(nullptr, nullptr);
  SetInstanceLockPath(nullptr);
  std::error_code ec;
  std::filesystem::current_path(previous_dir_, ec);
  if (work_dir_ != "/tmp") std::filesystem::remove_all(work_dir_, ec);
}

void GameHarness::OnMessageBox(const char* text, const char* caption, void* user) {
  static_cast<GameHarness*>(user)->boxes_.push_back({text ? text : "", caption ? caption : ""});
}

void GameHarness::WriteConfig(const std::string& contents) {
  std::ofstream(work_dir_ + "/config.ini", std::ios::binary) << contents;
}

std::string GameHarness::ReadFile(const std::string& name) const {
  std::ifstream in(work_dir_ + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool GameHarness::UseDemoData(std::string* error) { return data_built_ = LinkDemoData(work_dir_, error); }
bool GameHarness::CopyDemoData(std::string* error) { return data_built_ = ::CopyDemoData(work_dir_, error); }
void GameHarness::StartAt(int32_t scene) { SetSceneAfterBoot(scene); }
void GameHarness::StartInStory(int slot) {
  g_story_slot = slot;
  g_story_slot_scene = true;
  RegisterScene(kStorySlotScene, StartStorySlotScene);
  SetSceneAfterBoot(kStorySlotScene);
}

bool GameHarness::RecordInput(const std::string& path) { return StartInputRecording(path.c_str()); }
bool GameHarness::ReplayInput(const std::string& path) { return StartInputReplay(path.c_str()); }
bool GameHarness::ReplayInput(const recording::InputRecording& recording, const std::string& name) {
  return StartInputReplay(recording, name.c_str());
}

ReplayReport GameHarness::RunReplay(double seconds, const std::function<void(int frame)>& after_frame) {
  const PhaseTrace trace("the replay");
  const Deadline deadline(seconds);
  ReplayReport report = GetReplayReport();
  const LoopRunning loop;
  while (running_ && !loop_ended_ && IsInputReplaying() && !IsReplayComplete() && report.firstDifferentFrame < 0) {
    if (deadline.Passed()) {
      report.firstDifferentFrame = report.framesReplayed;
      report.reason = "the replay did not end within the time bound";
      return report;
    }
    ++frame_;
    if (!LoopPass()) loop_ended_ = true;
    if (after_frame) after_frame(frame_);
    report = GetReplayReport();
  }
  if (report.firstDifferentFrame < 0 && IsInputReplaying() && !IsReplayComplete()) {
    report.firstDifferentFrame = report.framesReplayed;
    report.reason = "the game ended before the recording did";
  }
  return report;
}

int GameHarness::Start() {
  started_ = true;
  // The recording device unless asked otherwise: every device call happens
  // and can be inspected, nothing needs a GPU, and runs are the same on every
  // machine.
  SetRenderBackendForTest(window_device_ ? gfx::BackendKind::GlWindow : gfx::BackendKind::Recording);
  SetFixedFrameStep(true);
  // A run without game data tests the engine: the boot goes on without the
  // title's data instead of ending the game for the want of it.
  SetBootDataCheck(data_built_ || std::filesystem::exists(work_dir_ + "/data"));
  SetFaceClockSource(PassClockMilliseconds);
  // Unheard sound follows the passes too: the dummy driver would mix by the
  // wall clock, so a voice would end after fewer passes on a slow run than on
  // a fast one, and a slow test would pay for mixing all its wall time. A test
  // that listens (another driver) keeps the device and real time.
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  audio::SetSilentMixClock(driver && std::string(driver) == "dummy" ? PassMixClockMilliseconds : nullptr);
  const PhaseTrace trace("start-up");
  const int code = GameStartup();
  running_ = code == 0;
  loop_ended_ = false;
  return code;
}

bool GameHarness::RunFrames(int frames, const std::function<void(int frame)>& before_pass) {
  const LoopRunning loop;
  for (int i = 0; i < frames && running_ && !loop_ended_; ++i) {
    if (before_pass) before_pass(frame_);
    ++frame_;
    if (!LoopPass()) loop_ended_ = true;
  }
  return !loop_ended_;
}

namespace {

// Runs passes until `stop()` holds or the clock runs out; true when it held.
template <typename Stop>
bool RunBounded(GameHarness& game, const Stop& stop, const std::function<void(int frame)>& before_pass,
                double seconds) {
  const Deadline deadline(seconds);
  for (;;) {
    if (stop()) return true;
    if (deadline.Passed()) return false;
    game.RunFrames(1, before_pass);
  }
}

}  // namespace

::testing::AssertionResult GameHarness::RunUntil(const std::string& what, const std::function<bool()>& done,
                                                 const std::function<void(int frame)>& before_pass, double seconds) {
  if (!running_) return ::testing::AssertionFailure() << "waiting for " << what << ": the game is not running";
  const PhaseTrace trace(what);
  const int first = frame_;
  bool held = false;
  const bool stopped = RunBounded(
      *this, [&] { return (held = done()) || loop_ended_; }, before_pass, seconds);
  if (held) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << "waiting for " << what << ": ";
  if (stopped)
    failure << "the main loop ended first";
  else
    failure << "not reached within " << seconds * Deadline::kScale << " s";
  return failure << " (" << frame_ - first << " passes, scene " << GetCurrentScene() << ")";
}

::testing::AssertionResult GameHarness::RunUntilLoopEnds(const std::string& what,
                                                         const std::function<void(int frame)>& before_pass,
                                                         double seconds) {
  if (!running_) return ::testing::AssertionFailure() << "waiting for " << what << ": the game is not running";
  const PhaseTrace trace(what);
  const int first = frame_;
  if (RunBounded(
          *this, [&] { return loop_ended_; }, before_pass, seconds))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "waiting for " << what << ": the main loop still runs after " << seconds
                                       << " s (" << frame_ - first << " passes, scene " << GetCurrentScene() << ")";
}

int GameHarness::Finish(int grace) {
  if (!running_) {
    FinishInputSession();
    return started_ ? 1 : 0;
  }
  // A replay mutes the window, so it ends before the close is sent; a
  // recording keeps the closing passes.
  if (IsInputReplaying()) FinishInputSession();
  const PhaseTrace trace("shutdown");
  if (!loop_ended_) {
    Close();
    RunFrames(grace);
  }
  const bool written = !IsInputRecording() || FinishInputSession();
  const int code = GameShutdown();
  running_ = false;
  SetFixedFrameStep(false);
  SetFaceClockSource(nullptr);
  audio::SetSilentMixClock(nullptr);
  ClearRenderBackendForTest();
  g_skip_draws = false;
  g_drawn_in_row = 0;
  return loop_ended_ && written ? code : 1;
}

void GameHarness::SkipDrawing(bool skip) {
  g_skip_draws = skip;
  if (gfx::Device* dev = GetRenderDevice()) dev->SkipDraws(skip);
}

bool GameHarness::DrawWhile(bool want, int passes) {
  const bool drawn = g_drawn_in_row >= passes;
  SkipDrawing(!want);
  return drawn;
}

void GameHarness::Close() { PlatformInjectWindowEvent(InjectedWindowEvent::Close); }
void GameHarness::LoseFocus() { PlatformInjectWindowEvent(InjectedWindowEvent::FocusLost); }
void GameHarness::GainFocus() { PlatformInjectWindowEvent(InjectedWindowEvent::FocusGained); }
void GameHarness::Minimize() { PlatformInjectWindowEvent(InjectedWindowEvent::Minimize); }
void GameHarness::MoveMouse(int x, int y) { PlatformInjectMouseMove(x, y); }

std::vector<std::uint32_t> PresentedFrame() {
  std::vector<std::uint32_t> px;
  gfx::Device* dev = GetRenderDevice();
  gfx::Surface* back = nullptr;
  if (!dev || dev->GetRenderTarget(0, &back) != gfx::kOk) return px;
  dev->Finish();
  const bool read = dev->ReadSurface(back, &px) == gfx::kOk;
  back->Release();
  if (!read) px.clear();
  for (std::uint32_t& p : px) p |= 0xFF000000u;
  return px;
}
