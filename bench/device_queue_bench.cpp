// The device's command path against plain single-producer queues doing the
// same pushes: every device call below makes one command, a queue takes one
// record of the same size per push, and both hand batches of 512 to a consumer
// thread and wait for it every 4,096 pushes. Two queues: one with a
// `std::mutex` per push, and one with the device's own lock (one atomic
// exchange each way) handing full batches over under a second mutex as the
// device does, the honest floor for the device's command path.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gfx/backend.h"
#include "platform/gfx/device.h"
#include "platform/gfx/device_lock.h"

namespace {

constexpr int kCallsPerDraw = 5;
constexpr std::int64_t kFinishEvery = 4096;

// A backend that does nothing: what is left is the device's own cost.
class NoopBackend final : public gfx::Backend {
 public:
  bool Init(const gfx::PresentParameters&, std::string*) override { return true; }
  std::string Description() override { return "noop"; }
  void CreateBuffer(std::uint32_t, std::uint32_t, bool, bool, bool) override {}
  void UpdateBuffer(std::uint32_t, std::uint32_t, const std::uint8_t*, std::uint32_t, bool) override {}
  void CreateTexture(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, gfx::Format, std::uint32_t) override {}
  void UpdateTexture(std::uint32_t, std::uint32_t, const std::uint8_t*, std::uint32_t) override {}
  void CreateDeclaration(std::uint32_t, const gfx::VertexElement*, std::uint32_t) override {}
  bool CompileShader(std::uint32_t, gfx::ShaderStage, const char*, std::uint32_t, std::string*) override {
    return true;
  }
  void Destroy(std::uint32_t) override {}
  void SetRenderState(gfx::RenderState, std::uint32_t) override {}
  void SetSamplerState(std::uint32_t, gfx::SamplerState, std::uint32_t) override {}
  void SetTexture(std::uint32_t, std::uint32_t) override {}
  void SetTransform(gfx::TransformState, const float*) override {}
  void SetTextureStageState(std::uint32_t, gfx::TextureStageState, std::uint32_t) override {}
  void SetFvf(std::uint32_t) override {}
  void SetStreamSource(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {}
  void SetIndices(std::uint32_t) override {}
  void SetDeclaration(std::uint32_t) override {}
  void SetShader(gfx::ShaderStage, std::uint32_t) override {}
  void SetConstants(gfx::ShaderStage, std::uint32_t, const float*, std::uint32_t) override {}
  void SetRenderTarget(std::uint32_t, std::uint32_t, std::uint32_t) override {}
  void SetDepthStencil(std::uint32_t) override {}
  void SetViewport(const gfx::Viewport&) override {}
  void SetScissorRect(const gfx::Rect&) override {}
  void Clear(std::uint32_t, std::uint32_t, float, std::uint32_t) override {}
  void Draw(gfx::PrimitiveType, std::uint32_t, std::uint32_t) override {}
  void DrawIndexed(gfx::PrimitiveType, std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                   std::uint32_t) override {}
  void DrawIndexedUser(gfx::PrimitiveType, std::uint32_t, std::uint32_t, std::uint32_t, const std::uint8_t*,
                       std::uint32_t, std::uint32_t, const std::uint8_t*) override {}
  void BeginScene() override {}
  void EndScene() override {}
  gfx::Result Present() override { return gfx::kOk; }
  gfx::Result Reset(const gfx::PresentParameters&) override { return gfx::kOk; }
  gfx::Result ReadSurface(std::uint32_t, std::uint32_t, std::vector<std::uint32_t>*, std::uint32_t*,
                          std::uint32_t*) override {
    return gfx::kErrNotAvailable;
  }
};

// A device with the resources one draw binds, ready to draw.
class DrawRig {
 public:
  explicit DrawRig(bool recording) : recording_(recording) {
    gfx::DeviceDesc desc;
    desc.present.back_buffer_width = 320;
    desc.present.back_buffer_height = 180;
    dev_ = recording ? gfx::Device::Create(desc)
                     : gfx::Device::CreateWithBackend(desc, std::make_unique<NoopBackend>());
    if (!dev_) return;
    const char vs_code[] = "void main() {}";
    dev_->CreateVertexShader(vs_code, sizeof vs_code, &vs_);
    dev_->CreatePixelShader(vs_code, sizeof vs_code, &ps_);
    const gfx::VertexElement elements[] = {{0, 0, gfx::DeclType::Float3, 0, gfx::DeclUsage::Position, 0},
                                           gfx::kDeclEnd};
    dev_->CreateVertexDeclaration(elements, &decl_);
    dev_->CreateVertexBuffer(1 << 16, gfx::kUsageDynamic, gfx::Pool::Default, &vb_);
    for (auto*& t : textures_) dev_->CreateTexture(16, 16, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &t);
    if (!vs_ || !ps_ || !decl_ || !vb_ || !textures_[0] || !textures_[1]) return;
    dev_->SetVertexShader(vs_);
    dev_->SetPixelShader(ps_);
    dev_->SetVertexDeclaration(decl_);
    dev_->Finish();
    if (recording) dev_->TakeRecording();
    ready_ = true;
  }
  ~DrawRig() {
    if (!dev_) return;
    dev_->Finish();
    for (auto* t : textures_)
      if (t) t->Release();
    for (gfx::Resource* r : std::initializer_list<gfx::Resource*>{vb_, decl_, vs_, ps_})
      if (r) r->Release();
  }
  bool ready() const { return ready_; }

