/*
 * Drives the cached render state setters against a recording device and compares the text of the
 * calls that reach it. Calls() returns the log and empties it, so each comparison covers only what
 * was sent since the previous read. Most setters stay silent when the value matches the cached
 * one, and InvalidateRenderStateCache() makes the next set go out again. Stencil values can also
 * be stored as pending, in which case they reach the device through ApplyStencilState().
 */
#include "graphics/render_state_cache.h"

#include <gtest/gtest.h>

#include "graphics/cshader_bank.h"
#include "system/recording_device.h"

using Lines = std::vector<std::string>;

class RenderStateCache : public RecordingDeviceTest {};

TEST_F(RenderStateCache, SendsOnlyChangesAndMinusOneForcesTheNextSet) {
  struct Case {
    const char* what;
    void (*set)(int);
    int first, second;
    const char* first_line;
    const char* second_line;
  };
  // Z function and cull mode take zero-based indexes that are sent as one more, so 3 goes out as
  // 4. Z write and stencil reference go out unchanged.
  const Case cases[] = {
      {"z function", SetZFunc, 3, 4, "SetRenderState ZFUNC 4", "SetRenderState ZFUNC 5"},
      {"cull", SetCullMode, 1, 2, "SetRenderState CULLMODE 2", "SetRenderState CULLMODE 3"},
      {"z write", SetZWrite, 1, 0, "SetRenderState ZWRITEENABLE 1", "SetRenderState ZWRITEENABLE 0"},
      {"stencil ref", SetStencilRef, 7, 8, "SetRenderState STENCILREF 7", "SetRenderState STENCILREF 8"},
  };
  for (const Case& c : cases) {
    c.set(c.first);
    EXPECT_EQ(Calls(), (Lines{c.first_line})) << c.what;
    c.set(c.first);
    EXPECT_EQ(Calls(), Lines{}) << c.what << ": the same value is not sent again";
    c.set(c.second);
    EXPECT_EQ(Calls(), (Lines{c.second_line})) << c.what;
    InvalidateRenderStateCache();
    // Repeats the value set just before, so only the invalidation can account for the line being
    // sent.
    c.set(c.second);
    EXPECT_EQ(Calls(), (Lines{c.second_line})) << c.what << ": invalidation forces the next set";
  }
}

TEST_F(RenderStateCache, ZWriteTreatsOnlyOneAsOn) {
  SetZWrite(0);
  // Drops whatever the first set logged, leaving only the effect of the call with 2 to be checked.
  Calls();
  SetZWrite(2);
  EXPECT_EQ(Calls(), Lines{}) << "2 means off, already cached";
  EXPECT_FALSE(IsZWriteEnabled());
}

TEST_F(RenderStateCache, AlphaTestIsAlwaysSentOnTheByteScale) {
  struct Case {
    float ref;
    Lines lines;
  };
  // The reference is scaled by 255, so 4/255 becomes 4 and 1.0 becomes 255. A reference of 0 also
  // switches the test off.
  const Case cases[] = {
      {4.0f / 255.0f, {"SetRenderState ALPHAREF 4", "SetRenderState ALPHATESTENABLE 1", "SetRenderState ALPHAFUNC 5"}},
      {1.0f, {"SetRenderState ALPHAREF 255", "SetRenderState ALPHATESTENABLE 1", "SetRenderState ALPHAFUNC 5"}},
      {0.0f, {"SetRenderState ALPHAREF 0", "SetRenderState ALPHATESTENABLE 0", "SetRenderState ALPHAFUNC 5"}},
  };
  for (const Case& c : cases) {
    // The second pass repeats the same reference and still expects all three lines, because these
    // states bypass the comparison with the cached value.
    for (int twice = 0; twice < 2; ++twice) {
      SetAlphaTest(c.ref);
      EXPECT_EQ(Calls(), c.lines) << c.ref;
    }
    EXPECT_EQ(GetAlphaRefValue(), c.ref);
  }
  // 0.5 * 255 is 127.5 and is sent as 128, so the scaling rounds instead of truncating.
  SetAlphaTest(0.5f);
  Calls();
  // Switching the test off keeps the stored reference and resends it, while DisableAlphaTest()
  // below sets the reference to 0.
  SetAlphaTestEnable(false);
  EXPECT_EQ(Calls(),
            (Lines{"SetRenderState ALPHAREF 128", "SetRenderState ALPHATESTENABLE 0", "SetRenderState ALPHAFUNC 5"}));
  DisableAlphaTest();
  EXPECT_EQ(GetAlphaRefValue(), 0.0f);
}

