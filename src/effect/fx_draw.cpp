/*
 * Turns recorded effect passes into device calls. The replay functions request the states,
 * streams, textures and constants of a pass on the render context, then call one of the two draw
 * functions. These go through FxApplyDrawState, which compares the requested state with the copy
 * last applied and sends the differences, or everything when that copy is marked invalid. Code
 * that changes the device by another route must therefore clear the mark. The sorts at the end put
 * index lists into draw order without moving the records they refer to.
 */
#include "effect/fx_draw.h"

#include <cmath>
#include <cstring>

#include "effect/fx_comb_sort.h"
#include "effect/fx_data.h"
#include "effect/fx_model.h"
#include "effect/fx_render.h"
#include "effect/fx_runtime.h"
#include "effect/fx_runtime_core.h"
#include "effect/fx_shader_pack.h"
#include "platform/gfx/device.h"

namespace {

using gfx::RenderState;

// Render states take 32-bit integers, so a float state is passed as its bit pattern: 1.0f is sent
// as 0x3F800000.
std::uint32_t FloatBits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Indexed by mode - 1, because mode 0 means that the test is off. The alpha table below is indexed
// the same way.
constexpr gfx::Cmp kDepthFunctions[8] = {gfx::Cmp::Less,         gfx::Cmp::LessEqual, gfx::Cmp::Greater,
                                         gfx::Cmp::GreaterEqual, gfx::Cmp::Equal,     gfx::Cmp::NotEqual,
                                         gfx::Cmp::Never,        gfx::Cmp::Always};
constexpr gfx::Cmp kAlphaFunctions[6] = {gfx::Cmp::Less,         gfx::Cmp::LessEqual, gfx::Cmp::Greater,
                                         gfx::Cmp::GreaterEqual, gfx::Cmp::Equal,     gfx::Cmp::NotEqual};
struct BlendFactors {
  gfx::Blend source, destination;
};
// Modes 1-6; mode 0 (and anything outside the table) turns blending off.
constexpr BlendFactors kBlendModes[7] = {
    {gfx::Blend::One, gfx::Blend::Zero},
    {gfx::Blend::SrcAlpha, gfx::Blend::InvSrcAlpha},
    {gfx::Blend::SrcAlpha, gfx::Blend::One},
    {gfx::Blend::Zero, gfx::Blend::InvSrcAlpha},
    {gfx::Blend::One, gfx::Blend::One},
    {gfx::Blend::Zero, gfx::Blend::InvSrcColor},
    {gfx::Blend::InvDestColor, gfx::Blend::InvSrcColor},
};

void SetState(gfx::Device* d, RenderState s, std::uint32_t v) { d->SetRenderState(s, v); }
// Lets enum values be passed without a cast at the call; plain 32-bit values pick the overload
// above.
template <class E>
void SetState(gfx::Device* d, RenderState s, E v) {
  d->SetRenderState(s, static_cast<std::uint32_t>(v));
}

// Code 0 clamps and 1 wraps; any other code mirrors.
std::uint32_t Address(std::uint32_t code) {
  const gfx::TextureAddress a = code == 0   ? gfx::TextureAddress::Clamp
                                : code == 1 ? gfx::TextureAddress::Wrap
                                            : gfx::TextureAddress::Mirror;
  return static_cast<std::uint32_t>(a);
}

// Switching blending off leaves the old factors on the device. That does no harm, because
// switching it on always sends both factors again.
void ApplyBlend(gfx::Device* d, std::uint32_t mode) {
  if (mode == 0 || mode > 6) {
    SetState(d, RenderState::AlphaBlendEnable, 0u);
    return;
  }
  SetState(d, RenderState::AlphaBlendEnable, 1u);
  SetState(d, RenderState::SrcBlend, kBlendModes[mode].source);
  SetState(d, RenderState::DestBlend, kBlendModes[mode].destination);
}

void ApplyDepthTest(gfx::Device* d, std::uint32_t mode) {
  if (mode == 0) {
    SetState(d, RenderState::ZEnable, 0u);
    return;
  }
  SetState(d, RenderState::ZEnable, 1u);
  // Modes 1 to 8 pick their entry, and larger ones fall back to the last, Always: mode 2 reads
  // entry 1, LessEqual, and mode 9 reads entry 7.
  SetState(d, RenderState::ZFunc, kDepthFunctions[mode <= 8 ? mode - 1 : 7]);
}

void ApplyAlphaTest(gfx::Device* d, std::uint32_t mode, float reference) {
  if (mode == 0 || mode > 6) {
    SetState(d, RenderState::AlphaTestEnable, 0u);
    return;
  }
  SetState(d, RenderState::AlphaTestEnable, 1u);
  SetState(d, RenderState::AlphaRef, FxAlphaReferenceByte(reference));
  SetState(d, RenderState::AlphaFunc, kAlphaFunctions[mode - 1]);
}

// The vertex count is compared too, so a change of count alone binds the stream again.
bool StreamChanged(const FxDrawState& r, const FxDrawState& a) {
  return r.vertex_buffer != a.vertex_buffer || r.vertex_offset != a.vertex_offset ||
         r.vertex_stride != a.vertex_stride || r.vertex_copy != a.vertex_copy || r.vertex_count != a.vertex_count;
}

// A vertex buffer holds two copies, chosen by index 0 or 1. Null means that there is nothing to
// draw from, and FxApplyDrawState then refuses the draw.
gfx::VertexBuffer* StreamCopy(const FxDrawState& r) {
  if (!r.vertex_buffer || r.vertex_copy > 1) return nullptr;
  return r.vertex_buffer->copies[r.vertex_copy];
}

void CountDraw(const FxDrawResult& r) { FxCountDraw(r.count, r.textures, r.programs); }

// Output register i receives column i of the input: register 0 becomes m[0], m[4], m[8], m[12].
void Transpose(const float* m, float* out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[c * 4 + r] = m[r * 4 + c];
}

void SetIdentity(float* m) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// A register is four floats, so register 3 starts at float 12 of the block.
float* Register(float* block, int r) { return block + 4 * r; }

// The same vertex block goes to both the vertex and the spare constants. The sizes are in bytes,
// 16 to a register.
void SendConstants(FxRenderContext* c, const float* vertex_block, const float* pixel_block) {
  FxSetVertexConstants(c, vertex_block, kFxVertexRegisters * 16);
  FxSetSpareConstants(c, vertex_block, kFxVertexRegisters * 16);
  FxSetPixelConstants(c, pixel_block, kFxPixelRegisters * 16);
}

// What the host answers for a texture of the scene (its own copy, made when
// first asked); without a host callback the scene's texture as it is.
gfx::Texture* AskSceneCopy(FxRenderContext* c, FxSceneCopyCallback ask, gfx::Texture* texture) {
  FxSceneCopyRequest request{texture, 0};
  // The request starts out holding the scene's own texture, so that is the answer when there is no
  // callback or when the callback leaves it alone.
  if (ask) ask(&request);
  // The host drew its copy with states of its own: none of the applied copy holds.
  if (request.device_used) c->applied_valid = 0;
  return request.texture;
}

// Binds the scene depth to stage 2, clamped and with linear filtering. It has to run before the
// draw, since asking the host may invalidate the applied copy. A material that does not sample
// depth leaves the stage's request as it was.
void DepthStage(FxRenderContext* c, const FxSceneParams* scene, const FxMaterial* m) {
  if (!m->depth_texture) return;
  FxSetStageTexture(c, AskSceneCopy(c, FxGetHostCallbacks().scene_depth, scene ? scene->game_depth : nullptr), 2);
  FxSetStageAddress(c, 0, 2);
  FxSetStageFilter(c, 1, 2);
}

// Keys within 0.001 count as equal, which lets a second key or the index decide the order.
bool Near(float a, float b) { return std::fabs(a - b) <= 0.001f; }

}  // namespace

