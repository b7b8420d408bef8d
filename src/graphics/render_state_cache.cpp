/*
 * Sends depth, cull, alpha-test, stencil, viewport, scissor, sampler and texture settings to the
 * render device and remembers what was last set. Setters that take a table index clamp it, compare
 * it with the remembered one and send the table's device value on a change; alpha test, viewport
 * and scissor go out on every call. Stencil settings can also wait as pending values until
 * ApplyStencilState pushes them through the cached setters. When device state changes behind the
 * cache, the matching Invalidate function must run before the next set, or a needed send is
 * skipped.
 */
#include "graphics/render_state_cache.h"

#include <cmath>
#include <cstring>

#include "graphics/cshader_bank.h"
#include "system/csystem.h"

namespace {

using gfx::RenderState;

// The pending stencil words are what ApplyStencilState will send, the plain ones what was last
// sent. Pending 7, 0, 0, 1 means Always, Keep, Keep, Zero in the tables below.
struct StateCache {
  std::int32_t cull = -1, z_write = -1, z_func = -1;
  float alpha_ref = 0.0f;
  std::int32_t stencil_ref = -1, pending_stencil_ref = 0;
  std::int32_t stencil_func = -1, stencil_fail = -1, stencil_zfail = -1, stencil_pass = -1;
  std::int32_t pending_func = 7, pending_fail = 0, pending_zfail = 0, pending_pass = 1;
  gfx::Rect clip{0, 0, 0, 0};
  float viewport[4] = {0, 0, 0, 0};
  std::uint8_t color_write = 0;
};

StateCache g_state;
PassStateCache g_pass = [] {
  PassStateCache p;
  std::memset(&p, 0xFF, sizeof p);  // unknown until first set
  return p;
}();
// Slots 0-7 are the pixel stages and 8-11 the vertex samplers, so vertex sampler 2 is slot 10.
// Entries are compared by address and own nothing.
const DeviceTexture* g_textures[kPixelStages + kVertexTextureSamplers] = {};

constexpr gfx::Cmp kCmpTable[8] = {gfx::Cmp::Never,   gfx::Cmp::Less,     gfx::Cmp::Equal,        gfx::Cmp::LessEqual,
                                   gfx::Cmp::Greater, gfx::Cmp::NotEqual, gfx::Cmp::GreaterEqual, gfx::Cmp::Always};
constexpr gfx::StencilOp kStencilOpTable[8] = {
    gfx::StencilOp::Keep,    gfx::StencilOp::Zero,   gfx::StencilOp::Replace, gfx::StencilOp::IncrSat,
    gfx::StencilOp::DecrSat, gfx::StencilOp::Invert, gfx::StencilOp::Incr,    gfx::StencilOp::Decr};
constexpr gfx::Cull kCullTable[3] = {gfx::Cull::None, gfx::Cull::CW, gfx::Cull::CCW};

// Out-of-range indexes are clamped into their table rather than read past it.
int Clamp(int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; }

void Send(RenderState s, std::uint32_t v) {
  if (gfx::Device* d = GetRenderDevice()) d->SetRenderState(s, v);
}
template <typename E>
void SendEnum(RenderState s, E v) {
  Send(s, static_cast<std::uint32_t>(v));
}

// Clamps before the cast, because a negative float has no defined unsigned value. 4/255 gives 4;
// 2.0 scales to 510 and is held at 255.
std::uint32_t AlphaRefByte(float ref) {
  const float scaled = std::nearbyint(ref * 255.0f);
  return static_cast<std::uint32_t>(scaled < 0 ? 0 : scaled > 255 ? 255 : scaled);
}

// Reads the reference from the cache, so a caller stores a new one first. With Greater, a pixel
// whose alpha equals the reference is rejected.
void SendAlphaTest(bool on) {
  Send(RenderState::AlphaRef, AlphaRefByte(g_state.alpha_ref));
  Send(RenderState::AlphaTestEnable, on ? 1 : 0);
  SendEnum(RenderState::AlphaFunc, gfx::Cmp::Greater);
}

}  // namespace

PassStateCache& GetPassStateCache() { return g_pass; }

void SetZFunc(int index) {
  index = Clamp(index, 7);
  if (g_state.z_func == index) return;
  g_state.z_func = index;
  SendEnum(RenderState::ZFunc, kCmpTable[index]);
}
// Gives -1 after an invalidation. Handing that back to SetZFunc would clamp it to 0, Never, so
// save and restore only a function that has been set.
int GetZFuncIndex() { return g_state.z_func; }

