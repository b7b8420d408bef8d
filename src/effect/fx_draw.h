#pragma once
// Draw submission of the effect renderer: materials become requested draw
// states, the applier sends the device only what differs from the state it
// applied last, and the replays of element and mesh passes fill the pass
// constants and issue the draws. Also the comb sorts of the draw order.
#include <cstdint>

#include "effect/fx_passes.h"

namespace gfx {
class Device;
}
struct FxRenderContext;
struct FxSceneParams;
struct FxGpuBuffer;
struct FxGpuIndexBuffer;
struct FxGpuProgram;

// What one apply and draw sent: vertices (or indices) drawn, textures bound,
// programs bound.
struct FxDrawResult {
  std::uint32_t count;
  std::uint32_t textures;
  std::uint32_t programs;
};

// Sends the requested state of the context, field by field where it differs
// from the applied one (all of it when the applied state is not valid).
// False, with nothing sent, when no draw may follow: no vertices, no vertex
// buffer or no program.
bool FxApplyDrawState(gfx::Device* device, FxRenderContext* context, FxDrawResult* result);
// Apply, then draw the requested primitive; `result` (may be null) receives
// what was sent, zeros when the apply failed. Nothing without a device.
void FxDrawCurrent(FxRenderContext* context, FxDrawResult* result);
void FxDrawCurrentIndexed(FxRenderContext* context, FxDrawResult* result);

// Device states of a material's codes, sent as they are: blend mode 0-6
// (others off), depth test 0 off or function + 1, alpha test 0 off or
// function + 1 with its reference. Passes that set the device themselves use
// them.
void FxApplyBlendMode(gfx::Device* device, std::uint32_t mode);
void FxApplyDepthFunction(gfx::Device* device, std::uint32_t mode);
void FxApplyAlphaTest(gfx::Device* device, std::uint32_t mode, float reference);

// Pixel c0 for an alpha test code 0-6 and reference.
void FxAlphaTestVector(std::uint32_t code, float reference, float out[4]);
// ALPHAREF for a reference: (reference x 255) truncated toward zero, modulo 256.
std::uint32_t FxAlphaReferenceByte(float reference);

// The material's render states into the requested state: blend, depth test
// (function + 1), depth write, solid fill, cull, alpha test.
void FxRequestMaterialStates(FxRenderContext* context, const FxMaterial* material);

// Binds a texture binding to a stage of the requested state. A stage whose
// texture is missing (no binding or holder, nothing acquired, a reserved name
// other than "backbuffer0", no back-buffer texture or no copy of it from the
// host) is unbound.
void FxBindPassTexture(FxRenderContext* context, const FxSceneParams* scene, const FxTextureBinding* binding,
                       int stage);

// Pixel c3 (fog band) and c8-c10 (specular, soft parameters, distortion mid)
// of the 10-register pixel block (c1 at block row 0).
void FxPassDepthParams(const FxSceneParams* scene, const FxMaterial* material, float* pixel_block);

// What a replay reads of the instance and the frame.
struct FxReplayFrame {
  FxRenderContext* context;
  const FxSceneParams* scene;
  std::uint32_t parity;  // the instance's vertex-copy parity; replay reads the other copy
};

// One element record of a mesh pass.
struct FxMeshElement {
  float world[16];  // row-vector matrix, rows
  float colour[4];
  float registers[5][4];  // UV offsets, layer-1 UV matrix, layer-2 UV matrix, layer-1 colour, layer-2 colour
};

// The block a mesh node's draw request carries.
struct FxMeshPass {
  const void* model;  // FxModelData
  const FxMaterial* material;
  FxGpuBuffer** const* vertex_buffers;      // per mesh: the resource slot, or null
  FxGpuIndexBuffer** const* index_buffers;  // per mesh
  const FxMeshElement* elements;
  const std::uint32_t* order;  // element indices in draw order
  std::uint32_t element_count;
  FxGpuProgram** const* programs;       // per mesh
  const FxMaterial* parameters;         // the material whose parameter block the pixel constants take
  const float* falloff;                 // {exponent, colour 1 (4), colour 2 (4)} or null
  const FxTextureBinding* bindings[2];  // per mesh, layers 1 and 2
  std::uint32_t element_capacity;       // records `elements` holds; 0: element_count
};

// The 26-register vertex block and the 10-register pixel block of the pass
// are filled per draw and sent with it.
void FxReplayElementPass(const FxElementPass* pass, const FxReplayFrame& frame, float* vertex_block,
                         float* pixel_block);
// Draws each mesh with a program for every element in the pass's order; a mesh
// without a program is skipped, the meshes after it still drawn.
void FxReplayMeshPass(const FxMeshPass* pass, const FxReplayFrame& frame, float* vertex_block, float* pixel_block);

// Comb sorts of an index array, in place.
// By request sort key ascending; keys within 0.001 order by index.
void FxSortDrawRequests(std::uint32_t* order, std::uint32_t count, const FxDrawRequest* requests);
// By key 1 ascending, exactly.
void FxSortEntriesByKey(std::uint32_t* order, std::uint32_t count, const FxSortEntry* entries);
// By key 1; within 0.001 by key 2; within 0.001 by index.
void FxSortEntriesByTwoKeys(std::uint32_t* order, std::uint32_t count, const FxSortEntry* entries);
