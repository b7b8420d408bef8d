#pragma once
// The context of the counting pass, the build pass and node creation at run
// time: the effect data being built, its header flags, the two work areas the
// nodes take their memory from, the node byte table the counting pass fills
// and the creation pass reads back in the same order, and the counting totals.
// Also the take every creator uses for its three handler programs.
#include <cstddef>
#include <cstdint>

#include "effect/fx_parse.h"

struct FxHandlerProgram;

inline constexpr std::uint32_t kFxNodeByteTableSize = 1024;
// Counting totals of the drawn nodes (FxBuildContext::draw_totals).
inline constexpr int kFxCountDrawEntries = 0;
inline constexpr int kFxCountElementCapacity = 1;

struct FxBuildContext {
  float count_scale = 1.0f;
  FxParseContext* parse = nullptr;
  const std::uint8_t* blob = nullptr;  // the relocated effect data the records live in
  std::uint32_t blob_size = 0;
  std::uint32_t copy_count = 1;      // element total of the parent (slot count of the node)
  std::uint32_t duration_limit = 0;  // 0: none
  std::uint32_t buffer_count = 1;    // 2 with the threaded option
  std::uint8_t element_sort = 0;     // header 0x4C is 1
  std::uint8_t euler_order = 0;      // header 0x4E is 1
  std::uint8_t second_flag = 0;      // header 0x4F is 1
  FxWorkArea first{nullptr, 0};      // node arrays, streams, programs, kind blocks
  FxWorkArea second{nullptr, 0};     // resource requests
  std::int32_t node_bytes[kFxNodeByteTableSize] = {};
  std::uint32_t node_index = 0;
  std::uint32_t second_extra = 0;            // second-work-area bytes the drawn nodes need
  std::uint32_t draw_totals[3] = {0, 0, 0};  // by kFxCountDrawEntries, kFxCountElementCapacity
  std::uint32_t vertex_bytes = 0;            // vertex bytes of every drawn node at capacity
  std::uint32_t draw_node_count = 0;
  std::uint32_t group_element_total = 0;
  std::uint32_t group_copy_total = 0;
  // The reference level whose blob is being built (a nested effect's while its
  // nodes are counted and created); null: the top level.
  FxReferenceLevel* level = nullptr;
  std::uint8_t refused = 0;  // the counting pass found data the runtime cannot play
};

// Every take from a work area is rounded up to this, so that whatever a node
// takes next starts aligned for pointers and floats.
inline constexpr std::size_t kFxWorkAlign = 8;
inline constexpr std::size_t FxWorkBytes(std::size_t n) { return (n + kFxWorkAlign - 1) & ~(kFxWorkAlign - 1); }

// Takes n bytes (rounded up by FxWorkBytes): the cursor, advanced past them;
// null, taking nothing, when n is 0 or the area holds fewer bytes.
void* FxWorkTake(FxWorkArea* area, std::size_t n);

// The bytes one program of `count` handlers takes: its handler array and its
// header. The counting pass and FxInstanceWorkAlloc both use it.
std::size_t FxProgramBytes(std::uint32_t count);

// For each of the three programs in order (birth, update, apply) with a
// non-zero count: the handler array, then the {array, count} header from the
// first work area; the program pointer points at the header. A count of 0
// leaves a null program and takes nothing. False when the area is too short
// (a program whose array did not fit keeps its pointer unwritten, one whose
// header did not fit is nulled); what was taken stays taken.
bool FxInstanceWorkAlloc(FxHandlerProgram* programs[3], FxBuildContext* context, const std::uint32_t counts[3]);
