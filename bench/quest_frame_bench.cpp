// A quest frame of the whole game at 1280 x 720 on the GL window device: the
// game started at the title on the demo data and fed the quest-clear
// recording (tests/recordings/title_quest_clear.rec), as the recorded player
// fought the first quest, with the frame step fixed (no pacing waits). The
// passes before the quest's play draw nothing; from the first pass in play
// on every pass is drawn and the process's threads are read:
//   game_ms        the game's threads (the main loop, the draw thread, the
//                  loader, the worker pool, sound), per frame
//   device_ms      the device's executor thread (every GL call), per frame,
//                  split by where its CPU samples fell:
//     device_own_ms     our code (the executor, the backend),
//     device_driver_ms  the driver (its libraries and the code it generates),
//     device_libc_ms    the C and C++ runtime (copies, allocation), called by
//                       either
//   raster_ms      the rasteriser's threads
//   driver_threads_ms  the driver's other threads (its shader cache, the
//                  threads it starts from the device thread)
//   outside_raster_ms  everything but the rasteriser
// Each figure is the mean over a run's frames in play; a benchmark repeats
// the run (QUEST_BENCH_REPEATS, 3 unless set) and gives min/median/max over
// the runs, with the one-minute load average before and after, and the
// process's resident memory at the end of the last run's play and its peak.
//
// "crowded": the same recording, and from the first pass in play the stage
// holds 30 enemies of the quest's own kind around the leader and 50 effects
// of the stage's own (topped up as they end), and the party has its offline
// maximum of two members (a second joins when the story menu picked one).
// The extra enemies change the fight, so the recording's state hashes stop
// matching and the leader fights as the recorded keys say, whatever happens:
// the window is the first QUEST_BENCH_CROWDED_PASSES (1,800 unless set)
// passes in play, or fewer when play ends first.
//
// The working folder is a temporary one with a link to the build's demo data;
// the recording is read from GAME_TEST_SOURCE_DIR (the checkout, "." unless
// set). Run: build/bench/benchmarks --benchmark_filter=QuestFrame
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <link.h>
#include <signal.h>
#include <sys/types.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "chara/enemy/enemy_manager.h"
#include "chara/enemy/enemy_scene.h"
#include "chara/party/party.h"
#include "cmain.h"
#include "core/name_hash.h"
#include "core/scene.h"
#include "gamedata/play_state.h"
#include "graphics/cvo3_ctrl.h"
#include "graphics/effect_pool.h"
#include "graphics/field_effects.h"
#include "input/input_recording.h"
#include "platform/audio/cue_engine.h"
#include "platform/gfx/device.h"
#include "platform/gfx/device_thread.h"
#include "platform/window/event_inject.h"
#include "platform/window/instance_lock.h"
#include "platform/window/window.h"
#include "portrait/portrait_system.h"
#include "stage/quest_stage.h"
#include "stage/stage_phases.h"
#include "sysmenu/boot_scene.h"
#include "sysmenu/title_scene.h"
#include "system/csystem.h"
#include "system/cvsync.h"

#ifndef GAME_BENCH_DEMO_DATA
#define GAME_BENCH_DEMO_DATA "."
#endif

namespace {

namespace fs = std::filesystem;

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// A line of /proc/self/status ("VmRSS", "VmHWM") in MiB.
double StatusMiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) return std::atof(line.c_str() + prefix.size()) / 1024.0;
  return 0.0;
}

double LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double one = 0.0;
  in >> one;
  return one;
}

std::int64_t ClockNs(clockid_t clock) {
  timespec t{};
  if (clock_gettime(clock, &t) != 0) return -1;
  return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// The CPU clock of another thread of this process, as the C library builds
// it for pthread_getcpuclockid.
clockid_t ThreadClock(pid_t tid) { return static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6u); }

// ------------------------------------------------------------ thread clocks

enum ThreadClass { kGameThread, kDeviceThread, kRasterThread, kDriverThread, kThreadClasses };

