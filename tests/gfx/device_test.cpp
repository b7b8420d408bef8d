// Device rules on the recording backend: locking, reset, loss, skipped draws.
#include "platform/gfx/device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "base/log.h"
#include "platform/gfx/backend.h"
#include "platform/system/sys_thread.h"
#include "support/log_capture.h"

using namespace gfx;
using Lines = std::vector<std::string>;

namespace {

// Builds the device that most of the tests run on, with a 320x180 back buffer. The size matters in
// places: the StretchRect test writes down to row 180, which is exactly the bottom edge here.
std::unique_ptr<Device> MakeDevice() {
  DeviceDesc d;
  d.present.back_buffer_width = 320;
  d.present.back_buffer_height = 180;
  return Device::Create(d);
}

// Matches a whole recorded line, not a prefix, so an expected string has to spell out each
// argument the recording prints, in the same number format.
bool Has(const Lines& l, const std::string& s) { return std::find(l.begin(), l.end(), s) != l.end(); }
// Gives the form in which the recording names a resource. It reads the id from the object, so a
// test that looks for a Destroy line has to build this string before it drops its last reference.
std::string Id(const Resource* r) { return "#" + std::to_string(r->id()); }

// One Float3 position at offset 0 of stream 0. That makes 12 bytes a vertex, which is the stride
// the shader draw test passes to SetStreamSource.
const VertexElement kDecl[] = {{0, 0, DeclType::Float3, 0, DeclUsage::Position, 0}, kDeclEnd};

}  // namespace

TEST(Device, CapsAndPointScaleStates) {
  auto dev = MakeDevice();
  ASSERT_TRUE(dev);
  DeviceCaps caps{};
  ASSERT_EQ(dev->GetDeviceCaps(&caps), kOk);
  EXPECT_EQ(caps.max_point_size, 256.0f);
  EXPECT_EQ(caps.simultaneous_render_targets, 4u);
  EXPECT_EQ(caps.simultaneous_textures, kPixelSamplerCount);
  EXPECT_EQ(caps.vertex_texture_samplers, kVertexSamplerCount);
  EXPECT_EQ(dev->GetDeviceCaps(nullptr), kErrInvalidCall);

  // Attenuation starts as size x viewport height (A 1, B 0, C 0); the three
  // factors reach the backend by name.
  float a;
  // Render states are plain 32-bit words, and a float state holds the bit pattern of its value.
  // The bytes are therefore copied into a float; a numeric conversion would turn the pattern of
  // 1.0 into 1065353216.0.
  const std::uint32_t bits = dev->GetRenderState(RenderState::PointScaleA);
  std::memcpy(&a, &bits, 4);
  EXPECT_EQ(a, 1.0f);
  EXPECT_EQ(dev->GetRenderState(RenderState::PointScaleB), 0u);
  EXPECT_EQ(dev->GetRenderState(RenderState::PointScaleC), 0u);
  // Empties the recording, so that the exact comparison below sees the four calls that follow and
  // nothing left from creating the device.
  dev->TakeRecording();
  dev->SetRenderState(RenderState::PointScaleEnable, 1);
  dev->SetRenderState(RenderState::PointScaleA, 0);
  dev->SetRenderState(RenderState::PointScaleB, 0);
  // 0x3F800000 is the bit pattern of 1.0f. The recording prints the raw word in decimal, which
  // gives the 1065353216 expected below.
  dev->SetRenderState(RenderState::PointScaleC, 0x3F800000u);
  dev->Finish();
  EXPECT_EQ(dev->TakeRecording(), (Lines{"SetRenderState POINTSCALEENABLE 1", "SetRenderState POINTSCALE_A 0",
                                         "SetRenderState POINTSCALE_B 0", "SetRenderState POINTSCALE_C 1065353216"}));
}

TEST(Device, LockRulesKeepWritesInsideTheBuffer) {
  auto dev = MakeDevice();
  ASSERT_TRUE(dev);
  VertexBuffer *dyn = nullptr, *stat = nullptr;
  ASSERT_EQ(dev->CreateVertexBuffer(256, kUsageDynamic | kUsageWriteOnly, Pool::Default, &dyn), kOk);
  ASSERT_EQ(dev->CreateVertexBuffer(256, kUsageWriteOnly, Pool::Managed, &stat), kOk);
  struct Case {
    VertexBuffer* vb;
    std::uint32_t offset, size, flags;
    Result want;
  };
  // The accepted tail lock ends exactly on the buffer's last byte: 200 + 56 = 256. An offset of
  // 257 is refused even with size 0, so the offset is checked by itself. In 32 bits 0xFFFFFFF0 +
  // 32 wraps to 16, which a plain comparison of the sum with 256 would let through.
  const Case cases[] = {
      {dyn, 0, 256, kLockDiscard, kOk},
      {dyn, 200, 56, kLockDiscard, kOk},
      {dyn, 200, 57, kLockDiscard, kErrInvalidCall},  // one byte past the end
      {dyn, 257, 0, 0, kErrInvalidCall},
      {dyn, 0xFFFFFFF0u, 32, 0, kErrInvalidCall},    // offset + size wraps
      {stat, 0, 16, kLockDiscard, kErrInvalidCall},  // discard needs a dynamic buffer
      {stat, 0, 16, 0, kOk},
  };
  for (const Case& c : cases) {
    // Starts from a non-null value, so the null expected after a refused lock must have been
    // written by Lock itself.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(c.vb->Lock(c.offset, c.size, &p, c.flags), c.want) << c.offset << "+" << c.size;
    if (c.want == kOk) {
      EXPECT_NE(p, nullptr);
      // Each accepted lock is closed at once, because the same two buffers serve the later cases
      // and a buffer that is still locked refuses another lock.
      EXPECT_EQ(c.vb->Unlock(), kOk);
    } else {
      EXPECT_EQ(p, nullptr);
    }
  }
  void* p;
  ASSERT_EQ(dyn->Lock(0, 4, &p, 0), kOk);
  // The refused second lock must not count as a lock: one Unlock closes the first, and the next
  // Unlock already fails.
  EXPECT_EQ(dyn->Lock(0, 4, &p, 0), kErrInvalidCall) << "locked twice";
  dyn->Unlock();
  EXPECT_EQ(dyn->Unlock(), kErrInvalidCall);
  // The upload carries the locked range and its discard flag, here offset 200 and 56 bytes, and
  // not the whole 256-byte buffer.
  const Lines calls = dev->TakeRecording();
  EXPECT_TRUE(Has(calls, "UpdateBuffer " + Id(dyn) + " 200 56 discard"));
  dyn->Release();
  stat->Release();
}

// Start plus count must stay within the register file, which is 256 registers for the vertex stage
// and 224 for the pixel stage. So 255 + 1 = 256 passes and 255 + 2 = 257 fails; for pixels 223 + 1
// = 224 passes, while 200 + 25 = 225 fails although its start is valid.
TEST(Device, ShaderConstantsStayInsideTheirRegisterFiles) {
  auto dev = MakeDevice();
  // Four floats make one register, so the array covers the largest count used here, 256 registers.
  const float f[4 * 256] = {};
  EXPECT_EQ(dev->SetVertexShaderConstantF(255, f, 1), kOk);
  EXPECT_EQ(dev->SetVertexShaderConstantF(255, f, 2), kErrInvalidCall);
  EXPECT_EQ(dev->SetVertexShaderConstantF(0, f, 256), kOk);
  EXPECT_EQ(dev->SetPixelShaderConstantF(223, f, 1), kOk);
  EXPECT_EQ(dev->SetPixelShaderConstantF(224, f, 1), kErrInvalidCall);
  EXPECT_EQ(dev->SetPixelShaderConstantF(200, f, 25), kErrInvalidCall);
  const Lines calls = dev->TakeRecording();
  EXPECT_TRUE(Has(calls, "SetConstants vertex 255 1"));
  EXPECT_TRUE(Has(calls, "SetConstants pixel 223 1"));
  // Three of the six calls were accepted, so exactly three lines may start with SetConstants. A
  // refused call that still reached the backend, or was clamped to fit, would raise the count. The
  // rfind with position 0 is a prefix test.
  EXPECT_EQ(
      std::count_if(calls.begin(), calls.end(), [](const std::string& s) { return s.rfind("SetConstants", 0) == 0; }),
      3);
}

TEST(Device, ShaderThatFailsToCompileFailsTheCreate) {
  auto dev = MakeDevice();
  Shader* s = nullptr;
  // The #error directive makes the source fail on purpose. The length passed is sizeof minus 1,
  // which leaves the terminating zero out of the source.
  const char bad[] = "#error broken\nvoid main() {}";
  // The error count is shared by the whole process, so it is cleared first; the single error
  // expected below then belongs to this create.
  LogResetErrorCount();
  EXPECT_EQ(dev->CreateVertexShader(bad, sizeof bad - 1, &s), kErrInvalidCall);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(LogErrorCount(), 1u);
  const char good[] = "void main() { gl_Position = vec4(0.0); }";
  // The create after a failed one must work with the same output pointer, which the failure left
  // null.
  ASSERT_EQ(dev->CreateVertexShader(good, sizeof good - 1, &s), kOk);
  EXPECT_NE(s, nullptr);
  Shader* ps = nullptr;
  EXPECT_EQ(dev->SetPixelShader(s), kErrInvalidCall) << "a vertex shader in the pixel slot";
  // The source is valid but its length is given as 0, and an empty source is refused before any
  // question of whether it compiles.
  EXPECT_EQ(dev->CreatePixelShader(good, 0, &ps), kErrInvalidCall);
  s->Release();
}

