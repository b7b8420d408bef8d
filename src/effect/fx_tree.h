#pragma once
// The instance tree: the node records of an effect turned into node objects
// carved from one work block. A counting pass sizes the block node by node
// (the node byte table), the build pass carves it in the same order, and the
// per-frame passes (emit, then update), the recording of draw requests, the
// finished test and restart reach every node through six operations bound by
// its record type. Timing is counted in ticks, 10000 per effect time unit.
#include <cstddef>
#include <cstdint>

#include "effect/fx_build_context.h"
#include "effect/fx_parse.h"
#include "effect/fx_passes.h"
#include "effect/machinery/fx_element_loops.h"
#include "effect/machinery/fx_program.h"
#include "effect/machinery/fx_random.h"

inline constexpr std::int32_t kFxTicksPerUnit = 10000;
// Ticks of a time step: the product in single precision, truncated toward zero;
// a step beyond what 32 bits of ticks hold gives the nearest end, NaN gives 0.
inline std::int32_t FxTicks(float t) {
  const float x = t * 10000.0f;
  if (x != x) return 0;
  if (x >= 2147483648.0f) return 0x7FFFFFFF;
  if (x <= -2147483648.0f) return -0x7FFFFFFF - 1;
  return static_cast<std::int32_t>(x);
}
// Pre-warm counts above this cannot be run as one step of ticks; such effects
// are refused when the tree is built.
inline constexpr std::int32_t kFxMaxPrewarm = 0x7FFFFFFF / kFxTicksPerUnit;

struct FxSceneParams;

// The seven live-element counts an update returns, by kind.
enum FxResultWord : int {
  kFxResultKindC = 0,
  kFxResultKindB = 1,
  kFxResultKindD = 2,
  kFxResultGpuPass = 3,
  kFxResultKindG = 4,
  kFxResultKindE = 5,
  kFxResultKindA = 6,
};

struct FxUpdateContext {
  FxParseContext* parse;
  float time_step;
  float size_factor;
  float view[16];
  float camera[16];
  const float* extra;  // null: none
  std::uint8_t stop;
  std::uint8_t paused;
  std::uint32_t results[7];
  FxFrameParams frame;  // what the handler programs read of the frame
};

// What an update hands the tree.
struct FxUpdateRecord {
  float time_step;
  float global_scale;
  const float* placement;  // 16 floats, rows 0-2 the unit axes, row 3 the position; null: keep
  const float* scale;      // 3 floats; null: (1, 1, 1)
  const FxSceneParams* scene;
  const float* camera;  // null: the inverse of the view
  const float* extra;   // null: none
};

// The record context of a recording.
struct FxRecordContext {
  FxDrawPass pass;  // the draw cursor, the vertex copy being written and the view
  FxSortEntry* sort_cursor;
  const FxSortEntry* sort_end;
  FxReferenceLevel* level;
};

// One emission run bound to one owner. The timing words read by mode:
// key mode {loops left, -, period ticks, elapsed ticks in the period, stop}
// and interval mode {burst left, interval left, gap left, emitted, emitted in
// this burst, limit, stop}.
struct FxEmitterCopy {
  std::int32_t loops_left;
  std::int32_t period;
  std::int32_t elapsed;
  std::int32_t burst_left;
  std::int32_t interval_left;
  std::int32_t gap_left;
  std::uint32_t emitted;
  std::int32_t burst_emitted;
  std::uint32_t limit;
  std::uint8_t stop;
  void* owner;  // FxGroupElement below a group node, FxInstanceRoot at the top
  std::int32_t start_delay;
  std::uint32_t live;
  std::int32_t next;
  std::int32_t first;
  std::int32_t end;
  std::uint32_t spawned;
};

struct FxNodeOps;
struct FxNodeEntry {
  const std::uint8_t* record;
  void* node;
  const FxNodeOps* ops;
};
struct FxNodeList {
  FxNodeEntry* entries;
  std::uint32_t count;
};

