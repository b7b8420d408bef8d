#pragma once
// Element loops of the strips. Every parent slot of a strip node whose run
// holds at least two live points is one strip: its points, oldest first, each
// give a vertex pair (plus and minus edge), and all strips of the node are
// joined into one triangle strip by repeated vertices, drawn by one
// never-merged request. Before its points each strip runs the node's strip
// apply program on the slot's own stream, which sets the texture-layer words
// every point of that strip shares.
//
// The plain loop writes the pairs as they come; the segmented loop (joint
// angle above 0) keeps the last four pairs in a window and lets the kind's
// segment builder insert smoothing pairs where the strip bends. Both check
// the room for everything they can write before writing anything: a node that
// does not fit is left out of the pass.
#include <cstdint>

#include "effect/machinery/fx_element_loops.h"
#include "effect/machinery/fx_program.h"

// What each slot of a strip node keeps beside its points: the strip's
// texture timer and the stream of its strip programs.
struct FxStripSlot {
  std::int32_t period;  // ticks, at least 1
  std::int32_t age;     // ticks
  std::uint8_t hold;
  std::uint8_t loop;  // 1 once the strip has started
  std::uint8_t* stream;
};

// The window of the segmented loop: four vertex pairs, slot 2p holding pair
// p's plus-edge vertex and 2p + 1 its minus-edge vertex.
inline constexpr int kFxStripWindowSlots = 8;
inline constexpr std::uint32_t kFxStripMaxStride = 100;

// Writes point k's pair into the window and what is ready to the output;
// answers the window slot of the pair (the strip's last pair so far).
using FxStripSegmentBuilder = std::uint8_t* (*)(FxApplyContext* context, float joint, std::uint8_t** window_cursor,
                                                std::uint8_t** out, std::uint8_t* const window[kFxStripWindowSlots],
                                                std::uint32_t k, std::uint32_t stride, bool first_point);
// Writes the rest of a strip after its last point.
using FxStripFinisher = void (*)(float joint, const std::uint8_t* last, std::uint8_t** out,
                                 std::uint8_t* const window[kFxStripWindowSlots], std::uint32_t textures,
                                 std::uint32_t stride);

struct FxStripState {
  FxHandlerProgram* programs[3];  // strip birth, update and apply programs (null: none)
  FxStripSlot* slots;             // one per parent slot
  std::uint32_t slot_count;
  FxDrawBuilder head;      // the leading join vertex (plus edge)
  FxDrawBuilder head_alt;  // the trailing join vertex (minus edge)
  FxStripSegmentBuilder segment;
  FxStripFinisher finish;
  std::uint32_t textures;  // texture layers the vertices carry
  float joint;             // degrees; above 0 the strips are smoothed
};

// Vertices the segmented loop may write at most for strips of `points`
// points: two per point, up to 198 inserted per segment, two per join.
std::uint64_t FxStripWorstCase(std::uint64_t strips, std::uint64_t points, std::uint64_t segments);

void FxElementLoopESpawnPlain(FxDrawPass* pass, FxDrawNode* node);
void FxElementLoopEBuildPlain(FxDrawPass* pass, FxDrawNode* node);
void FxElementLoopESpawnSegmented(FxDrawPass* pass, FxDrawNode* node);
void FxElementLoopEBuildSegmented(FxDrawPass* pass, FxDrawNode* node);

// The segmented loop when the record's joint angle is above
// 0, else the plain loop; the per-element flag is ignored (a strip node is
// always drawn whole).
FxElementLoop FxSelectSpawnElementLoopE(const FxDrawNode* node, std::uint8_t per_element);
FxElementLoop FxSelectBuildElementLoopE(const FxDrawNode* node, std::uint8_t per_element);