// The device's executor is the thread of its name that works; threads the
// driver starts from it inherit the name (they and the driver's shader-cache
// thread count as the driver's other threads).
pid_t g_device_tid = 0;

ThreadClass ClassOf(pid_t tid, const std::string& name) {
  if (tid == g_device_tid) return kDeviceThread;
  if (name.rfind("llvmpipe", 0) == 0) return kRasterThread;
  if (name == gfx::kDeviceThreadName || name.find("disk$") != std::string::npos) return kDriverThread;
  return kGameThread;
}

struct ThreadReading {
  std::string name;
  std::int64_t cpu_ns;
};

// Every thread of this process with its name and CPU time now.
std::map<pid_t, ThreadReading> ReadThreads() {
  std::map<pid_t, ThreadReading> out;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return out;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const pid_t tid = static_cast<pid_t>(std::atol(e->d_name));
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    const std::int64_t ns = ClockNs(ThreadClock(tid));
    if (ns >= 0) out[tid] = {name, ns};
  }
  closedir(dir);
  return out;
}

// CPU per thread class between two readings; a thread born between them
// counts from zero, one that ended between them is lost (the game's threads
// live through a quest).
void AddClassTimes(const std::map<pid_t, ThreadReading>& before, const std::map<pid_t, ThreadReading>& after,
                   std::int64_t out[kThreadClasses]) {
  for (const auto& [tid, now] : after) {
    const auto was = before.find(tid);
    out[ClassOf(tid, now.name)] += now.cpu_ns - (was == before.end() ? 0 : was->second.cpu_ns);
  }
}

// ------------------------------------------------------------ where the device thread's CPU goes
//
// A CPU-time timer on the device thread sends it SIGPROF every 200 µs of its
// CPU; the handler looks at the interrupted instruction: inside this program
// (the game is linked into it) it is ours, inside the C or C++ runtime it is
// the runtime's, anywhere else (the GL and driver libraries, and the code
// the driver generates at run time, which no library maps) the driver's.

enum CodeClass { kOurCode, kRuntimeCode, kDriverCode, kCodeClasses };

struct CodeRange {
  std::uintptr_t begin, end;
  CodeClass kind;
};
constexpr int kMaxRanges = 256;
CodeRange g_ranges[kMaxRanges];
std::atomic<int> g_range_count{0};
std::atomic<std::uint64_t> g_samples[kCodeClasses];

bool IsRuntimeLibrary(const char* path) {
  static const char* const kRuntime[] = {"/libc.so",     "/libstdc++.so", "/libm.so",
                                         "/libgcc_s.so", "/ld-linux",     "linux-vdso"};
  for (const char* r : kRuntime)
    if (std::strstr(path, r)) return true;
  return false;
}

int CollectRange(dl_phdr_info* info, std::size_t, void* data) {
  int& n = *static_cast<int*>(data);
  const char* name = info->dlpi_name ? info->dlpi_name : "";
  const CodeClass kind = name[0] == '\0' ? kOurCode : IsRuntimeLibrary(name) ? kRuntimeCode : kDriverCode;
  for (int i = 0; i < info->dlpi_phnum && n < kMaxRanges; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
    const std::uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
    g_ranges[n++] = {begin, begin + ph.p_memsz, kind};
  }
  return 0;
}

void OnProfileSignal(int, siginfo_t*, void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
  const auto pc = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
  CodeClass kind = kDriverCode;
  const int n = g_range_count.load(std::memory_order_relaxed);
  for (int i = 0; i < n; ++i)
    if (pc >= g_ranges[i].begin && pc < g_ranges[i].end) {
      kind = g_ranges[i].kind;
      break;
    }
  g_samples[kind].fetch_add(1, std::memory_order_relaxed);
}

