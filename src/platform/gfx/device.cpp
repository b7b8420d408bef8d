#include "platform/gfx/device.h"
#include "platform/gfx/device_thread.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/log.h"
#include "platform/gfx/backend.h"
#include "platform/gfx/device_lock.h"
#include "platform/system/sys_thread.h"

namespace gfx {

// ---------------------------------------------------------------------------
// Command queue and executor

namespace {

enum class Op : std::uint8_t {
  CreateBuffer,
  UpdateBuffer,
  CreateTexture,
  UpdateTexture,
  CreateDecl,
  CompileShader,
  Destroy,
  RenderState,
  SamplerState,
  Texture,
  Transform,
  StageState,
  Fvf,
  Stream,
  Indices,
  Decl,
  Shader,
  Constants,
  RenderTarget,
  StretchRect,
  DepthStencil,
  Viewport,
  Scissor,
  Clear,
  Draw,
  DrawIndexed,
  DrawIndexedUser,
  BeginScene,
  EndScene,
  Present,
  Reset,
  ReadSurface,
  TakeLog,
  TakeCounters,
  Describe,
  SkipDraws,
};

// Answer slot of a call that waits for the executor.
struct Reply {
  Result result = kOk;
  bool ok = false;
  std::string text;
  std::vector<std::uint32_t> pixels;
  std::vector<std::string> lines;
  BackendCounters counters;
  PresentParameters params;
};

// A call that waits for an answer puts its Reply's address at the start of
// the command's data, so that the commands of every other call stay small.
struct Command {
  Op op;
  std::uint32_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
  std::uint32_t payload = 0, payload_size = 0;
};
static_assert(sizeof(Command) == 36);

// A batch is offered to the executor each time this many commands more have
// gathered. A busy executor takes it at once; a sleeping one is woken only
// once the batch has grown to the current wake size (see Offer).
constexpr std::size_t kWakeCommandCount = 512;
constexpr std::size_t kMaxWakeCommandCount = 2048;
constexpr std::size_t kBackpressureBytes = 64u << 20;
// What the executor keeps of emptied batches for the next ones to fill. The
// data memory is bounded over all kept batches together, so that a steady
// stream of large uploads (a movie's pictures) fills memory already there,
// while a one-off burst past the bound is let go.
constexpr std::size_t kKeptSpareBatches = 16;
constexpr std::size_t kKeptPayloadBytes = 32u << 20;
// A batch holding this much data is handed over rather than grown.
constexpr std::size_t kMovedPayloadBytes = 64u << 10;

std::uint32_t FloatBits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
float BitsFloat(std::uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Commands in the order they were made. The slots stay allocated when the
// batch is emptied, so appending is a copy into memory already there.
class CommandBatch {
 public:
  void Append(const Command& c) {
    if (count_ == slots_.size()) Grow();
    slots_[count_++] = c;
  }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  void clear() { count_ = 0; }
  void swap(CommandBatch& other) {
    slots_.swap(other.slots_);
    std::swap(count_, other.count_);
  }
  const Command* begin() const { return slots_.data(); }
  const Command* end() const { return slots_.data() + count_; }

 private:
  __attribute__((noinline)) void Grow() { slots_.resize(std::max<std::size_t>(kWakeCommandCount, 2 * slots_.size())); }
  std::vector<Command> slots_;
  std::size_t count_ = 0;
};

// A batch's commands and the data they point into.
struct Batch {
  CommandBatch cmds;
  std::vector<std::uint8_t> payload;
  void clear() {
    cmds.clear();
    payload.clear();
  }
  void swap(Batch& other) {
    cmds.swap(other.cmds);
    payload.swap(other.payload);
  }
};

}  // namespace

// The device's calls already run one at a time under the device mutex, so the
// commands they make are appended to the pending batch under that mutex alone:
// one lock per call. A full batch (or a Finish) is handed to the executor under
// the executor's own mutex, which the executor thread takes only to pick the
// batch up; it never takes the device mutex, so a caller holding the device
// mutex may wait for it.
class Executor {
 public:
  Executor(std::unique_ptr<Backend> backend, const PresentParameters& params, DeviceLock& device_mutex)
      : backend_(std::move(backend)), device_mutex_(device_mutex) {
    Reply init;
    thread_ = std::thread([this, params, &init] {
      // Named so that a profile or a per-thread CPU reading tells the
      // device's share from the game's threads and the driver's own.
      pthread_setname_np(pthread_self(), kDeviceThreadName);
      std::string err;
      bool ok = backend_->Init(params, &err);
      const DeviceCaps caps = ok ? backend_->Caps() : DeviceCaps{};
      {
        std::lock_guard<std::mutex> lk(mutex_);
        caps_ = caps;
        init.ok = ok;
        init.text = err;
        started_ = true;
      }
      cv_.notify_all();
      if (ok) Run();
      backend_.reset();  // the backend's context ends on its own thread
      bool orphaned;
      {
        std::lock_guard<std::mutex> lk(mutex_);
        exited_ = true;
        running_ = false;
        orphaned = orphaned_;
      }
      done_cv_.notify_all();
      // Left behind by Stop: nobody else holds this executor any more.
      if (orphaned) delete this;
    });
    std::unique_lock<std::mutex> lk(mutex_);
    cv_.wait(lk, [&] { return started_; });
    init_ok_ = init.ok;
    init_error_ = init.text;
  }
  ~Executor() {
    // Only reached through Stop's success or a failed start, whose thread
    // ends as soon as the backend has given up.
    RequestStop();
    if (thread_.joinable()) thread_.join();
  }
  bool init_ok() const { return init_ok_; }
  const std::string& init_error() const { return init_error_; }
  const DeviceCaps& caps() const { return caps_; }

  // Runs what is queued, ends the thread and frees the executor. The caller
  // has handed the pending batch over (HandOffLocked). A driver call that
  // never returns (a lost display, a hung GPU) must not hang the shutdown:
  // after the shutdown bound the thread is left running, still owning the
  // executor, and the program is told to end without teardown.
  static void Stop(std::unique_ptr<Executor> exec) {
    if (!exec) return;
    exec->RequestStop();
    bool ended;
    {
      std::unique_lock<std::mutex> lk(exec->mutex_);
      ended = exec->done_cv_.wait_for(lk, std::chrono::milliseconds(platform::SysShutdownJoinMs()),
                                      [&] { return exec->exited_; });
      if (!ended) exec->orphaned_ = true;
    }
    if (ended) return;  // the destructor joins a thread that has ended
    exec->thread_.detach();
    platform::SysMarkThreadLeftRunning("the GL device thread");
    exec.release();  // the thread deletes it if it ever ends
  }
  // The caller holds the device mutex. A command without data, which is what
  // nearly every state call and draw makes: an append, and an offer to the
  // executor each time another batch's worth has gathered.
  void Push(const Command& cmd) {
    pending_.cmds.Append(cmd);
    if (pending_.cmds.size() >= offer_at_) Offer();
  }
  // The same with data: `data` followed by `data2`.
  void PushWithData(Command cmd, const void* data, std::size_t size, const void* data2 = nullptr,
                    std::size_t size2 = 0) {
    // Data that would make a batch already holding much data grow (and so
    // move all it holds) starts the next batch instead, in the memory of one
    // the executor has emptied, if there is one.
    if (pending_.payload.size() >= kMovedPayloadBytes &&
        pending_.payload.capacity() - pending_.payload.size() < size + size2)
      HandOffLocked();
    cmd.payload = static_cast<std::uint32_t>(pending_.payload.size());
    cmd.payload_size = static_cast<std::uint32_t>(size + size2);
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (size) pending_.payload.insert(pending_.payload.end(), p, p + size);
    const auto* p2 = static_cast<const std::uint8_t*>(data2);
    if (size2) pending_.payload.insert(pending_.payload.end(), p2, p2 + size2);
    pending_.cmds.Append(cmd);
    if (pending_.payload.size() >= kBackpressureBytes) {
      // The executor never needs the device mutex, so waiting under it is safe.
      HandOffLocked();
      WaitFor(submitted_);
    } else if (pending_.cmds.size() >= offer_at_) {
      Offer();
    }
  }
  // Gives the pending batch to the executor thread, waking it if it sleeps.
  // The caller holds the device mutex.
  void HandOffLocked() { HandOff(false); }
  // Waits until everything pushed so far has run. The caller does not hold
  // the device mutex.
  void Finish() {
    std::uint64_t target;
    {
      std::lock_guard<DeviceLock> device(device_mutex_);
      HandOffLocked();
      target = submitted_;
    }
    WaitFor(target);
  }

