// A backend without a graphics library: every call becomes one line of text,
// so tests can see exactly what reached the device.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/backend.h"

namespace gfx {
namespace {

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

std::string Id(std::uint32_t id) {
  if (id == 0) return "none";
  if (id == kBackBufferId) return "backbuffer";
  return "#" + std::to_string(id);
}

class RecordingBackend final : public Backend {
 public:
  bool Init(const PresentParameters& p, std::string*) override {
    Log("Init %ux%u %s", p.back_buffer_width, p.back_buffer_height, p.windowed ? "windowed" : "fullscreen");
    return true;
  }
  std::string Description() override { return "recording"; }

  void CreateBuffer(std::uint32_t id, std::uint32_t size, bool dynamic, bool index, bool index32) override {
    Log("CreateBuffer %s %s %u%s%s", Id(id).c_str(), index ? (index32 ? "index32" : "index16") : "vertex", size,
        dynamic ? " dynamic" : "", "");
  }
  void UpdateBuffer(std::uint32_t id, std::uint32_t offset, const std::uint8_t*, std::uint32_t size,
                    bool discard) override {
    Log("UpdateBuffer %s %u %u%s", Id(id).c_str(), offset, size, discard ? " discard" : "");
  }
  void CreateTexture(std::uint32_t id, std::uint32_t w, std::uint32_t h, std::uint32_t levels, Format format,
                     std::uint32_t usage) override {
    Log("CreateTexture %s %ux%u levels %u format %u usage 0x%x", Id(id).c_str(), w, h, levels,
        static_cast<unsigned>(format), usage);
  }
  void UpdateTexture(std::uint32_t id, std::uint32_t level, const std::uint8_t*, std::uint32_t size) override {
    Log("UpdateTexture %s %u %u", Id(id).c_str(), level, size);
  }
  void CreateDeclaration(std::uint32_t id, const VertexElement*, std::uint32_t count) override {
    Log("CreateDeclaration %s %u", Id(id).c_str(), count);
  }
  bool CompileShader(std::uint32_t id, ShaderStage stage, const char* source, std::uint32_t size,
                     std::string* error) override {
    // Text asking for a compile error fails here as it would in the compiler.
    const std::string text(source, size);
    const bool ok = text.find("#error") == std::string::npos;
    if (!ok) *error = "#error in source";
    Log("CompileShader %s %s %s", Id(id).c_str(), stage == ShaderStage::Vertex ? "vertex" : "pixel",
        ok ? "ok" : "failed");
    return ok;
  }
  void Destroy(std::uint32_t id) override { Log("Destroy %s", Id(id).c_str()); }