class DeviceThreadSampler {
 public:
  // Samples thread `tid` until destroyed; idle when the timer cannot be made.
  explicit DeviceThreadSampler(pid_t tid) {
    int n = 0;
    dl_iterate_phdr(CollectRange, &n);
    g_range_count.store(n);
    for (auto& s : g_samples) s.store(0);
    struct sigaction action {};
    action.sa_sigaction = OnProfileSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPROF, &action, &previous_);
    sigevent ev{};
    ev.sigev_notify = SIGEV_THREAD_ID;
    ev.sigev_signo = SIGPROF;
    ev._sigev_un._tid = tid;
    if (timer_create(ThreadClock(tid), &ev, &timer_) != 0) return;
    itimerspec every{};
    every.it_interval.tv_nsec = every.it_value.tv_nsec = 200000;
    armed_ = timer_settime(timer_, 0, &every, nullptr) == 0;
  }
  ~DeviceThreadSampler() {
    if (armed_ || timer_) timer_delete(timer_);
    sigaction(SIGPROF, &previous_, nullptr);
  }
  DeviceThreadSampler(const DeviceThreadSampler&) = delete;
  DeviceThreadSampler& operator=(const DeviceThreadSampler&) = delete;
  // The share of the samples in each class (zeros without samples).
  static void Shares(double out[kCodeClasses]) {
    std::uint64_t total = 0;
    for (const auto& s : g_samples) total += s.load();
    for (int i = 0; i < kCodeClasses; ++i)
      out[i] = total ? static_cast<double>(g_samples[i].load()) / static_cast<double>(total) : 0.0;
  }
  static std::uint64_t Count() {
    std::uint64_t total = 0;
    for (const auto& s : g_samples) total += s.load();
    return total;
  }

 private:
  struct sigaction previous_ {};
  timer_t timer_{};
  bool armed_ = false;
};

// ------------------------------------------------------------ the game, pass by pass

std::atomic<std::uint64_t> g_passes{0};
std::uint32_t PassClockMilliseconds() { return static_cast<std::uint32_t>(g_passes.load() * 1000u / 60u); }
std::uint64_t PassMixClockMilliseconds() { return g_passes.load() * 1000u / 60u; }
void IgnoreMessageBox(const char*, const char*, void*) {}

// The game started at the title in a working folder of its own, as the
// whole-game tests run it, on the GL window device of the offscreen video
// driver, replaying `recording`.
class QuestRun {
 public:
  QuestRun(const recording::InputRecording& recording, std::string* error) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SetTitleIdleReturnEnabled(false);
    char pattern[] = "/tmp/quest_frame_bench_XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) {
      *error = "no working folder";
      return;
    }
    work_dir_ = dir;
    previous_dir_ = fs::current_path().string();
    fs::current_path(work_dir_);
    std::error_code ec;
    fs::create_directory_symlink(fs::path(GAME_BENCH_DEMO_DATA) / "data", fs::path(work_dir_) / "data", ec);
    if (ec || !fs::exists(fs::path(work_dir_) / "data")) {
      *error = std::string("no demo data under ") + GAME_BENCH_DEMO_DATA;
      return;
    }
    // 1280 x 720 in a window.
    std::ofstream(work_dir_ + "/config.ini") << "[screen_param]\nscreen_size=5\nscreen_type=0\n";
    SetInstanceLockPath((work_dir_ + "/instance.lock").c_str());
    PlatformSetMessageBoxHook(IgnoreMessageBox, nullptr);
    SetSceneAfterBoot(kSceneTitle);
    if (!StartInputReplay(recording, "title_quest_clear.rec")) {
      *error = "the recording was refused";
      return;
    }
    SetRenderBackendForTest(gfx::BackendKind::GlWindow);
    SetFixedFrameStep(true);
    SetBootDataCheck(true);
    SetFaceClockSource(PassClockMilliseconds);
    audio::SetSilentMixClock(PassMixClockMilliseconds);
    started_ = GameStartup() == 0;
    running_ = started_;
    if (!running_) *error = "the game did not start";
  }
  ~QuestRun() {
    // A replay mutes the window, so it ends before the close is sent.
    FinishInputSession();
    if (started_) {
      if (running_) {
        PlatformInjectWindowEvent(InjectedWindowEvent::Close);
        for (int i = 0; i < 30 && GameMainLoopPass(); ++i) {
        }
      }
      GameShutdown();
    }
    SetFixedFrameStep(false);
    SetFaceClockSource(nullptr);
    audio::SetSilentMixClock(nullptr);
    ClearRenderBackendForTest();
    SetTitleIdleReturnEnabled(true);
    SetSceneAfterBoot(kSceneLogo);
    PlatformSetMessageBoxHook(nullptr, nullptr);
    SetInstanceLockPath(nullptr);
    std::error_code ec;
    if (!previous_dir_.empty()) fs::current_path(previous_dir_, ec);
    if (!work_dir_.empty()) fs::remove_all(work_dir_, ec);
  }
  QuestRun(const QuestRun&) = delete;
  QuestRun& operator=(const QuestRun&) = delete;

  bool running() const { return running_; }
  // One main-loop pass, drawn or not; false once the loop has ended.
  bool Pass(bool draw) {
    ++g_passes;
    if (gfx::Device* dev = GetRenderDevice()) dev->SkipDraws(!draw);
    if (!GameMainLoopPass()) running_ = false;
    return running_;
  }

 private:
  std::string work_dir_, previous_dir_;
  bool started_ = false, running_ = false;
};