std::uint32_t FxAlphaReferenceByte(float reference) {
  const float scaled = reference * 255.0f;
  // Outside the 32-bit range (or not a number) the truncation has no value; 0 stands in.
  if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) return 0;
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(scaled)) & 0xFFu;
}

// Encodes the alpha test as four floats for pixel register 0, where FxApplyDrawState puts them.
// Code 1 with a reference of 0.5 gives 0.5 - 2/256 = 0.4921875, then 0, 1, 0. Codes above 6 are
// treated like code 0, which passes the reference unshifted with zeros after it.
void FxAlphaTestVector(std::uint32_t code, float r, float out[4]) {
  static constexpr float kShift[7] = {0, 2.0f / 256, 1.0f / 256, 0, 1.0f / 256, 0, 0};
  static constexpr float kY[7] = {0, 0, 0, 0, 0, 1, 0};
  static constexpr float kZ[7] = {0, 1, 1, 2, 2, 3, 4};
  const std::uint32_t k = code <= 6 ? code : 0;
  out[0] = r - kShift[k];
  out[1] = kY[k];
  out[2] = kZ[k];
  out[3] = 0.0f;
}

// Returns true when the device is ready for a draw. On false nothing was sent, the applied copy is
// unchanged and the result holds zeros.
bool FxApplyDrawState(gfx::Device* d, FxRenderContext* c, FxDrawResult* result) {
  if (result) *result = {};
  if (!d || !c) return false;
  FxDrawState& r = c->requested;
  FxDrawState& a = c->applied;
  // A draw that cannot follow sends nothing at all.
  if (r.vertex_count == 0 || !StreamCopy(r) || !r.program) return false;
  // While the applied copy is invalid its fields say nothing about the device, so the comparisons
  // below are overridden and the states are sent anew.
  const bool all = !c->applied_valid;
  std::uint32_t textures = 0, programs = 0;

  if (all || StreamChanged(r, a)) {
    a.vertex_buffer = r.vertex_buffer;
    a.vertex_offset = r.vertex_offset;
    a.vertex_stride = r.vertex_stride;
    a.vertex_copy = r.vertex_copy;
    a.vertex_count = r.vertex_count;
    d->SetStreamSource(0, StreamCopy(r), r.vertex_offset, r.vertex_stride);
  }
  if ((all || r.index_buffer != a.index_buffer) && r.index_buffer) {
    a.index_buffer = r.index_buffer;
    d->SetIndices(r.index_buffer->buffer);
  }
  // The two shaders and the vertex declaration belong to one program and change together; this
  // counts as one program change.
  if (all || r.program != a.program) {
    a.program = r.program;
    d->SetVertexShader(r.program->vertex_shader);
    d->SetPixelShader(r.program->pixel_shader);
    d->SetVertexDeclaration(r.program->declaration);
    ++programs;
  }
  // Constants are sent for each draw without a comparison, since the block's content can change
  // while its address stays the same. The byte size divided by 16 is the number of registers.
  if (r.vertex_constants) d->SetVertexShaderConstantF(0, r.vertex_constants, r.vertex_constant_bytes / 16);
  if (r.pixel_constants) {
    float c0[4];
    // Register 0 belongs to the alpha test, so the pixel block starts at register 1. For that
    // reason the code that fills the block subtracts 1 from its register numbers.
    FxAlphaTestVector(r.alpha_test, r.alpha_reference, c0);
    d->SetPixelShaderConstantF(0, c0, 1);
    d->SetPixelShaderConstantF(1, r.pixel_constants, r.pixel_constant_bytes / 16);
  }
  for (int s = 0; s < 3; ++s) {
    if (all || r.stage_texture[s] != a.stage_texture[s]) {
      a.stage_texture[s] = r.stage_texture[s];
      // A missing texture is unbound, so the stage never shows an earlier draw's.
      d->SetTexture(static_cast<std::uint32_t>(s), r.stage_texture[s]);
      // Unbinding a stage is not counted as a texture change.
      if (r.stage_texture[s]) ++textures;
    }
    if (all || r.stage_address[s] != a.stage_address[s]) {
      a.stage_address[s] = r.stage_address[s];
      d->SetSamplerState(s, gfx::SamplerState::AddressU, Address(r.stage_address[s]));
      d->SetSamplerState(s, gfx::SamplerState::AddressV, Address(r.stage_address[s]));
    }
    if (all || r.stage_filter[s] != a.stage_filter[s]) {
      a.stage_filter[s] = r.stage_filter[s];
      // Filter 0 is point sampling, which also turns mipmapping off, so the top level alone is
      // sampled. Any other value is linear, between levels as well.
      const bool linear = r.stage_filter[s] != 0;
      const auto f = static_cast<std::uint32_t>(linear ? gfx::TextureFilter::Linear : gfx::TextureFilter::Point);
      d->SetSamplerState(s, gfx::SamplerState::MinFilter, f);
      d->SetSamplerState(s, gfx::SamplerState::MagFilter, f);
      d->SetSamplerState(s, gfx::SamplerState::MipFilter,
                         static_cast<std::uint32_t>(linear ? gfx::TextureFilter::Linear : gfx::TextureFilter::None));
    }
  }
  if (all || r.cull != a.cull) {
    a.cull = r.cull;
    SetState(d, RenderState::CullMode, r.cull == 0 ? gfx::Cull::None : r.cull == 1 ? gfx::Cull::CW : gfx::Cull::CCW);
  }
  if (all || r.fill != a.fill) {
    a.fill = r.fill;
    SetState(d, RenderState::FillMode, r.fill == 0 ? gfx::Fill::Solid : gfx::Fill::Wireframe);
  }
  if (all || r.blend != a.blend) {
    a.blend = r.blend;
    ApplyBlend(d, r.blend);
  }
  if (all || r.depth_test != a.depth_test) {
    a.depth_test = r.depth_test;
    ApplyDepthTest(d, r.depth_test);
  }
  if (all || r.depth_write != a.depth_write) {
    a.depth_write = r.depth_write;
    SetState(d, RenderState::ZWriteEnable, r.depth_write ? 1u : 0u);
  }
  // The reference alone counts as a change too, so a new reference reaches the device.
  if (all || r.alpha_test != a.alpha_test || r.alpha_reference != a.alpha_reference) {
    a.alpha_test = r.alpha_test;
    a.alpha_reference = r.alpha_reference;
    ApplyAlphaTest(d, r.alpha_test, r.alpha_reference);
  }
  // Set only after the states have gone out, so from here on the applied copy describes the device
  // and the next draw can skip what is equal.
  c->applied_valid = 1;
  // The count stays 0 here; the draw functions fill it in once they have issued their draw.
  if (result) *result = {0, textures, programs};
  return true;
}

