#pragma once
// Device state set through a cache so that a state already in place is not sent
// again. A cached word of -1 is unknown: the next set always reaches the device.
// Used by the thread that currently draws; no locks.
#include <cstdint>

#include "platform/gfx/gfx_types.h"

struct DeviceTexture;

inline constexpr int kPixelStages = 8;
inline constexpr int kVertexTextureSamplers = 4;

// Words shared with the shader bank: the current pass's blend states, the
// sampler indices applied per stage, the declaration index and alpha-test flag.
struct PassStateCache {
  std::int32_t color_write, blend_op, src_blend, dest_blend, blend_op_alpha, src_blend_alpha, dest_blend_alpha;
  std::int32_t sampler[kPixelStages][5];  // address U, address V, mag, min, mip indexes
  std::int32_t declaration;
  std::int32_t alpha_test;
  std::int32_t separate_alpha_blend;
};
PassStateCache& GetPassStateCache();

// Depth, cull and alpha.
void SetZFunc(int index);  // 0-7: NEVER, LESS, EQUAL, LESSEQUAL, GREATER, NOTEQUAL, GREATEREQUAL, ALWAYS
int GetZFuncIndex();
void SetZWrite(int flag);  // on when the flag is 1
bool IsZWriteEnabled();
void SetZEnable(std::uint32_t value);  // always sent
void SetCullMode(int index);           // 0 NONE, 1 CW, 2 CCW
int GetCullModeIndex();
void SetAlphaTest(float reference);  // reference 0 turns the test off
void SetAlphaTestEnable(bool on);
void DisableAlphaTest();
float GetAlphaRefValue();

// Stencil.
void SetStencilEnable(bool on);
void SetStencilRef(int value);
void SetPendingStencilRef(int value);
void SetStencilOps(int func, int fail, int zfail, int pass);
void ApplyStencilState();
void SetStencilFuncOps(int func, int fail, int zfail, int pass);
void ResetStencilState();

// Viewport and scissor.
void SetViewportF(float x, float y, float width, float height);
void ResetViewport();
// The viewport last set through the cache: x, y, width, height.
void GetViewportF(float out[4]);
void SetScissorRect(int left, int top, int right, int bottom);
void ApplyScissorRect(const gfx::Rect* rect);
gfx::Rect GetClipRect();

// Textures and samplers.
void ApplySamplerStates(int stage, const DeviceTexture* texture);
void SetTextureCached(const DeviceTexture* texture, int stage);
bool SetTextureChecked(int stage, const DeviceTexture* texture);
bool BindVertexTexture(int sampler, const DeviceTexture* texture);
const DeviceTexture* GetBoundTexture(int stage);

// Invalidation and defaults.
void InvalidateStateCache();
void InvalidateSamplerAndPassCache();
void InvalidateShaderCaches();
void InvalidateRenderStateCache();
void ResetRenderStates();