  // One draw of kCallsPerDraw calls; every call changes something, so none is
  // skipped as already in place.
  void Draw() {
    const auto odd = static_cast<std::uint32_t>(n_ & 1);
    dev_->SetRenderState(gfx::RenderState::ZFunc, odd ? 4u : 8u);
    dev_->SetRenderState(gfx::RenderState::CullMode, odd ? 1u : 3u);
    dev_->SetTexture(0, textures_[odd]);
    dev_->SetStreamSource(0, vb_, static_cast<std::uint32_t>(n_ % 1024) * 16u, 12);
    dev_->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, 1);
    if (++n_ % (kFinishEvery / kCallsPerDraw) == 0) dev_->Finish();
  }
  void Finish() { dev_->Finish(); }
  std::int64_t draws() const { return n_; }
  // The text is made when the log is taken, for tests; that is not the
  // command path's cost, and the log must not grow without bound.
  bool LogWantsTaking() const { return recording_ && n_ % (1 << 16) == 0; }
  void TakeLog() { dev_->TakeRecording(); }

 private:
  bool recording_, ready_ = false;
  std::unique_ptr<gfx::Device> dev_;
  gfx::Shader *vs_ = nullptr, *ps_ = nullptr;
  gfx::VertexDeclaration* decl_ = nullptr;
  gfx::VertexBuffer* vb_ = nullptr;
  gfx::Texture* textures_[2] = {};
  std::int64_t n_ = 0;
};

void DeviceDraws(benchmark::State& state, bool recording) {
  DrawRig rig(recording);
  if (!rig.ready()) {
    state.SkipWithError("no device or resources");
    return;
  }
  for (auto _ : state) {
    rig.Draw();
    if (rig.LogWantsTaking()) {
      state.PauseTiming();
      rig.TakeLog();
      state.ResumeTiming();
    }
  }
  rig.Finish();
  state.SetItemsProcessed(rig.draws() * kCallsPerDraw);
}

// The baseline: one producer, one consumer, a mutex-guarded vector of records
// the size of a device command, swapped out by the consumer in batches.
struct Record {
  std::uint32_t words[9];
};
static_assert(sizeof(Record) == 36);

class PlainQueue {
 public:
  PlainQueue() : consumer_([this] { Run(); }) {}
  ~PlainQueue() {
    {
      std::lock_guard<std::mutex> lk(mutex_);
      stop_ = true;
    }
    cv_.notify_one();
    consumer_.join();
  }
  void Push(const Record& r) {
    bool wake;
    {
      std::lock_guard<std::mutex> lk(mutex_);
      pending_.push_back(r);
      ++pushed_;
      wake = pending_.size() >= 512;
    }
    if (wake) cv_.notify_one();
  }
  void Finish() {
    std::unique_lock<std::mutex> lk(mutex_);
    const std::uint64_t target = pushed_;
    flush_ = true;
    cv_.notify_one();
    done_cv_.wait(lk, [&] { return consumed_ >= target; });
  }

