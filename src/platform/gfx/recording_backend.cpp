// A backend without a graphics library: every call becomes one line of text,
// so tests can see exactly what reached the device.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/backend.h"

namespace gfx {
namespace {

// Returns null for a value outside the enum, and Text then prints the number instead. The switch
// has no default, so a compiler can warn when an enumerator is added without a name.
const char* SamplerStateName(SamplerState s) {
  switch (s) {
    case SamplerState::AddressU: return "ADDRESSU";
    case SamplerState::AddressV: return "ADDRESSV";
    case SamplerState::AddressW: return "ADDRESSW";
    case SamplerState::BorderColor: return "BORDERCOLOR";
    case SamplerState::MagFilter: return "MAGFILTER";
    case SamplerState::MinFilter: return "MINFILTER";
    case SamplerState::MipFilter: return "MIPFILTER";
    case SamplerState::MipMapLodBias: return "MIPMAPLODBIAS";
    case SamplerState::MaxMipLevel: return "MAXMIPLEVEL";
    case SamplerState::MaxAnisotropy: return "MAXANISOTROPY";
  }
  return nullptr;
}

// Names an object in the log: 0 becomes "none", the back buffer's reserved id becomes
// "backbuffer", and 7 becomes "#7".
std::string Id(std::uint32_t id) {
  if (id == 0) return "none";
  if (id == kBackBufferId) return "backbuffer";
  return "#" + std::to_string(id);
}

// One call as it came; the text is made only when the log is taken, so a
// device left recording costs little more than one that draws nothing.
enum class Call : std::uint8_t {
  // Each enumerator has a case in Text that knows which CallRecord fields it uses. A new one needs
  // its case there, since Text has no default to fill the line.
  Init,
  CreateBuffer,
  UpdateBuffer,
  CreateTexture,
  UpdateTexture,
  CreateDeclaration,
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
  Declaration,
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
};

// The meaning of a to f depends on call: a backend method fills them by position and the matching
// case in Text reads them back, so the two must change together. Fields a call does not use stay
// zero. The floats come last so that the brace lists can leave them out and set them by name.
struct CallRecord {
  Call call;
  std::uint32_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
  float x = 0.0f, y = 0.0f;
};
// Records stay small (a transform's matrix is kept beside them), so a long
// recording moves little memory.
static_assert(sizeof(CallRecord) <= 36);

using Matrix = std::array<float, 16>;

// The calls in chunks that stay allocated once the log is taken: a long
// recording neither copies what it holds as it grows nor touches fresh
// memory again after its first run.
class CallLog {
 public:
  // At 36 bytes a record, a chunk takes about 144 KiB.
  static constexpr std::size_t kChunkRecords = 4096;
  void Add(const CallRecord& r) {
    // A chunk is allocated only when no spare is left. After the first 4096 records full_ is 1 and
    // one chunk exists, so record 4097 allocates the second; after Clear the same chunks are
    // filled again.
    if (full_ == chunks_.size()) chunks_.push_back(std::make_unique<Chunk>());
    (*chunks_[full_])[in_last_] = r;
    if (++in_last_ == kChunkRecords) {
      ++full_;
      in_last_ = 0;
    }
  }
  // With two full chunks and 10 records in the next, this gives 2 * 4096 + 10 = 8202.
  std::size_t size() const { return full_ * kChunkRecords + in_last_; }
  // Only the counters go back to zero. The old records stay in their chunks until Add overwrites
  // them, and ForEach does not reach them.
  void Clear() { full_ = in_last_ = 0; }
  template <class F>
  void ForEach(F f) {
    // Visits records from oldest to newest. The chunk at full_ is included for its in_last_
    // records, but it may not exist yet: right after a chunk fills up, full_ equals
    // chunks_.size(), which the second test covers. The callback gets a reference and may change
    // the record, as the renumbering in RecordingBackend::Add does.
    for (std::size_t c = 0; c <= full_ && c < chunks_.size(); ++c) {
      const std::size_t n = c < full_ ? kChunkRecords : in_last_;
      for (std::size_t i = 0; i < n; ++i) f((*chunks_[c])[i]);
    }
  }
  // Keeps the newer half of the full chunks (and the one being filled); the
  // older chunks become spares.
  void DropOldestHalf() {
    // With full_ at 256, drop is 128: chunks 128 to 255 move to the front and the 128 oldest go to
    // the back. Only pointers move, not records. The chunk being filled moves down by the same
    // amount as full_, so in_last_ still fits it. With fewer than two full chunks nothing is
    // dropped.
    const std::size_t drop = full_ / 2;
    std::rotate(chunks_.begin(), chunks_.begin() + static_cast<std::ptrdiff_t>(drop), chunks_.end());
    full_ -= drop;
  }