// These three act on the device directly and do not update any applied copy, so a context drawing
// on the same device will not notice the change by itself.
void FxApplyBlendMode(gfx::Device* d, std::uint32_t mode) { ApplyBlend(d, mode); }
void FxApplyDepthFunction(gfx::Device* d, std::uint32_t mode) { ApplyDepthTest(d, mode); }
void FxApplyAlphaTest(gfx::Device* d, std::uint32_t mode, float reference) { ApplyAlphaTest(d, mode, reference); }

void FxDrawCurrent(FxRenderContext* c, FxDrawResult* out) {
  FxDrawResult r{};
  if (!c || !c->device) {
    if (out) *out = r;
    return;
  }
  gfx::Device* d = c->device;
  if (!FxApplyDrawState(d, c, &r)) {
    if (out) *out = FxDrawResult{};
    return;
  }
  // From here on the requested state holds a program, a usable vertex stream and at least one
  // vertex.
  const std::uint32_t n = c->requested.vertex_count;
  switch (c->requested.primitive) {
    case 1:
      // Leftover vertices are dropped: 7 vertices make 2 triangles. The test for 3 also keeps n -
      // 2 in the strip case from wrapping below zero.
      if (n >= 3) d->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, n / 3);
      break;
    case 2:
      if (n >= 3) d->DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, n - 2);
      break;
    case 0: {
      // A device that cannot answer its caps only loses its own limit.
      gfx::DeviceCaps caps{};
      const float max_size = gfx::Failed(d->GetDeviceCaps(&caps)) ? 64.0f : caps.max_point_size;
      SetState(d, RenderState::PointSpriteEnable, 1u);
      SetState(d, RenderState::PointScaleEnable, 1u);
      SetState(d, RenderState::PointSizeMin, FloatBits(0.0f));
      SetState(d, RenderState::PointSizeMax, FloatBits(max_size));
      // Attenuation 1 / d^2 under the square root: a size shrinks with the eye
      // distance. The pack's point programs size themselves and ignore it.
      SetState(d, RenderState::PointScaleA, FloatBits(0.0f));
      SetState(d, RenderState::PointScaleB, FloatBits(0.0f));
      SetState(d, RenderState::PointScaleC, FloatBits(1.0f));
      d->DrawPrimitive(gfx::PrimitiveType::PointList, 0, n);
      // The point states are not part of the applied copy, so no later comparison would switch
      // them off. They are reset here so that they last for this draw alone.
      SetState(d, RenderState::PointSpriteEnable, 0u);
      SetState(d, RenderState::PointScaleEnable, 0u);
      break;
    }
    default: break;
  }
  // The count is in vertices, not in primitives.
  r.count = n;
  if (out) *out = r;
}

