#pragma once
// Element loops: once per draw pass, a drawn node turns its live elements into
// vertices in the pass's shared vertex buffer and appends one draw request.
// For each element the loop runs the node's apply program on an apply
// context, then the kind's draw-record builder. Three variants draw the
// elements in live order (plain), in ascending view depth (sorted), or one
// element per call for the global per-element order (single); each exists
// for spawned nodes (parents are group elements, with a colour) and built
// nodes (parents are transform blocks, white). A loop writes nothing and adds
// no request when the node's vertices do not fit the room left.
#include <cstdint>

#include "effect/fx_passes.h"
#include "effect/fx_shader_pack.h"
#include "effect/machinery/fx_program.h"

// What the update pass keeps per element.
struct FxElementRecord {
  std::int32_t life;  // ticks of 1/10000 s
  std::int32_t age;
  std::uint8_t hold;
  std::uint8_t loop;
  float position[3];  // world position after the last update
  std::uint8_t* stream;
};

// A parent's transform as its children read it.
struct FxParentTransformBlock {
  float scale[3];
  float rotation[4];  // quaternion x, y, z, w; all zero is the identity
  float translate[3];
  float basis[9];  // rows
};
// A group element's block: its transform, then its colour and alpha.
struct FxParentColourBlock {
  FxParentTransformBlock transform;
  float colour[4];
};

// One parent slot of a node: its parent and the run of live elements the
// update pass left in the live index array this frame.
struct FxParentSlot {
  const void* parent;  // FxParentColourBlock (spawned) or FxParentTransformBlock (built)
  std::uint32_t live;
  std::uint32_t first;  // the slot's element block [first, end)
  std::uint32_t end;
};

// The basis a node's elements read their parent through (see FxSelectParentBasis).
using FxParentBasisFn = const float* (*)(float scratch[9], float instance_scale, const float* scale,
                                         const float* rotation, const float* basis);
const float* FxParentBasisOwn(float scratch[9], float s, const float* scale, const float* rotation, const float* basis);
const float* FxParentBasisScale(float scratch[9], float s, const float* scale, const float* rotation,
                                const float* basis);
const float* FxParentBasisUniform(float scratch[9], float s, const float* scale, const float* rotation,
                                  const float* basis);
const float* FxParentBasisRotation(float scratch[9], float s, const float* scale, const float* rotation,
                                   const float* basis);
// (rotation, scale) inherit words: (0, 0) uniform, (0, 1) scale, (1, 0) rotation, else own.
FxParentBasisFn FxSelectParentBasis(std::uint32_t inherit_rotation, std::uint32_t inherit_scale);

// One draw pass of one instance.
struct FxDrawPass {
  std::uint32_t command_word;         // copied into every request
  FxDrawRequest* commands;            // the cursor; null: nothing is drawn
  const FxDrawRequest* commands_end;  // the counted end of the request array
  std::uint8_t* vertices;             // null: no vertex output
  std::uint32_t capacity;             // bytes
  std::uint32_t used;                 // bytes written this pass
  const float* view;                  // 16 floats, rows
  float camera[16];                   // the camera's world matrix (the view's inverse), rows
  float reference_point[3];
  float instance_scale[3];
  std::uint32_t buffer_index;
  std::uint32_t element_index;  // the element a single-element loop draws
};

struct FxDrawNode;
struct FxStripState;
using FxElementLoop = void (*)(FxDrawPass* pass, FxDrawNode* node);
// Writes one element's vertices at `out`; answers the address after them.
using FxDrawBuilder = std::uint8_t* (*)(FxApplyContext* context, std::uint8_t* out, std::uint32_t stride);

