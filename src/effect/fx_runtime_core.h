#pragma once
// The runtime's process-wide renderer state behind the host interface: the
// render context made at start-up, the shader-pack holder whose address the
// host's init hook answers, and the frame statistics.
#include <cstdint>

struct FxRenderContext;
struct FxTechniqueRow;
namespace gfx {
class Device;
}

// Filled by the effect shader pack's install (fx_shader_pack.h); empty until
// then. Its address is never 0, so the host can always answer it.
struct FxShaderPackHolder {
  const void* pack;                // the vertex-program section; null while empty
  std::uint32_t size;              // its byte length
  const std::uint8_t* section[3];  // vertex, pixel and extra program sections
  const FxTechniqueRow* techniques;
  const char* gpu_pass[5];  // the GPU element pass's programs
  std::uint32_t gpu_pass_size[5];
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
// One replayed draw: its three result words go to the draw sums and the draw
// count rises by one.
void FxCountDraw(std::uint32_t count, std::uint32_t textures, std::uint32_t programs);
// The elements of a GPU element pass drawn: they go to the GPU-pass word.
void FxCountGpuElements(std::uint32_t count);
// The GPU-pass word (the fourth update word), the draw sums and the draw count.
void FxResetDrawCounters();

// The threaded option's swap flag and whether the runtime runs with it.
std::uint32_t FxGetSwapFlag();
bool FxIsThreaded();