TEST(Device, DrawWithOnlyOneShaderIsSkipped) {
  auto dev = MakeDevice();
  VertexBuffer* vb;
  VertexDeclaration* decl;
  Shader *vs, *ps;
  const char code[] = "void main() {}";
  ASSERT_EQ(dev->CreateVertexBuffer(64, 0, Pool::Managed, &vb), kOk);
  ASSERT_EQ(dev->CreateVertexDeclaration(kDecl, &decl), kOk);
  ASSERT_EQ(dev->CreateVertexShader(code, sizeof code - 1, &vs), kOk);
  ASSERT_EQ(dev->CreatePixelShader(code, sizeof code - 1, &ps), kOk);
  // One triangle at stride 12 needs 36 bytes, which the 64-byte buffer holds, so missing vertex
  // data cannot be the reason for the refusal below.
  dev->SetStreamSource(0, vb, 0, 12);
  dev->SetVertexDeclaration(decl);
  dev->SetVertexShader(vs);
  LogResetErrorCount();
  // Only the vertex shader is bound here. The draw is refused with one logged error, and binding
  // the pixel shader is all it takes for the same call to succeed.
  EXPECT_EQ(dev->DrawPrimitive(PrimitiveType::TriangleList, 0, 1), kErrInvalidCall);
  EXPECT_EQ(LogErrorCount(), 1u);
  dev->SetPixelShader(ps);
  EXPECT_EQ(dev->DrawPrimitive(PrimitiveType::TriangleList, 0, 1), kOk);
  EXPECT_EQ(dev->DrawPrimitive(PrimitiveType::TriangleList, 0, 0), kErrInvalidCall);
  const Lines calls = dev->TakeRecording();
  // The line reads type 4 (triangle list), start 0, one primitive. A count of exactly 1 shows that
  // neither the draw with one shader nor the draw of zero primitives reached the backend.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Draw 4 0 1"), 1);
  // Releasing what is bound keeps it alive until the binding goes.
  const std::string vs_id = Id(vs);
  // From here the bindings hold the only references. The draw below must still work, and the
  // Destroy line may appear only once SetVertexShader(nullptr) lets go of the vertex shader.
  vs->Release();
  ps->Release();
  decl->Release();
  vb->Release();
  EXPECT_EQ(dev->DrawPrimitive(PrimitiveType::TriangleList, 0, 1), kOk);
  EXPECT_FALSE(Has(dev->TakeRecording(), "Destroy " + vs_id));
  dev->SetVertexShader(nullptr);
  EXPECT_TRUE(Has(dev->TakeRecording(), "Destroy " + vs_id));
}

namespace {

// Position, colour, coordinates: the 0x142 layout.
struct ColouredVertex {
  float x, y, z;
  std::uint32_t argb;
  float u, v;
};
// Three floats, a 32-bit colour and two floats: 12 + 4 + 8 = 24 bytes without padding. The tests
// rely on this number as the stride and in the recorded byte counts, where four vertices make 96.
static_assert(sizeof(ColouredVertex) == 24);

const ColouredVertex kQuad[4] = {{-1, 1, 0, 0xFFFFFFFFu, 0, 0},
                                 {1, 1, 0, 0xFFFFFFFFu, 1, 0},
                                 {-1, -1, 0, 0xFFFFFFFFu, 0, 1},
                                 {1, -1, 0, 0xFFFFFFFFu, 1, 1}};
// Two triangles that share the edge between vertices 1 and 2. The first uses vertices 0 to 2
// alone, and vertex 3 appears only in the second; the index checks below depend on this.
const std::uint16_t kQuadIndices[6] = {0, 1, 2, 1, 3, 2};

// Texture on stage 0 alone, stage 1 times its constant, stage 2 off: the
// set-up of a textured draw without shaders.
void SetTexturedStages(Device& dev, std::uint32_t constant) {
  const auto op = [](TextureOp o) { return static_cast<std::uint32_t>(o); };
  // Lighting has to be off, since a draw without shaders is refused while it is on.
  dev.SetRenderState(RenderState::Lighting, 0);
  dev.SetTextureStageState(0, TextureStageState::ColorOp, op(TextureOp::SelectArg1));
  dev.SetTextureStageState(0, TextureStageState::ColorArg1, kTaTexture);
  dev.SetTextureStageState(0, TextureStageState::AlphaOp, op(TextureOp::SelectArg1));
  dev.SetTextureStageState(0, TextureStageState::AlphaArg1, kTaTexture);
  // Stage 1 multiplies the result of stage 0 by its own constant. Colour and alpha are set up
  // alike, because turning alpha off under an active colour operation is one of the set-ups the
  // device refuses.
  dev.SetTextureStageState(1, TextureStageState::ColorOp, op(TextureOp::Modulate));
  dev.SetTextureStageState(1, TextureStageState::ColorArg1, kTaCurrent);
  dev.SetTextureStageState(1, TextureStageState::ColorArg2, kTaConstant);
  dev.SetTextureStageState(1, TextureStageState::AlphaOp, op(TextureOp::Modulate));
  dev.SetTextureStageState(1, TextureStageState::AlphaArg1, kTaCurrent);
  dev.SetTextureStageState(1, TextureStageState::AlphaArg2, kTaConstant);
  dev.SetTextureStageState(1, TextureStageState::Constant, constant);
  // Switching stage 2 off ends the chain, so the device has two stages to check and run.
  dev.SetTextureStageState(2, TextureStageState::ColorOp, op(TextureOp::Disable));
  dev.SetTextureStageState(2, TextureStageState::AlphaOp, op(TextureOp::Disable));
}

// Draws the quad from user memory: lowest index 0, four vertices, two triangles. The result is
// handed back unchecked, because the callers use it both for draws that must succeed and for draws
// that must be refused.
Result DrawQuadUp(Device& dev) {
  return dev.DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, 4, 2, kQuadIndices, Format::Index16, kQuad,
                                    sizeof(ColouredVertex));
}

}  // namespace

TEST(Device, FixedFunctionCallsReachTheRecording) {
  auto dev = MakeDevice();
  dev->TakeRecording();
  // The scale and translation entries all differ (2, 0.5, 0.25, -3), so a transposed or shifted
  // matrix would show in the recorded line, which lists the 16 floats in array order.
  const float m[16] = {2, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0.25f, -3, 0, 1};
  EXPECT_EQ(dev->SetTransform(TransformState::View, m), kOk);
  EXPECT_EQ(dev->SetTransform(static_cast<TransformState>(16), m), kErrInvalidCall) << "a texture transform";
  dev->SetRenderState(RenderState::Clipping, 0);
  dev->SetRenderState(RenderState::ColorVertex, 1);
  dev->SetRenderState(RenderState::DiffuseMaterialSource, static_cast<std::uint32_t>(MaterialSource::Color1));
  SetTexturedStages(*dev, 0x80FF4020u);
  ASSERT_EQ(dev->SetFVF(kFvfXyzDiffuseTex1), kOk);
  std::uint32_t fvf = 0;
  ASSERT_EQ(dev->GetFVF(&fvf), kOk);
  EXPECT_EQ(fvf, 0x142u);
  // The getter returns the word unchanged. In the recording the same 0x80FF4020 appears in decimal
  // as 2164211744.
  EXPECT_EQ(dev->GetTextureStageState(1, TextureStageState::Constant), 0x80FF4020u);
  ASSERT_EQ(DrawQuadUp(*dev), kOk);
  const Lines calls = dev->TakeRecording();
  // These lines are looked up one at a time, so their order is not tested. The draw line reads
  // type 4, lowest index 0, four vertices, two triangles, then the stride and the 4 x 24 = 96
  // bytes of vertex data that were passed on.
  for (const char* line :
       {"SetTransform 2 2 0 0 0 0 0.5 0 0 0 0 1 0 0.25 -3 0 1", "SetRenderState CLIPPING 0",
        "SetRenderState LIGHTING 0", "SetRenderState COLORVERTEX 1", "SetRenderState DIFFUSEMATERIALSOURCE 1",
        "SetTextureStageState 0 COLOROP 2", "SetTextureStageState 0 COLORARG1 2", "SetTextureStageState 1 COLORARG2 6",
        "SetTextureStageState 1 CONSTANT 2164211744", "SetTextureStageState 2 ALPHAOP 1", "SetFVF 0x142",
        "DrawIndexedUP 4 0 4 2 stride 24 bytes 96"})
    EXPECT_TRUE(Has(calls, line)) << line;
  // The draw from user memory leaves no vertex or index buffer bound.
  const auto draw = std::find(calls.begin(), calls.end(), "DrawIndexedUP 4 0 4 2 stride 24 bytes 96");
  // Has to stop the test when the draw is missing, because the next line steps one past the
  // iterator, which is not allowed on end().
  ASSERT_NE(draw, calls.end());
  const Lines after(draw + 1, calls.end());
  EXPECT_EQ(after, (Lines{"SetStreamSource 0 none 0 0", "SetIndices none"}));
}