// The indexed counterpart handles triangle lists and strips. Here `n` counts indices, so 36
// indices make a list of 12 triangles, and the base vertex is added to each index by the device.
void FxDrawCurrentIndexed(FxRenderContext* c, FxDrawResult* out) {
  FxDrawResult r{};
  if (!c || !c->device || !FxApplyDrawState(c->device, c, &r)) {
    if (out) *out = FxDrawResult{};
    return;
  }
  const FxDrawState& s = c->requested;
  const std::uint32_t n = s.index_count;
  const auto base = static_cast<std::int32_t>(s.base_vertex);
  if (s.primitive == 1 && n >= 3)
    c->device->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, base, 0, s.vertex_count, 0, n / 3);
  else if (s.primitive == 2 && n >= 3)
    c->device->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleStrip, base, 0, s.vertex_count, 0, n - 2);
  r.count = n;
  if (out) *out = r;
}

void FxRequestMaterialStates(FxRenderContext* c, const FxMaterial* m) {
  // The setters record a request on the context; the device sees it at the next FxApplyDrawState.
  FxSetBlendMode(c, m->blend);
  // The stored function counts from 0 while the modes count from 1, so function 1 becomes mode 2,
  // LessEqual. The alpha function below is shifted in the same way, with 0 kept for a test that is
  // off.
  FxSetDepthTest(c, m->depth_function + 1);
  FxSetDepthWrite(c, m->depth_write);
  FxSetFillMode(c, 0);
  FxSetCullMode(c, m->cull ? 1 : 0);
  FxSetAlphaTest(c, m->alpha_test ? m->alpha_function + 1 : 0, m->alpha_reference);
}