 private:
  using Chunk = std::array<CallRecord, kChunkRecords>;
  std::vector<std::unique_ptr<Chunk>> chunks_;
  std::size_t full_ = 0, in_last_ = 0;  // chunks filled, records in the next one
};

// Formats one record as one log line. Transform records also need the matrix list, because they
// hold only an index into it. Tests compare these strings, so a change in wording or spacing here
// changes what they see.
std::string Text(const CallRecord& r, const std::vector<Matrix>& matrices) {
  char buf[512];
  // snprintf cuts a line that would not fit in buf and still ends it with a zero. Strings from
  // Id(...) last until the whole put call is done, so passing their c_str() is fine.
  auto put = [&](const char* fmt, auto... args) { std::snprintf(buf, sizeof buf, fmt, args...); };
  // Signed values are stored as unsigned ones; casting back restores them, so 4294967295 prints as
  // -1.
  const auto i32 = [](std::uint32_t v) { return static_cast<int>(static_cast<std::int32_t>(v)); };
  // Worked out for each record but meaningful only for the shader and constant calls, which keep
  // the stage in a.
  const char* stage = r.a == static_cast<std::uint32_t>(ShaderStage::Vertex) ? "vertex" : "pixel";
  switch (r.call) {
    case Call::Init: put("Init %ux%u %s", r.a, r.b, r.c ? "windowed" : "fullscreen"); break;
    // The bits of c come from the backend's CreateBuffer: 1 dynamic, 2 index, 4 32-bit indices. Id
    // 5 with size 600 and c = 3 prints "CreateBuffer #5 index16 600 dynamic". Bit 4 is ignored
    // without bit 2.
    case Call::CreateBuffer:
      put("CreateBuffer %s %s %u%s%s", Id(r.a).c_str(), r.c & 2 ? (r.c & 4 ? "index32" : "index16") : "vertex", r.b,
          r.c & 1 ? " dynamic" : "", "");
      break;
    case Call::UpdateBuffer: put("UpdateBuffer %s %u %u%s", Id(r.a).c_str(), r.b, r.c, r.d ? " discard" : ""); break;
    case Call::CreateTexture:
      put("CreateTexture %s %ux%u levels %u format %u usage 0x%x", Id(r.a).c_str(), r.b, r.c, r.d, r.e, r.f);
      break;
    case Call::UpdateTexture: put("UpdateTexture %s %u %u", Id(r.a).c_str(), r.b, r.c); break;
    case Call::CreateDeclaration: put("CreateDeclaration %s %u", Id(r.a).c_str(), r.b); break;
    // Here a is the stage and b the id, unlike the other create calls, where the id comes first.
    case Call::CompileShader: put("CompileShader %s %s %s", Id(r.b).c_str(), stage, r.c ? "ok" : "failed"); break;
    case Call::Destroy: put("Destroy %s", Id(r.a).c_str()); break;
    case Call::RenderState: {
      const char* name = RenderStateName(static_cast<RenderState>(r.a));
      if (name)
        put("SetRenderState %s %u", name, r.b);
      else
        put("SetRenderState %u %u", r.a, r.b);
      break;
    }
    case Call::SamplerState: {
      const char* name = SamplerStateName(static_cast<SamplerState>(r.b));
      if (name)
        put("SetSamplerState %u %s %u", r.a, name, r.c);
      else
        put("SetSamplerState %u %u %u", r.a, r.b, r.c);
      break;
    }
    case Call::Texture: put("SetTexture %u %s", r.a, Id(r.b).c_str()); break;
    case Call::Transform: {
      // An index outside the list prints sixteen zeros instead of reading past its end. %g keeps
      // six significant digits, so close values can give the same text.
      double m[16] = {};
      if (r.b < matrices.size())
        for (int i = 0; i < 16; ++i) m[i] = matrices[r.b][i];
      put("SetTransform %u %g %g %g %g %g %g %g %g %g %g %g %g %g %g %g %g", r.a, m[0], m[1], m[2], m[3], m[4], m[5],
          m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]);
      break;
    }
    case Call::StageState: {
      const char* name = TextureStageStateName(static_cast<TextureStageState>(r.b));
      if (name)
        put("SetTextureStageState %u %s %u", r.a, name, r.c);
      else
        put("SetTextureStageState %u %u %u", r.a, r.b, r.c);
      break;
    }
    case Call::Fvf: put("SetFVF 0x%x", r.a); break;
    case Call::Stream: put("SetStreamSource %u %s %u %u", r.a, Id(r.b).c_str(), r.c, r.d); break;
    case Call::Indices: put("SetIndices %s", Id(r.a).c_str()); break;
    case Call::Declaration: put("SetDeclaration %s", Id(r.a).c_str()); break;
    case Call::Shader: put("SetShader %s %s", stage, Id(r.b).c_str()); break;
    case Call::Constants: put("SetConstants %s %u %u", stage, r.b, r.c); break;
    case Call::RenderTarget: put("SetRenderTarget %u %s %u", r.a, Id(r.b).c_str(), r.c); break;
    // The six integer fields are taken by two ids and four packed corners, which is why the filter
    // travels in x.
    case Call::StretchRect:
      // Rectangles are kept as 16-bit halves: surfaces are at most 16384 wide.
      put("StretchRect %s %u %u %u %u -> %s %u %u %u %u %s", Id(r.a).c_str(), r.c >> 16, r.c & 0xFFFF, r.d >> 16,
          r.d & 0xFFFF, Id(r.b).c_str(), r.e >> 16, r.e & 0xFFFF, r.f >> 16, r.f & 0xFFFF,
          r.x == static_cast<float>(TextureFilter::Linear) ? "LINEAR" : "POINT");
      break;
    case Call::DepthStencil: put("SetDepthStencil %s", Id(r.a).c_str()); break;
    case Call::Viewport:
      put("SetViewport %u %u %u %u %g %g", r.a, r.b, r.c, r.d, static_cast<double>(r.x), static_cast<double>(r.y));
      break;
    case Call::Scissor: put("SetScissorRect %d %d %d %d", i32(r.a), i32(r.b), i32(r.c), i32(r.d)); break;
    // The stencil value sits in c but is printed last, matching the order of the call's arguments.
    // The colour always has eight hex digits, so 0x00FF0000 shows as 00ff0000 with its alpha
    // visible.
    case Call::Clear: put("Clear %u %08x %g %u", r.a, r.b, static_cast<double>(r.x), r.c); break;
    case Call::Draw: put("Draw %u %u %u", r.a, r.b, r.c); break;
    case Call::DrawIndexed: put("DrawIndexed %u %d %u %u %u %u", r.a, i32(r.b), r.c, r.d, r.e, r.f); break;
    case Call::DrawIndexedUser:
      put("DrawIndexedUP %u %u %u %u stride %u bytes %u", r.a, r.b, r.c, r.d, r.e, r.f);
      break;
    case Call::BeginScene: put("%s", "BeginScene"); break;
    case Call::EndScene: put("%s", "EndScene"); break;
    case Call::Present: put("%s", "Present"); break;
    case Call::Reset: put("Reset %ux%u %s %u", r.a, r.b, r.c ? "windowed" : "fullscreen", r.d); break;
  }
  return buf;
}

// Packs the arguments of each recorded call into a CallRecord and passes it to the private Add;
// TakeLog later turns the records into text. Buffer contents, texture pixels, vertex elements and
// shader constants are not kept, so the log shows their sizes or counts but not their values.
// Transform matrices are the exception and are copied.
class RecordingBackend final : public Backend {
 public:
  bool Init(const PresentParameters& p, std::string*) override {
    Add({Call::Init, p.back_buffer_width, p.back_buffer_height, p.windowed ? 1u : 0u});
    return true;
  }
  std::string Description() override { return "recording"; }
  // What a usual driver of the device's kind reports, within what the device
  // itself offers (four colour targets, eight pixel and four vertex samplers).
  DeviceCaps Caps() override { return DeviceCaps{256.0f, kRenderTargetCount, kPixelSamplerCount, kVertexSamplerCount}; }