TEST(Device, VertexFormatAndDeclarationReplaceEachOther) {
  auto dev = MakeDevice();
  VertexDeclaration* decl;
  ASSERT_EQ(dev->CreateVertexDeclaration(kDecl, &decl), kOk);
  // Starts at 1, so that reading 0 below shows GetFVF wrote the value and did not merely leave the
  // variable alone.
  std::uint32_t fvf = 1;
  dev->SetFVF(kFvfXyzTex1);
  dev->SetVertexDeclaration(decl);
  dev->GetFVF(&fvf);
  EXPECT_EQ(fvf, 0u) << "a declaration replaces the format";
  dev->SetFVF(kFvfXyzTex1);
  dev->GetFVF(&fvf);
  EXPECT_EQ(fvf, 0x102u);
  LogCapture log;
  // 0x002 lacks the 0x100 bit that both accepted formats, 0x102 and 0x142, carry. 0x152 is 0x142
  // with 0x10 added, and the last value comes to 0x342. Each one is refused as a whole; no
  // unsupported bit is silently dropped.
  for (std::uint32_t bad : {0x002u, 0x152u, 0x142u | 0x200u}) EXPECT_EQ(dev->SetFVF(bad), kErrInvalidCall) << bad;
  EXPECT_TRUE(log.Has(LogLevel::Error, {"flexible vertex format 0x152"}));
  dev->GetFVF(&fvf);
  EXPECT_EQ(fvf, 0x102u) << "a refused format changes nothing";
  dev->TakeRecording();
  // Zero clears the format and is a valid call that goes on to the backend. Only a later draw
  // without shaders complains that there is no format.
  EXPECT_EQ(dev->SetFVF(0), kOk);
  EXPECT_EQ(dev->TakeRecording(), (Lines{"SetFVF 0x0"}));
  decl->Release();
  // A reset returns the stage states and the format to their defaults.
  dev->SetFVF(kFvfXyzTex1);
  dev->SetTextureStageState(0, TextureStageState::ColorOp, static_cast<std::uint32_t>(TextureOp::SelectArg1));
  // Resets with the parameters the device already has, so what changes below comes from the reset
  // itself and not from a new size.
  ASSERT_EQ(dev->Reset(dev->present_parameters()), kOk);
  dev->GetFVF(&fvf);
  EXPECT_EQ(fvf, 0u);
  EXPECT_EQ(dev->GetTextureStageState(0, TextureStageState::ColorOp), static_cast<std::uint32_t>(TextureOp::Modulate));
  EXPECT_EQ(dev->GetTextureStageState(1, TextureStageState::ColorOp), static_cast<std::uint32_t>(TextureOp::Disable));
  // The default coordinate index is the stage's own number, so stage 3 gives 3, unlike a default
  // that is the same for each stage.
  EXPECT_EQ(dev->GetTextureStageState(3, TextureStageState::TexCoordIndex), 3u);
  EXPECT_EQ(dev->GetRenderState(RenderState::Clipping), 1u);
  // The two range checks: stage 8 is one past the last stage, 7, and 12 is not a state the device
  // knows. Both are refused without touching other state.
  EXPECT_EQ(dev->SetTextureStageState(8, TextureStageState::ColorOp, 1), kErrInvalidCall);
  EXPECT_EQ(dev->SetTextureStageState(0, static_cast<TextureStageState>(12), 1), kErrInvalidCall);
}

TEST(Device, ShaderGettersAddNoReference) {
  auto dev = MakeDevice();
  const char code[] = "void main() {}";
  // The non-null start value shows that the getter writes null when no shader is bound, and does
  // not just leave the output as it was.
  Shader *vs, *ps, *got = reinterpret_cast<Shader*>(1);
  ASSERT_EQ(dev->CreateVertexShader(code, sizeof code - 1, &vs), kOk);
  ASSERT_EQ(dev->CreatePixelShader(code, sizeof code - 1, &ps), kOk);
  ASSERT_EQ(dev->GetVertexShader(&got), kOk);
  EXPECT_EQ(got, nullptr);
  dev->SetVertexShader(vs);
  dev->SetPixelShader(ps);
  ASSERT_EQ(dev->GetVertexShader(&got), kOk);
  EXPECT_EQ(got, vs);
  ASSERT_EQ(dev->GetPixelShader(&got), kOk);
  EXPECT_EQ(got, ps);
  // Saved, unbound and bound again, as a caller suspends shaders: the
  // shader is destroyed when the last real holder lets go.
  const std::string ps_id = Id(ps);
  // Drops the creator's reference, which leaves the binding as the only holder. The pointer in got
  // does not count, so unbinding must destroy the shader straight away.
  ps->Release();
  dev->SetPixelShader(nullptr);
  EXPECT_TRUE(Has(dev->TakeRecording(), "Destroy " + ps_id)) << "the getter held no reference";
  dev->SetVertexShader(nullptr);
  // Release returns the references that remain. Zero means the binding gave its reference back and
  // the getter call had not added one.
  EXPECT_EQ(vs->Release(), 0u);
}

// Every set-up the device cannot draw without shaders is refused and logged,
// and nothing reaches the backend.
TEST(Device, FixedFunctionSetUpsOutsideTheSupportedOnesAreRefused) {
  // Each case makes one change to a set-up that is known to draw, and names the piece of text the
  // log must then contain. The change is a plain function pointer, which works because the lambdas
  // capture nothing.
  struct Case {
    const char* what;
    void (*change)(Device&);
    const char* logged;
  };
  const Case cases[] = {
      {"lighting on", [](Device& d) { d.SetRenderState(RenderState::Lighting, 1); }, "lighting on"},
      {"no format", [](Device& d) { d.SetFVF(0); }, "no flexible vertex format"},
      {"add", [](Device& d) { d.SetTextureStageState(1, TextureStageState::ColorOp, 7); },
       "stage 1 colour operation 7"},
      {"alpha off under colour",
       [](Device& d) {
         d.SetTextureStageState(1, TextureStageState::AlphaOp, static_cast<std::uint32_t>(TextureOp::Disable));
       },
       "stage 1 alpha operation 1"},
      {"complement",
       [](Device& d) { d.SetTextureStageState(0, TextureStageState::ColorArg1, kTaTexture | kTaComplement); },
       "stage 0 colour argument 1 = 18"},
      {"factor", [](Device& d) { d.SetTextureStageState(1, TextureStageState::AlphaArg2, kTaTFactor); },
       "stage 1 alpha argument 2 = 3"},
      {"second coordinate set", [](Device& d) { d.SetTextureStageState(0, TextureStageState::TexCoordIndex, 1); },
       "stage 0 coordinate index 1"},
      {"result in temp", [](Device& d) { d.SetTextureStageState(1, TextureStageState::ResultArg, kTaTemp); },
       "stage 1 result"},
      {"five stages",
       [](Device& d) {
         // Stages 2, 3 and 4 pass the current result through, which makes five active stages
         // together with 0 and 1. The expected message names stage 4, so stages 2 and 3 in use are
         // not what is refused.
         for (std::uint32_t s = 2; s < 5; ++s) {
           d.SetTextureStageState(s, TextureStageState::ColorOp, static_cast<std::uint32_t>(TextureOp::SelectArg1));
           d.SetTextureStageState(s, TextureStageState::AlphaOp, static_cast<std::uint32_t>(TextureOp::SelectArg1));
           d.SetTextureStageState(s, TextureStageState::ColorArg1, kTaCurrent);
           d.SetTextureStageState(s, TextureStageState::AlphaArg1, kTaCurrent);
         }
       },
       "stage 4 in use"},
  };
  for (const Case& c : cases) {
    // A new device for each case keeps one case's change from causing the refusal expected in the
    // next.
    auto dev = MakeDevice();
    SetTexturedStages(*dev, 0xFFFFFFFFu);
    dev->SetFVF(kFvfXyzDiffuseTex1);
    // The control: without this successful draw, a base set-up that was itself broken would make
    // each refusal below pass for the wrong reason.
    ASSERT_EQ(DrawQuadUp(*dev), kOk) << c.what << ": the set-up before the change draws";
    c.change(*dev);
    // Removes the state calls of the set-up and of the change, so that the final check can ask for
    // a completely empty recording after the refused draw.
    dev->TakeRecording();
    LogCapture log;
    EXPECT_EQ(DrawQuadUp(*dev), kErrInvalidCall) << c.what;
    EXPECT_TRUE(log.Has(LogLevel::Error, {"without shaders skipped", c.logged})) << c.what << ": " << log.All();
    EXPECT_EQ(dev->TakeRecording(), Lines{}) << c.what;
  }
}

