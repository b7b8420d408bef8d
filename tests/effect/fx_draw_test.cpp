// Draw submission on the recording device: what each apply sends and what it
// keeps back, the point draw's states, unbound stages, the element and mesh
// replays, the pass constants and the comb sorts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effect/fx_comb_sort.h"
#include "effect/fx_draw.h"
#include "effect/fx_render.h"
#include "effect/fx_runtime.h"
#include "effect/fx_runtime_core.h"
#include "effect/fx_shader_pack.h"
#include "effect/fx_test_host.h"
#include "lib/fx_writer.h"
#include "platform/gfx/device.h"

namespace {

// Draws go through a render context onto a device that records its calls as text, and the tests
// compare those lines, the FxDrawResult and the frame counters with expected values. FxDraw builds
// the device, context, buffer, programs and textures; a test then puts state into the context with
// Request or the setters, draws, and reads Calls(), which covers what happened since the previous
// Calls(). FxMeshDraw adds a three-mesh model and two elements on top. The comb-sort tests at the
// end work on plain arrays and need no device.
std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& piece) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.find(piece) != std::string::npos) out.push_back(l);
  return out;
}
bool Has(const std::vector<std::string>& lines, const std::string& piece) { return !Matching(lines, piece).empty(); }

// Fixture with a 32 x 32 device and two programs that differ in their key but not in their source.
// Where the recorded text does not say enough, tests look at context_->requested and
// context_->applied directly.
class FxDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    gfx::DeviceDesc d;
    d.present.back_buffer_width = 32;
    d.present.back_buffer_height = 32;
    device_ = gfx::Device::Create(d);
    ASSERT_TRUE(device_);
    context_ = FxCreateRenderContext(&FxGetAllocator());
    ASSERT_TRUE(FxRenderContextAttach(context_, device_.get()));
    buffer_ = FxCreateDynamicVertexBuffer(context_, 0, 4096);
    ASSERT_NE(buffer_, nullptr);
    program_ = MakeProgram(1);
    other_program_ = MakeProgram(2);
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &texture_), gfx::kOk);
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &back_), gfx::kOk);
    texture_ref_ = FxCreateTextureRef(context_, 5, texture_);
    // A copy, so a test can change planes, fog or targets without touching the shared scene
    // parameters. The height matches the back buffer and enters the point-size scale in the
    // element replay.
    scene_ = *FxGetSceneParams();
    scene_.viewport_height = 32;
    // Clears what the setup itself caused, so a test starts with zero counters and an empty
    // recording.
    FxResetFrameStats();
    Calls();
  }
  void TearDown() override {
    // The context goes while the device still exists: device_ is a member and is freed only with
    // the fixture object, after TearDown.
    FxDestroyRenderContext(context_);
    texture_->Release();
    back_->Release();
    FxResetFrameStats();
  }
  FxGpuProgram* MakeProgram(std::uint32_t key) {
    static const char vs[] = "void main() { gl_Position = in_POSITION0; }";
    static const char ps[] = "void main() { dx_Color = vec4(1.0); }";
    const gfx::VertexElement decl[] = {{0, 0, gfx::DeclType::Float3, 0, gfx::DeclUsage::Position, 0}, gfx::kDeclEnd};
    // The sizes leave out the terminating zero that sizeof counts in the two string arrays.
    return FxCreateProgram(context_, {key, vs, sizeof vs - 1, ps, sizeof ps - 1, decl});
  }
  // Finishes the device and hands over its recording. Taking the recording also empties it, so
  // some tests call this just to drop lines that a later check must not match.
  std::vector<std::string> Calls() {
    device_->Finish();
    return device_->TakeRecording();
  }
  // A triangle-list draw of `count` vertices with the given program.
  void Request(std::uint32_t count, FxGpuProgram* program, std::uint32_t primitive = 1) {
    FxSetVertexStream(context_, buffer_, 0, 0);
    FxSetVertexStride(context_, 16);
    FxSetVertexCount(context_, count);
    FxSetProgram(context_, program);
    // Code 0 is a point list, 1 a triangle list and 2 a triangle strip, recorded as the Direct3D
    // types 1, 4 and 5. The vertex count n becomes n, n / 3 or n - 2 primitives.
    FxSetPrimitive(context_, primitive);
    FxSetVertexConstants(context_, vertex_block_, sizeof vertex_block_);
    FxSetPixelConstants(context_, pixel_block_, sizeof pixel_block_);
  }
  // Zeroed except for the triangle list, the stride of Request and a depth function, so a test
  // sets only the fields it is about.
  FxMaterial Material() {
    FxMaterial m{};
    m.primitive = 1;
    m.vertex_stride = 16;
    m.depth_function = 1;
    return m;
  }

  FxTestHost host_;
  std::unique_ptr<gfx::Device> device_;
  FxRenderContext* context_ = nullptr;
  FxGpuBuffer* buffer_ = nullptr;
  FxGpuProgram* program_ = nullptr;
  FxGpuProgram* other_program_ = nullptr;
  gfx::Texture* texture_ = nullptr;
  gfx::Texture* back_ = nullptr;
  FxGpuTextureRef* texture_ref_ = nullptr;
  FxSceneParams scene_{};
  float vertex_block_[kFxVertexRegisters * 4] = {};
  // Four floats per register, starting at c1 and not c0: register r sits at (r - 1) * 4, as the
  // fog and softness checks index it. The vertex block starts at register 0 and is indexed by r *
  // 4.
  float pixel_block_[kFxPixelRegisters * 4] = {};
};