// Picks the texture for one stage. A missing binding, a missing holder or an unknown special name
// requests no texture, so a texture from the previous pass does not stay bound.
void FxBindPassTexture(FxRenderContext* c, const FxSceneParams* scene, const FxTextureBinding* b, int stage) {
  if (!c) return;
  if (!b) {
    FxSetStageTexture(c, nullptr, stage);
    return;
  }
  if (b->special) {
    // The key of the fixed name is worked out once, on the first special binding; the binding's
    // own name is hashed each time.
    static const std::uint32_t kBackBuffer = FxHashName8("backbuffer0");
    const bool named = b->name && FxHashName8(b->name) == kBackBuffer;
    // The effect draws into the scene's target: it samples the host's copy.
    gfx::Texture* back = named && scene && scene->game_target
                             ? AskSceneCopy(c, FxGetHostCallbacks().scene_colour, scene->game_target)
                             : nullptr;
    FxSetStageTexture(c, back, stage);
    if (named && back) {
      FxSetStageAddress(c, 0, stage);
      FxSetStageFilter(c, 1, stage);
    }
    return;
  }
  if (!b->holder) {
    FxSetStageTexture(c, nullptr, stage);
    return;
  }
  // The holder is followed at draw time, not when the pass was recorded, so a reference that has
  // been replaced or emptied since then takes effect.
  const FxGpuTextureRef* ref = *b->holder;
  gfx::Texture* texture = ref ? ref->texture : nullptr;
  const FxDrawTextureCallback callback = FxGetHostCallbacks().draw_texture;
  if (ref && callback) {
    FxDrawTextureRequest request{0, ref->head.handle, ref->texture};
    callback(&request);
    // The host may put another texture in place of the effect's own; a null answer keeps the
    // effect's own.
    if (request.texture) texture = request.texture;
  }
  FxSetStageTexture(c, texture, stage);
  FxSetStageAddress(c, b->address, stage);
  FxSetStageFilter(c, b->filter, stage);
}