TEST(Device, UserMemoryDrawsCheckTheirIndicesAndLayout) {
  auto dev = MakeDevice();
  SetTexturedStages(*dev, 0xFFFFFFFFu);
  dev->SetFVF(kFvfXyzDiffuseTex1);
  // The quad's indices with a 4 in place of the 3. With lowest index 0 and four vertices the valid
  // values are 0 to 3, so this is the first value past the end.
  const std::uint16_t outside[6] = {0, 1, 2, 1, 4, 2};
  const std::uint32_t index32[6] = {0, 1, 2, 1, 3, 2};
  dev->TakeRecording();
  LogCapture log;
  EXPECT_EQ(dev->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, 4, 2, outside, Format::Index16, kQuad, 24),
            kErrInvalidCall)
      << "index 4 of four vertices";
  // The message gives the position first and the value second: entry 4 of the index array holds
  // the value 4.
  EXPECT_TRUE(log.Has(LogLevel::Error, {"index 4 is 4"}));
  // Lowest index 1 with three vertices allows the values 1 to 3. The first entry of the quad's
  // indices is 0, so the lower bound is checked as well as the upper.
  EXPECT_EQ(dev->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 1, 3, 2, kQuadIndices, Format::Index16, kQuad, 24),
            kErrInvalidCall)
      << "index 0 below the first vertex";
  EXPECT_EQ(dev->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, 4, 2, index32, Format::Index32, kQuad, 24),
            kErrInvalidCall)
      << "32-bit indices";
  EXPECT_EQ(dev->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, 4, 2, kQuadIndices, Format::Index16, kQuad, 20),
            kErrInvalidCall)
      << "a stride other than the format's";
  EXPECT_EQ(dev->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, 4, 0, kQuadIndices, Format::Index16, kQuad, 24),
            kErrInvalidCall)
      << "no primitives";
  EXPECT_EQ(dev->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, 4, 2, nullptr, Format::Index16, kQuad, 24),
            kErrInvalidCall);
  // One look at the end covers all the refused draws above: had one of them copied its data to the
  // backend, a line would be here.
  EXPECT_EQ(dev->TakeRecording(), Lines{});
  // Only the first two triangles' indices are read: a third is not checked.
  EXPECT_EQ(dev->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, 3, 1, kQuadIndices, Format::Index16, kQuad, 24),
            kOk);
  // One triangle reads three indices, 0, 1 and 2, so three vertices are enough and 3 x 24 = 72
  // bytes go along. The 3 further on in the array lies outside those vertices but belongs to the
  // triangle that is not drawn.
  EXPECT_TRUE(Has(dev->TakeRecording(), "DrawIndexedUP 4 0 3 1 stride 24 bytes 72"));
}

TEST(Device, ResetNeedsDefaultPoolResourcesAndBackBufferReferencesGone) {
  auto dev = MakeDevice();
  Texture* rt = nullptr;
  ASSERT_EQ(dev->CreateTexture(64, 64, 1, kUsageRenderTarget, Format::A8R8G8B8, Pool::Default, &rt), kOk);
  Surface* rs = nullptr;
  // The surface comes with a reference of its own, next to the one on the texture. Both have to be
  // released, and the two refused resets below check them one after the other.
  rt->GetSurfaceLevel(0, &rs);
  dev->SetRenderTarget(0, rs);
  dev->SetTexture(0, rt);
  PresentParameters pp = dev->present_parameters();
  pp.back_buffer_width = 640;
  pp.back_buffer_height = 360;
  // A refused reset is not free of effects: it drops the bindings before it finds that the texture
  // is still held. A caller that retries later has to bind its targets again.
  EXPECT_EQ(dev->Reset(pp), kErrInvalidCall) << "a live render target";
  rs->Release();
  EXPECT_EQ(dev->Reset(pp), kErrInvalidCall) << "the texture itself is still held";
  rt->Release();
  Surface* back = nullptr;
  // GetRenderTarget adds a reference, unlike the shader getters. Until it is released the back
  // buffer counts as held and the next reset is refused.
  ASSERT_EQ(dev->GetRenderTarget(0, &back), kOk);
  EXPECT_TRUE(back->is_back_buffer()) << "the failed reset already unbound the target";
  EXPECT_EQ(dev->Reset(pp), kErrInvalidCall) << "a held back-buffer reference";
  back->Release();
  EXPECT_EQ(dev->Reset(pp), kOk);
  EXPECT_TRUE(Has(dev->TakeRecording(), "Reset 640x360 windowed 0"));
  ASSERT_EQ(dev->GetRenderTarget(0, &back), kOk);
  // The back buffer must be fetched again after the reset to see the new size, and released again
  // before the reset further down.
  EXPECT_EQ(back->width(), 640u);
  back->Release();
  // Managed resources survive a reset.
  IndexBuffer* ib = nullptr;
  // Held across the next reset on purpose. A resource in the default pool would block that reset;
  // one in the managed pool does not.
  ASSERT_EQ(dev->CreateIndexBuffer(64, 0, Format::Index16, Pool::Managed, &ib), kOk);
  EXPECT_EQ(dev->Reset(pp), kOk);
  ib->Release();
}

TEST(Device, LostDeviceDropsDrawsUntilReset) {
  auto dev = MakeDevice();
  EXPECT_EQ(dev->TestCooperativeLevel(), kOk);
  // The argument says whether the device may be reset yet. With false, both the cooperative level
  // and Reset report the device as lost, and Reset cannot bring it back.
  dev->SimulateDeviceLoss(false);
  EXPECT_EQ(dev->Present(), kErrDeviceLost);
  EXPECT_EQ(dev->TestCooperativeLevel(), kErrDeviceLost);
  PresentParameters pp = dev->present_parameters();
  EXPECT_EQ(dev->Reset(pp), kErrDeviceLost) << "not yet resettable";
  dev->Clear(kClearTarget, 0, 1, 0);
  EXPECT_FALSE(Has(dev->TakeRecording(), "Clear 1 00000000 1 0"));
  // The second phase of a loss: the level changes from lost to not reset, and only now does Reset
  // succeed and return the device to normal. A caller has to poll for this change before it
  // resets.
  dev->SetDeviceResettable(true);
  EXPECT_EQ(dev->TestCooperativeLevel(), kErrDeviceNotReset);
  EXPECT_EQ(dev->Reset(pp), kOk);
  EXPECT_EQ(dev->TestCooperativeLevel(), kOk);
  EXPECT_EQ(dev->Present(), kOk);
}

TEST(Device, RenderTargetChangeResetsViewportAndScissorToTheTarget) {
  auto dev = MakeDevice();
  Texture* rt;
  ASSERT_EQ(dev->CreateTexture(128, 64, 1, kUsageRenderTarget, Format::A8R8G8B8, Pool::Default, &rt), kOk);
  Surface* s;
  rt->GetSurfaceLevel(0, &s);
  dev->TakeRecording();
  // Binding target 0 also sets the viewport and the scissor rectangle to the new target's 128x64.
  // A caller that wants a smaller viewport therefore has to set it after the target, not before.
  ASSERT_EQ(dev->SetRenderTarget(0, s), kOk);
  EXPECT_EQ(dev->TakeRecording(),
            (Lines{"SetRenderTarget 0 " + Id(rt) + " 0", "SetViewport 0 0 128 64 0 1", "SetScissorRect 0 0 128 64"}));
  // One column wider than the bound target. The limit is the 128 of the current target, not the
  // 320 of the back buffer.
  EXPECT_EQ(dev->SetViewport(Viewport{0, 0, 129, 64, 0, 1}), kErrInvalidCall);
  EXPECT_EQ(dev->SetRenderTarget(0, nullptr), kErrInvalidCall);
  Texture* plain;
  ASSERT_EQ(dev->CreateTexture(16, 16, 1, 0, Format::A8R8G8B8, Pool::Managed, &plain), kOk);
  Surface* ps;
  plain->GetSurfaceLevel(0, &ps);
  EXPECT_EQ(dev->SetRenderTarget(0, ps), kErrInvalidCall) << "not a render target";
  // This device has no depth surface bound, so a depth clear has nothing to work on and is refused
  // rather than ignored.
  EXPECT_EQ(dev->Clear(kClearZBuffer, 0, 1, 0), kErrInvalidCall) << "no depth surface";
  ps->Release();
  plain->Release();
  s->Release();
  rt->Release();
}