void SetZWrite(int flag) {
  const std::int32_t v = flag == 1 ? 1 : 0;
  if (g_state.z_write == v) return;
  g_state.z_write = v;
  Send(RenderState::ZWriteEnable, static_cast<std::uint32_t>(v));
}
bool IsZWriteEnabled() { return g_state.z_write == 1; }

void SetZEnable(std::uint32_t value) { Send(RenderState::ZEnable, value); }

void SetCullMode(int index) {
  index = Clamp(index, 2);
  if (g_state.cull == index) return;
  g_state.cull = index;
  SendEnum(RenderState::CullMode, kCullTable[index]);
}
int GetCullModeIndex() { return g_state.cull; }

void SetAlphaTest(float reference) {
  g_state.alpha_ref = reference;
  SendAlphaTest(reference != 0.0f);
}
void SetAlphaTestEnable(bool on) { SendAlphaTest(on); }
void DisableAlphaTest() {
  g_state.alpha_ref = 0.0f;
  SetAlphaTest(0.0f);
}
float GetAlphaRefValue() { return g_state.alpha_ref; }

void SetStencilEnable(bool on) { Send(RenderState::StencilEnable, on ? 1 : 0); }

void SetStencilRef(int value) {
  if (g_state.stencil_ref == value) return;
  g_state.stencil_ref = value;
  Send(RenderState::StencilRef, static_cast<std::uint32_t>(value));
}
void SetPendingStencilRef(int value) { g_state.pending_stencil_ref = value; }
void SetStencilOps(int func, int fail, int zfail, int pass) {
  g_state.pending_func = func;
  g_state.pending_fail = fail;
  g_state.pending_zfail = zfail;
  g_state.pending_pass = pass;
}
void ApplyStencilState() {
  SetStencilRef(g_state.pending_stencil_ref);
  SetStencilFuncOps(g_state.pending_func, g_state.pending_fail, g_state.pending_zfail, g_state.pending_pass);
}
// The words are compared after clamping and as a group: a change in one resends all four, together
// with both full masks.
void SetStencilFuncOps(int func, int fail, int zfail, int pass) {
  func = Clamp(func, 7);
  fail = Clamp(fail, 7);
  zfail = Clamp(zfail, 7);
  pass = Clamp(pass, 7);
  if (g_state.stencil_func == func && g_state.stencil_fail == fail && g_state.stencil_zfail == zfail &&
      g_state.stencil_pass == pass)
    return;
  g_state.stencil_func = func;
  g_state.stencil_fail = fail;
  g_state.stencil_zfail = zfail;
  g_state.stencil_pass = pass;
  SendEnum(RenderState::StencilFunc, kCmpTable[func]);
  SendEnum(RenderState::StencilFail, kStencilOpTable[fail]);
  SendEnum(RenderState::StencilZFail, kStencilOpTable[zfail]);
  SendEnum(RenderState::StencilPass, kStencilOpTable[pass]);
  Send(RenderState::StencilMask, 0xFFFFFFFFu);
  Send(RenderState::StencilWriteMask, 0xFFFFFFFFu);
}
void ResetStencilState() {
  g_state.pending_stencil_ref = 0;
  SetStencilOps(7, 0, 0, 1);
  ApplyStencilState();
}

// Keeps the floats as given for GetViewportF, while the device gets whole pixels: 100.9 becomes
// 100 and -5 becomes 0.
void SetViewportF(float x, float y, float width, float height) {
  g_state.viewport[0] = x;
  g_state.viewport[1] = y;
  g_state.viewport[2] = width;
  g_state.viewport[3] = height;
  if (gfx::Device* d = GetRenderDevice()) {
    auto trunc = [](float f) { return f > 0 ? static_cast<std::uint32_t>(f) : 0u; };
    d->SetViewport(gfx::Viewport{trunc(x), trunc(y), trunc(width), trunc(height), 0.0f, 1.0f});
  }
}
void GetViewportF(float out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = g_state.viewport[i];
}

void ResetViewport() {
  SetViewportF(0.0f, 0.0f, static_cast<float>(GetScreenWidth()), static_cast<float>(GetScreenHeight()));
}
void SetScissorRect(int left, int top, int right, int bottom) {
  const gfx::Rect r{left, top, right, bottom};
  ApplyScissorRect(&r);
}
void ApplyScissorRect(const gfx::Rect* rect) {
  if (!rect) return;
  // The rectangle is remembered even without a device, so GetClipRect still answers with the last
  // one asked for.
  g_state.clip = *rect;
  Send(RenderState::ScissorTestEnable, 1);
  if (gfx::Device* d = GetRenderDevice()) d->SetScissorRect(*rect);
}
gfx::Rect GetClipRect() { return g_state.clip; }

