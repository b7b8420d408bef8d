// The device's OpenGL path against raw GL issuing the same draws on one
// thread. Each draw changes the source blend factor, the winding, the
// texture, one constant register and the vertex offset (one of two: the
// software driver builds vertex fetch code per distinct layout), then draws one
// zero-area triangle, so the rasteriser has next to nothing to do and the
// CPU time per draw is what the calls cost. BM_GlDeviceAgainstRawGl runs both
// in turn in one process and reports the ratios; the two single benchmarks
// give each side's process CPU column on its own.
#include <benchmark/benchmark.h>

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/device_thread.h"
#include "platform/gfx/gl_baseline.h"

namespace {

// A frame's worth of draws, then a present: the driver's command stream is
// flushed there, as in the game, and does not grow without bound.
constexpr std::int64_t kDrawsPerFrame = 1024;
constexpr std::uint32_t kTriangles = 1024;
constexpr std::int64_t kWarmUpDraws = 64;

// The device side of the comparison: the same resources and draws as the raw
// loop, made through the device.
class DeviceDrawLoop {
 public:
  static std::unique_ptr<DeviceDrawLoop> Create() {
    std::unique_ptr<DeviceDrawLoop> loop(new DeviceDrawLoop);
    return loop->Init() ? std::move(loop) : nullptr;
  }
  ~DeviceDrawLoop() {
    if (back_) back_->Release();
    for (auto* t : textures_)
      if (t) t->Release();
    if (vb_) vb_->Release();
    if (decl_) decl_->Release();
    if (vs_) vs_->Release();
    if (ps_) ps_->Release();
  }
  void Draw(std::int64_t n) {
    static const float kColours[2][4] = {{1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 1}};
    const auto odd = static_cast<std::uint32_t>(n & 1);
    dev_->SetRenderState(gfx::RenderState::SrcBlend,
                         static_cast<std::uint32_t>(odd ? gfx::Blend::SrcAlpha : gfx::Blend::One));
    dev_->SetRenderState(gfx::RenderState::CullMode, static_cast<std::uint32_t>(odd ? gfx::Cull::CW : gfx::Cull::CCW));
    dev_->SetTexture(0, textures_[odd]);
    dev_->SetPixelShaderConstantF(0, kColours[odd], 1);
    dev_->SetStreamSource(0, vb_, odd * 12u, 12);
    dev_->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, 1);
  }
  void Present() { dev_->Present(); }
  gfx::BackendCounters TakeCounters() { return dev_->TakeBackendCounters(); }
  // Waits until the driver has done every draw.
  void Finish() { dev_->ReadSurface(back_, &pixels_); }

 private:
  bool Init() {
    gfx::DeviceDesc desc;
    desc.backend = gfx::BackendKind::GlSurfaceless;
    desc.present.back_buffer_width = 320;
    desc.present.back_buffer_height = 180;
    dev_ = gfx::Device::Create(desc);
    if (!dev_) return false;
    const char vs_code[] = "in vec3 in_POSITION0;\nvoid main() { gl_Position = vec4(in_POSITION0, 1.0); }\n";
    const char ps_code[] = "void main() { dx_Color = pc[0] * texture(s0, vec2(0.5)); }\n";
    dev_->CreateVertexShader(vs_code, sizeof vs_code - 1, &vs_);
    dev_->CreatePixelShader(ps_code, sizeof ps_code - 1, &ps_);
    const gfx::VertexElement elements[] = {{0, 0, gfx::DeclType::Float3, 0, gfx::DeclUsage::Position, 0},
                                           gfx::kDeclEnd};
    dev_->CreateVertexDeclaration(elements, &decl_);
    const std::uint32_t vb_size = kTriangles * 36 + 12;
    dev_->CreateVertexBuffer(vb_size, 0, gfx::Pool::Managed, &vb_);
    for (auto*& t : textures_) dev_->CreateTexture(16, 16, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &t);
    dev_->GetRenderTarget(0, &back_);
    if (!vs_ || !ps_ || !decl_ || !vb_ || !textures_[0] || !textures_[1] || !back_) return false;
    void* p = nullptr;
    vb_->Lock(0, 0, &p, 0);
    std::memset(p, 0, vb_size);  // every triangle's corners at one point: nothing is rasterised
    vb_->Unlock();
    for (gfx::Texture* t : textures_) {
      gfx::LockedRect r{};
      t->LockRect(0, &r, 0);
      std::memset(r.bits, 0xFF, 16 * 16 * 4);
      t->UnlockRect(0);
    }
    dev_->SetVertexShader(vs_);
    dev_->SetPixelShader(ps_);
    dev_->SetVertexDeclaration(decl_);
    dev_->SetRenderState(gfx::RenderState::AlphaBlendEnable, 1);
    dev_->SetRenderState(gfx::RenderState::DestBlend, static_cast<std::uint32_t>(gfx::Blend::InvSrcAlpha));
    dev_->SetRenderState(gfx::RenderState::ZEnable, 0);
    return true;
  }