  void CreateBuffer(std::uint32_t id, std::uint32_t size, bool dynamic, bool index, bool index32) override {
    // Three flags share one field to keep the record small; Text takes them apart by the same bit
    // values.
    Add({Call::CreateBuffer, id, size, (dynamic ? 1u : 0u) | (index ? 2u : 0u) | (index32 ? 4u : 0u)});
  }
  void UpdateBuffer(std::uint32_t id, std::uint32_t offset, const std::uint8_t*, std::uint32_t size,
                    bool discard) override {
    Add({Call::UpdateBuffer, id, offset, size, discard ? 1u : 0u});
  }
  void CreateTexture(std::uint32_t id, std::uint32_t w, std::uint32_t h, std::uint32_t levels, Format format,
                     std::uint32_t usage) override {
    Add({Call::CreateTexture, id, w, h, levels, static_cast<std::uint32_t>(format), usage});
  }
  void UpdateTexture(std::uint32_t id, std::uint32_t level, const std::uint8_t*, std::uint32_t size) override {
    Add({Call::UpdateTexture, id, level, size});
  }
  void CreateDeclaration(std::uint32_t id, const VertexElement*, std::uint32_t count) override {
    Add({Call::CreateDeclaration, id, count});
  }
  bool CompileShader(std::uint32_t id, ShaderStage stage, const char* source, std::uint32_t size,
                     std::string* error) override {
    // Text asking for a compile error fails here as it would in the compiler.
    const std::string text(source, size);
    // The search covers the whole text, so an "#error" inside a comment or a disabled branch also
    // counts as a failure. The call is recorded either way, and error is written only on failure.
    const bool ok = text.find("#error") == std::string::npos;
    if (!ok) *error = "#error in source";
    Add({Call::CompileShader, static_cast<std::uint32_t>(stage), id, ok ? 1u : 0u});
    return ok;
  }
  void Destroy(std::uint32_t id) override { Add({Call::Destroy, id}); }