// Targets 1-3 take further target textures (or none) without touching the
// viewport; a reset drops them with the other bindings.
TEST(Device, FurtherRenderTargetsAreTargetTexturesOrNone) {
  auto dev = MakeDevice();
  Texture *a, *b, *plain;
  ASSERT_EQ(dev->CreateTexture(4, 4, 1, kUsageRenderTarget, Format::A16B16G16R16F, Pool::Default, &a), kOk);
  ASSERT_EQ(dev->CreateTexture(4, 4, 1, kUsageRenderTarget, Format::A16B16G16R16F, Pool::Default, &b), kOk);
  ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, &plain), kOk);
  Surface *sa, *sb, *splain, *back;
  a->GetSurfaceLevel(0, &sa);
  b->GetSurfaceLevel(0, &sb);
  plain->GetSurfaceLevel(0, &splain);
  ASSERT_EQ(dev->GetRenderTarget(0, &back), kOk);
  dev->TakeRecording();
  ASSERT_EQ(dev->SetRenderTarget(0, sa), kOk);
  ASSERT_EQ(dev->SetRenderTarget(1, sb), kOk);
  // Clearing a slot that is already empty is accepted and still recorded, as the last line
  // expected below shows.
  ASSERT_EQ(dev->SetRenderTarget(3, nullptr), kOk);
  EXPECT_EQ(dev->TakeRecording(),
            (Lines{"SetRenderTarget 0 " + Id(a) + " 0", "SetViewport 0 0 4 4 0 1", "SetScissorRect 0 0 4 4",
                   "SetRenderTarget 1 " + Id(b) + " 0", "SetRenderTarget 3 none 0"}));
  Surface* got = nullptr;
  ASSERT_EQ(dev->GetRenderTarget(1, &got), kOk);
  EXPECT_EQ(got, sb);
  got->Release();
  // The two failures mean different things: slot 2 exists but has nothing bound, while slot 4 is
  // past the last one, 3.
  EXPECT_EQ(dev->GetRenderTarget(2, &got), kErrNotAvailable);
  EXPECT_EQ(dev->GetRenderTarget(4, &got), kErrInvalidCall);
  EXPECT_EQ(dev->SetRenderTarget(4, sb), kErrInvalidCall) << "four targets";
  EXPECT_EQ(dev->SetRenderTarget(2, splain), kErrInvalidCall) << "not a render target";
  EXPECT_EQ(dev->SetRenderTarget(1, back), kErrInvalidCall) << "the back buffer is target 0 only";

  // The bound target keeps its texture alive until the binding goes.
  dev->SetRenderTarget(0, back);
  // By now target 0 is the back buffer again, so these releases really free the first texture. The
  // second one lives on through the binding of target 1.
  splain->Release();
  plain->Release();
  sa->Release();
  a->Release();
  sb->Release();
  b->Release();
  // Of the three textures the managed one does not count here and the first is gone, which leaves
  // the one that target 1 holds.
  EXPECT_EQ(dev->DefaultPoolCount(), 1u) << "target 1 still holds its texture";
  PresentParameters p = dev->present_parameters();
  // Has to come before the reset, which is refused while a caller holds the back buffer. The
  // texture still bound to target 1 does not stand in the way, because the reset lets go of it
  // first.
  back->Release();
  EXPECT_EQ(dev->Reset(p), kOk) << "a reset drops target 1 with the other bindings";
  EXPECT_EQ(dev->DefaultPoolCount(), 0u);
  EXPECT_EQ(dev->GetRenderTarget(1, &got), kErrNotAvailable);
}