  void SetRenderState(RenderState state, std::uint32_t value) override {
    const char* name = RenderStateName(state);
    if (name)
      Log("SetRenderState %s %u", name, value);
    else
      Log("SetRenderState %u %u", static_cast<unsigned>(state), value);
  }
  void SetSamplerState(std::uint32_t sampler, SamplerState type, std::uint32_t value) override {
    const char* name = SamplerStateName(type);
    if (name)
      Log("SetSamplerState %u %s %u", sampler, name, value);
    else
      Log("SetSamplerState %u %u %u", sampler, static_cast<unsigned>(type), value);
  }
  void SetTexture(std::uint32_t sampler, std::uint32_t id) override {
    Log("SetTexture %u %s", sampler, Id(id).c_str());
  }
  void SetTransform(TransformState which, const float* m) override {
    Log("SetTransform %u %g %g %g %g %g %g %g %g %g %g %g %g %g %g %g %g", static_cast<unsigned>(which), m[0], m[1],
        m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]);
  }
  void SetTextureStageState(std::uint32_t stage, TextureStageState type, std::uint32_t value) override {
    const char* name = TextureStageStateName(type);
    if (name)
      Log("SetTextureStageState %u %s %u", stage, name, value);
    else
      Log("SetTextureStageState %u %u %u", stage, static_cast<unsigned>(type), value);
  }
  void SetFvf(std::uint32_t fvf) override { Log("SetFVF 0x%x", fvf); }
  void SetStreamSource(std::uint32_t stream, std::uint32_t id, std::uint32_t offset, std::uint32_t stride) override {
    Log("SetStreamSource %u %s %u %u", stream, Id(id).c_str(), offset, stride);
  }
  void SetIndices(std::uint32_t id) override { Log("SetIndices %s", Id(id).c_str()); }
  void SetDeclaration(std::uint32_t id) override { Log("SetDeclaration %s", Id(id).c_str()); }
  void SetShader(ShaderStage stage, std::uint32_t id) override {
    Log("SetShader %s %s", stage == ShaderStage::Vertex ? "vertex" : "pixel", Id(id).c_str());
  }
  void SetConstants(ShaderStage stage, std::uint32_t start, const float*, std::uint32_t count) override {
    Log("SetConstants %s %u %u", stage == ShaderStage::Vertex ? "vertex" : "pixel", start, count);
  }
  void SetRenderTarget(std::uint32_t index, std::uint32_t id, std::uint32_t level) override {
    Log("SetRenderTarget %u %s %u", index, Id(id).c_str(), level);
  }
  void SetDepthStencil(std::uint32_t id) override { Log("SetDepthStencil %s", Id(id).c_str()); }
  void SetViewport(const Viewport& vp) override {
    Log("SetViewport %u %u %u %u %g %g", vp.x, vp.y, vp.width, vp.height, vp.min_z, vp.max_z);
  }
  void SetScissorRect(const Rect& r) override { Log("SetScissorRect %d %d %d %d", r.left, r.top, r.right, r.bottom); }
  void Clear(std::uint32_t flags, std::uint32_t argb, float z, std::uint32_t stencil) override {
    Log("Clear %u %08x %g %u", flags, argb, z, stencil);
  }
  void Draw(PrimitiveType type, std::uint32_t start, std::uint32_t count) override {
    Log("Draw %u %u %u", static_cast<unsigned>(type), start, count);
  }
  void DrawIndexed(PrimitiveType type, std::int32_t base, std::uint32_t min_index, std::uint32_t num_vertices,
                   std::uint32_t start_index, std::uint32_t count) override {
    Log("DrawIndexed %u %d %u %u %u %u", static_cast<unsigned>(type), base, min_index, num_vertices, start_index,
        count);
  }
  void DrawIndexedUser(PrimitiveType type, std::uint32_t min_index, std::uint32_t num_vertices, std::uint32_t count,
                       const std::uint8_t*, std::uint32_t vertex_bytes, std::uint32_t stride,
                       const std::uint8_t*) override {
    Log("DrawIndexedUP %u %u %u %u stride %u bytes %u", static_cast<unsigned>(type), min_index, num_vertices, count,
        stride, vertex_bytes);
  }
  void BeginScene() override { Log("BeginScene"); }
  void EndScene() override { Log("EndScene"); }
  Result Present() override {
    Log("Present");
    return kOk;
  }
  Result Reset(const PresentParameters& p) override {
    Log("Reset %ux%u %s %u", p.back_buffer_width, p.back_buffer_height, p.windowed ? "windowed" : "fullscreen",
        p.fullscreen_refresh_hz);
    return kOk;
  }
  Result ReadSurface(std::uint32_t, std::uint32_t, std::vector<std::uint32_t>*, std::uint32_t*,
                     std::uint32_t*) override {
    return kErrNotAvailable;
  }
  std::vector<std::string> TakeLog() override { return std::move(log_); }

 private:
  __attribute__((format(printf, 2, 3))) void Log(const char* fmt, ...) {
    char buf[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    // A device left recording for a long run keeps only its latest calls.
    if (log_.size() >= kMaxLines) log_.erase(log_.begin(), log_.begin() + kMaxLines / 2);
    log_.emplace_back(buf);
  }
  static constexpr std::size_t kMaxLines = 1u << 20;
  std::vector<std::string> log_;
};

}  // namespace

std::unique_ptr<Backend> MakeRecordingBackend() { return std::make_unique<RecordingBackend>(); }

}  // namespace gfx
