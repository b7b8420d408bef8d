#pragma once
// The runtime's process-wide renderer state behind the host interface: the
// render context made at start-up, the shader-pack holder whose address the
// host's init hook answers, and the frame statistics.
#include <cstdint>

struct FxRenderContext;
namespace gfx {
class Device;
}

// Filled by the effect shader pack; empty until then. Its address is never 0,
// so the host can always answer it.
struct FxShaderPackHolder {
  const void* pack;
  std::uint32_t size;
};
FxShaderPackHolder* FxGetShaderPackHolder();

// The start-up steps the renderer needs, in order: heap 0 must give 8 bytes,
// the allocator, the render context, the device. False when a step fails;
// what was made by then is undone.
bool FxStartRenderer(gfx::Device* device);
// Destroys the render context and every GPU object still in it.
void FxStopRenderer();
// Null before FxStartRenderer and after FxStopRenderer.
FxRenderContext* FxGetRenderContext();

// The thirteen statistics words: the last update's seven words, the three draw
// sums, the buffer and index byte sums of the render context, the draw count.
struct FxFrameStats {
  std::uint32_t update[7];
  std::uint32_t draw_sums[3];
  std::uint32_t buffer_bytes;
  std::uint32_t index_bytes;
  std::uint32_t draw_calls;
};
static_assert(sizeof(FxFrameStats) == 13 * 4);
// Fills the two render-context sums before answering.
FxFrameStats* FxGetFrameStats();
void FxResetFrameStats();
// The GPU-pass word (the fourth update word), the draw sums and the draw count.
void FxResetDrawCounters();