 private:
  // The pending batch has grown by another offer's worth. An executor still
  // busy takes it now, so that it never runs dry while calls go on. One that
  // sleeps has kept up with the calls, and waking it costs both threads a
  // switch (and, on a shared core, takes the calling thread's place at once):
  // it is woken only once the batch reaches the wake size, which doubles with
  // each such wake-up up to a bound, and goes back to one offer as soon as
  // the executor is found busy, that is behind. So a thread that outruns the
  // calls wakes a few times a frame, not once every few draws.
  __attribute__((noinline)) void Offer() { HandOff(true); }

  void HandOff(bool offer) {
    if (pending_.cmds.empty()) return;
    bool wake;
    {
      std::lock_guard<std::mutex> lk(mutex_);
      // A busy executor picks the batch up when it is done with the last one,
      // so only a sleeping one costs a wake-up.
      wake = idle_;
      if (offer) {
        if (wake && pending_.cmds.size() < wake_size_) {
          offer_at_ = pending_.cmds.size() + kWakeCommandCount;
          return;
        }
        wake_size_ = wake ? std::min(2 * wake_size_, kMaxWakeCommandCount) : kWakeCommandCount;
      } else {
        // A hand-off that is not an offer comes before a wait or at the
        // end: the next calls start from small batches again.
        wake_size_ = kWakeCommandCount;
      }
      submitted_ += pending_.cmds.size();
      // The batch is queued whole, however far behind the executor is, and
      // filling goes on in the memory of one the executor has emptied.
      ready_.emplace_back().swap(pending_);
      if (!spare_.empty()) {
        pending_.swap(spare_.back());
        spare_.pop_back();
        spare_payload_bytes_ -= pending_.payload.capacity();
      }
    }
    offer_at_ = kWakeCommandCount;
    if (wake) cv_.notify_one();
  }