// StretchRect copies between colour surfaces, by name on the recording.
TEST(Device, StretchRectCopiesBetweenColourSurfaces) {
  auto dev = MakeDevice();
  Texture *a, *b, *depth;
  ASSERT_EQ(dev->CreateTexture(8, 4, 1, kUsageRenderTarget, Format::A16B16G16R16F, Pool::Default, &a), kOk);
  ASSERT_EQ(dev->CreateTexture(8, 4, 1, kUsageRenderTarget, Format::A16B16G16R16F, Pool::Default, &b), kOk);
  ASSERT_EQ(dev->CreateTexture(8, 4, 1, kUsageDepthStencil, Format::D24S8, Pool::Default, &depth), kOk);
  Surface *sa, *sb, *sd, *back;
  a->GetSurfaceLevel(0, &sa);
  b->GetSurfaceLevel(0, &sb);
  depth->GetSurfaceLevel(0, &sd);
  ASSERT_EQ(dev->GetRenderTarget(0, &back), kOk);
  dev->TakeRecording();
  // A null rectangle stands for the whole surface, which the recording writes out as 0 0 8 4. Here
  // the source and destination sizes are equal.
  EXPECT_EQ(dev->StretchRect(sa, nullptr, sb, nullptr, TextureFilter::Point), kOk);
  // The corners are left, top, right, bottom. The source is 2x2 pixels and the destination
  // 160x160, its lower edge on the back buffer's last row boundary, 180.
  const Rect from{1, 0, 3, 2}, to{10, 20, 170, 180};
  EXPECT_EQ(dev->StretchRect(sa, &from, back, &to, TextureFilter::Linear), kOk);
  EXPECT_EQ(dev->StretchRect(sa, &from, sb, nullptr, TextureFilter::None), kOk) << "None filters by point";
  dev->Finish();
  EXPECT_EQ(dev->TakeRecording(), (Lines{"StretchRect " + Id(a) + " 0 0 8 4 -> " + Id(b) + " 0 0 8 4 POINT",
                                         "StretchRect " + Id(a) + " 1 0 3 2 -> backbuffer 10 20 170 180 LINEAR",
                                         "StretchRect " + Id(a) + " 1 0 3 2 -> " + Id(b) + " 0 0 8 4 POINT"}));

  // Each rectangle breaks one rule on an 8x4 surface: right edge 9 is past width 8, left equal to
  // right encloses nothing, and -1 lies before the first column.
  const Rect outside{0, 0, 9, 4}, empty{2, 2, 2, 3}, negative{-1, 0, 2, 2};
  struct Case {
    Surface *source, *dest;
    const Rect *from, *to;
    TextureFilter filter;
    const char* why;
  } cases[] = {
      {sa, sa, nullptr, nullptr, TextureFilter::Point, "onto itself"},
      {sd, sb, nullptr, nullptr, TextureFilter::Point, "from a depth surface"},
      {sa, sd, nullptr, nullptr, TextureFilter::Point, "into a depth surface"},
      {nullptr, sb, nullptr, nullptr, TextureFilter::Point, "no source"},
      {sa, sb, &outside, nullptr, TextureFilter::Point, "source rectangle too wide"},
      {sa, sb, nullptr, &empty, TextureFilter::Point, "empty rectangle"},
      {sa, sb, &negative, nullptr, TextureFilter::Point, "negative corner"},
      {sa, sb, nullptr, nullptr, TextureFilter::Anisotropic, "filter"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dev->StretchRect(c.source, c.from, c.dest, c.to, c.filter), kErrInvalidCall) << c.why;
  dev->Finish();
  EXPECT_TRUE(dev->TakeRecording().empty());
  // The list type is spelled out because it mixes surfaces and textures, which only share the
  // Resource base. Surfaces come before the textures they belong to.
  for (Resource* r : std::initializer_list<Resource*>{sa, sb, sd, back, a, b, depth}) r->Release();
}

TEST(Device, TextureCreationChecksFormatUsageAndPool) {
  auto dev = MakeDevice();
  struct Case {
    std::uint32_t w, h, usage;
    Format f;
    Pool pool;
    Result want;
    std::uint32_t levels;
  };
  // The last column is the length of a full mip chain, counted from the longer side down to 1: 256
  // takes 9 levels and 64 takes 7. For refused cases it is not read, since no texture comes back.
  const Case cases[] = {
      {256, 128, 0, Format::Dxt5, Pool::Managed, kOk, 9},
      {64, 64, 0, Format::L8, Pool::Managed, kOk, 7},
      {64, 64, 0, Format::R32F, Pool::Managed, kOk, 7},
      {64, 64, 0, Format::A16B16G16R16F, Pool::Managed, kOk, 7},
      {64, 64, 0, Format::A32B32G32R32F, Pool::Managed, kOk, 7},
      {64, 64, kUsageRenderTarget, Format::A8R8G8B8, Pool::Managed, kErrInvalidCall, 0},
      {64, 64, kUsageDepthStencil, Format::A8R8G8B8, Pool::Default, kErrInvalidCall, 0},
      {64, 64, 0, Format::D24S8, Pool::Managed, kErrInvalidCall, 0},
      {64, 64, 0, static_cast<Format>(999), Pool::Managed, kErrInvalidCall, 0},
      {0, 64, 0, Format::A8R8G8B8, Pool::Managed, kErrInvalidCall, 0},
  };
  for (const Case& c : cases) {
    Texture* t = nullptr;
    // A level count of 0 asks for the full chain. The pointer stays null on failure, and that is
    // what keeps the lock checks below to the accepted cases.
    EXPECT_EQ(dev->CreateTexture(c.w, c.h, 0, c.usage, c.f, c.pool, &t), c.want) << static_cast<unsigned>(c.f);
    if (t) {
      EXPECT_EQ(t->levels(), c.levels);
      LockedRect lr;
      ASSERT_EQ(t->LockRect(1, &lr, 0), kOk);
      // Level 1 is half as wide as level 0, 128 for the first case, so the pitch has to follow the
      // level that is locked and not the texture's top size.
      EXPECT_EQ(static_cast<std::uint32_t>(lr.pitch), FormatRowPitch(c.f, c.w / 2));
      t->UnlockRect(1);
      t->Release();
    }
  }
}

namespace {

// A driver whose Clear never returns until the test lets it: a GL call stuck
// on a lost display. Everything else is the recording backend's.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  // The flags carry news both ways between the test and the driver thread: the driver sets entered
  // and destroyed, the test sets open. While both threads run they are read and written under the
  // mutex.
  bool entered = false, open = false, destroyed = false;
  template <typename Pred>
  bool WaitFor(Pred pred, std::chrono::seconds bound) {
    std::unique_lock<std::mutex> lk(mutex);
    // Returns the final value of the predicate, so a timeout gives false unless the flag was set
    // just then. The predicate runs with the mutex held and can read the flags directly. A bound
    // of zero makes this a check that does not wait.
    return changed.wait_for(lk, bound, pred);
  }
  // Takes a pointer to a member so that one function can set whichever flag is named. The flag
  // changes under the mutex, so a waiter that has just tested it and is about to sleep cannot miss
  // the wake-up.
  void Mark(bool Gate::*flag) {
    {
      std::lock_guard<std::mutex> lk(mutex);
      this->*flag = true;
    }
    changed.notify_all();
  }
};

// The sampler state calls a driver has run, by sampler.
struct SamplerCounts {
  // Atomic because the driver thread adds to the counts while test threads read them.
  std::atomic<std::uint32_t> ran[4] = {};
};

// The recording backend behind a layer that a test overrides call by call;
// it counts the sampler state calls it has run when given counts.
class ForwardingBackend : public Backend {
 public:
  // With no counts given, the sampler calls are passed on uncounted. The counts are shared because
  // the test reads them while the driver thread owns the backend.
  explicit ForwardingBackend(std::shared_ptr<SamplerCounts> counts = nullptr)
      : in_(MakeRecordingBackend()), counts_(std::move(counts)) {}
  bool Init(const PresentParameters& p, std::string* e) override { return in_->Init(p, e); }
  std::string Description() override { return in_->Description(); }
  void CreateBuffer(std::uint32_t id, std::uint32_t size, bool dyn, bool index, bool i32) override {
    in_->CreateBuffer(id, size, dyn, index, i32);
  }
  void UpdateBuffer(std::uint32_t id, std::uint32_t off, const std::uint8_t* d, std::uint32_t n, bool disc) override {
    in_->UpdateBuffer(id, off, d, n, disc);
  }
  void CreateTexture(std::uint32_t id, std::uint32_t w, std::uint32_t h, std::uint32_t levels, Format f,
                     std::uint32_t usage) override {
    in_->CreateTexture(id, w, h, levels, f, usage);
  }
  void UpdateTexture(std::uint32_t id, std::uint32_t level, const std::uint8_t* d, std::uint32_t n) override {
    in_->UpdateTexture(id, level, d, n);
  }
  void CreateDeclaration(std::uint32_t id, const VertexElement* e, std::uint32_t n) override {
    in_->CreateDeclaration(id, e, n);
  }
  bool CompileShader(std::uint32_t id, ShaderStage st, const char* src, std::uint32_t n, std::string* e) override {
    return in_->CompileShader(id, st, src, n, e);
  }
  void Destroy(std::uint32_t id) override { in_->Destroy(id); }
  void SetRenderState(RenderState s, std::uint32_t v) override { in_->SetRenderState(s, v); }
  void SetSamplerState(std::uint32_t i, SamplerState t, std::uint32_t v) override {
    // The index is checked against the array's size first; samplers from 4 up are forwarded but
    // not counted. The relaxed order makes the number itself exact but promises nothing about
    // other memory.
    if (counts_ && i < 4) counts_->ran[i].fetch_add(1, std::memory_order_relaxed);
    in_->SetSamplerState(i, t, v);
  }
  void SetTexture(std::uint32_t i, std::uint32_t id) override { in_->SetTexture(i, id); }
  void SetTransform(TransformState w, const float* m) override { in_->SetTransform(w, m); }
  void SetTextureStageState(std::uint32_t st, TextureStageState t, std::uint32_t v) override {
    in_->SetTextureStageState(st, t, v);
  }
  void SetFvf(std::uint32_t fvf) override { in_->SetFvf(fvf); }
  void SetStreamSource(std::uint32_t s, std::uint32_t id, std::uint32_t off, std::uint32_t stride) override {
    in_->SetStreamSource(s, id, off, stride);
  }
  void SetIndices(std::uint32_t id) override { in_->SetIndices(id); }
  void SetDeclaration(std::uint32_t id) override { in_->SetDeclaration(id); }
  void SetShader(ShaderStage st, std::uint32_t id) override { in_->SetShader(st, id); }
  void SetConstants(ShaderStage st, std::uint32_t start, const float* d, std::uint32_t n) override {
    in_->SetConstants(st, start, d, n);
  }
  void SetRenderTarget(std::uint32_t i, std::uint32_t id, std::uint32_t level) override {
    in_->SetRenderTarget(i, id, level);
  }
  void SetDepthStencil(std::uint32_t id) override { in_->SetDepthStencil(id); }
  void SetViewport(const Viewport& vp) override { in_->SetViewport(vp); }
  void SetScissorRect(const Rect& r) override { in_->SetScissorRect(r); }
  void Clear(std::uint32_t flags, std::uint32_t argb, float z, std::uint32_t stencil) override {
    in_->Clear(flags, argb, z, stencil);
  }
  void Draw(PrimitiveType t, std::uint32_t start, std::uint32_t n) override { in_->Draw(t, start, n); }
  void DrawIndexed(PrimitiveType t, std::int32_t base, std::uint32_t min, std::uint32_t nv, std::uint32_t start,
                   std::uint32_t n) override {
    in_->DrawIndexed(t, base, min, nv, start, n);
  }
  void DrawIndexedUser(PrimitiveType t, std::uint32_t min, std::uint32_t nv, std::uint32_t n, const std::uint8_t* v,
                       std::uint32_t vb, std::uint32_t stride, const std::uint8_t* i) override {
    in_->DrawIndexedUser(t, min, nv, n, v, vb, stride, i);
  }
  void BeginScene() override { in_->BeginScene(); }
  void EndScene() override { in_->EndScene(); }
  Result Present() override { return in_->Present(); }
  Result Reset(const PresentParameters& p) override { return in_->Reset(p); }
  Result ReadSurface(std::uint32_t id, std::uint32_t level, std::vector<std::uint32_t>* argb, std::uint32_t* w,
                     std::uint32_t* h) override {
    return in_->ReadSurface(id, level, argb, w, h);
  }

 protected:
  // Open to derived classes, so that an override can add its delay and then hand the call straight
  // to the recording backend.
  std::unique_ptr<Backend> in_;

 private:
  std::shared_ptr<SamplerCounts> counts_;
};

// A driver that stops in each clear until the gate opens.
class StallingBackend final : public ForwardingBackend {
 public:
  explicit StallingBackend(std::shared_ptr<Gate> gate, std::shared_ptr<SamplerCounts> counts = nullptr)
      : ForwardingBackend(std::move(counts)), gate_(std::move(gate)) {}
  // Runs before the members and the base are destroyed, so the gate pointer is still valid here.
  // The gate is shared because this backend can outlive the device when its thread is left behind.
  ~StallingBackend() override { gate_->Mark(&Gate::destroyed); }
  void Clear(std::uint32_t flags, std::uint32_t argb, float z, std::uint32_t stencil) override {
    // Reports the arrival before waiting, so the test can tell a driver thread that is stuck in
    // the clear from one that has not got there yet.
    gate_->Mark(&Gate::entered);
    // The result is ignored on purpose: if the test does not open the gate within 60 seconds, the
    // clear goes on and the thread can still end.
    gate_->WaitFor([&] { return gate_->open; }, std::chrono::seconds(60));
    in_->Clear(flags, argb, z, stencil);
  }

 private:
  std::shared_ptr<Gate> gate_;
};

// A driver that takes its time over each present, so that callers get ahead of it.
class SlowPresentBackend final : public ForwardingBackend {
 public:
  explicit SlowPresentBackend(std::shared_ptr<SamplerCounts> counts) : ForwardingBackend(std::move(counts)) {}
  Result Present() override {
    // The delay falls on the thread that runs the backend, so calls from the test's threads pile
    // up behind it.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    return in_->Present();
  }
};

// A small device on a backend of the test's own.
std::unique_ptr<Device> MakeDeviceWith(std::unique_ptr<Backend> backend) {
  DeviceDesc d;
  d.present.back_buffer_width = 64;
  d.present.back_buffer_height = 64;
  // Ownership of the backend passes to the device. A test that wants to observe it afterwards has
  // to do so through a shared object such as the gate or the counts.
  return Device::CreateWithBackend(d, std::move(backend));
}

}  // namespace

TEST(Device, ShutdownLeavesAStuckDriverThreadBehindAfterItsBound) {
  auto gate = std::make_shared<Gate>();
  auto dev = MakeDeviceWith(std::make_unique<StallingBackend>(gate));
  ASSERT_TRUE(dev);
  // Succeeds although the driver will stick in it, because the call is only queued here. The
  // result says that the arguments were accepted, not that the clear has run.
  ASSERT_EQ(dev->Clear(kClearTarget, 0, 1.0f, 0), kOk);

  // Shortens the time shutdown waits for the device thread to 100 ms, for this test alone; it is
  // set back right after the device is gone.
  platform::SysSetShutdownJoinMsForTest(100);
  LogCapture log;
  const auto t0 = std::chrono::steady_clock::now();
  dev.reset();  // the queued clear runs on the way out, and sticks
  const auto waited = std::chrono::steady_clock::now() - t0;
  platform::SysSetShutdownJoinMsForTest(0);

  EXPECT_TRUE(gate->WaitFor([&] { return gate->entered; }, std::chrono::seconds(30)));
  // The lower limit shows that shutdown did give the thread its time, with 10 ms of slack under
  // the bound of 100. The upper limit of 5 seconds is far below the 60 the stuck clear could last,
  // so the bound ended the wait and not the driver.
  EXPECT_GE(waited, std::chrono::milliseconds(90));
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_TRUE(platform::SysThreadsLeftRunning());
  EXPECT_TRUE(log.Has(LogLevel::Error, {"the GL device thread", "left running"})) << log.All();
  // The thread left behind still owns the backend, which therefore must not have been destroyed
  // under it. The zero bound makes this a look at the present moment.
  EXPECT_FALSE(gate->WaitFor([&] { return gate->destroyed; }, std::chrono::seconds(0)));

  // Once the driver returns, the thread left behind still ends in order.
  gate->Mark(&Gate::open);
  EXPECT_TRUE(gate->WaitFor([&] { return gate->destroyed; }, std::chrono::seconds(30)));
}

