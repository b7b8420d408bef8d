#pragma once
// The runtime's side of an instance: the block behind the host's handle, and
// the recording of its draw into one of its render buffers.
#include <cstdint>

#include "core/math.h"
#include "effect/fx_parse.h"
#include "effect/fx_runtime.h"
#include "effect/fx_services.h"

struct FxCacheNode;

struct FxInstanceInternal {
  // Which copy of the dynamic vertex buffer the next recording writes; the
  // replay reads the other.
  std::uint32_t parity;
  char name[128];
  FxRingLink link;  // in the runtime's instance list
  FxParseContext parse;
  Mat44 host_matrix;        // the last placement matrix the host gave, as given
  FxCacheNode* cache_node;  // the effect-data node this instance took; null for caller data
  float placement[16];      // rows 0-2 the unit axes, row 3 the position
  float scale[3];
};

// The runtime's instances, newest first.
FxRingLink* FxInstanceList();

// Records the instance into the render buffer of the swap flag (buffer 0
// without the threaded option), writing vertex copy [parity]. A missing view
// or projection counts as the identity.
void FxRecordInstanceDraw(FxInstanceInternal* instance, const float* view, const float* projection);

// The per-instance constants of a draw: the vertex block of kFxVertexRegisters
// and the pixel block of kFxPixelRegisters registers (pixel c1 first).
void FxFillInstanceConstants(const FxInstance* handle, const FxSceneParams* scene, float* vertex_block,
                             float* pixel_block);