void ApplySamplerStates(int stage, const DeviceTexture* t) {
  if (!t || stage < 0 || stage >= kPixelStages) return;
  gfx::Device* d = GetRenderDevice();
  const std::uint8_t idx[5] = {t->address_u, t->address_v, t->mag_filter, t->min_filter, t->mip_filter};
  const gfx::SamplerState states[5] = {gfx::SamplerState::AddressU, gfx::SamplerState::AddressV,
                                       gfx::SamplerState::MagFilter, gfx::SamplerState::MinFilter,
                                       gfx::SamplerState::MipFilter};
  // The first two entries index the address table and the other three the filter table. Each is
  // cached per stage, so two textures with equal settings cause no sampler calls when they
  // alternate.
  for (int i = 0; i < 5; ++i) {
    const int v = Clamp(idx[i], 2);
    if (g_pass.sampler[stage][i] == v) continue;
    g_pass.sampler[stage][i] = v;
    const std::uint32_t value = i < 2 ? kSamplerAddressTable[v] : kSamplerFilterTable[v];
    if (d) d->SetSamplerState(static_cast<std::uint32_t>(stage), states[i], value);
  }
}

void SetTextureCached(const DeviceTexture* t, int stage) { SetTextureChecked(stage, t); }

// A null texture or a stage out of range counts as nothing to do and returns true; false means no
// device or a failed bind. A texture already bound returns before its sampler fields are looked
// at, so an edit to those fields needs ApplySamplerStates to reach the device.
bool SetTextureChecked(int stage, const DeviceTexture* t) {
  if (!t || stage < 0 || stage >= kPixelStages) return true;
  if (g_textures[stage] == t) return true;
  g_textures[stage] = t;
  ApplySamplerStates(stage, t);
  gfx::Device* d = GetRenderDevice();
  return d && !gfx::Failed(d->SetTexture(static_cast<std::uint32_t>(stage), t->texture));
}

// Unlike the pixel version, a sampler out of range returns false, and a null texture is passed on
// to unbind the sampler.
bool BindVertexTexture(int sampler, const DeviceTexture* t) {
  if (sampler < 0 || sampler >= kVertexTextureSamplers) return false;
  if (g_textures[kPixelStages + sampler] == t) return true;
  g_textures[kPixelStages + sampler] = t;
  ApplySamplerStates(sampler, t);
  gfx::Device* d = GetRenderDevice();
  return d && !gfx::Failed(
                  d->SetTexture(gfx::kVertexSampler0 + static_cast<std::uint32_t>(sampler), t ? t->texture : nullptr));
}

const DeviceTexture* GetBoundTexture(int stage) {
  return stage >= 0 && stage < kPixelStages + kVertexTextureSamplers ? g_textures[stage] : nullptr;
}

void InvalidateStateCache() {
  g_state.cull = g_state.z_write = g_state.z_func = -1;
  g_state.stencil_ref = g_state.stencil_func = -1;
  g_state.stencil_fail = g_state.stencil_zfail = g_state.stencil_pass = -1;
}

void InvalidateSamplerAndPassCache() {
  std::memset(&g_pass, 0xFF, sizeof g_pass);  // every word -1
}

// Textures and sampler words are forgotten together. With the texture slots alone cleared, a
// rebind would still skip sampler indexes that match the old words.
void InvalidateShaderCaches() {
  for (auto& t : g_textures) t = nullptr;
  InvalidateSamplerAndPassCache();
}

void InvalidateRenderStateCache() {
  InvalidateStateCache();
  InvalidateShaderCaches();
}

void ResetRenderStates() {
  // Comes first so that the cached setters below reach the device even when their values match the
  // old cache.
  InvalidateStateCache();
  SetShaderVariant(0);
  SetZFunc(3);
  SetZWrite(1);
  Send(RenderState::ColorWriteEnable, 0xF);
  g_state.color_write = 1;
  SetBlendSetSelect(1);
  SetCullMode(1);
  // These two calls only fill the pending values; the device sees them at the next
  // ApplyStencilState.
  SetPendingStencilRef(0);
  SetStencilOps(7, 0, 0, 1);
  // Turns the alpha test on with a reference byte of 4, so alpha bytes 0 to 4 are rejected.
  SetAlphaTest(4.0f / 255.0f);
  Send(RenderState::AlphaBlendEnable, 1);
  SetZEnable(1);
  // Only the remembered rectangle changes here; no scissor call is made.
  g_state.clip = gfx::Rect{0, 0, GetScreenWidth(), GetScreenHeight()};
  ResetViewport();
}