// Fills the fog, specular, softness and distortion registers of the pixel block. Without a scene,
// material or block it returns early and the block keeps its old values.
void FxPassDepthParams(const FxSceneParams* scene, const FxMaterial* m, float* block) {
  if (!scene || !m || !block) return;
  const float n = scene->near_plane, f = scene->far_plane;
  // The fog start and end are fractions of the way from near to far.
  const float r0 = scene->fog[0], r1 = scene->fog[1];
  const float range = f - n;
  // Moves the fog band away from the viewer as the fog amount falls. With near 10, far 1010 and
  // fog from 0.2 to 0.7, amount 1 leaves the band at 210 to 710, and amount 0 shifts it by its
  // full width of 500, to 710 to 1210.
  const float e = (1.0f - m->fog_amount) * (r1 - r0) * range;
  const float near_edge = n + range * r0 + e;
  const float far_edge = f - range * (1.0f - r1) + e;
  const float s = 1.0f / (far_edge - near_edge);
  float* fog = Register(block, kFxRegFogArea - 1);
  // Chosen so that fog[0] + fog[1] * depth falls from 1 at the near edge to 0 at the far edge. For
  // the band from 210 to 710 the values are 1.42 and -0.002: 1.42 - 0.42 = 1 at 210, and 1.42 -
  // 1.42 = 0 at 710.
  fog[0] = far_edge * s;
  fog[1] = -s;
  fog[2] = fog[3] = 0.0f;
  std::memcpy(Register(block, kFxRegSpecular - 1), m->specular, 16);
  float* soft = Register(block, kFxRegSoftParam - 1);
  const float k = m->softness;
  // The second and third values form a switch: a softness of 0.5 gives 0.5, 1, 0, 0, while zero or
  // a negative softness gives k, -1, 1, 0.
  soft[0] = k;
  soft[1] = k > 0 ? 1.0f : -1.0f;
  soft[2] = k > 0 ? 0.0f : 1.0f;
  soft[3] = 0.0f;
  std::memcpy(Register(block, kFxRegDistortionMid - 1), m->distortion_mid, 16);
}