// The instance root: the stored placement its top-level nodes hang from, the
// clock and the node table.
struct FxTreeRoot {
  FxParentTransformBlock placement;  // scale, rotation (x, y, z, w), position, 3x3
  FxDrawRequest* requests;
  FxSortEntry* sort_entries;
  std::uint32_t* sort_indices;
  std::uint32_t request_capacity;
  const std::uint8_t* blob;
  std::uint32_t blob_size;
  std::int64_t length;   // ticks, 0 endless
  std::int64_t elapsed;  // ticks
  float count_scale;
  float size_factor;
  std::uint8_t stop;
  std::uint8_t prewarm_pending;
  FxNodeList* nodes;
  std::uint64_t passes;  // passes run since the build (pre-warm passes included)
  // What the build left of the two work areas: 0 and 0 when counting and
  // creation agreed.
  std::size_t node_bytes_left;
  std::size_t second_bytes_left;
  // Where the frame point and the record context's reference point come from
  // when the host gives none.
  float position[3];
};

struct FxGroupNode;
struct FxGroupElement {
  FxGroupNode* owner;
  void* parent;  // FxGroupElement, or the FxTreeRoot at the top
  std::int32_t life;
  std::int32_t age;
  std::uint8_t hold;
  std::uint8_t loop;
  float time_offset;
  std::uint8_t* stream;
  FxParentColourBlock block;  // the placement and colour of the last update
  std::uint8_t dead;
  std::uint8_t alive;
  std::uint8_t first_frame;
};

// What the group and draw kinds share: the emission block's offsets.
struct FxEmissionFields;

struct FxGroupNode {
  const std::uint8_t* record;
  const std::uint8_t* blob;
  std::uint32_t blob_size;
  FxNodeList* children;
  FxHandlerProgram* programs[3];
  FxRandom random;
  std::uint8_t nested;
  std::uint8_t identity_placement;  // link modes (0, 1, 1): no parent placement
  std::uint8_t* scratch;
  std::uint32_t state_bytes;
  const void* model;
  const void** modifier_models;
  std::uint32_t modifier_model_count;
  FxEmitterCopy* copies;
  FxGroupElement* elements;
  FxParentBasisFn matrix;
  std::uint32_t copy_count;
  std::uint32_t element_total;
  std::uint32_t live_copies;
  std::uint32_t live_elements;
  std::uint32_t next_copy;
  std::uint8_t finished;
};

struct FxDrawKind;
// A draw node of kinds B, C, D: the loop's view (FxDrawNode) and the core's.
struct FxDrawNodeCore {
  FxDrawNode draw;
  const FxDrawKind* kind;
  FxEmitterCopy* copies;
  FxRandom random;
  std::uint32_t blob_size;
  const void* model;
  const void** modifier_models;
  std::uint32_t modifier_model_count;
  std::uint32_t next_copy;
  std::uint8_t nested;
  std::uint8_t identity_placement;
};

// Type 5: a GPU element pass. It runs, counts its lifetime and records one
// request per draw.
struct FxType5Block {
  const std::uint8_t* record;
  void* gpu_pass;
  float world[16];
  float colour[4];
  float scale;
  float time;
  std::uint8_t updated;
  std::uint8_t restarted;
  const void* texture_block;
  const void* render_state_block;
};
struct FxType5Node {
  const std::uint8_t* record;
  void* owner;
  std::uint8_t nested;
  FxType5Block draw;
  std::uint32_t render_state[4];
  float render_float;
  std::uint8_t render_bytes[3];
  const void* texture_name;
  void* texture_resource;
  std::uint32_t texture_named;
  std::uint32_t texture_word;
  std::uint8_t host_texture;
  void** request_result;
  float since_draw;
  float remaining;
  std::uint8_t finished;
  // Set by the update and the restart; the recording hands them to the draw
  // block, which the GPU pass clears as it consumes them.
  std::uint8_t updated;
  std::uint8_t restarted;
  std::uint8_t disabled;  // the record is too short to play
};