TEST_F(FxDraw, AlphaTestCodesAndReference) {
  struct Case {
    std::uint32_t code;
    float reference;
    float c0[4];
  };
  // Component 0 is the reference, lowered by 2/256 for code 1 and by 1/256 for codes 2 and 4, so
  // 0.5 gives 0.4921875 and 0.49609375. Component 2 is shared by codes 1 and 2 and by codes 3 and
  // 4, which then differ only in that shift. Component 1 is set for code 5 alone.
  const Case cases[] = {
      {0, 0.5f, {0.5f, 0, 0, 0}},   {1, 0.5f, {0.5f - 2.0f / 256, 0, 1, 0}},   {2, 0.5f, {0.49609375f, 0, 1, 0}},
      {3, 0.25f, {0.25f, 0, 2, 0}}, {4, 0.25f, {0.25f - 1.0f / 256, 0, 2, 0}}, {5, 0.75f, {0.75f, 1, 3, 0}},
      {6, 0.75f, {0.75f, 0, 4, 0}},
  };
  for (const Case& c : cases) {
    float v[4];
    FxAlphaTestVector(c.code, c.reference, v);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(v[i], c.c0[i]) << "code " << c.code << " component " << i;
  }
  // (reference x 255) truncated toward zero, modulo 256.
  EXPECT_EQ(FxAlphaReferenceByte(0.5f), 127u);
  EXPECT_EQ(FxAlphaReferenceByte(1.0f), 255u);
  // 1.01 x 255 is 257.55, cut to 257, which leaves 1 modulo 256. Below, -0.5 x 255 is -127.5, cut
  // to -127, which wraps to 129.
  EXPECT_EQ(FxAlphaReferenceByte(1.01f), 1u);
  EXPECT_EQ(FxAlphaReferenceByte(-0.5f), 129u);
  // A float of this size is a multiple of 256, so the remainder is 0; the product is also far
  // beyond the range of a 64-bit integer.
  EXPECT_EQ(FxAlphaReferenceByte(1e20f), 0u);

  // Alpha function LESSEQUAL (code 2) at 0.5 reaches the device as ALPHAREF 127.
  FxMaterial m = Material();
  m.alpha_test = 1;
  // The material's field is one below the code of the table above: 1 here is code 2, and
  // alpha_test is the separate switch.
  m.alpha_function = 1;
  m.alpha_reference = 0.5f;
  FxRequestMaterialStates(context_, &m);
  Request(3, program_);
  FxDrawCurrent(context_, nullptr);
  auto calls = Calls();
  EXPECT_TRUE(Has(calls, "SetRenderState ALPHATESTENABLE 1"));
  EXPECT_TRUE(Has(calls, "SetRenderState ALPHAREF 127"));
  EXPECT_TRUE(Has(calls, "SetRenderState ALPHAFUNC 4"));  // LESSEQUAL
  EXPECT_EQ(Matching(calls, "SetConstants pixel 0 1").size(), 1u) << "c0 goes with every draw";
  // The caller's pixel block goes to c1 and the nine registers after it, because c0 carries the
  // alpha-test vector that the draw supplies itself.
  EXPECT_EQ(Matching(calls, "SetConstants pixel 1 10").size(), 1u);

  // The reference alone changing still reaches ALPHAREF.
  m.alpha_reference = 0.75f;
  FxRequestMaterialStates(context_, &m);
  FxDrawCurrent(context_, nullptr);
  calls = Calls();
  // 0.75 x 255 is 191.25, cut to 191.
  EXPECT_TRUE(Has(calls, "SetRenderState ALPHAREF 191"));
  // Nothing changed: no alpha state at all.
  FxDrawCurrent(context_, nullptr);
  EXPECT_FALSE(Has(Calls(), "ALPHA"));
}