bool InPlay() { return IsStageBuilt() && GetStageState() == kStageStateRunning && GetStagePhase() == kPhasePlay; }

// ------------------------------------------------------------ the crowd

constexpr int kCrowdEnemies = 30;
constexpr int kCrowdEffects = 50;

class Crowd {
 public:
  // Once per pass in play: one more enemy while fewer than 30 stand, and
  // effects up to 50.
  void Pass() {
    CCharacter* leader = GetLocalPlayerCast();
    if (!leader) return;
    const Vec4 at = *leader->GetPosition();
    EnemyManager* enemies = GetEnemyManager();
    if (enemies && enemies->CountAlive() < kCrowdEnemies) SpawnEnemy(*enemies, at);
    CVo3Ctrl* effects = GetFieldEffectController();
    if (!effects) return;
    if (!probed_) Probe(*effects);
    for (int tries = 0; !keys_.empty() && EffectInstancePool::LiveCount() < kCrowdEffects && tries < 8; ++tries) {
      EffectSpawnRequest r;
      r.effect = keys_[next_key_++ % keys_.size()];
      r.position = Around(at, next_key_, 300.0f);
      effects->Spawn(r);
    }
  }
  int enemy_kind_found() const { return kind_ != 0; }
  std::size_t effect_kinds() const { return keys_.size(); }

 private:
  Vec4 Around(const Vec4& at, int n, float radius) const {
    const float a = static_cast<float>(n) * 2.39996f;  // the golden angle spreads them
    const float r = radius + static_cast<float>(n % 5) * 80.0f;
    return Vec4(at.x + r * std::sin(a), at.y, at.z + r * std::cos(a), 1.0f);
  }
  void SpawnEnemy(EnemyManager& enemies, const Vec4& at) {
    EnemyStageContext& context = GetStageEnemyContext();
    if (!kind_) {
      // The quest's own grunt, whose data the stage loaded.
      const std::int32_t grunt = static_cast<std::int32_t>(NameHash("en01_00"));
      if (!context.FindChara(grunt)) return;
      kind_ = grunt;
    }
    EnemySpawnRecord r{};
    r.charaKey = kind_;
    r.variant = 1;
    r.syncKey = 0x7F000000 + serial_;
    r.entryIndex = -1;
    r.dropKind = -1;
    r.position = Around(at, serial_++, 700.0f);
    r.scale = Vec4(1, 1, 1, 1);
    r.context = &context;
    enemies.Spawn(&r);
  }
  // The effect numbers the stage has data for: each started once far away
  // and ended at once.
  void Probe(CVo3Ctrl& effects) {
    probed_ = true;
    for (int key = 0; key < 1024; ++key) {
      EffectSpawnRequest r;
      r.effect = key;
      r.position = Vec4(0, -100000.0f, 0, 1);
      const EffectHandle h = effects.Spawn(r);
      if (h < 0) continue;
      keys_.push_back(key);
      effects.Kill(h, true);
    }
  }