 private:
  void Run() {
    std::vector<Record> batch;
    for (;;) {
      {
        std::unique_lock<std::mutex> lk(mutex_);
        cv_.wait(lk, [&] { return stop_ || flush_ || pending_.size() >= 512; });
        if (stop_ && pending_.empty()) return;
        flush_ = false;
        batch.swap(pending_);
      }
      std::uint32_t sum = 0;
      for (const Record& r : batch) sum += r.words[0];
      benchmark::DoNotOptimize(sum);
      {
        std::lock_guard<std::mutex> lk(mutex_);
        consumed_ += batch.size();
      }
      done_cv_.notify_all();
      batch.clear();
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_, done_cv_;
  std::vector<Record> pending_;
  std::uint64_t pushed_ = 0, consumed_ = 0;
  bool stop_ = false, flush_ = false;
  std::thread consumer_;
};

// The same queue with the device's structure: a push takes the device's lock
// and appends; a full batch (or a finish) is handed to the consumer under the
// consumer's own mutex, which the consumer alone shares, so the push's lock is
// the only one a push takes.
class AtomicLockQueue {
 public:
  AtomicLockQueue() : consumer_([this] { Run(); }) {}
  ~AtomicLockQueue() {
    {
      std::lock_guard<std::mutex> lk(mutex_);
      stop_ = true;
    }
    cv_.notify_one();
    consumer_.join();
  }
  void Push(const Record& r) {
    std::lock_guard<gfx::DeviceLock> lk(lock_);
    pending_.push_back(r);
    ++pushed_;
    if (pending_.size() >= 512) HandOffLocked();
  }
  void Finish() {
    std::uint64_t target;
    {
      std::lock_guard<gfx::DeviceLock> lk(lock_);
      HandOffLocked();
      target = pushed_;
    }
    std::unique_lock<std::mutex> lk(mutex_);
    done_cv_.wait(lk, [&] { return consumed_ >= target; });
  }

 private:
  void HandOffLocked() {
    if (pending_.empty()) return;
    {
      std::lock_guard<std::mutex> lk(mutex_);
      if (handed_.empty()) {
        handed_.swap(pending_);
      } else {
        handed_.insert(handed_.end(), pending_.begin(), pending_.end());
        pending_.clear();
      }
    }
    cv_.notify_one();
  }
  void Run() {
    std::vector<Record> batch;
    for (;;) {
      {
        std::unique_lock<std::mutex> lk(mutex_);
        cv_.wait(lk, [&] { return stop_ || !handed_.empty(); });
        if (stop_ && handed_.empty()) return;
        batch.swap(handed_);
      }
      std::uint32_t sum = 0;
      for (const Record& r : batch) sum += r.words[0];
      benchmark::DoNotOptimize(sum);
      {
        std::lock_guard<std::mutex> lk(mutex_);
        consumed_ += batch.size();
      }
      done_cv_.notify_all();
      batch.clear();
    }
  }
  gfx::DeviceLock lock_;
  std::vector<Record> pending_;
  std::uint64_t pushed_ = 0;
  std::mutex mutex_;
  std::condition_variable cv_, done_cv_;
  std::vector<Record> handed_;
  std::uint64_t consumed_ = 0;
  bool stop_ = false;
  std::thread consumer_;
};

template <typename Queue>
void QueuePushes(benchmark::State& state) {
  Queue queue;
  std::int64_t n = 0;
  Record r{};
  for (auto _ : state) {
    for (int c = 0; c < kCallsPerDraw; ++c) {
      r.words[0] = static_cast<std::uint32_t>(n + c);
      queue.Push(r);
    }
    if (++n % (kFinishEvery / kCallsPerDraw) == 0) queue.Finish();
  }
  queue.Finish();
  state.SetItemsProcessed(n * kCallsPerDraw);
}
// Where the consumer thread runs decides most of a push's cost: on the
// producer's core it runs between the producer's stretches and the batch stays
// in that core's cache; on another core at the same time every line of every
// batch crosses between the two caches, which costs the producer two to three
// times as much per push. Left to the scheduler, the device's executor and the
// queue's consumer each land on one side or the other for a whole run, and the
// ratio swings with them (0.4 to 3 from one run to the next on a loaded
// machine). So both sides are given the same placement: the producer stays on
// one CPU and both consumers are started either on that CPU or on another one.
enum class Placement { SameCore, TwoCores };

class PlacementScope {
 public:
  // Pins the calling thread to `consumer_cpu`, so that threads started now
  // inherit it; Settle then moves the caller to `producer_cpu`.
  explicit PlacementScope(Placement placement) {
    ok_ = pthread_getaffinity_np(pthread_self(), sizeof saved_, &saved_) == 0;
    const int here = sched_getcpu();
    if (!ok_ || here < 0 || !CPU_ISSET(here, &saved_)) {
      ok_ = false;
      return;
    }
    producer_cpu_ = here;
    consumer_cpu_ = here;
    if (placement == Placement::TwoCores) {
      consumer_cpu_ = -1;
      for (int i = 1; i < CPU_SETSIZE && consumer_cpu_ < 0; ++i) {
        const int cpu = (here + i) % CPU_SETSIZE;
        if (CPU_ISSET(cpu, &saved_)) consumer_cpu_ = cpu;
      }
      if (consumer_cpu_ < 0) {
        ok_ = false;
        return;
      }
    }
    ok_ = Pin(consumer_cpu_);
  }
  ~PlacementScope() {
    if (ok_) pthread_setaffinity_np(pthread_self(), sizeof saved_, &saved_);
  }
  bool Settle() { return ok_ && Pin(producer_cpu_); }

 private:
  static bool Pin(int cpu) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
  }
  cpu_set_t saved_{};
  bool ok_ = false;
  int producer_cpu_ = -1, consumer_cpu_ = -1;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

// The producing thread's own CPU time: what a push costs the caller, whether
// or not the machine's load let it run the whole time.
double ThreadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// Both sides in the same stretches of time: blocks of draws alternate between
// the device and the plain queue, so a loaded machine slows both alike and
// their ratio stays readable where separate runs differ by half. "ratio" is
// the device's pushes per second as a share of the queue's; the pair ratios
// are taken on the wall clock and, for the producing thread alone, on its CPU
// time.
template <typename Queue>
void DeviceAgainstQueue(benchmark::State& state, bool recording, Placement placement) {
  PlacementScope scope(placement);
  DrawRig rig(recording);
  Queue queue;
  if (!scope.Settle()) {
    state.SkipWithError("cannot place the threads");
    return;
  }
  if (!rig.ready()) {
    state.SkipWithError("no device or resources");
    return;
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration device_time{}, queue_time{};
  constexpr std::int64_t kDrawsPerBlock = kFinishEvery / kCallsPerDraw;
  std::int64_t blocks = 0, q = 0;
  Record r{};
  struct Cost {
    Clock::duration wall;
    double cpu_ns;
  };
  auto device_block = [&] {
    const auto t0 = Clock::now();
    const double c0 = ThreadCpuNs();
    for (std::int64_t i = 0; i < kDrawsPerBlock; ++i) rig.Draw();
    rig.Finish();
    return Cost{Clock::now() - t0, ThreadCpuNs() - c0};
  };
  auto queue_block = [&] {
    const auto t0 = Clock::now();
    const double c0 = ThreadCpuNs();
    for (std::int64_t i = 0; i < kDrawsPerBlock; ++i) {
      for (int c = 0; c < kCallsPerDraw; ++c) {
        r.words[0] = static_cast<std::uint32_t>(q++);
        queue.Push(r);
      }
    }
    queue.Finish();
    return Cost{Clock::now() - t0, ThreadCpuNs() - c0};
  };
  // One ratio per pair of neighbouring blocks, which share whatever load the
  // machine had then; the pair's order alternates so neither side always runs
  // on the caches the other warmed. The median of the pairs is the figure that
  // survives a loaded machine, the ratio of the sums is kept beside it.
  std::vector<double> wall_ratios, cpu_ratios;
  for (auto _ : state) {
    Cost d{}, p{};
    if (blocks % 2 == 0) {
      d = device_block();
      p = queue_block();
    } else {
      p = queue_block();
      d = device_block();
    }
    device_time += d.wall;
    queue_time += p.wall;
    if (d.wall.count() > 0)
      wall_ratios.push_back(std::chrono::duration<double>(p.wall) / std::chrono::duration<double>(d.wall));
    if (d.cpu_ns > 0) cpu_ratios.push_back(p.cpu_ns / d.cpu_ns);
    ++blocks;
    // The log is taken after every pair, as a test takes it after the frame
    // it looks at: about 8,000 calls, which stay in the core's cache. Held
    // over 16 pairs (65,000 calls, 2.4 MB) the log alone outgrows the cache
    // that producer and executor share on one core, and the same-core ratio
    // drops by about a tenth: the cost of keeping a long recording, not of
    // the command path.
    if (recording) {
      state.PauseTiming();
      rig.TakeLog();
      state.ResumeTiming();
    }
  }
  const double pushes = static_cast<double>(blocks * kDrawsPerBlock * kCallsPerDraw);
  const double device_ns = std::chrono::duration<double, std::nano>(device_time).count();
  const double queue_ns = std::chrono::duration<double, std::nano>(queue_time).count();
  if (pushes > 0 && device_ns > 0) {
    state.counters["device_ns_per_push"] = device_ns / pushes;
    state.counters["queue_ns_per_push"] = queue_ns / pushes;
    state.counters["ratio"] = queue_ns / device_ns;
  }
  state.counters["median_pair_ratio"] = Median(wall_ratios);
  state.counters["median_pair_cpu_ratio"] = Median(cpu_ratios);
}

void BM_DeviceNoopBackendPushes(benchmark::State& s) { DeviceDraws(s, false); }
void BM_PlainQueuePushes(benchmark::State& s) { QueuePushes<PlainQueue>(s); }
void BM_AtomicLockQueuePushes(benchmark::State& s) { QueuePushes<AtomicLockQueue>(s); }
void DeviceAgainstMutexQueue(benchmark::State& s, bool recording, Placement placement) {
  DeviceAgainstQueue<PlainQueue>(s, recording, placement);
}
void DeviceAgainstAtomicQueue(benchmark::State& s, bool recording, Placement placement) {
  DeviceAgainstQueue<AtomicLockQueue>(s, recording, placement);
}
void BM_DeviceRecordingBackendPushes(benchmark::State& s) { DeviceDraws(s, true); }

}  // namespace

BENCHMARK(BM_PlainQueuePushes)->UseRealTime();
BENCHMARK(BM_AtomicLockQueuePushes)->UseRealTime();
BENCHMARK(BM_DeviceNoopBackendPushes)->UseRealTime();
BENCHMARK(BM_DeviceRecordingBackendPushes)->UseRealTime();
// "mutex_queue": against the queue with a std::mutex per push; "atomic_queue":
// against the queue under the device's own lock.
BENCHMARK_CAPTURE(DeviceAgainstMutexQueue, noop_same_core, false, Placement::SameCore)->UseRealTime();
BENCHMARK_CAPTURE(DeviceAgainstMutexQueue, recording_same_core, true, Placement::SameCore)->UseRealTime();
BENCHMARK_CAPTURE(DeviceAgainstMutexQueue, noop_two_cores, false, Placement::TwoCores)->UseRealTime();
BENCHMARK_CAPTURE(DeviceAgainstMutexQueue, recording_two_cores, true, Placement::TwoCores)->UseRealTime();
BENCHMARK_CAPTURE(DeviceAgainstAtomicQueue, noop_same_core, false, Placement::SameCore)->UseRealTime();
BENCHMARK_CAPTURE(DeviceAgainstAtomicQueue, recording_same_core, true, Placement::SameCore)->UseRealTime();
BENCHMARK_CAPTURE(DeviceAgainstAtomicQueue, noop_two_cores, false, Placement::TwoCores)->UseRealTime();
BENCHMARK_CAPTURE(DeviceAgainstAtomicQueue, recording_two_cores, true, Placement::TwoCores)->UseRealTime();