TEST(Device, ShutdownWaitsForQueuedWorkOfAHealthyDriver) {
  auto gate = std::make_shared<Gate>();
  // Can be set without the mutex, because no backend knows the gate yet. With the gate open from
  // the start the clear passes straight through.
  gate->open = true;
  auto dev = MakeDeviceWith(std::make_unique<StallingBackend>(gate));
  ASSERT_TRUE(dev);
  ASSERT_EQ(dev->Clear(kClearTarget, 0, 1.0f, 0), kOk);
  dev.reset();
  // The flags are read without waiting and without the mutex. That is only right if the reset
  // above returned after the device thread had run the clear and ended, which is what this test
  // asserts.
  EXPECT_TRUE(gate->entered);
  EXPECT_TRUE(gate->destroyed);
}

// A driver thread that has fallen behind is handed each batch of calls as it
// fills, with no wait or present to push it: it must not run dry while the
// calls go on. The next present still runs every call.
TEST(Device, ADriverThreadThatIsBehindIsHandedBatchesAsTheyFill) {
  auto gate = std::make_shared<Gate>();
  auto counts = std::make_shared<SamplerCounts>();
  auto dev = MakeDeviceWith(std::make_unique<StallingBackend>(gate, counts));
  ASSERT_TRUE(dev);
  ASSERT_EQ(dev->Clear(kClearTarget, 0, 1.0f, 0), kOk);
  std::uint32_t made = 0;
  // The running total serves both as the value of each state and as the number of calls the driver
  // must have run in the end.
  const auto calls = [&](std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) dev->SetSamplerState(0, SamplerState::MaxMipLevel, made++);
  };
  calls(600);  // the first batch, the clear with it, goes: the driver thread stops in the clear
  ASSERT_TRUE(gate->WaitFor([&] { return gate->entered; }, std::chrono::seconds(30)));
  // These are all made while the driver thread is held in the clear, so they cover several batches
  // of 512. Once the gate opens, the driver must get through them with no further call to push it.
  calls(4000);
  gate->Mark(&Gate::open);
  // At most one batch's worth (512 calls) may wait for more calls or a present.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Of the 4600 calls made, up to 511 may still sit in a batch that is not full, so the loop ends
  // at 4089 or more. Calling Present or Finish here would hand over the rest and hide a batch that
  // was held back.
  while (counts->ran[0].load() + 511 < made && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(counts->ran[0].load() + 511, made);
  // Present returns only after the calls made before it have run, so the count must now match
  // exactly, with no allowance for an open batch.
  ASSERT_EQ(dev->Present(), kOk);
  EXPECT_EQ(counts->ran[0].load(), made);
}

// Threads that create, bind and drop textures at once: each thread's calls
// reach the backend whole and in its order, and a texture whose last
// reference goes inside a binding call is destroyed by that call, once, just
// before the binding that replaces it.
TEST(Device, CallsFromSeveralThreadsArriveWholeAndInEachThreadsOrder) {
  auto dev = MakeDevice();
  ASSERT_TRUE(dev);
  dev->TakeRecording();
  constexpr std::uint32_t kThreads = 4, kRounds = 1500;
  std::vector<std::thread> threads;
  for (std::uint32_t t = 0; t < kThreads; ++t) {
    // The slot number is captured by value, since the loop changes t while the threads run. It
    // also gives each thread its own sampler and texture slot, so the checks can tell the threads
    // apart by slot.
    threads.emplace_back([&dev, t] {
      for (std::uint32_t i = 0; i < kRounds; ++i) {
        Texture* tex = nullptr;
        if (dev->CreateTexture(16, 16, 1, 0, Format::A8R8G8B8, Pool::Managed, &tex) != kOk) return;
        // The round number goes in as the state's value and acts as a sequence number: a lost,
        // repeated or reordered call shows up as a gap in it.
        dev->SetSamplerState(t, SamplerState::MaxMipLevel, i);
        dev->SetTexture(t, tex);  // drops the texture of the round before
        tex->Release();           // the binding keeps it
      }
      // Unbinds the last round's texture, which would otherwise stay alive in its slot and leave
      // the number destroyed below the number created.
      dev->SetTexture(t, nullptr);
    });
  }
  for (auto& th : threads) th.join();
  const Lines lines = dev->TakeRecording();

  // What follows replays the recording line by line and keeps the state a correct backend would
  // have: the next expected round and the bound texture per slot, and how far each texture has
  // come in its life.
  std::uint32_t next_round[kThreads] = {};
  std::map<std::string, int> state;  // 1 created, 2 bound, 3 destroyed
  std::string bound[kThreads];
  int created = 0, destroyed = 0;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    // The %31s conversions below write at most 31 characters and the terminator, which just fits
    // these 32 bytes.
    char id[32] = {};
    unsigned slot = 0, value = 0;
    if (std::sscanf(line.c_str(), "CreateTexture %31s", id) == 1) {
      // An id that is already known would mean that two live or past textures share a number, and
      // then the life cycle tracked here could not be told apart.
      ASSERT_EQ(state.count(id), 0u) << line;
      state[id] = 1;
      ++created;
    } else if (std::sscanf(line.c_str(), "SetSamplerState %u MAXMIPLEVEL %u", &slot, &value) == 2) {
      ASSERT_LT(slot, kThreads) << line;
      EXPECT_EQ(value, next_round[slot]++) << line;
    } else if (std::sscanf(line.c_str(), "SetTexture %u %31s", &slot, id) == 2) {
      ASSERT_LT(slot, kThreads) << line;
      bound[slot] = std::string(id) == "none" ? "" : id;
      if (!bound[slot].empty()) {
        ASSERT_EQ(state[id], 1) << line << ": not a texture just made";
        state[id] = 2;
      }
    } else if (std::sscanf(line.c_str(), "Destroy %31s", id) == 1 && state.count(id)) {
      // The condition above skips Destroy lines for ids that were not created as textures in this
      // recording; for the rest only a texture in state 2 may go.
      ASSERT_EQ(state[id], 2) << line << ": destroyed twice or before it was bound";
      state[id] = 3;
      ++destroyed;
      // The slot must still show the texture at this point, because its Destroy line comes before
      // the SetTexture line that replaces it. Not finding it would mean the texture was destroyed
      // some time after its binding had changed.
      const auto holder = std::find(std::begin(bound), std::end(bound), std::string(id));
      ASSERT_NE(holder, std::end(bound)) << line;
      // The trailing space ends the slot number, so the prefix test matches this slot alone. Since
      // the line must come directly after the Destroy, no call of another thread may slip in
      // between the two.
      const std::string replacing = "SetTexture " + std::to_string(holder - std::begin(bound)) + " ";
      ASSERT_LT(n + 1, lines.size());
      EXPECT_EQ(lines[n + 1].rfind(replacing, 0), 0u) << line << " then " << lines[n + 1];
    }
  }
  for (std::uint32_t t = 0; t < kThreads; ++t) EXPECT_EQ(next_round[t], kRounds) << "thread " << t;
  EXPECT_EQ(created, static_cast<int>(kThreads * kRounds));
  // Together with the state check, equal numbers mean that each of the 4 x 1500 = 6000 textures
  // was destroyed exactly once.
  EXPECT_EQ(destroyed, created);
}

// Threads that wait at once, each for its own calls (a present after each
// round of state calls), while the driver thread lags behind them: every wait
// ends, and none before the calls made ahead of it have run.
TEST(Device, WaitsFromSeveralThreadsEndOnceTheirOwnCallsHaveRun) {
  auto counts = std::make_shared<SamplerCounts>();
  auto dev = MakeDeviceWith(std::make_unique<SlowPresentBackend>(counts));
  ASSERT_TRUE(dev);
  // Each of the four threads makes 150 presents with 40 state calls before each, which adds up to
  // 6000 counted calls per sampler.
  constexpr std::uint32_t kThreads = 4, kRounds = 150, kCallsPerRound = 40;
  std::atomic<std::uint32_t> early{0}, finished{0};
  std::mutex m;
  std::condition_variable all_done;
  std::vector<std::thread> threads;
  for (std::uint32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (std::uint32_t i = 0; i < kRounds; ++i) {
        for (std::uint32_t c = 0; c < kCallsPerRound; ++c) dev->SetSamplerState(t, SamplerState::MaxMipLevel, c);
        dev->Present();
        // Only this thread raises its sampler's count, so the value after a present is known
        // exactly: 40 after the first round, 80 after the second. A smaller number means the wait
        // ended before this thread's own calls had run.
        if (counts->ran[t].load(std::memory_order_relaxed) != (i + 1) * kCallsPerRound) ++early;
      }
      {
        // The counter is atomic, yet it is raised under the mutex, so that the waiting test cannot
        // check it and then sleep through the last notification.
        std::lock_guard<std::mutex> lk(m);
        ++finished;
      }
      all_done.notify_all();
    });
  }
  bool ended;
  {
    std::unique_lock<std::mutex> lk(m);
    // The time limit turns a lost wake-up in the device into a failed test. A plain join would
    // hang instead.
    ended = all_done.wait_for(lk, std::chrono::seconds(60), [&] { return finished == kThreads; });
  }
  if (!ended) {
    ADD_FAILURE() << "a wait never ended";
    std::abort();  // the stuck threads hold the device: joining would hang the run
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(early.load(), 0u);
}