  std::int32_t kind_ = 0;
  int serial_ = 0;
  bool probed_ = false;
  std::vector<int> keys_;
  std::size_t next_key_ = 0;
};

// ------------------------------------------------------------ one run

struct RunFigures {
  int frames = 0;
  double game_ms = 0, device_ms = 0, device_own_ms = 0, device_driver_ms = 0, device_libc_ms = 0, raster_ms = 0;
  double driver_other_ms = 0;
  double outside_raster_ms() const { return game_ms + device_ms + driver_other_ms; }
  int first_different_frame = -1;
  int most_enemies = 0, most_effects = 0, party = 0;
  gfx::BackendCounters calls;  // what reached the driver over the frames
  double rss_mib = 0;          // the process's resident memory at the end of play
};

bool RunQuest(const recording::InputRecording& rec, bool crowded, int crowded_passes, RunFigures* out,
              std::string* error) {
  QuestRun game(rec, error);
  if (!game.running()) return false;
  // Up to the quest's play, undrawn; a bound on the passes keeps a recording
  // that no longer reaches it from running for ever.
  constexpr int kMostPassesToPlay = 20000;
  int passes = 0;
  while (!InPlay()) {
    // The crowd's second member joins once the story menu has picked the
    // party, before the stage reads it.
    if (crowded && GetPartyCount() == 1 && GetCurrentScene() != kSceneTitle) {
      const int leader = GetPartySlotChara(0);
      SetPartyCount(2);
      SetPartySlot(1, leader == 0 ? 1 : 0, 0);
    }
    if (!game.Pass(false) || ++passes > kMostPassesToPlay) {
      *error = "the recording did not reach the quest's play";
      return false;
    }
  }
  out->party = GetPartyCount();
  // Drawn from here on; the driver's threads exist by now.
  Crowd crowd;
  game.Pass(true);
  gfx::Device* device = GetRenderDevice();
  if (device) device->Finish();
  std::map<pid_t, ThreadReading> before = ReadThreads();
  pid_t device_tid = 0;
  std::int64_t device_cpu = -1;
  for (const auto& [tid, t] : before)
    if (t.name == gfx::kDeviceThreadName && t.cpu_ns > device_cpu) {
      device_tid = tid;
      device_cpu = t.cpu_ns;
    }
  g_device_tid = device_tid;
  if (!device_tid) {
    *error = "no device thread";
    return false;
  }
  std::int64_t spent[kThreadClasses] = {};
  if (device) device->TakeBackendCounters();
  {
    DeviceThreadSampler sampler(device_tid);
    while (InPlay() && (!crowded || out->frames < crowded_passes)) {
      if (crowded) crowd.Pass();
      if (!game.Pass(true)) break;
      ++out->frames;
      if (EnemyManager* m = GetEnemyManager()) out->most_enemies = std::max(out->most_enemies, m->CountAlive());
      out->most_effects = std::max(out->most_effects, EffectInstancePool::LiveCount());
    }
    if (GetRenderDevice()) {
      GetRenderDevice()->Finish();
      out->calls = GetRenderDevice()->TakeBackendCounters();
    }
    out->rss_mib = StatusMiB("VmRSS");
    AddClassTimes(before, ReadThreads(), spent);
    double shares[kCodeClasses];
    DeviceThreadSampler::Shares(shares);
    const double frames = std::max(1, out->frames);
    out->game_ms = static_cast<double>(spent[kGameThread]) / 1e6 / frames;
    out->device_ms = static_cast<double>(spent[kDeviceThread]) / 1e6 / frames;
    out->raster_ms = static_cast<double>(spent[kRasterThread]) / 1e6 / frames;
    out->driver_other_ms = static_cast<double>(spent[kDriverThread]) / 1e6 / frames;
    out->device_own_ms = out->device_ms * shares[kOurCode];
    out->device_driver_ms = out->device_ms * shares[kDriverCode];
    out->device_libc_ms = out->device_ms * shares[kRuntimeCode];
  }
  out->first_different_frame = GetReplayReport().firstDifferentFrame;
  if (out->frames == 0) {
    *error = "no frame in play";
    return false;
  }
  return true;
}