  std::unique_ptr<gfx::Device> dev_;
  gfx::Shader *vs_ = nullptr, *ps_ = nullptr;
  gfx::VertexDeclaration* decl_ = nullptr;
  gfx::VertexBuffer* vb_ = nullptr;
  gfx::Texture* textures_[2] = {};
  gfx::Surface* back_ = nullptr;
  std::vector<std::uint32_t> pixels_;
};

// One side on its own: its draws, a present after each frame's worth.
template <typename Loop>
void RunDrawLoop(benchmark::State& state, std::unique_ptr<Loop> loop) {
  if (!loop) {
    state.SkipWithError("no GL");
    return;
  }
  // The driver compiles its code for each state on first use: that is done
  // before the clock runs.
  for (std::int64_t i = 0; i < kWarmUpDraws; ++i) loop->Draw(i);
  loop->Finish();
  std::int64_t n = 0;
  for (auto _ : state) {
    loop->Draw(n);
    if (++n % kDrawsPerFrame == 0) loop->Present();
  }
  loop->Finish();
  state.SetItemsProcessed(n);
}

void BM_GlDeviceDraws(benchmark::State& state) { RunDrawLoop(state, DeviceDrawLoop::Create()); }

void BM_RawGlDraws(benchmark::State& state) { RunDrawLoop(state, gfx::RawGlDrawLoop::Create()); }

std::int64_t ClockNs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// This process's threads and their names.
std::map<pid_t, std::string> Threads() {
  std::map<pid_t, std::string> threads;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    std::getline(comm, name);
    threads[static_cast<pid_t>(std::stol(entry.path().filename().string()))] = name;
  }
  return threads;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

// The CPU clock of another thread of this process, as the C library builds
// it for pthread_getcpuclockid.
clockid_t ThreadClock(pid_t tid) { return static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6u); }

