#pragma once
// GPU element passes: the particles of a type-5 node live in two pairs of
// floating-point render targets (map 1: position and age, map 2: velocity and
// life, one texel per element) and a third pair that keeps their first state.
// Each draw advances every texel into the other pair with a pixel program and
// then draws the elements as point sprites whose vertex program reads the
// maps. One shared state (programs, declaration, noise and white textures)
// serves every pass; each type-5 node of an instance owns one pass object.
#include <cstdint>

#include "effect/fx_services.h"

namespace gfx {
class Device;
class Surface;
class Texture;
class VertexBuffer;
}  // namespace gfx

struct FxRenderContext;
struct FxReplayFrame;
struct FxType5Block;
struct FxRecordFields;

// The payload of a kind-6 resource item: what the node's pass is made from.
struct FxGpuPassRequest {
  const std::uint8_t* record;  // the type-5 node record
  const std::uint8_t* blob;    // the relocated effect data holding it (curve keys, pattern entries)
  std::uint32_t blob_size;
  const void* emission_model;  // the model of emission shape 4, or null
  const void* target_model;    // the model of target shape 4, or null
  void* resource;              // out: the FxGpuElementPass, or null
};

struct FxGpuTargetSet {
  gfx::Texture* map[2];  // map 1 (position, age), map 2 (velocity, life)
  gfx::Surface* surface[2];
};

struct FxGpuElementPass {
  FxRingLink link;  // in the process-wide list
  gfx::Device* device;
  std::uint32_t count;  // elements
  std::uint32_t side;   // the maps are side x side texels
  std::uint32_t read_set;
  FxGpuTargetSet sets[3];  // 0 and 1 alternate; 2 keeps the first state
  gfx::VertexBuffer* vertices;
  gfx::Texture* alpha_curve;
  gfx::Texture* uv_pattern;
  gfx::Texture* shape_map;  // released after the first pass
  gfx::Texture* shape_normals;
  std::uint32_t uv_frames;
  float uv_duration;
  std::uint8_t initialised;
};

// Field offsets of the type-5 record the pass reads.
enum FxGpuPassField : std::uint32_t {
  kFxGpuColourBase = 104,
  kFxGpuColourRange = 120,
  kFxGpuLoop = 137,
  kFxGpuVelocityFromNormal = 139,
  kFxGpuOneColourFactor = 140,
  kFxGpuAlphaTest = 141,
  kFxGpuDepthWrite = 142,
  kFxGpuDelayBase = 152,
  kFxGpuDelayRange = 156,
  kFxGpuLifeBase = 160,
  kFxGpuLifeRange = 164,
  kFxGpuCount = 172,
  kFxGpuSpread = 176,
  kFxGpuUvDuration = 180,
  kFxGpuUvFramesPerCell = 184,
  kFxGpuAlphaInherit = 196,
  kFxGpuColourInherit = 200,
  kFxGpuShapeParams = 204,
  kFxGpuDrag = 224,
  kFxGpuTurbulenceStart = 228,
  kFxGpuTurbulenceStrength = 232,
  kFxGpuTurbulencePeriod = 236,
  kFxGpuSizeBase = 240,
  kFxGpuSizeRange = 244,
  kFxGpuAlpha = 248,
  kFxGpuAlphaReference = 252,
  kFxGpuTargetParams = 256,
  kFxGpuAttractStart = 276,
  kFxGpuAttractEnd = 280,
  kFxGpuSpace = 304,
  kFxGpuShape = 316,
  kFxGpuModelPick = 320,
  kFxGpuShapeSize = 324,
  kFxGpuPosition = 348,
  kFxGpuPositionRange = 360,
  kFxGpuVelocity = 372,
  kFxGpuVelocityRange = 384,
  kFxGpuGravity = 396,
  kFxGpuTargetSize = 408,
  kFxGpuBlend = 444,
  kFxGpuAlphaFromCurve = 448,
  kFxGpuAlphaCurve = 456,
  kFxGpuAlphaFunction = 472,
  kFxGpuDepthFunction = 476,
  kFxGpuFilter = 480,
  kFxGpuUvFromPattern = 484,
  kFxGpuUvGrid = 488,
  kFxGpuPatternCount = 498,  // s16
  kFxGpuPatternFrames = 500,
  kFxGpuPatternEntries = 504,  // slot: {repeat count, u, v, width, height} each
  kFxGpuTargetShape = 512,
  kFxGpuRecordEnd = 516,
};
inline constexpr std::uint32_t kFxGpuPatternEntryBytes = 20;
// The pattern is one texture row: frames past this are refused on open (a
// count from data would otherwise size the row and its fill).
inline constexpr std::uint32_t kFxGpuMaxPatternFrames = 4096;

// The named fields of the type-5 record (for the effect-data writer) and the
// open check of its UV pattern.
extern const FxRecordFields kFxGpuPassFields;

// The texels of a pattern: the entries' rectangles, each repeated by its
// repeat count, when that makes exactly `frames` texels; false otherwise
// (also for entries outside the blob). `out` (4 floats a texel, may be null)
// receives them.
bool FxGpuPatternTexels(const std::uint8_t* blob, std::uint32_t blob_size, const std::uint8_t* record, float* out);

// Sets up the shared state when it is not ready (false when that fails: no
// pack, fewer than four targets or textures), then makes, sets up and lists
// the request's pass object; false, leaving the request empty, when that fails.
bool FxCreateGpuElementPass(FxRenderContext* render, FxGpuPassRequest* request);
// Releases the request's pass (device objects, list, memory); nothing for an
// empty request or a pass no longer listed.
void FxReleaseGpuElementPass(FxGpuPassRequest* request);
// Releases every listed pass and the shared state (first step of the shutdown).
void FxReleaseAllGpuElementPasses();
// The initialise (first time), update (when the node was updated or
// restarted) and draw passes of the block's pass; the view and projection are
// row-vector matrices by rows. Nothing without a pass. The caller resets the
// render context afterwards.
void FxRunGpuElementPass(FxType5Block* block, const float* view, const float* projection);
// A GPU element pass of a replay: runs the block's pass with the scene's view
// and projection, adds its elements to the GPU-pass word of the frame
// statistics, and resets the render context, whose applied states the pass
// changed behind its back.
void FxReplayGpuElementPass(FxType5Block* block, const FxReplayFrame& frame);
// The pass's element count (0 without one).
std::uint32_t FxGpuElementPassCount(const FxType5Block* block);
// Listed pass objects (tests).
std::uint32_t FxGpuElementPassesListed();