void Spread(benchmark::State& state, const char* name, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return;
  state.counters[std::string(name) + "_min"] = v.front();
  state.counters[std::string(name) + "_med"] = v[v.size() / 2];
  state.counters[std::string(name) + "_max"] = v.back();
}

void QuestFrame(benchmark::State& state, bool crowded) {
  const char* source = std::getenv("GAME_TEST_SOURCE_DIR");
  const std::string path = std::string(source ? source : ".") + "/tests/recordings/title_quest_clear.rec";
  recording::InputRecording rec;
  if (!recording::LoadRecording(path.c_str(), &rec)) {
    state.SkipWithError(("cannot read " + path).c_str());
    return;
  }
  const int crowded_passes = EnvInt("QUEST_BENCH_CROWDED_PASSES", 1800);
  std::vector<double> game, device, own, driver, libc, raster, outside, driver_other;
  RunFigures last;
  const double load_before = LoadAverage();
  for (auto _ : state) {
    RunFigures f;
    std::string error;
    if (!RunQuest(rec, crowded, crowded_passes, &f, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    game.push_back(f.game_ms);
    device.push_back(f.device_ms);
    own.push_back(f.device_own_ms);
    driver.push_back(f.device_driver_ms);
    libc.push_back(f.device_libc_ms);
    raster.push_back(f.raster_ms);
    driver_other.push_back(f.driver_other_ms);
    outside.push_back(f.outside_raster_ms());
    last = f;
  }
  Spread(state, "game_ms", game);
  Spread(state, "device_ms", device);
  Spread(state, "device_own_ms", own);
  Spread(state, "device_driver_ms", driver);
  Spread(state, "device_libc_ms", libc);
  Spread(state, "raster_ms", raster);
  Spread(state, "driver_threads_ms", driver_other);
  Spread(state, "outside_raster_ms", outside);
  state.counters["frames"] = last.frames;
  // What the driver was sent per frame (the last run).
  const double frames = std::max(1, last.frames);
  const gfx::BackendCounters& c = last.calls;
  state.counters["draws"] = static_cast<double>(c.draws) / frames;
  state.counters["state_calls"] = static_cast<double>(c.state_calls) / frames;
  state.counters["sampler_calls"] = static_cast<double>(c.sampler_calls) / frames;
  state.counters["texture_binds"] = static_cast<double>(c.texture_binds) / frames;
  state.counters["constant_uploads"] = static_cast<double>(c.constant_uploads) / frames;
  state.counters["constant_registers"] = static_cast<double>(c.constant_registers) / frames;
  state.counters["uniform_calls"] = static_cast<double>(c.uniform_calls) / frames;
  state.counters["attribute_calls"] = static_cast<double>(c.attribute_calls) / frames;
  state.counters["enemies_most"] = last.most_enemies;
  state.counters["effects_most"] = last.most_effects;
  state.counters["party"] = last.party;
  // The whole benchmark process: the game and the driver, and what earlier
  // runs in this process left behind.
  state.counters["rss_MiB"] = last.rss_mib;
  state.counters["rss_peak_MiB"] = StatusMiB("VmHWM");
  state.counters["load_before"] = load_before;
  state.counters["load_after"] = LoadAverage();
  state.SetLabel(last.first_different_frame < 0
                     ? "replay matched"
                     : "replay left the recording at frame " + std::to_string(last.first_different_frame));
}

void BM_QuestFrame(benchmark::State& state) { QuestFrame(state, false); }
void BM_QuestFrameCrowded(benchmark::State& state) { QuestFrame(state, true); }

}  // namespace

BENCHMARK(BM_QuestFrame)->Iterations(EnvInt("QUEST_BENCH_REPEATS", 3))->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_QuestFrameCrowded)->Iterations(EnvInt("QUEST_BENCH_REPEATS", 3))->Unit(benchmark::kSecond)->UseRealTime();
