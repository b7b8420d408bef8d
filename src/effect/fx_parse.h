#pragma once
// The parse context through which an instance holds its opened effect data:
// the walk over the name tables of the effect and of every effect it nests,
// the reference list (models and nested effects, resolved through the caches)
// and the resource list (buffers, textures, programs, GPU element passes,
// made through the render context).
#include <cstddef>
#include <cstdint>

#include "effect/fx_passes.h"
#include "effect/fx_services.h"

struct FxCacheNode;
struct FxRenderContext;
struct FxGpuBuffer;
struct FxGpuIndexBuffer;
struct FxGpuTextureRef;
struct FxGpuProgram;

enum FxResourceKind : std::uint32_t {
  kFxResourceVertexBuffer = 0,
  kFxResourceIndexBuffer = 1,
  kFxResourceTexture = 2,
  kFxResourceModel = 3,
  kFxResourceEffect = 4,
  kFxResourceProgram = 5,
  kFxResourceGpuPass = 6,
};

// Deepest nesting of effects the walk follows (the top effect is depth 0).
inline constexpr int kFxMaxNestingDepth = 16;

struct FxResourceItem {
  FxRingLink link;  // in the reference or the resource list
  std::uint32_t kind;
  void* payload;
  std::uint32_t key;  // FxHashName of the payload's name; 0 for unnamed kinds
};

struct FxVertexPayload {
  std::uint32_t size;
  const void* bytes;  // null: a dynamic pair of `size` bytes
  FxGpuBuffer* resource;
};
struct FxIndexPayload {
  std::uint32_t count;
  std::uint32_t width;  // 2 or 4
  const void* indices;
  FxGpuIndexBuffer* resource;
};
struct FxTexturePayload {
  const void* name;  // in the blob's width, after a leading at sign
  FxGpuTextureRef* resource;
  std::uint8_t reserved;   // named with a leading at sign: bound by name, never acquired
  std::uint8_t host_byte;  // handed to the host
  std::uint8_t width;      // 1 or 2 bytes per character
};
// Kinds 3 (models) and 4 (nested effects).
struct FxDataPayload {
  const void* name;  // in the blob's width
  void* data;
  std::uint32_t size;
  FxCacheNode* node;
  std::uint8_t width;
  std::uint8_t refused;  // not resolved again (failed check, cycle)
};
// Kind 5 carries an FxProgramRequest (fx_shader_pack.h), which makes the
// node's shader program; kind 6 an FxGpuPassRequest (fx_gpu_pass.h), which
// makes the node's GPU element pass.

// One array of references: a header, then the items, then their payloads.
struct FxReferenceArray {
  FxResourceItem* items;
  std::uint32_t count;
};

struct FxReferenceLevel {
  FxReferenceArray* textures;
  FxReferenceArray* models;
  FxReferenceArray* nested;
  FxReferenceLevel* children;  // one per nested reference
  FxReferenceLevel* parent;
  void* blob;
  std::uint32_t size;
  int depth;
  std::uint8_t built;
};

// The root of an instance tree: its node table (filled by the tree build) and
// the two list heads.
struct FxInstanceRoot {
  void* node_table;
  std::uint32_t node_count;
  FxRingLink references;
  FxRingLink resources;
};

struct FxParseContext {
  FxInstanceRoot* root;
  FxReferenceLevel top;
  void* node_block;
  FxResourceItem* vertex_item;
  FxRingLink* references;  // kinds 3 and 4
  FxRingLink* resources;   // kinds 0, 1, 2, 5 and 6
  FxPassBuffer buffers[2];
  const char* name;
};

// Fills the context; on failure (no blob, a blob refused by its check, no
// memory for the root) its top level keeps no blob. A blob is checked on every
// open and relocated on the first.
FxParseContext* FxOpenEffectData(FxParseContext* context, void* blob, std::size_t size, const char* name);
bool FxIsOpen(const FxParseContext* context);
// Frees all that opening and building allocated (not the blob).
void FxCloseEffectData(FxParseContext* context);
// Adds the next depth of model and nested references to the reference list;
// answers how many (0 when the walk is complete).
int FxNextReferenceList(FxParseContext* context);
// Resolves every unresolved model and nested-effect item through the caches.
void FxResolveDataReferences(FxParseContext* context);
// Gives back one cache reference for every resolved model and nested item.
void FxReleaseDataReferences(FxParseContext* context);

// A work area the tree build carves from.
struct FxWorkArea {
  std::uint8_t* cursor;
  std::size_t remaining;
};
// Bytes of the texture arrays of a level and its child levels.
std::size_t FxTextureReferenceBytes(const FxReferenceLevel* level);
// Builds those arrays from `area` and links their items into the resource
// list; false when the area is too small.
bool FxBuildTextureReferences(FxRingLink* resources, FxReferenceLevel* level, FxWorkArea* area);

// Links a caller-made item (kinds 0, 1, 5, 6 come from the node kinds).
void FxAddResourceItem(FxRingLink* list, FxResourceItem* item, std::uint32_t kind, void* payload);

// Creates and releases the GPU side of the resource list.
void FxCreateGpuResources(FxRenderContext* render, FxRingLink* resources);
void FxReleaseGpuResources(FxRenderContext* render, FxRingLink* resources);

FxRingLink* FxGetReferenceList(FxParseContext* context);
FxRingLink* FxGetResourceList(FxParseContext* context);
