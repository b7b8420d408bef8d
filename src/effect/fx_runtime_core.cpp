/*
 * Owns the single render context, the shader-pack holder and the frame statistics as process-wide
 * state. FxStartRenderer builds the context and FxStopRenderer destroys it, while the counting
 * functions add up draw results until a reset.
 */
#include "effect/fx_runtime_core.h"

#include <cstring>

#include "base/log.h"
#include "effect/fx_render.h"
#include "effect/fx_services.h"

namespace {
FxShaderPackHolder g_pack{};
FxRenderContext* g_context = nullptr;
FxFrameStats g_stats{};
}  // namespace

FxShaderPackHolder* FxGetShaderPackHolder() { return &g_pack; }

bool FxStartRenderer(gfx::Device* device) {
  // A trial allocation that finds a missing or exhausted heap before any existing context is torn
  // down.
  void* probe = FxHeapAlloc(8, 4);
  if (!probe) {
    LOG_ERROR("effect", "runtime start refused: heap 0 gives no memory");
    return false;
  }
  FxHeapFree(probe);
  // A repeated start replaces the old context; on a first start the pointer is null, which the
  // destroy accepts.
  FxStopRenderer();
  g_context = FxCreateRenderContext(&FxGetAllocator());
  if (!g_context) {
    LOG_ERROR("effect", "runtime start refused: no memory for the render context");
    return false;
  }
  if (!FxRenderContextAttach(g_context, device)) {
    LOG_ERROR("effect", "runtime start refused: no device");
    FxStopRenderer();
    return false;
  }
  return true;
}

void FxStopRenderer() {
  FxDestroyRenderContext(g_context);
  g_context = nullptr;
}

FxRenderContext* FxGetRenderContext() { return g_context; }

FxFrameStats* FxGetFrameStats() {
  g_stats.buffer_bytes = FxRenderContextBufferBytes(g_context);
  g_stats.index_bytes = FxRenderContextIndexBytes(g_context);
  return &g_stats;
}

void FxResetFrameStats() { g_stats = FxFrameStats{}; }

// Sums wrap modulo 2^32 unless they are reset.
void FxCountDraw(std::uint32_t count, std::uint32_t textures, std::uint32_t programs) {
  g_stats.draw_sums[0] += count;
  g_stats.draw_sums[1] += textures;
  g_stats.draw_sums[2] += programs;
  ++g_stats.draw_calls;
}

void FxCountGpuElements(std::uint32_t count) { g_stats.update[3] += count; }

// Clears only the draw side; the other six update words keep their values.
void FxResetDrawCounters() {
  g_stats.update[3] = 0;
  std::memset(g_stats.draw_sums, 0, sizeof g_stats.draw_sums);
  g_stats.draw_calls = 0;
}