  void SetRenderState(RenderState state, std::uint32_t value) override {
    Add({Call::RenderState, static_cast<std::uint32_t>(state), value});
  }
  void SetSamplerState(std::uint32_t sampler, SamplerState type, std::uint32_t value) override {
    Add({Call::SamplerState, sampler, static_cast<std::uint32_t>(type), value});
  }
  void SetTexture(std::uint32_t sampler, std::uint32_t id) override { Add({Call::Texture, sampler, id}); }
  void SetTransform(TransformState which, const float* m) override {
    Matrix copy;
    // Copies sixteen floats, so m must point to a full matrix; the pointer itself is not kept
    // after the call.
    std::memcpy(copy.data(), m, sizeof copy);
    Add({Call::Transform, static_cast<std::uint32_t>(which), static_cast<std::uint32_t>(matrices_.size())});
    matrices_.push_back(copy);
  }
  void SetTextureStageState(std::uint32_t stage, TextureStageState type, std::uint32_t value) override {
    Add({Call::StageState, stage, static_cast<std::uint32_t>(type), value});
  }
  void SetFvf(std::uint32_t fvf) override { Add({Call::Fvf, fvf}); }
  void SetStreamSource(std::uint32_t stream, std::uint32_t id, std::uint32_t offset, std::uint32_t stride) override {
    Add({Call::Stream, stream, id, offset, stride});
  }
  void SetIndices(std::uint32_t id) override { Add({Call::Indices, id}); }
  void SetDeclaration(std::uint32_t id) override { Add({Call::Declaration, id}); }
  void SetShader(ShaderStage stage, std::uint32_t id) override {
    Add({Call::Shader, static_cast<std::uint32_t>(stage), id});
  }
  void SetConstants(ShaderStage stage, std::uint32_t start, const float*, std::uint32_t count) override {
    Add({Call::Constants, static_cast<std::uint32_t>(stage), start, count});
  }
  void SetRenderTarget(std::uint32_t index, std::uint32_t id, std::uint32_t level) override {
    Add({Call::RenderTarget, index, id, level});
  }
  void StretchRect(std::uint32_t source, const Rect& from, std::uint32_t dest, const Rect& to,
                   TextureFilter filter) override {
    // Puts x in the upper half and y in the lower: (16, 32) becomes 0x00100020. Masking y keeps a
    // negative value from spilling into x's half. Coordinates have to lie between 0 and 65535 to
    // print as they were given.
    const auto pack = [](std::int32_t x, std::int32_t y) {
      return (static_cast<std::uint32_t>(x) << 16) | (static_cast<std::uint32_t>(y) & 0xFFFF);
    };
    CallRecord r{Call::StretchRect,
                 source,
                 dest,
                 pack(from.left, from.top),
                 pack(from.right, from.bottom),
                 pack(to.left, to.top),
                 pack(to.right, to.bottom)};
    // The enum value goes through a float unchanged as long as it is small, so Text can compare it
    // for equality.
    r.x = static_cast<float>(filter);
    Add(r);
  }
  void SetDepthStencil(std::uint32_t id) override { Add({Call::DepthStencil, id}); }
  void SetViewport(const Viewport& vp) override {
    // The depth range goes into the float fields, so fractions such as 0.5 survive.
    CallRecord r{Call::Viewport, vp.x, vp.y, vp.width, vp.height};
    r.x = vp.min_z;
    r.y = vp.max_z;
    Add(r);
  }
  void SetScissorRect(const Rect& r) override {
    Add({Call::Scissor, static_cast<std::uint32_t>(r.left), static_cast<std::uint32_t>(r.top),
         static_cast<std::uint32_t>(r.right), static_cast<std::uint32_t>(r.bottom)});
  }
  void Clear(std::uint32_t flags, std::uint32_t argb, float z, std::uint32_t stencil) override {
    CallRecord r{Call::Clear, flags, argb, stencil};
    r.x = z;
    Add(r);
  }
  void Draw(PrimitiveType type, std::uint32_t start, std::uint32_t count) override {
    Add({Call::Draw, static_cast<std::uint32_t>(type), start, count});
  }
  void DrawIndexed(PrimitiveType type, std::int32_t base, std::uint32_t min_index, std::uint32_t num_vertices,
                   std::uint32_t start_index, std::uint32_t count) override {
    // base may be negative; the cast keeps its bits and Text turns them back into a signed number.
    Add({Call::DrawIndexed, static_cast<std::uint32_t>(type), static_cast<std::uint32_t>(base), min_index, num_vertices,
         start_index, count});
  }
  void DrawIndexedUser(PrimitiveType type, std::uint32_t min_index, std::uint32_t num_vertices, std::uint32_t count,
                       const std::uint8_t*, std::uint32_t vertex_bytes, std::uint32_t stride,
                       const std::uint8_t*) override {
    // The stride is stored before the byte count, the reverse of the parameter order, because Text
    // prints them that way round.
    Add({Call::DrawIndexedUser, static_cast<std::uint32_t>(type), min_index, num_vertices, count, stride,
         vertex_bytes});
  }
  void BeginScene() override { Add({Call::BeginScene}); }
  void EndScene() override { Add({Call::EndScene}); }
  Result Present() override {
    Add({Call::Present});
    return kOk;
  }
  Result Reset(const PresentParameters& p) override {
    Add({Call::Reset, p.back_buffer_width, p.back_buffer_height, p.windowed ? 1u : 0u, p.fullscreen_refresh_hz});
    return kOk;
  }
  // Nothing is ever drawn, so there are no pixels to return. The outputs are left untouched and
  // the call is not recorded.
  Result ReadSurface(std::uint32_t, std::uint32_t, std::vector<std::uint32_t>*, std::uint32_t*,
                     std::uint32_t*) override {
    return kErrNotAvailable;
  }
  std::vector<std::string> TakeLog() override {
    std::vector<std::string> lines;
    lines.reserve(calls_.size());
    // The text has to be made before either list is cleared, since Transform records look up their
    // matrix here. Clearing both together lets matrix indices start from 0 again, and a second
    // call straight away returns no lines.
    calls_.ForEach([&](const CallRecord& r) { lines.push_back(Text(r, matrices_)); });
    calls_.Clear();
    matrices_.clear();
    return lines;
  }