// A drawn node as its loop reads it.
struct FxDrawNode {
  FxDrawBuilder builder;
  FxParentBasisFn parent_basis;
  FxHandlerProgram* programs[3];
  FxMaterial material;
  std::uint32_t vertices_per_element;
  const std::uint8_t* blob;
  const std::uint8_t* record;  // null: an empty node
  FxParentSlot* slots;
  FxElementRecord* elements;
  std::int32_t* live;        // live element indices, slot by slot
  float* depth_keys;         // sorted nodes: one per element
  std::int32_t* sort_index;  // sorted nodes: as long as `live`
  std::uint32_t slot_capacity;
  std::uint32_t element_capacity;
  std::int32_t slots_in_use;
  std::uint32_t live_count;
  FxElementLoop loop;
  FxProgramRequest* shader;  // the node's program request
  FxStripState* strips;      // strips only: their timers, streams and programs
  void* extra;               // the kind's own draw state (meshes: FxModelWorkBlock); null draws nothing
  std::uint8_t finished;
};

// Sorts the first `count` indices so their keys ascend (the runtime's comb
// sort, fx_comb_sort.h). Equal keys are never exchanged.
void FxCombSortIndices(std::int32_t* indices, std::uint32_t count, const float* keys);

// The slot an element belongs to: element / (capacity / slots), 0 when the
// capacity is below the slot count, never past the last slot.
std::uint32_t FxElementSlot(std::uint32_t element, std::uint32_t element_capacity, std::uint32_t slot_capacity);

// The loops of the quad and point kinds (B, C, D), spawned and built.
void FxElementLoopBSpawnPlain(FxDrawPass* pass, FxDrawNode* node);
void FxElementLoopBSpawnSorted(FxDrawPass* pass, FxDrawNode* node);
void FxElementLoopBSpawnSingle(FxDrawPass* pass, FxDrawNode* node);
void FxElementLoopBBuildPlain(FxDrawPass* pass, FxDrawNode* node);
void FxElementLoopBBuildSorted(FxDrawPass* pass, FxDrawNode* node);
void FxElementLoopBBuildSingle(FxDrawPass* pass, FxDrawNode* node);
void FxElementLoopCSpawnPlain(FxDrawPass* pass, FxDrawNode* node);
void FxElementLoopCSpawnSorted(FxDrawPass* pass, FxDrawNode* node);
void FxElementLoopCSpawnSingle(FxDrawPass* pass, FxDrawNode* node);
void FxElementLoopCBuildPlain(FxDrawPass* pass, FxDrawNode* node);
void FxElementLoopCBuildSorted(FxDrawPass* pass, FxDrawNode* node);
void FxElementLoopCBuildSingle(FxDrawPass* pass, FxDrawNode* node);
void FxElementLoopDSpawnPlain(FxDrawPass* pass, FxDrawNode* node);
void FxElementLoopDSpawnSorted(FxDrawPass* pass, FxDrawNode* node);
void FxElementLoopDSpawnSingle(FxDrawPass* pass, FxDrawNode* node);
void FxElementLoopDBuildPlain(FxDrawPass* pass, FxDrawNode* node);
void FxElementLoopDBuildSorted(FxDrawPass* pass, FxDrawNode* node);
void FxElementLoopDBuildSingle(FxDrawPass* pass, FxDrawNode* node);

// The loop of a node: single-element when the per-element flag is set, else
// sorted when the record's sorted byte is set, else plain (also without a record).
FxElementLoop FxSelectSpawnElementLoopB(const FxDrawNode* node, std::uint8_t per_element);
FxElementLoop FxSelectBuildElementLoopB(const FxDrawNode* node, std::uint8_t per_element);
FxElementLoop FxSelectSpawnElementLoopC(const FxDrawNode* node, std::uint8_t per_element);
FxElementLoop FxSelectBuildElementLoopC(const FxDrawNode* node, std::uint8_t per_element);
FxElementLoop FxSelectSpawnElementLoopD(const FxDrawNode* node, std::uint8_t per_element);
FxElementLoop FxSelectBuildElementLoopD(const FxDrawNode* node, std::uint8_t per_element);

// The view depth key of a position: x M[2] + y M[6] + z M[10] - M[14].
float FxViewDepthKey(const float* view, const float position[3]);