// Draws the elements of a pass with one non-indexed call. The vertex block belongs to the caller
// and is used again, so the falloff value borrowed for the point size is put back at the end.
void FxReplayElementPass(const FxElementPass* pass, const FxReplayFrame& frame, float* vb, float* pb) {
  FxRenderContext* c = frame.context;
  if (!pass || !pass->material || !c || !vb || !pb) return;
  const FxMaterial* m = pass->material;
  float* falloff = Register(vb, kFxRegFalloffParam);
  const float kept = falloff[0];
  // The point-size scale of the point-sprite programs: screen height x projection [1][1].
  const float height = frame.scene ? static_cast<float>(frame.scene->viewport_height) : 0.0f;
  // With a viewport height of 1080 and a projection entry of 1.5 the scale is 1620. Without a
  // scene the height is taken as 0.
  falloff[0] = height * Register(vb, kFxRegProjection + 1)[1];
  FxRequestMaterialStates(c, m);
  // A pass without a vertex buffer draws nothing rather than the previous pass's vertices.
  FxSetVertexStream(c, pass->vertex_buffer, pass->offset, frame.parity ? 0u : 1u);
  FxSetVertexStride(c, m->vertex_stride);
  FxSetVertexCount(c, pass->vertex_count);
  FxSetIndexStream(c, nullptr, 0);
  FxSetIndexWidth(c, 0);
  FxSetIndexCount(c, 0);
  FxSetPrimitive(c, m->primitive);
  FxSetProgram(c, pass->program);
  FxBindPassTexture(c, frame.scene, pass->binding0, 0);
  FxBindPassTexture(c, frame.scene, pass->binding1, 1);
  DepthStage(c, frame.scene, m);
  // Mesh passes write a world matrix into these same registers, so the identity is set again here.
  // It equals its own transpose, so it needs no reordering.
  SetIdentity(Register(vb, kFxRegWorld));
  FxPassDepthParams(frame.scene, m, pb);
  // Comes after the world, fog and softness registers are filled, so that the draw gets the values
  // of this pass.
  SendConstants(c, vb, pb);
  FxDrawResult r{};
  FxDrawCurrent(c, &r);
  CountDraw(r);
  falloff[0] = kept;
}

