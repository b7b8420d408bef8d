#pragma once
// Effect nodes driven by hand, for the benchmarks and the fuzz targets: a
// record's three handler programs built from its kind's channel table into
// storage the rig owns, the contexts an element's birth and update start from
// (a parent at the origin, unit scale, not turned), and a drawn node bound to
// one parent slot whose elements are all live.
#include <cstdint>
#include <vector>

#include "effect/machinery/fx_element_loops.h"
#include "effect/machinery/fx_program.h"
#include "lib/byte_writer.h"

namespace fx_tools {

// The birth, update and apply programs of one record. A program without
// handlers is null, as the instance build leaves it.
class NodePrograms {
 public:
  NodePrograms(const FxKindChannels& kind, const FxInstallCursor& cursor);
  NodePrograms(const NodePrograms&) = delete;
  NodePrograms& operator=(const NodePrograms&) = delete;

  FxHandlerProgram* const* programs() const { return programs_; }
  FxHandlerProgram* program(int which) const { return programs_[which]; }
  // Bytes of one element's state stream.
  std::uint32_t element_bytes() const { return element_bytes_; }
  // Every handler the count promised was installed.
  bool complete() const;
  // Copies the three program pointers into a node.
  void InstallInto(FxDrawNode* node) const;

 private:
  std::vector<FxAnyHandler> handlers_[3];
  FxHandlerProgram storage_[3];
  FxHandlerProgram* programs_[3];
  std::uint32_t element_bytes_;
};

// Prepares written effect data in place and answers its root record
// (`child` -1) or a child of the root; null when the data is refused or has
// no such child.
const std::uint8_t* PreparedRecord(Bytes* blob, int child);

// A birth under a parent at the origin with unit scale and no turn, with
// every component of the emission direction set to `direction` (the runtime
// starts a birth with 1).
FxBirthContext OriginBirthContext(const FxContextHead& head, FxRandom* random, float direction);
// An update under the same parent, with the frame's camera and time step.
FxElementContext OriginUpdateContext(const FxContextHead& head, FxRandom* random, const FxFrameParams* frame);

// Points an update context at the next element of a loop: its head and
// {life, age} ticks (the age over the life as its normalised age), not its
// first update, no velocity or angles carried over, full alpha.
void NextElementUpdate(FxElementContext* c, const FxContextHead& head, std::int32_t* time);

// One white parent slot at the origin whose `count` elements are all live,
// bound to a node of capacity `count`. The slot must outlive the node's use.
struct SingleSlot {
  FxParentColourBlock parent{{{1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}}, {1, 1, 1, 1}};
  FxParentSlot slot{};
  void Bind(FxDrawNode* node, FxElementRecord* elements, std::int32_t* live, std::uint32_t count);
};

// A draw pass under `view` whose camera is `camera` (both 16 floats, rows), at
// unit instance scale, writing into `requests` up to `request_count`.
FxDrawPass MakeDrawPass(const float* view, const float* camera, FxDrawRequest* requests, std::uint32_t request_count);

}  // namespace fx_tools