TEST_F(FxDraw, BlendModesAndDiffedStates) {
  struct Case {
    std::uint32_t mode;
    std::vector<std::string> sent;
  };
  // The numbers are Direct3D blend factors: 1 zero, 2 one, 4 inverse source colour, 5 source
  // alpha, 6 inverse source alpha, 10 inverse destination colour. Mode 2 comes right after mode 1
  // and still expects SRCBLEND 5, which has not changed: a new mode sends the switch and both
  // factors as a group.
  const Case cases[] = {
      {1, {"ALPHABLENDENABLE 1", "SRCBLEND 5", "DESTBLEND 6"}},
      {2, {"ALPHABLENDENABLE 1", "SRCBLEND 5", "DESTBLEND 2"}},
      {3, {"ALPHABLENDENABLE 1", "SRCBLEND 1", "DESTBLEND 6"}},
      {4, {"ALPHABLENDENABLE 1", "SRCBLEND 2", "DESTBLEND 2"}},
      {5, {"ALPHABLENDENABLE 1", "SRCBLEND 1", "DESTBLEND 4"}},
      {6, {"ALPHABLENDENABLE 1", "SRCBLEND 10", "DESTBLEND 4"}},
  };
  for (const Case& c : cases) {
    FxSetBlendMode(context_, c.mode);
    Request(3, program_);
    FxDrawCurrent(context_, nullptr);
    const auto calls = Calls();
    for (const auto& s : c.sent) EXPECT_TRUE(Has(calls, "SetRenderState " + s)) << c.mode << ": " << s;
  }
  // Blend 0 after 4 turns blending off without touching the factors.
  FxSetBlendMode(context_, 4);
  FxDrawCurrent(context_, nullptr);
  // Drops the lines of mode 4, whose factors would otherwise fail the two checks for SRCBLEND and
  // DESTBLEND below.
  Calls();
  FxSetBlendMode(context_, 0);
  FxDrawCurrent(context_, nullptr);
  auto calls = Calls();
  EXPECT_TRUE(Has(calls, "SetRenderState ALPHABLENDENABLE 0"));
  EXPECT_FALSE(Has(calls, "SRCBLEND"));
  EXPECT_FALSE(Has(calls, "DESTBLEND"));

  // Depth, cull, fill and samplers are sent when they change and only then.
  FxSetDepthTest(context_, 8);
  // The cull and fill codes arrive one higher on the device, cull 2 as CULLMODE 3 and fill 1 as
  // FILLMODE 2, while the depth function 8 above goes through unchanged.
  FxSetCullMode(context_, 2);
  FxSetFillMode(context_, 1);
  // The code comes before the stage in both stage setters: this is address code 1 on stage 0, and
  // the next line is filter code 1 on stage 1.
  FxSetStageAddress(context_, 1, 0);
  FxSetStageFilter(context_, 1, 1);
  FxDrawCurrent(context_, nullptr);
  calls = Calls();
  EXPECT_TRUE(Has(calls, "SetRenderState ZENABLE 1"));
  EXPECT_TRUE(Has(calls, "SetRenderState ZFUNC 8"));
  EXPECT_TRUE(Has(calls, "SetRenderState CULLMODE 3"));
  EXPECT_TRUE(Has(calls, "SetRenderState FILLMODE 2"));
  // One line for each of the U and V directions.
  EXPECT_EQ(Matching(calls, "SetSamplerState 0 ADDRESS").size(), 2u);
  EXPECT_EQ(Matching(calls, "SetSamplerState 1 M").size(), 3u) << "min, mag and mip filters";
  FxDrawCurrent(context_, nullptr);
  calls = Calls();
  EXPECT_FALSE(Has(calls, "SetRenderState"));
  EXPECT_FALSE(Has(calls, "SetSamplerState"));
  // A reset makes the next apply send everything again.
  FxRenderContextResetFrame(context_);
  // The reset dropped the requests as well as the record of what was applied, so stream and
  // program have to be set again. Depth test 8 is not requested again, which is why ZENABLE
  // returns as 0 below, and blending is sent as 0 although the device already had it off.
  Request(3, program_);
  FxDrawCurrent(context_, nullptr);
  calls = Calls();
  EXPECT_TRUE(Has(calls, "SetRenderState ALPHABLENDENABLE 0"));
  EXPECT_TRUE(Has(calls, "SetRenderState ZENABLE 0"));
}

TEST_F(FxDraw, StreamAndProgramAreSentOnce) {
  FxDrawResult r{};
  Request(6, program_);
  FxDrawCurrent(context_, &r);
  EXPECT_EQ(r.count, 6u);
  // Counts program changes, not programs in use: the same draw repeated below reports 0.
  EXPECT_EQ(r.programs, 1u);
  auto calls = Calls();
  EXPECT_EQ(Matching(calls, "SetStreamSource").size(), 1u);
  EXPECT_EQ(Matching(calls, "SetDeclaration").size(), 1u);
  // The numbers are primitive type, first vertex and primitive count: six vertices make two
  // triangles.
  EXPECT_TRUE(Has(calls, "Draw 4 0 2"));

  FxDrawCurrent(context_, &r);
  EXPECT_EQ(r.programs, 0u);
  calls = Calls();
  EXPECT_FALSE(Has(calls, "SetStreamSource"));
  EXPECT_FALSE(Has(calls, "SetDeclaration"));

  // Only the vertex count changes: the stream goes again.
  FxSetVertexCount(context_, 9);
  FxDrawCurrent(context_, &r);
  calls = Calls();
  EXPECT_EQ(Matching(calls, "SetStreamSource").size(), 1u);
  EXPECT_TRUE(Has(calls, "Draw 4 0 3"));

  // The other copy of the buffer is another stream.
  FxSetVertexStream(context_, buffer_, 0, 1);
  // Offset and buffer are the same as before, so the copy index alone has to count as a change of
  // stream.
  FxDrawCurrent(context_, &r);
  EXPECT_EQ(Matching(Calls(), "SetStreamSource").size(), 1u);

  FxSetProgram(context_, other_program_);
  FxSetPrimitive(context_, 2);
  FxDrawCurrent(context_, &r);
  EXPECT_EQ(r.programs, 1u);
  calls = Calls();
  // The two programs have equal vertex layouts, yet a change of program sends the declaration
  // again.
  EXPECT_EQ(Matching(calls, "SetDeclaration").size(), 1u);
  // The count of 9 is still requested, and a strip of nine vertices has 9 - 2 = 7 triangles.
  EXPECT_TRUE(Has(calls, "Draw 5 0 7"));
}