namespace {

std::uint64_t Digest(const std::uint8_t* p, std::size_t n) {
  std::uint64_t h = 1469598103934665603ull;
  // Each byte is mixed in by an exclusive or and a multiplication that wraps at 64 bits, so the
  // result depends on the order of the bytes as well as their values. The length goes in at the
  // end. Test and driver use the same function, so equal digests stand for equal uploads.
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h ^ n;
}

// The driver keeps a digest of every texture upload it runs, in order.
class UploadDigestBackend final : public ForwardingBackend {
 public:
  explicit UploadDigestBackend(std::shared_ptr<std::vector<std::uint64_t>> seen) : seen_(std::move(seen)) {}
  void UpdateTexture(std::uint32_t id, std::uint32_t level, const std::uint8_t* d, std::uint32_t n) override {
    // Taken when the driver runs the upload, not when the test queues it, so memory that was
    // overwritten in between gives a different digest. The vector has no lock: the test must not
    // read it until Finish has returned.
    seen_->push_back(Digest(d, n));
    ForwardingBackend::UpdateTexture(id, level, d, n);
  }

 private:
  std::shared_ptr<std::vector<std::uint64_t>> seen_;
};

}  // namespace

// A stream of uploads larger than a batch's usual data, each a different
// picture, with enough other calls between them that batches are handed to
// the driver thread while the next ones fill: every upload reaches the driver
// as it was written, however the batches' memory is reused.
TEST(Device, LargeUploadsReachTheDriverIntactWhileBatchMemoryIsReused) {
  auto seen = std::make_shared<std::vector<std::uint64_t>>();
  auto dev = MakeDeviceWith(std::make_unique<UploadDigestBackend>(seen));
  ASSERT_TRUE(dev);
  // One big picture is 1024 x 320 x 4 = 1310720 bytes, against 1024 bytes for the small one, so
  // batches with very different amounts of data follow each other.
  constexpr std::uint32_t kW = 1024, kH = 320, kRounds = 24;
  Texture* big = nullptr;
  Texture* small = nullptr;
  ASSERT_EQ(dev->CreateTexture(kW, kH, 1, 0, Format::A8R8G8B8, Pool::Managed, &big), kOk);
  ASSERT_EQ(dev->CreateTexture(16, 16, 1, 0, Format::A8R8G8B8, Pool::Managed, &small), kOk);
  std::vector<std::uint64_t> want;
  for (std::uint32_t round = 0; round < kRounds; ++round) {
    // Every few rounds the big picture goes twice, so a batch's data grows past one picture.
    const std::uint32_t uploads = round % 5 == 3 ? 2 : 1;
    // Rounds 3, 8, 13, 18 and 23 send two big pictures. That makes 24 + 5 = 29 big uploads and 24
    // small ones, 53 digests in all.
    for (std::uint32_t u = 0; u < uploads; ++u) {
      LockedRect lr;
      ASSERT_EQ(big->LockRect(0, &lr, 0), kOk);
      auto* px = static_cast<std::uint32_t*>(lr.bits);
      // The factor round * 2 + u + 1 differs for each upload: round 3 gives 7 and 8, round 4 gives
      // 9. Unsigned wrap-around is harmless here, and the index mixed in makes the pixels within a
      // picture differ, so displaced data is noticed too.
      for (std::uint32_t i = 0; i < kW * kH; ++i) px[i] = (round * 2 + u + 1) * 2654435761u ^ i;
      // The digest has to be taken before the unlock, while the locked pointer is still valid. It
      // reads the level as one unbroken run of bytes, just as the loop above wrote it.
      want.push_back(Digest(static_cast<const std::uint8_t*>(lr.bits), std::size_t{kW} * kH * 4));
      ASSERT_EQ(big->UnlockRect(0), kOk);
    }
    LockedRect lr;
    ASSERT_EQ(small->LockRect(0, &lr, 0), kOk);
    std::memset(lr.bits, static_cast<int>(round), 16 * 16 * 4);
    want.push_back(Digest(static_cast<const std::uint8_t*>(lr.bits), 16 * 16 * 4));
    ASSERT_EQ(small->UnlockRect(0), kOk);
    // At 512 calls to a batch this fills more than two batches, so the one holding the picture is
    // handed over while the next round is already being written.
    for (std::uint32_t c = 0; c < 1500; ++c) dev->SetSamplerState(0, SamplerState::MaxMipLevel, c);
    // Presents in rounds 7, 15 and 23 only. In the rounds between nothing waits for the driver,
    // which is when memory that is reused too early would be overwritten.
    if (round % 8 == 7) {
      ASSERT_EQ(dev->Present(), kOk);
    }
  }
  // The driver thread must be done with the uploads before the list is read, both for the count to
  // be complete and because the list is not locked. The comparison then covers number, order and
  // content.
  dev->Finish();
  EXPECT_EQ(*seen, want);
  big->Release();
  small->Release();
}

// A level's first lock hands out cleared bytes unless the lock promises to
// write the whole level: what a partial write leaves untouched reaches the
// driver as zeros, and a later lock sees the bytes written before.
TEST(Device, TextureLevelsLockedInPartKeepTheirOtherBytesDefined) {
  auto seen = std::make_shared<std::vector<std::uint64_t>>();
  auto dev = MakeDeviceWith(std::make_unique<UploadDigestBackend>(seen));
  ASSERT_TRUE(dev);
  Texture* t = nullptr;
  ASSERT_EQ(dev->CreateTexture(64, 32, 2, 0, Format::A8R8G8B8, Pool::Managed, &t), kOk);
  // Copies of what each level should hold, kept by the test. They start as zeros, the value
  // expected for bytes that were not written; level 1 is half of 64x32 in each direction, so
  // 32x16.
  std::vector<std::uint8_t> level0(64 * 32 * 4, 0), level1(32 * 16 * 4, 0);
  std::vector<std::uint64_t> want;
  LockedRect lr;
  // Only the first row of level 0 is written.
  ASSERT_EQ(t->LockRect(0, &lr, 0), kOk);
  std::memset(lr.bits, 0xab, 64 * 4);
  std::memset(level0.data(), 0xab, 64 * 4);
  ASSERT_EQ(t->UnlockRect(0), kOk);
  // The digest covers the whole level of 8192 bytes although only the first 256 were written,
  // since the unlock uploads the full level.
  want.push_back(Digest(level0.data(), level0.size()));
  // A discard lock writes level 1 whole; a later partial lock keeps the rest.
  ASSERT_EQ(t->LockRect(1, &lr, kLockDiscard), kOk);
  // Multiples of 7, cut to a byte, give neighbouring bytes different values, so that lost or moved
  // data would not go unnoticed.
  for (std::size_t i = 0; i < level1.size(); ++i) level1[i] = static_cast<std::uint8_t>(i * 7);
  std::memcpy(lr.bits, level1.data(), level1.size());
  ASSERT_EQ(t->UnlockRect(1), kOk);
  want.push_back(Digest(level1.data(), level1.size()));
  ASSERT_EQ(t->LockRect(1, &lr, 0), kOk);
  EXPECT_EQ(std::memcmp(lr.bits, level1.data(), level1.size()), 0);
  // Overwrites bytes 8 to 11, the third pixel of the first row, in both the level and the test's
  // copy. The upload must then combine these four bytes with the rest of the earlier pattern.
  std::memset(static_cast<std::uint8_t*>(lr.bits) + 8, 0x11, 4);
  std::memset(level1.data() + 8, 0x11, 4);
  ASSERT_EQ(t->UnlockRect(1), kOk);
  want.push_back(Digest(level1.data(), level1.size()));
  // Level 0 again: the row written before is still there, the rest still zero.
  ASSERT_EQ(t->LockRect(0, &lr, 0), kOk);
  EXPECT_EQ(std::memcmp(lr.bits, level0.data(), level0.size()), 0);
  // Nothing was written under this lock, yet the unlock still sends the level, so a fourth digest
  // is expected.
  ASSERT_EQ(t->UnlockRect(0), kOk);
  want.push_back(Digest(level0.data(), level0.size()));
  dev->Finish();
  // Expects four uploads in the order of the unlocks: level 0, level 1 twice, and level 0 again.
  EXPECT_EQ(*seen, want);
  t->Release();
}