 private:
  void Add(const CallRecord& r) {
    // A device left recording for a long run keeps only its latest calls.
    if (calls_.size() >= kMaxLines) {
      // Halving at the limit, instead of dropping one record at a time, makes this rare: 1,048,576
      // records shrink to 524,288, and as many again must arrive before the next trim.
      calls_.DropOldestHalf();
      std::vector<Matrix> kept;
      // Matrices of dropped records are left behind. Surviving Transform records are visited in
      // order and renumbered: if the first of them had b = 900, its matrix moves to place 0 and b
      // becomes 0.
      calls_.ForEach([&](CallRecord& c) {
        if (c.call != Call::Transform) return;
        kept.push_back(matrices_[c.b]);
        c.b = static_cast<std::uint32_t>(kept.size() - 1);
      });
      matrices_.swap(kept);
    }
    calls_.Add(r);
  }
  // 4096 * 256 = 1,048,576 records. As a whole number of chunks, the limit is reached exactly when
  // a chunk fills, with 256 full ones to halve.
  static constexpr std::size_t kMaxLines = CallLog::kChunkRecords * 256;
  CallLog calls_;
  // Kept apart from the records because sixteen floats would take 64 bytes, more than a whole
  // CallRecord.
  std::vector<Matrix> matrices_;
};

}  // namespace

// Each backend made here has its own log, so two devices do not mix their calls.
std::unique_ptr<Backend> MakeRecordingBackend() { return std::make_unique<RecordingBackend>(); }

}  // namespace gfx