TEST_F(FxDraw, DrawsThatCannotFollowSendNothing) {
  struct Case {
    const char* what;
    std::uint32_t count;
    bool buffer;
    bool program;
  };
  const Case cases[] = {{"no vertices", 0, true, true}, {"no buffer", 3, false, true}, {"no program", 3, true, false}};
  for (const Case& c : cases) {
    // After a reset all states are due to be sent, so the empty recording below shows that the
    // draw gives up before it applies anything, not merely that it leaves out the final draw call.
    FxRenderContextResetFrame(context_);
    Request(c.count, c.program ? program_ : nullptr);
    if (!c.buffer) FxSetVertexStream(context_, nullptr, 0, 0);
    // Starts from ones so that the zeros below must have been written by the draw and not left
    // over.
    FxDrawResult r{1, 1, 1};
    FxDrawCurrent(context_, &r);
    EXPECT_EQ(r.count + r.textures + r.programs, 0u) << c.what;
    EXPECT_TRUE(Calls().empty()) << c.what;
    // The next pass draws as usual.
    Request(3, program_);
    FxDrawCurrent(context_, &r);
    EXPECT_EQ(r.count, 3u) << c.what;
    EXPECT_TRUE(Has(Calls(), "Draw ")) << c.what;
  }
  // Without a device nothing happens.
  FxRenderContextAttach(context_, nullptr);
  // Requests are still accepted by a detached context. The fixture keeps the device alive, so its
  // recording can be read to show that neither draw reached it.
  Request(3, program_);
  FxDrawResult r{1, 1, 1};
  FxDrawCurrent(context_, &r);
  FxDrawCurrentIndexed(context_, &r);
  EXPECT_EQ(r.count, 0u);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(FxDraw, PointDrawsLeaveSpritesOff) {
  Request(5, program_, 0);
  FxDrawCurrent(context_, nullptr);
  const auto calls = Calls();
  // Looks only at the tail of the recording, since the states and constants before the point setup
  // are not the subject here.
  const auto first = std::find(calls.begin(), calls.end(), "SetRenderState POINTSPRITEENABLE 1");
  ASSERT_NE(first, calls.end());
  // The largest point is the device's (256 on the recording device, not the
  // 64 kept for a device that cannot say), and attenuation is 1 / d^2.
  const std::vector<std::string> points(first, calls.end());
  // Must hold before points[7] is read. The sequence is seven states on, the draw, and two states
  // off again, so a later draw that is not made of points does not inherit them.
  ASSERT_EQ(points.size(), 10u);
  // Float states are recorded as the bits of the float: 1132462080 is 0x43800000, or 256.0, and
  // 1065353216 is 0x3F800000, or 1.0. The draw line is put in as found and checked separately
  // below.
  EXPECT_EQ(points,
            (std::vector<std::string>{"SetRenderState POINTSPRITEENABLE 1", "SetRenderState POINTSCALEENABLE 1",
                                      "SetRenderState POINTSIZE_MIN 0", "SetRenderState POINTSIZE_MAX 1132462080",
                                      "SetRenderState POINTSCALE_A 0", "SetRenderState POINTSCALE_B 0",
                                      "SetRenderState POINTSCALE_C 1065353216", points[7],
                                      "SetRenderState POINTSPRITEENABLE 0", "SetRenderState POINTSCALEENABLE 0"}));
  EXPECT_NE(points[7].find("Draw 1 0 5"), std::string::npos) << points[7];
}

TEST_F(FxDraw, MissingTexturesUnbindTheirStage) {
  FxTextureBinding bound{"TEX", &texture_ref_, 1, 1, 0};
  // A binding holds the address of a reference pointer, so there are two ways to have no texture:
  // no holder at all, or a holder whose pointer is null.
  FxGpuTextureRef* empty_ref = nullptr;
  struct Case {
    const char* what;
    FxTextureBinding binding;
    bool with_binding;
    bool back_buffer;
  };
  const Case cases[] = {
      {"no binding", {}, false, true},
      {"no holder", {"TEX", nullptr, 1, 1, 0}, true, true},
      {"nothing acquired", {"TEX", &empty_ref, 1, 1, 0}, true, true},
      {"a reserved name other than backbuffer0", {"backbuffer1", nullptr, 0, 0, 1}, true, true},
      {"backbuffer0 without a back-buffer texture", {"backbuffer0", nullptr, 0, 0, 1}, true, false},
  };
  for (const Case& c : cases) {
    FxSceneParams scene = scene_;
    // The backbuffer1 case gets a valid target, so that it is the name and not a lack of target
    // that leaves the stage empty.
    scene.game_target = c.back_buffer ? back_ : nullptr;
    Request(3, program_);
    // Binds and draws with a real texture first. Only then does an empty binding have something to
    // undo, and leaving the stage alone would keep this texture on it.
    FxBindPassTexture(context_, &scene, &bound, 0);
    FxDrawResult r{};
    FxDrawCurrent(context_, &r);
    EXPECT_EQ(r.textures, 1u) << c.what;
    Calls();
    FxBindPassTexture(context_, &scene, c.with_binding ? &c.binding : nullptr, 0);
    FxDrawCurrent(context_, &r);
    // Stages that hold a texture are counted, so the call that unbinds stage 0 adds nothing.
    EXPECT_EQ(r.textures, 0u) << c.what;
    EXPECT_TRUE(Has(Calls(), "SetTexture 0 none")) << c.what;
  }
  // backbuffer0 with a back-buffer texture binds it, clamped and linear.
  FxSceneParams scene = scene_;
  scene.game_target = back_;
  const FxTextureBinding special{"backbuffer0", nullptr, 1, 0, 1};
  FxBindPassTexture(context_, &scene, &special, 1);
  // Read from the requested state, as no draw is made after these bindings.
  EXPECT_EQ(context_->requested.stage_texture[1], back_);
  EXPECT_EQ(context_->requested.stage_address[1], 0u);
  EXPECT_EQ(context_->requested.stage_filter[1], 1u);
  // A holder takes the binding's codes.
  FxBindPassTexture(context_, &scene, &bound, 1);
  EXPECT_EQ(context_->requested.stage_texture[1], texture_);
  EXPECT_EQ(context_->requested.stage_address[1], 1u);
}

TEST_F(FxDraw, DrawTextureCallbackReplacesTheTexture) {
  // Static so that the lambda can use it without a capture; a lambda with a capture would not
  // convert to a function pointer.
  static gfx::Texture* replacement = nullptr;
  replacement = back_;
  FxSetDrawTextureCallback([](FxDrawTextureRequest* r) { r->texture = replacement; });
  FxTextureBinding bound{"TEX", &texture_ref_, 0, 0, 0};
  FxBindPassTexture(context_, &scene_, &bound, 0);
  EXPECT_EQ(context_->requested.stage_texture[0], back_);
  FxSetDrawTextureCallback([](FxDrawTextureRequest* r) { r->texture = nullptr; });
  FxBindPassTexture(context_, &scene_, &bound, 0);
  EXPECT_EQ(context_->requested.stage_texture[0], texture_) << "no answer keeps the reference's texture";
  // The callback is set without a context and so is not tied to this fixture. Left in place, it
  // would take part in the bindings of later tests.
  FxSetDrawTextureCallback(nullptr);
}

TEST_F(FxDraw, FogBandAndPassParameters) {
  struct Case {
    float near_plane, far_plane, r0, r1, fog_amount;
    float x, y;
  };
  // N := n + R r0 + e, F := f - R (1 - r1) + e, e := (1 - m)(r1 - r0) R; fogArea := (F s, -s), s = 1 / (F - N).
  const Case cases[] = {
      {1, 101, 0, 1, 1, 101.0f / 100, -1.0f / 100},
      {1, 101, 0, 1, 0, 201.0f / 100, -1.0f / 100},
      {0, 100, 0.25f, 0.75f, 1, 75.0f / 50, -1.0f / 50},
      {0, 100, 0.25f, 0.75f, 0.5f, 100.0f / 50, -1.0f / 50},
  };
  // Traced for the last row: R = 100 and e = 0.5 x 0.5 x 100 = 25, so N = 0 + 25 + 25 = 50 and F =
  // 100 - 25 + 25 = 100, which gives s = 1/50 and fogArea (2, -1/50). The amount moves both ends
  // by the same e, so the second component stays the same between rows 1 and 2 and between rows 3
  // and 4.
  for (const Case& c : cases) {
    FxSceneParams scene = scene_;
    scene.near_plane = c.near_plane;
    scene.far_plane = c.far_plane;
    scene.fog[0] = c.r0;
    scene.fog[1] = c.r1;
    FxMaterial m = Material();
    m.fog_amount = c.fog_amount;
    float block[kFxPixelRegisters * 4] = {};
    FxPassDepthParams(&scene, &m, block);
    EXPECT_NEAR(block[(kFxRegFogArea - 1) * 4], c.x, 1e-5f);
    EXPECT_NEAR(block[(kFxRegFogArea - 1) * 4 + 1], c.y, 1e-6f);
  }
  struct Soft {
    float k;
    float expected[4];
  };
  // The first component is the softness itself, then come its sign and a flag for the negative
  // side. Zero is grouped with the negative values: it gives -1 and 1, not 0 and 0.
  const Soft softs[] = {{2, {2, 1, 0, 0}}, {-3, {-3, -1, 1, 0}}, {0, {0, -1, 1, 0}}};
  for (const Soft& s : softs) {
    FxMaterial m = Material();
    m.softness = s.k;
    m.specular[0] = 0.5f;
    m.specular[3] = 8;
    // The two components differ by one so that a swap would show in the check of component 1.
    m.distortion_mid[0] = 128;
    m.distortion_mid[1] = 127;
    float block[kFxPixelRegisters * 4] = {};
    FxPassDepthParams(&scene_, &m, block);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(block[(kFxRegSoftParam - 1) * 4 + i], s.expected[i]) << s.k;
    EXPECT_FLOAT_EQ(block[(kFxRegSpecular - 1) * 4 + 3], 8);
    EXPECT_FLOAT_EQ(block[(kFxRegDistortionMid - 1) * 4 + 1], 127);
  }
}

TEST_F(FxDraw, ElementPassReplay) {
  FxMaterial m = Material();
  m.cull = 1;
  m.depth_function = 3;
  m.depth_write = 1;
  m.depth_texture = 1;
  m.texture[0] = {"TEX", &texture_ref_, 1, 1, 0};
  m.primitive = 1;
  // The pass starts at byte 48, which is three vertices of 16 bytes into the buffer, and draws six
  // vertices.
  FxElementPass pass{&m, 1, buffer_, 48, 16, 6, program_, &m.fog_amount, &m.texture[0], &m.texture[1]};
  // Projection [1][1] = 2: the point-size scale is 32 x 2 during the draw.
  vertex_block_[(kFxRegProjection + 1) * 4 + 1] = 2.0f;
  // Marker values: the replay has to put the 7 back after it has used this register for the draw,
  // whereas the 5 has to be overwritten, because the pass sets the world matrix to the identity.
  vertex_block_[kFxRegFalloffParam * 4] = 7.0f;
  vertex_block_[kFxRegWorld * 4 + 1] = 5.0f;
  // Any texture will do as the scene depth. With depth_texture set, it must arrive at stage 2,
  // behind the two layers.
  scene_.game_depth = back_;
  FxReplayElementPass(&pass, {context_, &scene_, 1}, vertex_block_, pixel_block_);
  const auto calls = Calls();
  EXPECT_TRUE(Has(calls, "SetStreamSource 0")) << "stream 0";
  EXPECT_EQ(context_->applied.vertex_copy, 0u) << "parity 1 reads copy 0";
  EXPECT_EQ(context_->applied.vertex_offset, 48u);
  EXPECT_TRUE(Has(calls, "SetRenderState ZFUNC 7"));  // depth function 3: GREATEREQUAL
  EXPECT_TRUE(Has(calls, "SetRenderState CULLMODE 2"));
  EXPECT_TRUE(Has(calls, "SetRenderState ZWRITEENABLE 1"));
  EXPECT_TRUE(Has(calls, "SetTexture 2"));
  EXPECT_EQ(context_->applied.stage_texture[2], back_);
  EXPECT_EQ(context_->applied.stage_texture[1], nullptr) << "layer 2 has no holder";
  EXPECT_TRUE(Has(calls, "Draw 4 0 2"));
  EXPECT_FLOAT_EQ(vertex_block_[kFxRegFalloffParam * 4], 7.0f) << "restored after the draw";
  EXPECT_FLOAT_EQ(vertex_block_[kFxRegWorld * 4 + 1], 0.0f) << "world is the identity";
  EXPECT_FLOAT_EQ(vertex_block_[kFxRegWorld * 4 + 0], 1.0f);
  // The three sums follow the fields of FxDrawResult: vertices, textures and programs. They began
  // at zero in SetUp.
  const FxFrameStats* stats = FxGetFrameStats();
  EXPECT_EQ(stats->draw_calls, 1u);
  EXPECT_EQ(stats->draw_sums[0], 6u);
  EXPECT_EQ(stats->draw_sums[1], 2u) << "layer 1 and the depth texture";
  EXPECT_EQ(stats->draw_sums[2], 1u);

  // A pass without its program or its vertex buffer draws nothing and counts
  // a draw of zeros; the next pass draws as usual.
  FxElementPass no_program = pass, no_buffer = pass;
  no_program.program = nullptr;
  no_buffer.vertex_buffer = nullptr;
  for (const FxElementPass* p : {&no_program, &no_buffer}) {
    FxReplayElementPass(p, {context_, &scene_, 0}, vertex_block_, pixel_block_);
    EXPECT_FALSE(Has(Calls(), "Draw "));
  }
  // The two empty passes add nothing to the vertices but do raise the number of draws from 1 to 3.
  EXPECT_EQ(FxGetFrameStats()->draw_sums[0], 6u);
  EXPECT_EQ(FxGetFrameStats()->draw_calls, 3u);
  FxReplayElementPass(&pass, {context_, &scene_, 0}, vertex_block_, pixel_block_);
  EXPECT_TRUE(Has(Calls(), "Draw 4 0 2"));
}

// Adds three meshes of two triangles and two elements to the base fixture. pass_ holds the
// addresses of these members and not copies, so a test can clear programs_[1] or
// vertex_buffers_[2] after SetUp and the replay sees it.
class FxMeshDraw : public FxDraw {
 protected:
  void SetUp() override {
    // Has to run first: the buffers below need the context, and the layers point at texture_ref_.
    FxDraw::SetUp();
    fx_tools::Model model;
    for (int i = 0; i < 3; ++i) {
      fx_tools::ModelMesh mesh;
      // 51, 102 and 153 are 0.2, 0.4 and 0.6 of 255, so the diffuse constant tells which mesh was
      // drawn last.
      mesh.colour[0] = static_cast<std::uint8_t>(51 * (i + 1));
      mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
      mesh.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
      mesh.indices = {0, 1, 2, 2, 1, 3};
      model.meshes.push_back(mesh);
    }
    model_ = fx_tools::WriteModelData(model);
    for (int i = 0; i < 3; ++i) {
      // Four vertices of 32 bytes. The temporary vector ends with this statement, so its bytes can
      // be read only during the call.
      vertex_buffers_[i] = FxCreateStaticVertexBuffer(context_, 0, 4 * 32, std::vector<std::uint8_t>(128, 0).data());
      const std::uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
      index_buffers_[i] = FxCreateIndexBuffer(context_, 0, 6, 2, idx);
      vb_slots_[i] = &vertex_buffers_[i];
      ib_slots_[i] = &index_buffers_[i];
      programs_[i] = program_;
      program_slots_[i] = &programs_[i];
      layer1_[i] = {"TEX", &texture_ref_, 1, 1, 0};
      layer2_[i] = {nullptr, nullptr, 0, 0, 0};
    }
    for (int e = 0; e < 2; ++e) {
      FxMeshElement& el = elements_[e];
      std::memset(&el, 0, sizeof el);
      // Every value depends on the element as well as the position, so constants left by the wrong
      // element fail the comparison.
      for (int k = 0; k < 16; ++k) el.world[k] = static_cast<float>(10 * e + k);
      for (int k = 0; k < 4; ++k) el.colour[k] = 0.5f * (e + 1);
      for (int k = 0; k < 20; ++k) el.registers[k / 4][k % 4] = static_cast<float>(100 * e + k);
    }
    material_ = Material();
    // Keeps raw pointers into model_ and the arrays, so model_ must not be reassigned while the
    // pass is in use.
    pass_ = {model_.data(),  &material_, vb_slots_, ib_slots_,          elements_, order_, 2,
             program_slots_, &material_, falloff_,  {layer1_, layer2_}, 0};
  }
  Bytes model_;
  FxGpuBuffer* vertex_buffers_[3] = {};
  FxGpuIndexBuffer* index_buffers_[3] = {};
  FxGpuBuffer** vb_slots_[3] = {};
  FxGpuIndexBuffer** ib_slots_[3] = {};
  FxGpuProgram* programs_[3] = {};
  FxGpuProgram** program_slots_[3] = {};
  FxTextureBinding layer1_[3], layer2_[3];
  FxMeshElement elements_[2];
  // Element 0 comes last within a mesh, so a replay that ignored the order would leave the
  // constants of element 1 behind.
  std::uint32_t order_[2] = {1, 0};
  // The first value ends up in the fourth component of the falloff parameter; the rest are two
  // colours, (1, 0, 0, 1) and (0, 1, 0, 1).
  float falloff_[9] = {3, 1, 0, 0, 1, 0, 1, 0, 1};
  FxMaterial material_{};
  FxMeshPass pass_{};
};

TEST_F(FxMeshDraw, EveryMeshWithAProgramDrawsEveryElement) {
  FxReplayMeshPass(&pass_, {context_, &scene_, 0}, vertex_block_, pixel_block_);
  // A triangle list with four vertices, start index 0 and two triangles.
  auto draws = Matching(Calls(), "DrawIndexed 4 0 0 4 0 2");
  EXPECT_EQ(draws.size(), 6u) << "three meshes, two elements each";
  EXPECT_EQ(FxGetFrameStats()->draw_calls, 6u);
  EXPECT_EQ(FxGetFrameStats()->draw_sums[0], 36u) << "six indices per draw";

  // The constants of the last element drawn (the order is 1, 0): world
  // transposed, its five registers, its colour times the mesh's.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_FLOAT_EQ(vertex_block_[kFxRegWorld * 4 + c * 4 + r], elements_[0].world[r * 4 + c]);
  for (int k = 0; k < 20; ++k) EXPECT_FLOAT_EQ(vertex_block_[kFxRegTexOffset * 4 + k], static_cast<float>(k));
  // Mesh 2 and element 0 come last: 0.5 x 153 / 255 = 0.3. Element 1, with colour 1.0, would have
  // left 0.6.
  EXPECT_NEAR(vertex_block_[kFxRegDiffuse * 4], 0.5f * 153.0f / 255.0f, 1e-6f) << "mesh 2's red";
  EXPECT_FLOAT_EQ(vertex_block_[kFxRegFalloffParam * 4 + 3], 3.0f);
  EXPECT_FLOAT_EQ(vertex_block_[kFxRegFalloffColour2 * 4 + 1], 1.0f);
}

TEST_F(FxMeshDraw, MeshWithoutProgramIsSkippedAlone) {
  programs_[1] = nullptr;
  FxReplayMeshPass(&pass_, {context_, &scene_, 0}, vertex_block_, pixel_block_);
  EXPECT_EQ(Matching(Calls(), "DrawIndexed ").size(), 4u) << "meshes 0 and 2";
  // A mesh without its buffers draws nothing, not the previous mesh's vertices.
  programs_[1] = program_;
  // The index buffer of mesh 2 is still there; one missing buffer is enough to skip the mesh.
  vertex_buffers_[2] = nullptr;
  FxReplayMeshPass(&pass_, {context_, &scene_, 0}, vertex_block_, pixel_block_);
  EXPECT_EQ(Matching(Calls(), "DrawIndexed ").size(), 4u) << "meshes 0 and 1";
}

TEST(FxCombSorts, OrderWithTieBreaks) {
  {
    std::vector<FxDrawRequest> r(6);
    const float keys[6] = {3.0f, 1.0f, 1.0005f, 2.0f, 0.9997f, -1.0f};
    for (int i = 0; i < 6; ++i) r[i].sort_key = keys[i];
    std::uint32_t order[6] = {0, 1, 2, 3, 4, 5};
    FxSortDrawRequests(order, 6, r.data());
    // 1, 2 and 4 are within 0.001 of each other pairwise only in part; close keys order by index.
    const std::vector<std::uint32_t> got(order, order + 6);
    EXPECT_EQ(got.front(), 5u);
    EXPECT_EQ(got.back(), 0u);
    EXPECT_EQ(got[4], 3u);
    // The keys 1.0, 1.0005 and 0.9997 are at most 0.0008 apart, so the index decides between them.
    // Sorted by value alone, the order would be 4, 1, 2.
    std::vector<std::uint32_t> middle(got.begin() + 1, got.begin() + 4);
    EXPECT_EQ(middle, (std::vector<std::uint32_t>{1, 2, 4})) << "keys within 0.001 keep index order";
  }
  {
    std::vector<FxSortEntry> e(5);
    const float k1[5] = {2.0f, 1.0f, 1.0f, 0.5f, 1.0f};
    for (int i = 0; i < 5; ++i) e[i].key1 = k1[i];
    std::uint32_t order[5] = {4, 3, 2, 1, 0};
    FxSortEntriesByKey(order, 5, e.data());
    EXPECT_EQ(order[0], 3u);
    EXPECT_EQ(order[4], 0u);
    // Entries 1, 2 and 4 have the same key, and the test leaves open in which order they come.
    for (int i = 1; i < 4; ++i) EXPECT_FLOAT_EQ(e[order[i]].key1, 1.0f);
  }
  {
    std::vector<FxSortEntry> e(6);
    const float k1[6] = {1.0f, 1.0004f, 1.0f, 0.0f, 1.0f, 1.0f};
    const float k2[6] = {2.0f, 1.0f, 2.0005f, 9.0f, 0.0f, 2.0f};
    for (int i = 0; i < 6; ++i) {
      e[i].key1 = k1[i];
      e[i].key2 = k2[i];
    }
    std::uint32_t order[6] = {5, 4, 3, 2, 1, 0};
    FxSortEntriesByTwoKeys(order, 6, e.data());
    // Entry 3 leads with the lowest first key. The other first keys count as equal, including
    // 1.0004, so the second key decides: 0 for entry 4, then 1 for entry 1. Entries 0, 2 and 5 are
    // within 0.001 there too and fall back to index order.
    EXPECT_EQ(std::vector<std::uint32_t>(order, order + 6), (std::vector<std::uint32_t>{3, 4, 1, 0, 2, 5}));
  }
  // Long inputs sort too (the gap steps 9 and 10 become 11).
  std::vector<FxSortEntry> e(200);
  std::vector<std::uint32_t> order(200);
  // 7919 has no common factor with 200, so the keys are the numbers 0 to 199 in mixed order, each
  // once.
  for (std::uint32_t i = 0; i < 200; ++i) {
    e[i].key1 = static_cast<float>((i * 7919) % 200);
    order[i] = i;
  }
  FxSortEntriesByKey(order.data(), 200, e.data());
  for (std::uint32_t i = 1; i < 200; ++i) EXPECT_LE(e[order[i - 1]].key1, e[order[i]].key1);
}

TEST(FxCombSorts, GapSequence) {
  // The expected gaps match a division by 1.3 rounded down, with 9 and 10 replaced by 11 and a
  // floor of 1: 12 gives 9 and so 11, then 11 gives 8, 8 gives 6, and so on.
  const struct {
    std::size_t n;
    std::vector<std::size_t> gaps;
  } cases[] = {{12, {11, 8, 6, 4, 3, 2, 1}}, {14, {11, 8, 6, 4, 3, 2, 1}} /* 10 becomes 11 */, {2, {1}}, {1, {1}}};
  for (const auto& c : cases) {
    std::vector<std::size_t> got;
    // The test for an empty list forces one step even from n = 1, where the gap is already 1. The
    // loop ends once a gap of 1 has been stored.
    for (std::size_t gap = c.n; got.empty() || gap > 1;) got.push_back(gap = FxCombNextGap(gap));
    EXPECT_EQ(got, c.gaps) << "from " << c.n;
  }
}

}  // namespace