// Type 17: another effect played inside this one.
struct FxNestedEffectNode {
  FxReferenceLevel* level;
  const std::uint8_t* record;
  FxNodeList* children;
  std::uint8_t finished;
};

// The six operations of a node, by slot.
struct FxNodeOps {
  void (*emit)(void* node, const std::uint8_t* record, FxUpdateContext* context);
  void (*update)(void* node, const std::uint8_t* record, FxUpdateContext* context);
  void (*draw)(void* node, const std::uint8_t* record, FxRecordContext* context);
  void (*collect)(void* node, const std::uint8_t* record, FxRecordContext* context);
  void (*restart)(void* node, const std::uint8_t* record);
  bool (*finished)(void* node, const std::uint8_t* record);
};
// The operations of a record type in one family (nested: below a group node);
// null for a type without a node.
const FxNodeOps* FxBindNodeOps(std::uint32_t type, bool nested);

// The node object size of a record type, 0 for a type without a node.
std::size_t FxNodeSize(std::uint32_t type);
inline bool FxIsNodeType(std::uint32_t t) { return t == 0 || (t >= 2 && t <= 7) || t == 17; }

// Counting and creation. A record whose reserve answers -1 is disabled.
std::int32_t FxReserveNode(const std::uint8_t* record, FxBuildContext* build);
bool FxCreateNode(void* node, const std::uint8_t* record, FxBuildContext* build, bool nested);
// Node records below a record (its child list, depth first).
std::uint32_t FxCountSubtreeNodes(const std::uint8_t* blob, std::uint32_t size, const std::uint8_t* record);
// Duration of a record in whole time units, 0 unbounded.
std::uint32_t FxRecordDuration(const std::uint8_t* record, FxBuildContext* build);
// Binds one copy of a node to an owner; resumes it after a stop.
void FxAttachNode(void* node, const std::uint8_t* record, void* owner);
void FxResumeNode(void* node, const std::uint8_t* record);
// Vertex bytes of every element, and of the live elements.
std::uint32_t FxNodeMaxBytes(void* node, const std::uint8_t* record);
std::uint32_t FxNodeFrameBytes(void* node, const std::uint8_t* record);

// Whole tree.
bool FxBuildInstanceTree(bool threaded, FxParseContext* parse);
std::int32_t FxReserveInstanceNodes(const std::uint8_t* root_record, FxBuildContext* build);
bool FxBuildInstanceNodes(FxTreeRoot* root, const std::uint8_t* root_record, FxBuildContext* build);
FxTreeRoot* FxTreeOf(FxParseContext* parse);
void FxUpdateInstanceTree(std::uint32_t results[7], const FxUpdateRecord& record, FxParseContext* parse);
bool FxInstanceTreeFinished(FxParseContext* parse);
void FxRestartInstanceTree(FxParseContext* parse);
void FxStopInstanceTree(FxParseContext* parse);
void FxResumeInstanceTree(FxParseContext* parse);
bool FxIsInstanceTreeStopping(FxParseContext* parse);
bool FxRootFinished(const FxTreeRoot* root);
void FxRootUpdate(FxTreeRoot* root, FxUpdateContext* context);
void FxRootRecord(FxTreeRoot* root, FxRecordContext* context, FxPassBuffer* buffer, FxGpuBuffer* vertex_buffer);
void FxRootSetMatrix(FxTreeRoot* root, const float m[16]);
void FxRootSetScale(FxTreeRoot* root, const float s[3]);
std::uint32_t FxTreeMaxBytes(FxParseContext* parse);

// The most elements (copies times capacity) one node may hold; a node that
// would hold more is built disabled. 0 restores the default.
inline constexpr std::uint32_t kFxDefaultNodeElementLimit = 0x00FFFFFF;
void FxSetNodeElementLimit(std::uint32_t limit);

// Seed counters, one per kind and family (reset for tests).
void FxResetSeedCounters();