TEST_F(RenderStateCache, StencilFuncOpsSendsAllSixWhenAnyIndexChanges) {
  // Each argument is an index sent as one more: 7, 0, 0, 1 become 8, 1, 1, 2. Both masks go out
  // with all 32 bits set.
  SetStencilFuncOps(7, 0, 0, 1);
  const Lines all = {"SetRenderState STENCILFUNC 8",          "SetRenderState STENCILFAIL 1",
                     "SetRenderState STENCILZFAIL 1",         "SetRenderState STENCILPASS 2",
                     "SetRenderState STENCILMASK 4294967295", "SetRenderState STENCILWRITEMASK 4294967295"};
  EXPECT_EQ(Calls(), all);
  SetStencilFuncOps(7, 0, 0, 1);
  EXPECT_EQ(Calls(), Lines{});
  // Only the last index differs, yet the whole group is sent; entry 3 is the pass operation, where
  // 2 becomes 3.
  SetStencilFuncOps(7, 0, 0, 2);
  const Lines changed = Calls();
  ASSERT_EQ(changed.size(), 6u);
  EXPECT_EQ(changed[3], "SetRenderState STENCILPASS 3");
  // Pending values reach the device only when applied.
  SetPendingStencilRef(9);
  SetStencilOps(2, 1, 1, 2);
  EXPECT_EQ(Calls(), Lines{});
  ApplyStencilState();
  const Lines applied = Calls();
  // Applying sends the reference first and then the group of six, so the function moves from entry
  // 0 to entry 1.
  ASSERT_EQ(applied.size(), 7u);
  EXPECT_EQ(applied[0], "SetRenderState STENCILREF 9");
  EXPECT_EQ(applied[1], "SetRenderState STENCILFUNC 3");
}

TEST_F(RenderStateCache, TextureBindingIsCachedPerStageWithItsSamplerStates) {
  DeviceTexture* target = GetGameTargetTexture();
  SetTextureCached(target, 0);
  const std::string id = Id(target->texture);
  EXPECT_EQ(Calls(),
            (Lines{"SetSamplerState 0 ADDRESSU 3", "SetSamplerState 0 ADDRESSV 3", "SetSamplerState 0 MAGFILTER 2",
                   "SetSamplerState 0 MINFILTER 2", "SetSamplerState 0 MIPFILTER 0", "SetTexture 0 " + id}));
  SetTextureCached(target, 0);
  EXPECT_EQ(Calls(), Lines{});
  // Another texture with the same sampler indexes only binds.
  DeviceTexture other = *GetGameDepthTexture();
  SetTextureCached(&other, 0);
  EXPECT_EQ(Calls(), (Lines{"SetTexture 0 " + Id(other.texture)}));
  // After invalidation the texture bound before reaches the device again.
  InvalidateRenderStateCache();
  EXPECT_TRUE(SetTextureChecked(0, &other));
  // Five sampler states and the binding: invalidation forgets the sampler values as well as the
  // texture.
  EXPECT_EQ(Calls().size(), 6u);
  // Stages outside 0-7 are refused.
  EXPECT_TRUE(SetTextureChecked(8, target));
  EXPECT_EQ(Calls(), Lines{});
}

TEST_F(RenderStateCache, VertexTexturesUseSamplersAbove256) {
  DeviceTexture* target = GetGameTargetTexture();
  // Vertex sampler 4 is rejected with false, unlike the out-of-range stage in SetTextureChecked().
  EXPECT_FALSE(BindVertexTexture(4, target));
  EXPECT_TRUE(BindVertexTexture(1, target));
  const Lines lines = Calls();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "SetTexture 9 " + Id(target->texture)) << "vertex sampler 1 (device slot 8 + 1)";
  EXPECT_TRUE(BindVertexTexture(1, target));
  EXPECT_EQ(Calls(), Lines{});
}

TEST_F(RenderStateCache, ResetRenderStatesWritesTheDefaults) {
  // Both values differ from the defaults checked below, so the test fails if the reset leaves
  // either one alone. Neither call logs a device line, since the expected list starts with ZFUNC.
  SetBlendSetSelect(0);
  SetShaderVariant(3);
  ResetRenderStates();
  EXPECT_EQ(Calls(), (Lines{
                         "SetRenderState ZFUNC 4",
                         "SetRenderState ZWRITEENABLE 1",
                         "SetRenderState COLORWRITEENABLE 15",
                         "SetRenderState CULLMODE 2",
                         "SetRenderState ALPHAREF 4",
                         "SetRenderState ALPHATESTENABLE 1",
                         "SetRenderState ALPHAFUNC 5",
                         "SetRenderState ALPHABLENDENABLE 1",
                         "SetRenderState ZENABLE 1",
                         "SetViewport 0 0 960 544 0 1",
                     }));
  EXPECT_EQ(GetShaderVariant(), 0);
  EXPECT_EQ(GetBlendSetSelect(), 1);
  const gfx::Rect clip = GetClipRect();
  EXPECT_EQ(clip.right, 960);
  EXPECT_EQ(clip.bottom, 544);
  // The pending stencil state is stored, not sent, until applied.
  ApplyStencilState();
  const Lines applied = Calls();
  ASSERT_EQ(applied.size(), 7u);
  EXPECT_EQ(applied[0], "SetRenderState STENCILREF 0");
  // The pass operation is entry 4 here because the reference takes entry 0.
  EXPECT_EQ(applied[4], "SetRenderState STENCILPASS 2");
}

TEST_F(RenderStateCache, ScissorAndViewport) {
  SetScissorRect(0, 0, 960, 544);
  EXPECT_EQ(Calls(), (Lines{"SetRenderState SCISSORTESTENABLE 1", "SetScissorRect 0 0 960 544"}));
  ApplyScissorRect(nullptr);
  EXPECT_EQ(Calls(), Lines{});
  // Fractions are cut off, not rounded: 10.7 becomes 10 and 100.9 becomes 100. The depth range is
  // sent as 0 to 1.
  SetViewportF(10.7f, 0.2f, 100.9f, 50.5f);
  EXPECT_EQ(Calls(), (Lines{"SetViewport 10 0 100 50 0 1"}));
}