// Both paths in one process, a frame of each in turn, so that what the
// machine does meanwhile (and it varies from second to second on a shared
// host) falls on both alike. Each frame is finished (every draw done by the
// rasteriser) before the other side's begins, so neither side's calls run
// beside the other's rasterising, and the side that goes first alternates,
// so neither always starts on caches the other warmed. Outside the
// rasteriser means the threads that issue the calls: raw GL's is this thread;
// the device's are this thread and its driver thread, read up to the end of
// the present (by then the driver thread has made every call). `ratio`
// compares those per draw, `median_pair_ratio` is the median over the pairs
// of frames; `process_ratio` compares the whole process's CPU over each
// side's frames up to the finish, the rasteriser's threads included.
void BM_GlDeviceAgainstRawGl(benchmark::State& state) {
  // The device's executor thread goes by its name.
  std::unique_ptr<gfx::RawGlDrawLoop> raw = gfx::RawGlDrawLoop::Create();
  const std::map<pid_t, std::string> before = Threads();
  std::unique_ptr<DeviceDrawLoop> device = raw ? DeviceDrawLoop::Create() : nullptr;
  std::vector<pid_t> started;
  for (const auto& [tid, name] : Threads())
    if (!before.count(tid) && name == gfx::kDeviceThreadName) started.push_back(tid);
  if (!device || !raw || started.size() != 1) {
    state.SkipWithError(started.size() == 1 ? "no GL" : "the device's driver thread is not to be told apart");
    return;
  }
  const clockid_t driver_thread = ThreadClock(started.front());
  for (std::int64_t i = 0; i < kWarmUpDraws; ++i) {
    device->Draw(i);
    raw->Draw(i);
  }
  device->Finish();
  raw->Finish();
  device->TakeCounters();
  struct Cost {
    std::int64_t issuing_ns, caller_ns, process_ns;
  };
  std::int64_t n = 0;
  const auto device_frame = [&] {
    const std::int64_t p0 = ClockNs(CLOCK_PROCESS_CPUTIME_ID), c0 = ClockNs(CLOCK_THREAD_CPUTIME_ID),
                       d0 = ClockNs(driver_thread);
    for (std::int64_t i = 0; i < kDrawsPerFrame; ++i) device->Draw(n + i);
    device->Present();
    const std::int64_t c1 = ClockNs(CLOCK_THREAD_CPUTIME_ID), d1 = ClockNs(driver_thread);
    device->Finish();
    return Cost{(c1 - c0) + (d1 - d0), c1 - c0, ClockNs(CLOCK_PROCESS_CPUTIME_ID) - p0};
  };
  const auto raw_frame = [&] {
    const std::int64_t p0 = ClockNs(CLOCK_PROCESS_CPUTIME_ID), c0 = ClockNs(CLOCK_THREAD_CPUTIME_ID);
    for (std::int64_t i = 0; i < kDrawsPerFrame; ++i) raw->Draw(n + i);
    raw->Present();
    const std::int64_t c1 = ClockNs(CLOCK_THREAD_CPUTIME_ID);
    raw->Finish();
    return Cost{c1 - c0, c1 - c0, ClockNs(CLOCK_PROCESS_CPUTIME_ID) - p0};
  };
  std::int64_t caller_ns = 0, device_ns = 0, raw_ns = 0, device_all_ns = 0, raw_all_ns = 0, pairs = 0;
  std::vector<double> pair_ratios;
  for (auto _ : state) {
    Cost d{}, r{};
    if (pairs++ % 2 == 0) {
      d = device_frame();
      r = raw_frame();
    } else {
      r = raw_frame();
      d = device_frame();
    }
    caller_ns += d.caller_ns;
    device_ns += d.issuing_ns;
    raw_ns += r.issuing_ns;
    device_all_ns += d.process_ns;
    raw_all_ns += r.process_ns;
    if (r.issuing_ns > 0) pair_ratios.push_back(static_cast<double>(d.issuing_ns) / static_cast<double>(r.issuing_ns));
    n += kDrawsPerFrame;
  }
  const auto per_draw = [n](std::int64_t ns) { return static_cast<double>(ns) / static_cast<double>(n); };
  // What the device's backend sent the driver per draw (raw GL sends six
  // calls: blend, winding, texture, one constant, the vertex pointer, the draw).
  const gfx::BackendCounters c = device->TakeCounters();
  const auto calls_per_draw = [n](std::uint64_t calls) { return static_cast<double>(calls) / static_cast<double>(n); };
  state.counters["device_gl_state"] = calls_per_draw(c.state_calls);
  state.counters["device_gl_textures"] = calls_per_draw(c.texture_binds);
  state.counters["device_gl_constants"] = calls_per_draw(c.constant_uploads);
  state.counters["device_gl_uniforms"] = calls_per_draw(c.uniform_calls);
  state.counters["device_gl_attributes"] = calls_per_draw(c.attribute_calls);
  state.counters["caller_ns"] = per_draw(caller_ns);
  state.counters["device_ns"] = per_draw(device_ns);
  state.counters["raw_ns"] = per_draw(raw_ns);
  state.counters["ratio"] = static_cast<double>(device_ns) / static_cast<double>(raw_ns);
  state.counters["median_pair_ratio"] = Median(pair_ratios);
  state.counters["process_ratio"] = static_cast<double>(device_all_ns) / static_cast<double>(raw_all_ns);
}

}  // namespace

BENCHMARK(BM_GlDeviceAgainstRawGl)->UseRealTime();
BENCHMARK(BM_GlDeviceDraws)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_RawGlDraws)->MeasureProcessCPUTime()->UseRealTime();