  // Waits until `target` commands have run (or the executor has ended). The
  // executor wakes waiters only once the nearest target is reached, so a wait
  // costs one sleep however many batches run before it ends.
  void WaitFor(std::uint64_t target) {
    std::unique_lock<std::mutex> lk(mutex_);
    while (executed_ < target && running_) {
      wake_target_ = std::min(wake_target_, target);
      done_cv_.wait(lk);
    }
  }
  void RequestStop() {
    {
      std::lock_guard<std::mutex> lk(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
  }

  void Run() {
    std::vector<Batch> work;
    std::vector<std::vector<std::uint8_t>> dropped;  // data memory past the bound
    for (;;) {
      {
        std::unique_lock<std::mutex> lk(mutex_);
        if (!stop_ && ready_.empty()) {
          idle_ = true;
          cv_.wait(lk, [&] { return stop_ || !ready_.empty(); });
          idle_ = false;
        }
        if (ready_.empty()) {
          running_ = false;
          done_cv_.notify_all();
          return;
        }
        work.swap(ready_);
      }
      std::uint64_t ran = 0;
      for (Batch& batch : work) {
        for (const Command& c : batch.cmds) Execute(c, batch.payload.data() + c.payload);
        ran += batch.cmds.size();
        batch.clear();
      }
      dropped.reserve(work.size());
      bool wake;
      {
        std::lock_guard<std::mutex> lk(mutex_);
        executed_ += ran;
        wake = executed_ >= wake_target_;
        if (wake) wake_target_ = kNoTarget;  // waiters still short of theirs set it again
        for (Batch& batch : work) {
          if (spare_.size() >= kKeptSpareBatches) break;
          if (spare_payload_bytes_ + batch.payload.capacity() > kKeptPayloadBytes)
            dropped.push_back(std::move(batch.payload));
          spare_payload_bytes_ += batch.payload.capacity();
          spare_.emplace_back().swap(batch);
        }
      }
      // What was not kept is freed outside the lock.
      work.clear();
      dropped.clear();
      if (wake) done_cv_.notify_all();
    }
  }

  // The answer slot at the start of a waiting call's data; the call's own
  // data, if any, follows it.
  static Reply* TakeReply(const std::uint8_t*& p, std::uint32_t& size) {
    Reply* reply;
    std::memcpy(&reply, p, sizeof reply);
    p += sizeof reply;
    size -= static_cast<std::uint32_t>(sizeof reply);
    return reply;
  }

  void Execute(const Command& c, const std::uint8_t* p) {
    Backend& b = *backend_;
    std::uint32_t size = c.payload_size;
    switch (c.op) {
      case Op::CreateBuffer: b.CreateBuffer(c.a, c.b, c.c & 1, c.c & 2, c.c & 4); break;
      case Op::UpdateBuffer: b.UpdateBuffer(c.a, c.b, p, c.payload_size, c.c != 0); break;
      case Op::CreateTexture: b.CreateTexture(c.a, c.b, c.c, c.d, static_cast<Format>(c.e), c.f); break;
      case Op::UpdateTexture: b.UpdateTexture(c.a, c.b, p, c.payload_size); break;
      case Op::CreateDecl:
        b.CreateDeclaration(c.a, reinterpret_cast<const VertexElement*>(p), c.payload_size / sizeof(VertexElement));
        break;
      case Op::CompileShader: {
        Reply* r = TakeReply(p, size);
        r->ok = b.CompileShader(c.a, static_cast<ShaderStage>(c.b), reinterpret_cast<const char*>(p), size, &r->text);
        break;
      }
      case Op::Destroy: b.Destroy(c.a); break;
      case Op::RenderState: b.SetRenderState(static_cast<RenderState>(c.a), c.b); break;
      case Op::SamplerState: b.SetSamplerState(c.a, static_cast<SamplerState>(c.b), c.c); break;
      case Op::Texture: b.SetTexture(c.a, c.b); break;
      case Op::Transform: b.SetTransform(static_cast<TransformState>(c.a), reinterpret_cast<const float*>(p)); break;
      case Op::StageState: b.SetTextureStageState(c.a, static_cast<TextureStageState>(c.b), c.c); break;
      case Op::Fvf: b.SetFvf(c.a); break;
      case Op::Stream: b.SetStreamSource(c.a, c.b, c.c, c.d); break;
      case Op::Indices: b.SetIndices(c.a); break;
      case Op::Decl: b.SetDeclaration(c.a); break;
      case Op::Shader: b.SetShader(static_cast<ShaderStage>(c.a), c.b); break;
      case Op::Constants:
        b.SetConstants(static_cast<ShaderStage>(c.a), c.b, reinterpret_cast<const float*>(p), c.payload_size / 16);
        break;
      case Op::RenderTarget: b.SetRenderTarget(c.a, c.b, c.c); break;
      case Op::StretchRect: {
        Rect r[2];
        if (size < sizeof r) break;
        std::memcpy(r, p, sizeof r);
        if (!skip_draws_) b.StretchRect(c.a, r[0], c.b, r[1], static_cast<TextureFilter>(c.c));
        break;
      }
      case Op::DepthStencil: b.SetDepthStencil(c.a); break;
      case Op::Viewport: b.SetViewport(Viewport{c.a, c.b, c.c, c.d, BitsFloat(c.e), BitsFloat(c.f)}); break;
      case Op::Scissor:
        b.SetScissorRect(Rect{static_cast<std::int32_t>(c.a), static_cast<std::int32_t>(c.b),
                              static_cast<std::int32_t>(c.c), static_cast<std::int32_t>(c.d)});
        break;
      case Op::Clear:
        if (!skip_draws_) b.Clear(c.a, c.b, BitsFloat(c.c), c.d);
        break;
      case Op::Draw:
        if (!skip_draws_) b.Draw(static_cast<PrimitiveType>(c.a), c.b, c.c);
        break;
      case Op::DrawIndexed:
        if (!skip_draws_)
          b.DrawIndexed(static_cast<PrimitiveType>(c.a), static_cast<std::int32_t>(c.b), c.c, c.d, c.e, c.f);
        break;
      case Op::DrawIndexedUser:
        if (!skip_draws_) b.DrawIndexedUser(static_cast<PrimitiveType>(c.a), c.b, c.c, c.d, p, c.f, c.e, p + c.f);
        break;
      case Op::BeginScene: b.BeginScene(); break;
      case Op::EndScene: b.EndScene(); break;
      case Op::Present: TakeReply(p, size)->result = b.Present(); break;
      case Op::Reset: {
        Reply* r = TakeReply(p, size);
        r->result = b.Reset(r->params);
        break;
      }
      case Op::ReadSurface: {
        Reply* r = TakeReply(p, size);
        std::uint32_t w = 0, h = 0;
        r->result = b.ReadSurface(c.a, c.b, &r->pixels, &w, &h);
        break;
      }
      case Op::TakeLog: TakeReply(p, size)->lines = b.TakeLog(); break;
      case Op::TakeCounters: TakeReply(p, size)->counters = b.TakeCounters(); break;
      case Op::Describe: TakeReply(p, size)->text = b.Description(); break;
      case Op::SkipDraws: skip_draws_ = c.a != 0; break;
    }
  }

  std::unique_ptr<Backend> backend_;
  DeviceLock& device_mutex_;
  bool skip_draws_ = false;  // executor thread only
  std::thread thread_;
  // Guarded by the device mutex: the batch being filled. It sits on cache
  // lines of its own, away from what the executor thread writes, so that
  // filling it does not pull lines back from the other core.
  alignas(64) Batch pending_;
  std::uint64_t submitted_ = 0;
  std::size_t offer_at_ = kWakeCommandCount;   // the pending size of the next offer
  std::size_t wake_size_ = kWakeCommandCount;  // the size an offer needs to wake a sleeping executor
  // Guarded by mutex_: batches handed over, and the executor's progress.
  alignas(64) std::mutex mutex_;
  bool idle_ = false;  // the executor waits for a batch
  std::condition_variable cv_, done_cv_;
  std::vector<Batch> ready_;             // oldest first
  std::vector<Batch> spare_;             // emptied by the executor, kept for their memory
  std::size_t spare_payload_bytes_ = 0;  // the data capacity kept in spare_
  std::uint64_t executed_ = 0;
  static constexpr std::uint64_t kNoTarget = ~std::uint64_t{0};
  std::uint64_t wake_target_ = kNoTarget;  // the nearest count a waiter waits for
  bool stop_ = false, started_ = false, running_ = true;
  bool exited_ = false;    // the thread is past its last use of the backend
  bool orphaned_ = false;  // Stop gave up waiting; the thread owns the executor
  bool init_ok_ = false;
  std::string init_error_;
  DeviceCaps caps_{};
};

// ---------------------------------------------------------------------------
// Device state shared by the device and its resources

struct DeviceCore {
  DeviceLock mutex;  // one device call at a time, from any thread
  std::unique_ptr<Executor> exec;
  std::atomic<std::uint32_t> next_id{1};
  std::atomic<std::uint32_t> default_pool_count{0};
  PresentParameters params;
  bool lost = false, resettable = false;
  bool skip_draws = false;  // as last sent to the executor
  bool in_scene = false;

  std::uint32_t render_states[kRenderStateCount] = {};
  std::uint32_t stage_states[kTextureStageCount][kTextureStageStateCount] = {};
  std::uint32_t fvf = 0;  // 0: the declaration is the vertex input
  // The constant registers the backend was last sent, so that values already
  // in place are not sent again. Unknown until first sent, and again after a reset.
  float constants[2][kVertexConstantRegisters][4] = {};
  bool constant_sent[2][kVertexConstantRegisters] = {};
  Viewport viewport{};
  Surface* back_buffer = nullptr;
  Surface* render_target = nullptr;                     // render target 0 (referenced)
  Surface* extra_targets[kRenderTargetCount - 1] = {};  // render targets 1-3 (referenced)
  Surface* depth = nullptr;                             // referenced
  Texture* textures[kPixelSamplerCount + kVertexSamplerCount] = {};
  VertexBuffer* streams[4] = {};
  IndexBuffer* indices = nullptr;
  VertexDeclaration* decl = nullptr;
  Shader* vs = nullptr;
  Shader* ps = nullptr;
  bool shutting_down = false;

  void Push(const Command& c) {
    if (exec) exec->Push(c);
  }
  void PushWithData(const Command& c, const void* data, std::size_t size, const void* data2 = nullptr,
                    std::size_t size2 = 0) {
    if (exec) exec->PushWithData(c, data, size, data2, size2);
  }
  // A call that waits for the executor: its answer slot goes first in the
  // command's data, then the call's own data.
  void PushWaiting(const Command& c, Reply* reply, const void* data = nullptr, std::size_t size = 0) {
    if (exec) exec->PushWithData(c, &reply, sizeof reply, data, size);
  }
};

namespace {

template <typename T>
void Rebind(T*& slot, T* value) {
  if (slot == value) return;
  if (value) value->AddRef();
  T* old = slot;
  slot = value;
  if (old) old->Release();
}

void SetDefaultStates(DeviceCore& core) {
  FillDefaultRenderStates(core.render_states);
  FillDefaultStageStates(core.stage_states);
  core.fvf = 0;
  for (auto& stage : core.constant_sent) std::fill(std::begin(stage), std::end(stage), false);
  core.viewport = Viewport{0, 0, core.params.back_buffer_width, core.params.back_buffer_height, 0.0f, 1.0f};
}

bool ValidFormat(Format f) {
  switch (f) {
    case Format::R8G8B8:
    case Format::A8R8G8B8:
    case Format::X8R8G8B8:
    case Format::L8:
    case Format::D24S8:
    case Format::A16B16G16R16F:
    case Format::R32F:
    case Format::A32B32G32R32F:
    case Format::Dxt1:
    case Format::Dxt3:
    case Format::Dxt5: return true;
    default: return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Resources

Resource::Resource(std::shared_ptr<DeviceCore> core, ResourceKind kind, Pool pool)
    : core_(std::move(core)), id_(core_->next_id++), kind_(kind), pool_(pool) {
  if (pool_ == Pool::Default && kind_ != ResourceKind::Surface) ++core_->default_pool_count;
}

Resource::~Resource() {
  if (pool_ == Pool::Default && kind_ != ResourceKind::Surface) --core_->default_pool_count;
  // The last reference may go inside a device call (a binding replaced).
  if (core_->mutex.HeldByThisThread()) {
    core_->Push(Command{Op::Destroy, id_});
    return;
  }
  std::lock_guard<DeviceLock> lk(core_->mutex);
  core_->Push(Command{Op::Destroy, id_});
}

std::uint32_t Resource::AddRef() {
  if (kind_ == ResourceKind::Surface) {
    auto* s = static_cast<Surface*>(this);
    if (s->texture_) return s->texture_->AddRef();
  }
  return ++refs_;
}

std::uint32_t Resource::Release() {
  if (kind_ == ResourceKind::Surface) {
    auto* s = static_cast<Surface*>(this);
    if (s->texture_) return s->texture_->Release();
  }
  const std::uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

Buffer::Buffer(std::shared_ptr<DeviceCore> core, ResourceKind kind, std::uint32_t size, std::uint32_t usage, Pool pool,
               Format index_format)
    : Resource(std::move(core), kind, pool), shadow_(size), size_(size), usage_(usage), index_format_(index_format) {}

Result Buffer::Lock(std::uint32_t offset, std::uint32_t size, void** out, std::uint32_t flags) {
  std::lock_guard<DeviceLock> lk(core_->mutex);
  if (out) *out = nullptr;
  if (!out || locked_) {
    LOG_ERROR("gfx", "buffer #%u: lock refused (%s)", id(), out ? "already locked" : "no pointer");
    return kErrInvalidCall;
  }
  if (size == 0 && offset <= size_) size = size_ - offset;
  if (offset > size_ || size > size_ - offset || size == 0) {
    LOG_ERROR("gfx", "buffer #%u: lock of %u bytes at %u outside its %u bytes", id(), size, offset, size_);
    return kErrInvalidCall;
  }
  if ((flags & kLockDiscard) && !(usage_ & kUsageDynamic)) {
    LOG_ERROR("gfx", "buffer #%u: discard lock on a buffer that is not dynamic", id());
    return kErrInvalidCall;
  }
  locked_ = true;
  lock_offset_ = offset;
  lock_size_ = size;
  lock_flags_ = flags;
  *out = shadow_.data() + offset;
  return kOk;
}

Result Buffer::Unlock() {
  std::lock_guard<DeviceLock> lk(core_->mutex);
  if (!locked_) return kErrInvalidCall;
  locked_ = false;
  if (!(lock_flags_ & kLockReadOnly)) {
    core_->PushWithData(Command{Op::UpdateBuffer, id(), lock_offset_, (lock_flags_ & kLockDiscard) ? 1u : 0u},
                        shadow_.data() + lock_offset_, lock_size_);
  }
  return kOk;
}

Surface::Surface(std::shared_ptr<DeviceCore> core, Texture* texture, std::uint32_t level, std::uint32_t w,
                 std::uint32_t h, Format format, Pool pool)
    : Resource(std::move(core), ResourceKind::Surface, pool), texture_(texture), level_(level), width_(w), height_(h),
      format_(format) {}

Surface::~Surface() = default;

Texture::Texture(std::shared_ptr<DeviceCore> core, std::uint32_t w, std::uint32_t h, std::uint32_t levels,
                 std::uint32_t usage, Format format, Pool pool)
    : Resource(std::move(core), ResourceKind::Texture, pool), width_(w), height_(h), levels_(levels), usage_(usage),
      format_(format) {}

Result Texture::GetSurfaceLevel(std::uint32_t level, Surface** out) {
  if (!out) return kErrInvalidCall;
  *out = nullptr;
  if (level >= levels_) return kErrInvalidCall;
  std::lock_guard<DeviceLock> lk(core_->mutex);
  if (surfaces_.empty()) surfaces_.resize(levels_);
  if (!surfaces_[level]) {
    const std::uint32_t w = std::max(1u, width_ >> level), h = std::max(1u, height_ >> level);
    surfaces_[level].reset(new Surface(core_, this, level, w, h, format_, pool()));
  }
  AddRef();
  *out = surfaces_[level].get();
  return kOk;
}

std::size_t Texture::LevelBytes(std::uint32_t level) const {
  const std::uint32_t w = std::max(1u, width_ >> level), h = std::max(1u, height_ >> level);
  return static_cast<std::size_t>(FormatRowPitch(format_, w)) * FormatRowCount(format_, h);
}

Result Texture::LockRect(std::uint32_t level, LockedRect* out, std::uint32_t flags) {
  std::lock_guard<DeviceLock> lk(core_->mutex);
  if (!out || level >= levels_ || locked_level_ >= 0 || (usage_ & (kUsageRenderTarget | kUsageDepthStencil))) {
    LOG_ERROR("gfx", "texture #%u: lock of level %u refused", id(), level);
    return kErrInvalidCall;
  }
  if (level_data_.empty()) level_data_.resize(levels_);
  const std::uint32_t pitch = FormatRowPitch(format_, std::max(1u, width_ >> level));
  auto& bytes = level_data_[level];
  if (!bytes) {
    const std::size_t size = LevelBytes(level);
    bytes.reset(new std::uint8_t[size]);
    if (!(flags & kLockDiscard)) std::memset(bytes.get(), 0, size);
  }
  out->pitch = static_cast<std::int32_t>(pitch);
  out->bits = bytes.get();
  locked_level_ = static_cast<int>(level);
  return kOk;
}

Result Texture::UnlockRect(std::uint32_t level) {
  std::lock_guard<DeviceLock> lk(core_->mutex);
  if (locked_level_ != static_cast<int>(level)) return kErrInvalidCall;
  locked_level_ = -1;
  core_->PushWithData(Command{Op::UpdateTexture, id(), level}, level_data_[level].get(), LevelBytes(level));
  return kOk;
}

VertexDeclaration::VertexDeclaration(std::shared_ptr<DeviceCore> core, std::vector<VertexElement> elements)
    : Resource(std::move(core), ResourceKind::VertexDeclaration, Pool::Managed), elements_(std::move(elements)) {}

Shader::Shader(std::shared_ptr<DeviceCore> core, ResourceKind kind) : Resource(std::move(core), kind, Pool::Managed) {}

// ---------------------------------------------------------------------------
// Device

std::unique_ptr<Device> Device::Create(const DeviceDesc& desc, Result* result) {
  auto fail = [&](Result r) -> std::unique_ptr<Device> {
    if (result) *result = r;
    return nullptr;
  };
  std::unique_ptr<Backend> backend;
  switch (desc.backend) {
    case BackendKind::Recording: backend = MakeRecordingBackend(); break;
    case BackendKind::GlSurfaceless: backend = MakeGlBackend(nullptr); break;
    case BackendKind::GlWindow:
      if (!desc.window) {
        LOG_ERROR("gfx", "device: no window for a windowed device");
        return fail(kErrInvalidCall);
      }
      backend = MakeGlBackend(desc.window);
      break;
  }
  return CreateWithBackend(desc, std::move(backend), result);
}

std::unique_ptr<Device> Device::CreateWithBackend(const DeviceDesc& desc, std::unique_ptr<Backend> backend,
                                                  Result* result) {
  auto fail = [&](Result r) -> std::unique_ptr<Device> {
    if (result) *result = r;
    return nullptr;
  };
  const PresentParameters& pp = desc.present;
  if (pp.back_buffer_width == 0 || pp.back_buffer_height == 0 || pp.back_buffer_width > 16384 ||
      pp.back_buffer_height > 16384) {
    LOG_ERROR("gfx", "device: back buffer %ux%u refused", pp.back_buffer_width, pp.back_buffer_height);
    return fail(kErrInvalidCall);
  }
  if (!backend) return fail(kErrNotAvailable);
  auto core = std::make_shared<DeviceCore>();
  core->params = pp;
  core->exec = std::make_unique<Executor>(std::move(backend), pp, core->mutex);
  if (!core->exec->init_ok()) {
    LOG_ERROR("gfx", "device: backend start failed: %s", core->exec->init_error().c_str());
    core->exec.reset();
    return fail(kErrNotAvailable);
  }
  SetDefaultStates(*core);
  core->back_buffer = new Surface(core, nullptr, 0, pp.back_buffer_width, pp.back_buffer_height, pp.back_buffer_format,
                                  Pool::Default);
  core->render_target = core->back_buffer;
  core->back_buffer->AddRef();
  std::unique_ptr<Device> dev(new Device(core));
  if (result) *result = kOk;
  return dev;
}

Device::Device(std::shared_ptr<DeviceCore> core) : core_(std::move(core)) {}

namespace {
void DropBindings(DeviceCore& c) {
  for (auto*& t : c.textures) Rebind<Texture>(t, nullptr);
  for (auto*& s : c.streams) Rebind<VertexBuffer>(s, nullptr);
  Rebind<IndexBuffer>(c.indices, nullptr);
  Rebind<VertexDeclaration>(c.decl, nullptr);
  Rebind<Shader>(c.vs, nullptr);
  Rebind<Shader>(c.ps, nullptr);
  Rebind<Surface>(c.depth, nullptr);
  for (auto*& s : c.extra_targets) Rebind<Surface>(s, nullptr);
  Rebind<Surface>(c.render_target, c.back_buffer);
}
}  // namespace

Device::~Device() {
  {
    std::lock_guard<DeviceLock> lk(core_->mutex);
    DropBindings(*core_);
    Rebind<Surface>(core_->render_target, nullptr);
    if (core_->back_buffer) core_->back_buffer->Release();
    core_->back_buffer = nullptr;
  }
  // Resources the game still holds keep the core; their destruction only queues
  // commands that no executor will run. What is queued now still runs.
  std::unique_ptr<Executor> exec;
  {
    std::lock_guard<DeviceLock> lk(core_->mutex);
    if (core_->exec) core_->exec->HandOffLocked();
    exec = std::move(core_->exec);
  }
  Executor::Stop(std::move(exec));
}

Result Device::CreateVertexBuffer(std::uint32_t size, std::uint32_t usage, Pool pool, VertexBuffer** out) {
  if (!out) return kErrInvalidCall;
  *out = nullptr;
  if (size == 0 || size > (256u << 20)) {
    LOG_ERROR("gfx", "vertex buffer of %u bytes refused", size);
    return kErrInvalidCall;
  }
  std::lock_guard<DeviceLock> lk(core_->mutex);
  auto* vb = new VertexBuffer(core_, ResourceKind::VertexBuffer, size, usage, pool, Format::Unknown);
  core_->Push(Command{Op::CreateBuffer, vb->id(), size, (usage & kUsageDynamic) ? 1u : 0u});
  *out = vb;
  return kOk;
}

Result Device::CreateIndexBuffer(std::uint32_t size, std::uint32_t usage, Format format, Pool pool, IndexBuffer** out) {
  if (!out) return kErrInvalidCall;
  *out = nullptr;
  if (size == 0 || size > (256u << 20) || (format != Format::Index16 && format != Format::Index32)) {
    LOG_ERROR("gfx", "index buffer of %u bytes, format %u refused", size, static_cast<unsigned>(format));
    return kErrInvalidCall;
  }
  std::lock_guard<DeviceLock> lk(core_->mutex);
  auto* ib = new IndexBuffer(core_, ResourceKind::IndexBuffer, size, usage, pool, format);
  const std::uint32_t bits = ((usage & kUsageDynamic) ? 1u : 0u) | 2u | (format == Format::Index32 ? 4u : 0u);
  core_->Push(Command{Op::CreateBuffer, ib->id(), size, bits});
  *out = ib;
  return kOk;
}

Result Device::CreateTexture(std::uint32_t w, std::uint32_t h, std::uint32_t levels, std::uint32_t usage, Format format,
                             Pool pool, Texture** out) {
  if (!out) return kErrInvalidCall;
  *out = nullptr;
  const bool target = usage & (kUsageRenderTarget | kUsageDepthStencil);
  if (w == 0 || h == 0 || w > 8192 || h > 8192 || !ValidFormat(format) || (target && pool != Pool::Default) ||
      ((usage & kUsageDepthStencil) != 0) != (format == Format::D24S8)) {
    LOG_ERROR("gfx", "texture %ux%u format %u usage 0x%x pool %u refused", w, h, static_cast<unsigned>(format), usage,
              static_cast<unsigned>(pool));
    return kErrInvalidCall;
  }
  std::uint32_t max_levels = 1;
  while ((w >> max_levels) || (h >> max_levels)) ++max_levels;
  if (levels == 0 || levels > max_levels) levels = max_levels;
  if (target) levels = 1;
  std::lock_guard<DeviceLock> lk(core_->mutex);
  auto* t = new Texture(core_, w, h, levels, usage, format, pool);
  core_->Push(Command{Op::CreateTexture, t->id(), w, h, levels, static_cast<std::uint32_t>(format), usage});
  *out = t;
  return kOk;
}

Result Device::CreateVertexDeclaration(const VertexElement* elements, VertexDeclaration** out) {
  if (!out || !elements) return kErrInvalidCall;
  *out = nullptr;
  std::vector<VertexElement> list;
  for (int i = 0; elements[i].stream != 0xFF; ++i) {
    const VertexElement& e = elements[i];
    if (i >= 64 || e.stream >= 4 || static_cast<std::uint8_t>(e.type) >= 17) {
      LOG_ERROR("gfx", "vertex declaration element %d refused", i);
      return kErrInvalidCall;
    }
    list.push_back(e);
  }
  std::lock_guard<DeviceLock> lk(core_->mutex);
  auto* d = new VertexDeclaration(core_, list);
  core_->PushWithData(Command{Op::CreateDecl, d->id()}, list.data(), list.size() * sizeof(VertexElement));
  *out = d;
  return kOk;
}

namespace {
Result CreateShaderObject(const std::shared_ptr<DeviceCore>& core, ResourceKind kind, ShaderStage stage,
                          const char* code, std::size_t size, Shader** out, Shader* made) {
  Reply reply;
  {
    std::lock_guard<DeviceLock> lk(core->mutex);
    core->PushWaiting(Command{Op::CompileShader, made->id(), static_cast<std::uint32_t>(stage)}, &reply, code, size);
  }
  core->exec->Finish();
  if (!reply.ok) {
    LOG_ERROR("gfx", "%s shader #%u failed to compile: %s", kind == ResourceKind::VertexShader ? "vertex" : "pixel",
              made->id(), reply.text.c_str());
    made->Release();
    return kErrInvalidCall;
  }
  *out = made;
  return kOk;
}
}  // namespace

Result Device::CreateVertexShader(const char* code, std::size_t size, Shader** out) {
  if (!out) return kErrInvalidCall;
  *out = nullptr;
  if (!code || size == 0 || size > (1u << 20)) return kErrInvalidCall;
  Shader* s;
  {
    std::lock_guard<DeviceLock> lk(core_->mutex);
    s = new Shader(core_, ResourceKind::VertexShader);
  }
  return CreateShaderObject(core_, ResourceKind::VertexShader, ShaderStage::Vertex, code, size, out, s);
}

Result Device::CreatePixelShader(const char* code, std::size_t size, Shader** out) {
  if (!out) return kErrInvalidCall;
  *out = nullptr;
  if (!code || size == 0 || size > (1u << 20)) return kErrInvalidCall;
  Shader* s;
  {
    std::lock_guard<DeviceLock> lk(core_->mutex);
    s = new Shader(core_, ResourceKind::PixelShader);
  }
  return CreateShaderObject(core_, ResourceKind::PixelShader, ShaderStage::Pixel, code, size, out, s);
}

Result Device::SetRenderState(RenderState state, std::uint32_t value) {
  const auto n = static_cast<std::uint32_t>(state);
  if (n >= kRenderStateCount) return kErrInvalidCall;
  std::lock_guard<DeviceLock> lk(core_->mutex);
  core_->render_states[n] = value;
  core_->Push(Command{Op::RenderState, n, value});
  return kOk;
}

std::uint32_t Device::GetRenderState(RenderState state) const {
  const auto n = static_cast<std::uint32_t>(state);
  if (n >= kRenderStateCount) return 0;
  std::lock_guard<DeviceLock> lk(core_->mutex);
  return core_->render_states[n];
}

namespace {
// Pixel stages 0-7 keep their numbers; vertex samplers 257-260 become 8-11.
int SamplerSlot(std::uint32_t sampler) {
  if (sampler < kPixelSamplerCount) return static_cast<int>(sampler);
  if (sampler >= kVertexSampler0 && sampler < kVertexSampler0 + kVertexSamplerCount)
    return static_cast<int>(kPixelSamplerCount + sampler - kVertexSampler0);
  return -1;
}
}  // namespace

Result Device::SetSamplerState(std::uint32_t sampler, SamplerState type, std::uint32_t value) {
  const int slot = SamplerSlot(sampler);
  if (slot < 0 || static_cast<std::uint32_t>(type) >= kSamplerStateCount) return kErrInvalidCall;
  std::lock_guard<DeviceLock> lk(core_->mutex);
  core_->Push(Command{Op::SamplerState, static_cast<std::uint32_t>(slot), static_cast<std::uint32_t>(type), value});
  return kOk;
}

Result Device::SetTexture(std::uint32_t sampler, Texture* texture) {
  const int slot = SamplerSlot(sampler);
  if (slot < 0) return kErrInvalidCall;
  std::lock_guard<DeviceLock> lk(core_->mutex);
  Rebind(core_->textures[slot], texture);
  core_->Push(Command{Op::Texture, static_cast<std::uint32_t>(slot), texture ? texture->id() : 0u});
  return kOk;
}

Result Device::SetTransform(TransformState which, const float matrix[16]) {
  if (!matrix ||
      (which != TransformState::World && which != TransformState::View && which != TransformState::Projection)) {
    LOG_ERROR("gfx", "transform %u refused", static_cast<unsigned>(which));
    return kErrInvalidCall;
  }
  std::lock_guard<DeviceLock> lk(core_->mutex);
  core_->PushWithData(Command{Op::Transform, static_cast<std::uint32_t>(which)}, matrix, 16 * sizeof(float));
  return kOk;
}

Result Device::SetStreamSource(std::uint32_t stream, VertexBuffer* vb, std::uint32_t offset, std::uint32_t stride) {
  if (stream >= 4 || stride > 1024) return kErrInvalidCall;
  std::lock_guard<DeviceLock> lk(core_->mutex);
  Rebind(core_->streams[stream], vb);
  core_->Push(Command{Op::Stream, stream, vb ? vb->id() : 0u, offset, stride});
  return kOk;
}

Result Device::SetIndices(IndexBuffer* ib) {
  std::lock_guard<DeviceLock> lk(core_->mutex);
  // The device holds a reference to what is bound, so the same pointer is the same buffer.
  if (core_->indices == ib) return kOk;
  Rebind(core_->indices, ib);
  core_->Push(Command{Op::Indices, ib ? ib->id() : 0u});
  return kOk;
}

Result Device::SetVertexDeclaration(VertexDeclaration* decl) {
  std::lock_guard<DeviceLock> lk(core_->mutex);
  if (core_->decl == decl && !core_->fvf) return kOk;
  Rebind(core_->decl, decl);
  if (core_->fvf) {
    core_->fvf = 0;
    core_->Push(Command{Op::Fvf, 0u});
  }
  core_->Push(Command{Op::Decl, decl ? decl->id() : 0u});
  return kOk;
}

Result Device::SetFVF(std::uint32_t fvf) {
  if (fvf != 0 && FvfStride(fvf) == 0) {
    LOG_ERROR("gfx", "flexible vertex format 0x%x refused", fvf);
    return kErrInvalidCall;
  }
  std::lock_guard<DeviceLock> lk(core_->mutex);
  core_->fvf = fvf;
  core_->Push(Command{Op::Fvf, fvf});
  return kOk;
}

Result Device::GetFVF(std::uint32_t* out) const {
  if (!out) return kErrInvalidCall;
  std::lock_guard<DeviceLock> lk(core_->mutex);
  *out = core_->fvf;
  return kOk;
}

Result Device::SetTextureStageState(std::uint32_t stage, TextureStageState type, std::uint32_t value) {
  const auto n = static_cast<std::uint32_t>(type);
  if (stage >= kTextureStageCount || n >= kTextureStageStateCount || !TextureStageStateName(type)) {
    LOG_ERROR("gfx", "texture stage %u state %u refused", stage, n);
    return kErrInvalidCall;
  }
  std::lock_guard<DeviceLock> lk(core_->mutex);
  core_->stage_states[stage][n] = value;
  core_->Push(Command{Op::StageState, stage, n, value});
  return kOk;
}

std::uint32_t Device::GetTextureStageState(std::uint32_t stage, TextureStageState type) const {
  const auto n = static_cast<std::uint32_t>(type);
  if (stage >= kTextureStageCount || n >= kTextureStageStateCount) return 0;
  std::lock_guard<DeviceLock> lk(core_->mutex);
  return core_->stage_states[stage][n];
}

Result Device::SetVertexShader(Shader* vs) {
  if (vs && vs->kind() != ResourceKind::VertexShader) return kErrInvalidCall;
  std::lock_guard<DeviceLock> lk(core_->mutex);
  if (core_->vs == vs) return kOk;
  Rebind(core_->vs, vs);
  core_->Push(Command{Op::Shader, 0, vs ? vs->id() : 0u});
  return kOk;
}

Result Device::SetPixelShader(Shader* ps) {
  if (ps && ps->kind() != ResourceKind::PixelShader) return kErrInvalidCall;
  std::lock_guard<DeviceLock> lk(core_->mutex);
  if (core_->ps == ps) return kOk;
  Rebind(core_->ps, ps);
  core_->Push(Command{Op::Shader, 1, ps ? ps->id() : 0u});
  return kOk;
}

Result Device::GetVertexShader(Shader** out) const {
  if (!out) return kErrInvalidCall;
  std::lock_guard<DeviceLock> lk(core_->mutex);
  *out = core_->vs;
  return kOk;
}

Result Device::GetPixelShader(Shader** out) const {
  if (!out) return kErrInvalidCall;
  std::lock_guard<DeviceLock> lk(core_->mutex);
  *out = core_->ps;
  return kOk;
}

namespace {
// True when every register of the range already holds the values; otherwise
// the range becomes what is about to be sent.
bool ConstantsInPlace(DeviceCore& c, int stage, std::uint32_t start, const float* data, std::uint32_t count) {
  bool same = true;
  for (std::uint32_t i = 0; i < count && same; ++i)
    same = c.constant_sent[stage][start + i] && std::memcmp(c.constants[stage][start + i], data + 4 * i, 16) == 0;
  if (same) return true;
  std::memcpy(c.constants[stage][start], data, count * 16u);
  std::fill(c.constant_sent[stage] + start, c.constant_sent[stage] + start + count, true);
  return false;
}
}  // namespace

Result Device::SetVertexShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) {
  if (!data || start >= kVertexConstantRegisters || count > kVertexConstantRegisters - start) {
    LOG_ERROR("gfx", "vertex constants %u+%u outside the %u registers", start, count, kVertexConstantRegisters);
    return kErrInvalidCall;
  }
  std::lock_guard<DeviceLock> lk(core_->mutex);
  if (ConstantsInPlace(*core_, 0, start, data, count)) return kOk;
  core_->PushWithData(Command{Op::Constants, 0, start}, data, count * 16u);
  return kOk;
}

Result Device::SetPixelShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) {
  if (!data || start >= kPixelConstantRegisters || count > kPixelConstantRegisters - start) {
    LOG_ERROR("gfx", "pixel constants %u+%u outside the %u registers", start, count, kPixelConstantRegisters);
    return kErrInvalidCall;
  }
  std::lock_guard<DeviceLock> lk(core_->mutex);
  if (ConstantsInPlace(*core_, 1, start, data, count)) return kOk;
  core_->PushWithData(Command{Op::Constants, 1, start}, data, count * 16u);
  return kOk;
}

namespace {
void SendRenderTarget(DeviceCore& c, std::uint32_t index, Surface* s) {
  if (!s) {
    c.Push(Command{Op::RenderTarget, index, 0u, 0u});
  } else if (s->is_back_buffer()) {
    c.Push(Command{Op::RenderTarget, index, kBackBufferId, 0u});
  } else {
    c.Push(Command{Op::RenderTarget, index, s->texture()->id(), s->level()});
  }
}
void SendViewportAndScissor(DeviceCore& c, std::uint32_t w, std::uint32_t h) {
  // Setting render target 0 makes the viewport and the scissor rectangle the
  // whole new target.
  c.viewport = Viewport{0, 0, w, h, 0.0f, 1.0f};
  c.Push(Command{Op::Viewport, 0, 0, w, h, FloatBits(0.0f), FloatBits(1.0f)});
  c.Push(Command{Op::Scissor, 0, 0, w, h});
}
}  // namespace

Result Device::SetRenderTarget(std::uint32_t index, Surface* surface) {
  // Render target 0 can never be none; targets 1-3 (the pixel shader's
  // further colours) are target textures or none.
  if (index >= kRenderTargetCount || (index == 0 && !surface) || (index > 0 && surface && surface->is_back_buffer())) {
    LOG_ERROR("gfx", "render target %u%s refused", index, surface ? "" : " (none)");
    return kErrInvalidCall;
  }
  if (surface && !surface->is_back_buffer() && !(surface->texture()->usage() & kUsageRenderTarget)) {
    LOG_ERROR("gfx", "surface of texture #%u is not a render target", surface->texture()->id());
    return kErrInvalidCall;
  }
  std::lock_guard<DeviceLock> lk(core_->mutex);
  if (index > 0) {
    Rebind(core_->extra_targets[index - 1], surface);
    SendRenderTarget(*core_, index, surface);
    return kOk;
  }
  Rebind(core_->render_target, surface);
  SendRenderTarget(*core_, 0, surface);
  SendViewportAndScissor(*core_, surface->width(), surface->height());
  return kOk;
}

Result Device::GetRenderTarget(std::uint32_t index, Surface** out) {
  if (!out || index >= kRenderTargetCount) return kErrInvalidCall;
  std::lock_guard<DeviceLock> lk(core_->mutex);
  *out = index == 0 ? core_->render_target : core_->extra_targets[index - 1];
  if (*out) (*out)->AddRef();
  return *out ? kOk : kErrNotAvailable;
}

namespace {
// A colour surface StretchRect can read or write: the back buffer or a
// target texture's level.
bool CopyableSurface(const Surface* s) {
  return s && (s->is_back_buffer() || (s->texture()->usage() & kUsageRenderTarget)) && s->format() != Format::D24S8;
}
bool RectInside(const Rect& r, const Surface* s) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
         static_cast<std::uint32_t>(r.right) <= s->width() && static_cast<std::uint32_t>(r.bottom) <= s->height();
}
}  // namespace

Result Device::StretchRect(Surface* source, const Rect* source_rect, Surface* dest, const Rect* dest_rect,
                           TextureFilter filter) {
  if (!CopyableSurface(source) || !CopyableSurface(dest) || source == dest ||
      (filter != TextureFilter::None && filter != TextureFilter::Point && filter != TextureFilter::Linear)) {
    LOG_ERROR("gfx", "StretchRect between these surfaces (filter %u) refused", static_cast<unsigned>(filter));
    return kErrInvalidCall;
  }
  const Rect whole_source{0, 0, static_cast<std::int32_t>(source->width()),
                          static_cast<std::int32_t>(source->height())};
  const Rect whole_dest{0, 0, static_cast<std::int32_t>(dest->width()), static_cast<std::int32_t>(dest->height())};
  const Rect r[2] = {source_rect ? *source_rect : whole_source, dest_rect ? *dest_rect : whole_dest};
  if (!RectInside(r[0], source) || !RectInside(r[1], dest)) {
    LOG_ERROR("gfx", "StretchRect rectangle outside its surface refused");
    return kErrInvalidCall;
  }
  const auto id_of = [](const Surface* s) { return s->is_back_buffer() ? kBackBufferId : s->texture()->id(); };
  std::lock_guard<DeviceLock> lk(core_->mutex);
  const TextureFilter sent = filter == TextureFilter::Linear ? TextureFilter::Linear : TextureFilter::Point;
  core_->PushWithData(Command{Op::StretchRect, id_of(source), id_of(dest), static_cast<std::uint32_t>(sent)}, r,
                      sizeof r);
  return kOk;
}

Result Device::SetDepthStencilSurface(Surface* surface) {
  if (surface && (surface->is_back_buffer() || surface->format() != Format::D24S8)) {
    LOG_ERROR("gfx", "depth-stencil surface refused");
    return kErrInvalidCall;
  }
  std::lock_guard<DeviceLock> lk(core_->mutex);
  Rebind(core_->depth, surface);
  core_->Push(Command{Op::DepthStencil, surface ? surface->texture()->id() : 0u});
  return kOk;
}

Result Device::GetDepthStencilSurface(Surface** out) {
  if (!out) return kErrInvalidCall;
  std::lock_guard<DeviceLock> lk(core_->mutex);
  *out = core_->depth;
  if (*out) (*out)->AddRef();
  return *out ? kOk : kErrNotAvailable;
}

Result Device::SetViewport(const Viewport& vp) {
  std::lock_guard<DeviceLock> lk(core_->mutex);
  const Surface* rt = core_->render_target;
  if (!rt || vp.width == 0 || vp.height == 0 || vp.x > rt->width() || vp.y > rt->height() ||
      vp.width > rt->width() - vp.x || vp.height > rt->height() - vp.y ||
      !(vp.min_z >= 0.0f && vp.max_z <= 1.0f && vp.min_z <= vp.max_z)) {
    LOG_ERROR("gfx", "viewport %u,%u %ux%u outside the render target", vp.x, vp.y, vp.width, vp.height);
    return kErrInvalidCall;
  }
  core_->viewport = vp;
  core_->Push(Command{Op::Viewport, vp.x, vp.y, vp.width, vp.height, FloatBits(vp.min_z), FloatBits(vp.max_z)});
  return kOk;
}

Viewport Device::GetViewport() const {
  std::lock_guard<DeviceLock> lk(core_->mutex);
  return core_->viewport;
}

Result Device::SetScissorRect(const Rect& r) {
  if (r.left > r.right || r.top > r.bottom) return kErrInvalidCall;
  std::lock_guard<DeviceLock> lk(core_->mutex);
  core_->Push(Command{Op::Scissor, static_cast<std::uint32_t>(r.left), static_cast<std::uint32_t>(r.top),
                      static_cast<std::uint32_t>(r.right), static_cast<std::uint32_t>(r.bottom)});
  return kOk;
}

Result Device::Clear(std::uint32_t flags, std::uint32_t argb, float z, std::uint32_t stencil) {
  std::lock_guard<DeviceLock> lk(core_->mutex);
  if ((flags & (kClearZBuffer | kClearStencil)) && !core_->depth) {
    LOG_ERROR("gfx", "clear of depth or stencil without a depth-stencil surface");
    return kErrInvalidCall;
  }
  if (core_->lost) return kOk;
  core_->Push(Command{Op::Clear, flags, argb, FloatBits(z), stencil});
  return kOk;
}

namespace {
// Stages the fixed-function program runs.
constexpr std::uint32_t kFixedFunctionStages = 4;

bool FixedOpSupported(std::uint32_t op) {
  return op == static_cast<std::uint32_t>(TextureOp::SelectArg1) ||
         op == static_cast<std::uint32_t>(TextureOp::SelectArg2) ||
         op == static_cast<std::uint32_t>(TextureOp::Modulate);
}

bool FixedArgSupported(std::uint32_t arg) {
  return arg == kTaDiffuse || arg == kTaCurrent || arg == kTaTexture || arg == kTaConstant;
}

// What in the fixed-function set-up the device cannot draw ("" when nothing).
std::string FixedFunctionProblem(const DeviceCore& c) {
  auto rs = [&](RenderState s) { return c.render_states[static_cast<std::uint32_t>(s)]; };
  if (rs(RenderState::Lighting)) return "lighting on";
  if (!c.fvf) return "no flexible vertex format";
  for (std::uint32_t stage = 0; stage < kTextureStageCount; ++stage) {
    const std::uint32_t* t = c.stage_states[stage];
    auto ts = [&](TextureStageState s) { return t[static_cast<std::uint32_t>(s)]; };
    if (ts(TextureStageState::ColorOp) == static_cast<std::uint32_t>(TextureOp::Disable)) return "";
    const std::string where = "stage " + std::to_string(stage);
    if (stage >= kFixedFunctionStages) return where + " in use (at most 4 stages)";
    for (const bool alpha : {false, true}) {
      const std::uint32_t op = ts(alpha ? TextureStageState::AlphaOp : TextureStageState::ColorOp);
      const char* kind = alpha ? "alpha" : "colour";
      if (!FixedOpSupported(op)) return where + " " + kind + " operation " + std::to_string(op);
      const std::uint32_t args[2] = {ts(alpha ? TextureStageState::AlphaArg1 : TextureStageState::ColorArg1),
                                     ts(alpha ? TextureStageState::AlphaArg2 : TextureStageState::ColorArg2)};
      for (int i = 0; i < 2; ++i) {
        const bool used = i == 0 ? op != static_cast<std::uint32_t>(TextureOp::SelectArg2)
                                 : op != static_cast<std::uint32_t>(TextureOp::SelectArg1);
        if (!used) continue;
        if (!FixedArgSupported(args[i]))
          return where + " " + kind + " argument " + std::to_string(i + 1) + " = " + std::to_string(args[i]);
        if (args[i] == kTaTexture && ts(TextureStageState::TexCoordIndex) != 0)
          return where + " coordinate index " + std::to_string(ts(TextureStageState::TexCoordIndex));
      }
    }
    if (ts(TextureStageState::ResultArg) != kTaCurrent) return where + " result not in CURRENT";
  }
  return "";
}

bool CanDraw(DeviceCore& c, const char* what, bool user_memory = false) {
  if (!c.vs != !c.ps) {
    LOG_ERROR("gfx", "%s skipped: no %s shader bound", what, !c.vs ? "vertex" : "pixel");
    return false;
  }
  if (!c.vs) {
    const std::string problem = FixedFunctionProblem(c);
    if (!problem.empty()) {
      LOG_ERROR("gfx", "%s without shaders skipped: %s", what, problem.c_str());
      return false;
    }
  }
  if ((!c.decl && !c.fvf) || (!user_memory && !c.streams[0])) {
    LOG_ERROR("gfx", "%s skipped: no %s", what, !c.decl && !c.fvf ? "vertex declaration" : "stream 0");
    return false;
  }
  return true;
}
}  // namespace

Result Device::DrawPrimitive(PrimitiveType type, std::uint32_t start_vertex, std::uint32_t primitive_count) {
  std::lock_guard<DeviceLock> lk(core_->mutex);
  if (PrimitiveVertexCount(type, primitive_count) == 0) return kErrInvalidCall;
  if (!CanDraw(*core_, "draw")) return kErrInvalidCall;
  if (core_->lost) return kOk;
  core_->Push(Command{Op::Draw, static_cast<std::uint32_t>(type), start_vertex, primitive_count});
  return kOk;
}

Result Device::DrawIndexedPrimitive(PrimitiveType type, std::int32_t base_vertex, std::uint32_t min_index,
                                    std::uint32_t num_vertices, std::uint32_t start_index,
                                    std::uint32_t primitive_count) {
  std::lock_guard<DeviceLock> lk(core_->mutex);
  const std::uint32_t n = PrimitiveVertexCount(type, primitive_count);
  if (n == 0) return kErrInvalidCall;
  if (!CanDraw(*core_, "indexed draw")) return kErrInvalidCall;
  if (!core_->indices) {
    LOG_ERROR("gfx", "indexed draw skipped: no index buffer");
    return kErrInvalidCall;
  }
  const std::uint32_t isize = core_->indices->index_format() == Format::Index32 ? 4 : 2;
  const std::uint64_t end = (static_cast<std::uint64_t>(start_index) + n) * isize;
  if (end > core_->indices->size()) {
    LOG_ERROR("gfx", "indexed draw skipped: indices %u+%u outside the index buffer", start_index, n);
    return kErrInvalidCall;
  }
  if (core_->lost) return kOk;
  core_->Push(Command{Op::DrawIndexed, static_cast<std::uint32_t>(type), static_cast<std::uint32_t>(base_vertex),
                      min_index, num_vertices, start_index, primitive_count});
  return kOk;
}

Result Device::DrawIndexedPrimitiveUP(PrimitiveType type, std::uint32_t min_vertex_index, std::uint32_t num_vertices,
                                      std::uint32_t primitive_count, const void* index_data, Format index_format,
                                      const void* vertex_data, std::uint32_t vertex_stride) {
  std::lock_guard<DeviceLock> lk(core_->mutex);
  const std::uint32_t n = PrimitiveVertexCount(type, primitive_count);
  const std::uint64_t end = static_cast<std::uint64_t>(min_vertex_index) + num_vertices;
  if (n == 0 || !index_data || !vertex_data || index_format != Format::Index16 || num_vertices == 0 || end > 65536 ||
      vertex_stride == 0 || vertex_stride > 1024 || (core_->fvf && vertex_stride != FvfStride(core_->fvf))) {
    LOG_ERROR("gfx", "user-memory draw of %u primitives, vertices %u+%u, stride %u, index format %u refused",
              primitive_count, min_vertex_index, num_vertices, vertex_stride, static_cast<unsigned>(index_format));
    return kErrInvalidCall;
  }
  if (!CanDraw(*core_, "user-memory draw", true)) return kErrInvalidCall;
  // An index outside the stated vertices would read past the caller's memory.
  const auto* indices = static_cast<const std::uint8_t*>(index_data);
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint16_t v;
    std::memcpy(&v, indices + 2 * i, 2);
    if (v < min_vertex_index || v >= end) {
      LOG_ERROR("gfx", "user-memory draw skipped: index %u is %u, outside vertices %u+%u", i, v, min_vertex_index,
                num_vertices);
      return kErrInvalidCall;
    }
  }
  if (!core_->lost) {
    const auto vertex_bytes = static_cast<std::uint32_t>(end * vertex_stride);
    core_->PushWithData(Command{Op::DrawIndexedUser, static_cast<std::uint32_t>(type), min_vertex_index, num_vertices,
                                primitive_count, vertex_stride, vertex_bytes},
                        vertex_data, vertex_bytes, index_data, n * 2u);
  }
  // The draw leaves no vertex or index buffer bound.
  Rebind<VertexBuffer>(core_->streams[0], nullptr);
  Rebind<IndexBuffer>(core_->indices, nullptr);
  core_->Push(Command{Op::Stream, 0, 0, 0, 0});
  core_->Push(Command{Op::Indices, 0});
  return kOk;
}

Result Device::GetDeviceCaps(DeviceCaps* out) const {
  if (!out) return kErrInvalidCall;
  std::lock_guard<DeviceLock> lk(core_->mutex);
  if (!core_->exec) return kErrNotAvailable;
  *out = core_->exec->caps();
  return kOk;
}

Result Device::BeginScene() {
  std::lock_guard<DeviceLock> lk(core_->mutex);
  if (core_->in_scene) return kErrInvalidCall;
  core_->in_scene = true;
  core_->Push(Command{Op::BeginScene});
  return kOk;
}

Result Device::EndScene() {
  std::lock_guard<DeviceLock> lk(core_->mutex);
  if (!core_->in_scene) return kErrInvalidCall;
  core_->in_scene = false;
  core_->Push(Command{Op::EndScene});
  return kOk;
}

Result Device::Present() {
  Reply reply;
  {
    std::lock_guard<DeviceLock> lk(core_->mutex);
    if (core_->lost) return kErrDeviceLost;
    core_->PushWaiting(Command{Op::Present}, &reply);
  }
  core_->exec->Finish();
  if (reply.result == kErrDeviceLost) {
    std::lock_guard<DeviceLock> lk(core_->mutex);
    core_->lost = true;
  }
  return reply.result;
}

Result Device::TestCooperativeLevel() {
  std::lock_guard<DeviceLock> lk(core_->mutex);
  if (!core_->lost) return kOk;
  return core_->resettable ? kErrDeviceNotReset : kErrDeviceLost;
}

Result Device::Reset(const PresentParameters& params) {
  Reply reply;
  {
    std::lock_guard<DeviceLock> lk(core_->mutex);
    if (core_->lost && !core_->resettable) return kErrDeviceLost;
    if (params.back_buffer_width == 0 || params.back_buffer_height == 0 || params.back_buffer_width > 16384 ||
        params.back_buffer_height > 16384) {
      LOG_ERROR("gfx", "reset to %ux%u refused", params.back_buffer_width, params.back_buffer_height);
      return kErrInvalidCall;
    }
    // A reset returns the device to its default state, bindings included.
    DropBindings(*core_);
    const std::uint32_t blockers = core_->default_pool_count.load();
    // The device's own references: its back-buffer record and render target 0.
    const bool back_buffer_held = core_->back_buffer->refs_.load() > 2;
    if (blockers || back_buffer_held) {
      LOG_ERROR("gfx", "reset refused: %u default-pool resources%s still live", blockers,
                back_buffer_held ? " and back-buffer references" : "");
      return kErrInvalidCall;
    }
    reply.params = params;
    core_->PushWaiting(Command{Op::Reset}, &reply);
  }
  core_->exec->Finish();
  std::lock_guard<DeviceLock> lk(core_->mutex);
  if (Failed(reply.result)) {
    LOG_ERROR("gfx", "device reset failed (0x%08x)", static_cast<unsigned>(reply.result));
    core_->lost = true;
    core_->resettable = true;
    return reply.result;
  }
  core_->params = params;
  core_->lost = false;
  core_->resettable = false;
  core_->in_scene = false;
  core_->back_buffer->width_ = params.back_buffer_width;
  core_->back_buffer->height_ = params.back_buffer_height;
  SetDefaultStates(*core_);
  return kOk;
}

const PresentParameters& Device::present_parameters() const { return core_->params; }

void Device::Finish() { core_->exec->Finish(); }

Result Device::ReadSurface(Surface* surface, std::vector<std::uint32_t>* argb) {
  if (!surface || !argb) return kErrInvalidCall;
  Reply reply;
  {
    std::lock_guard<DeviceLock> lk(core_->mutex);
    const std::uint32_t id = surface->is_back_buffer() ? kBackBufferId : surface->texture()->id();
    core_->PushWaiting(Command{Op::ReadSurface, id, surface->level()}, &reply);
  }
  core_->exec->Finish();
  *argb = std::move(reply.pixels);
  return reply.result;
}

std::vector<std::string> Device::TakeRecording() {
  Reply reply;
  {
    std::lock_guard<DeviceLock> lk(core_->mutex);
    core_->PushWaiting(Command{Op::TakeLog}, &reply);
  }
  core_->exec->Finish();
  return std::move(reply.lines);
}

BackendCounters Device::TakeBackendCounters() {
  Reply reply;
  {
    std::lock_guard<DeviceLock> lk(core_->mutex);
    core_->PushWaiting(Command{Op::TakeCounters}, &reply);
  }
  core_->exec->Finish();
  return reply.counters;
}

std::string Device::BackendDescription() {
  Reply reply;
  {
    std::lock_guard<DeviceLock> lk(core_->mutex);
    core_->PushWaiting(Command{Op::Describe}, &reply);
  }
  core_->exec->Finish();
  return reply.text;
}

void Device::SimulateDeviceLoss(bool resettable) {
  std::lock_guard<DeviceLock> lk(core_->mutex);
  core_->lost = true;
  core_->resettable = resettable;
}

void Device::SkipDraws(bool skip) {
  std::lock_guard<DeviceLock> lk(core_->mutex);
  if (core_->skip_draws == skip) return;
  core_->skip_draws = skip;
  core_->Push(Command{Op::SkipDraws, skip ? 1u : 0u});
}

void Device::SetDeviceResettable(bool resettable) {
  std::lock_guard<DeviceLock> lk(core_->mutex);
  core_->resettable = resettable;
}

std::uint32_t Device::DefaultPoolCount() const { return core_->default_pool_count.load(); }

}  // namespace gfx