// Draws each mesh of the model once for each element, mesh by mesh. Program, buffers and textures
// are requested once per mesh, so after the first element's draw FxApplyDrawState usually finds
// little left to send but the constants.
void FxReplayMeshPass(const FxMeshPass* pass, const FxReplayFrame& frame, float* vb, float* pb) {
  FxRenderContext* c = frame.context;
  if (!pass || !pass->material || !c || !vb || !pb) return;
  FxRequestMaterialStates(c, pass->material);
  FxSetPrimitive(c, 1);
  const int meshes = FxModelMeshCount(pass->model);
  // The pass may carry separate shader parameters. They feed the pixel block only; the render
  // states still come from the pass's material.
  const FxMaterial* params = pass->parameters ? pass->parameters : pass->material;
  for (int i = 0; i < meshes; ++i) {
    FxGpuProgram* program = pass->programs && pass->programs[i] ? *pass->programs[i] : nullptr;
    // A mesh without a program draws nothing; the meshes after it still draw.
    if (!program) continue;
    FxSetProgram(c, program);
    DepthStage(c, frame.scene, pass->material);
    // The falloff data is nine floats: the first goes into the fourth component of the parameter
    // register, the next four are colour 1 and the last four are colour 2.
    if (pass->falloff) {
      Register(vb, kFxRegFalloffParam)[3] = pass->falloff[0];
      std::memcpy(Register(vb, kFxRegFalloffColour1), pass->falloff + 1, 16);
      std::memcpy(Register(vb, kFxRegFalloffColour2), pass->falloff + 5, 16);
    }
    FxPassDepthParams(frame.scene, params, pb);
    SendConstants(c, vb, pb);
    // A mesh without its buffers must not draw from the previous mesh's.
    FxGpuBuffer* vertices = pass->vertex_buffers && pass->vertex_buffers[i] ? *pass->vertex_buffers[i] : nullptr;
    // Meshes read copy 0 of their vertex buffer and ignore the frame's parity.
    FxSetVertexStream(c, vertices, 0, 0);
    FxSetVertexStride(c, FxModelMeshVertexStride(pass->model, i));
    FxSetVertexCount(c, FxModelMeshVertexCount(pass->model, i));
    FxGpuIndexBuffer* indices = pass->index_buffers && pass->index_buffers[i] ? *pass->index_buffers[i] : nullptr;
    FxSetIndexStream(c, indices, 0);
    FxSetIndexWidth(c, FxModelMeshIndexSize(pass->model, i));
    // Without an index buffer the count is 0, so the indexed draw issues no triangles for this
    // mesh.
    FxSetIndexCount(c, indices ? FxModelMeshIndexCount(pass->model, i) : 0);
    FxBindPassTexture(c, frame.scene, pass->bindings[0] ? &pass->bindings[0][i] : nullptr, 0);
    FxBindPassTexture(c, frame.scene, pass->bindings[1] ? &pass->bindings[1][i] : nullptr, 1);
    float mesh_colour[4];
    FxModelMeshColor(mesh_colour, pass->model, i);
    // The order names records by element index, which may lie anywhere in
    // the array the node holds.
    const std::uint32_t records = pass->element_capacity ? pass->element_capacity : pass->element_count;
    for (std::uint32_t k = 0; k < pass->element_count; ++k) {
      const std::uint32_t e = pass->order ? pass->order[k] : k;
      // An index outside the array skips that one element; the rest of the order is still drawn.
      if (e >= records || !pass->elements) continue;
      const FxMeshElement& element = pass->elements[e];
      // The element stores its matrix row by row, while the registers take it column by column.
      Transpose(element.world, Register(vb, kFxRegWorld));
      std::memcpy(Register(vb, kFxRegTexOffset), element.registers, sizeof element.registers);
      float* diffuse = Register(vb, kFxRegDiffuse);
      // The element's colour tints the mesh's own, component by component: 0.5 times 0.8 gives
      // 0.4.
      for (int j = 0; j < 4; ++j) diffuse[j] = element.colour[j] * mesh_colour[j];
      FxDrawResult r{};
      FxDrawCurrentIndexed(c, &r);
      CountDraw(r);
    }
  }
}

// Sorts ascending by key, with nearly equal keys ordered by index: keys 1.0 and 1.0005 keep index
// order, while 1.0 and 1.5 are ordered by key. `order` must hold valid indices into `requests`.
void FxSortDrawRequests(std::uint32_t* order, std::uint32_t count, const FxDrawRequest* requests) {
  if (!requests) return;
  FxCombSort(order, count, [&](std::uint32_t a, std::uint32_t b) {
    const float ka = requests[a].sort_key, kb = requests[b].sort_key;
    if (Near(ka, kb)) return a < b;
    return ka < kb;
  });
}

// The keys are compared exactly and there is no tie-break, so the order of equal keys is whatever
// the swaps of the comb sort leave. Changing its gap rule would change that order.
void FxSortEntriesByKey(std::uint32_t* order, std::uint32_t count, const FxSortEntry* entries) {
  if (!entries) return;
  FxCombSort(order, count, [&](std::uint32_t a, std::uint32_t b) { return entries[a].key1 < entries[b].key1; });
}

// The second key counts when the first keys are within 0.001, and the index when both pairs are.
// Entry 0 with keys 1.0 and 5.0 comes after entry 1 with keys 1.0004 and 2.0, because the first
// keys tie and 2.0 is the smaller second key.
void FxSortEntriesByTwoKeys(std::uint32_t* order, std::uint32_t count, const FxSortEntry* entries) {
  if (!entries) return;
  FxCombSort(order, count, [&](std::uint32_t a, std::uint32_t b) {
    const FxSortEntry &x = entries[a], &y = entries[b];
    if (!Near(x.key1, y.key1)) return x.key1 < y.key1;
    if (!Near(x.key2, y.key2)) return x.key2 < y.key2;
    return a < b;
  });
}
