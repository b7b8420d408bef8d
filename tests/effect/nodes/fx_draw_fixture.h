#pragma once
// Drawn nodes for the tests: an effect opened with its texture references and
// resource list, a node of kind B, C, D or G made by the kind's creation steps over
// the fake core's programs and streams, elements born and stepped with fixed
// seeds, and one draw pass through the node's element loop.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effect/fx_build_context.h"
#include "effect/fx_data.h"
#include "effect/fx_fake_core.h"
#include "effect/fx_parse.h"
#include "effect/machinery/fx_element_loops.h"
#include "effect/nodes/fx_draw_node.h"
#include "effect/nodes/fx_kind_b.h"
#include "effect/nodes/fx_kind_c.h"
#include "effect/nodes/fx_kind_d.h"
#include "effect/nodes/fx_kind_g.h"

namespace fx_draw_fixture {

// An opened effect with texture references, a resource list and work areas.
class Build {
 public:
  bool Open(const fx_tools::Effect& effect, std::size_t second = 4096) {
    const Bytes b = fx_tools::WriteEffectData(effect);
    blob.assign(b.begin(), b.end());
    if (!FxPrepareEffectData(blob.data(), blob.size(), "test")) return false;
    FxRingInit(&resources);
    parse.top.blob = blob.data();
    parse.top.size = static_cast<std::uint32_t>(blob.size());
    parse.resources = &resources;
    references.assign(16384, 0);
    FxWorkArea area{references.data(), references.size()};
    if (!FxBuildTextureReferences(&resources, &parse.top, &area)) return false;
    context.parse = &parse;
    context.blob = blob.data();
    context.blob_size = static_cast<std::uint32_t>(blob.size());
    context.element_sort = blob[0x4C] == 1;
    first_bytes.assign(65536, 0);
    second_bytes.assign(second, 0);
    context.first = {first_bytes.data(), first_bytes.size()};
    context.second = {second_bytes.data(), second_bytes.size()};
    return true;
  }
  // The one child of the root.
  bool Open(const fx_tools::Record& node, const std::vector<std::string>& textures = {}, std::size_t second = 512) {
    fx_tools::Effect e;
    e.names[0] = textures;
    e.root.children.push_back(node);
    if (!Open(e, second)) return false;
    at = Child(0);
    record = blob.data() + at;
    return at != 0;
  }
  // Serves `model` (FxModelData) under `name` from the top level's model table.
  void AddModel(const char* name, void* model) {
    model_payload.data = model;
    model_item.key = FxHashName8(name);
    model_item.kind = kFxResourceModel;
    model_item.payload = &model_payload;
    model_table = {&model_item, 1};
    parse.top.models = &model_table;
  }
  std::uint32_t Child(std::uint32_t i) const {
    return FxRecordChild(blob.data(), blob.size(), FxEffectRootOffset(blob.data(), blob.size()), i);
  }

  std::vector<std::uint8_t> blob;
  std::uint32_t at = 0;
  const std::uint8_t* record = nullptr;
  FxRingLink resources{};
  FxParseContext parse{};
  FxBuildContext context{};
  std::vector<std::uint8_t> references, first_bytes, second_bytes;
  FxResourceItem model_item{};
  FxDataPayload model_payload{};
  FxReferenceArray model_table{};
};

// What the fixture calls of each drawn kind.
struct DrawnKind {
  std::uint32_t type;
  const FxKindChannels* channels;
  bool (*create)(FxBuildContext*, const std::uint8_t*, FxDrawNode*, std::uint32_t);
  bool (*bind)(FxBuildContext*, const std::uint8_t*, FxDrawNode*, std::uint32_t);
  FxDrawBuilder (*pick)(const FxBuildContext*, const std::uint8_t*);
  FxElementLoop (*spawn_loop)(const FxDrawNode*, std::uint8_t);
  FxElementLoop (*build_loop)(const FxDrawNode*, std::uint8_t);
};
inline const DrawnKind* FindDrawnKind(std::uint32_t type) {
  static const DrawnKind kinds[] = {
      {2, &kFxKindCChannels, &FxKindCCreate, &FxKindCBindResources, &FxKindCPickDrawRecord, &FxSelectSpawnElementLoopC,
       &FxSelectBuildElementLoopC},
      {3, &kFxKindBChannels, &FxKindBCreate, &FxKindBBindResources, &FxKindBPickDrawRecord, &FxSelectSpawnElementLoopB,
       &FxSelectBuildElementLoopB},
      {4, &kFxKindDChannels, &FxKindDCreate, &FxKindDBindResources, &FxKindDPickDrawRecord, &FxSelectSpawnElementLoopD,
       &FxSelectBuildElementLoopD},
      {6, &kFxKindGChannels, &FxKindGCreate, &FxKindGBindResources, &FxKindGPickDrawRecord, &FxSelectSpawnElementLoopG,
       &FxSelectBuildElementLoopG},
  };
  for (const DrawnKind& k : kinds)
    if (k.type == type) return &k;
  return nullptr;
}

// A drawn node of kind C (type 2), B (type 3), D (type 4) or G (type 6) from record `at`
// of `build`, spawned from group elements or built on transform blocks, with
// one slot.
class DrawnNode {
 public:
  bool Create(Build* build, std::uint32_t at, std::uint32_t capacity, std::uint32_t seed, bool spawned) {
    const std::uint8_t* record = build->blob.data() + at;
    const DrawnKind* kind = FindDrawnKind(FxRecU32(record, 0));
    if (!kind || !core.Create(build->blob, capacity, seed, *kind->channels, at)) return false;
    node = FxDrawNode{};
    if (!kind->create(&build->context, record, &node, capacity) ||
        !kind->bind(&build->context, record, &node, capacity))
      return false;
    node.builder = kind->pick(&build->context, record);
    node.parent_basis = &FxParentBasisOwn;
    for (int p = 0; p < 3; ++p) node.programs[p] = core.programs()[p];
    node.blob = core.blob().data();
    node.record = core.record();
    elements.assign(capacity, FxElementRecord{});
    live.assign(capacity, 0);
    parent.transform = {{1, 1, 1}, {0, 0, 0, 0}, {0, 0.5f, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
    parent.colour[0] = 1.0f;
    parent.colour[1] = 0.5f;
    parent.colour[2] = 0.25f;
    parent.colour[3] = 0.75f;
    slot = FxParentSlot{spawned ? static_cast<const void*>(&parent) : static_cast<const void*>(&parent.transform), 0, 0,
                        capacity};
    node.slots = &slot;
    node.elements = elements.data();
    node.live = live.data();
    node.slot_capacity = 1;
    node.element_capacity = capacity;
    node.slots_in_use = 1;
    const std::uint8_t flag = build->context.element_sort;
    node.loop = spawned ? kind->spawn_loop(&node, flag) : kind->build_loop(&node, flag);
    for (std::uint32_t i = 0; i < capacity; ++i) elements[i].stream = core.Stream(i);
    return true;
  }

  // Births `count` elements, then `steps` updates of `dt` each; the element
  // positions are what the update left.
  void Run(std::uint32_t count, int steps, float dt) {
    for (std::uint32_t i = 0; i < count; ++i) core.Birth(i, 20000);
    for (int s = 0; s < steps; ++s)
      for (std::uint32_t i = 0; i < count; ++i) {
        core.Update(i, dt);
        std::memcpy(elements[i].position, core.element(i).position, sizeof elements[i].position);
      }
    for (std::uint32_t i = 0; i < count; ++i) live[i] = static_cast<std::int32_t>(i);
    slot.live = count;
    node.live_count = count;
  }

  FxFakeCore core;
  FxDrawNode node{};
  std::vector<FxElementRecord> elements;
  std::vector<std::int32_t> live;
  FxParentColourBlock parent{};
  FxParentSlot slot{};
};

// One draw pass with a camera looking down +z from (0, 0, -5).
struct Pass {
  explicit Pass(std::uint32_t capacity) : vertices(capacity, 0), requests(64) {
    pass.command_word = 1;
    pass.commands = requests.data();
    pass.commands_end = requests.data() + requests.size();
    pass.vertices = vertices.data();
    pass.capacity = capacity;
    const float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
    const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
    std::memcpy(pass.camera, camera, sizeof camera);
    std::memcpy(this->view, view, sizeof view);
    pass.view = this->view;
    pass.instance_scale[0] = pass.instance_scale[1] = pass.instance_scale[2] = 1.0f;
    // The core puts the instance position here; a fixed point stands in.
    pass.reference_point[2] = -5.0f;
  }
  std::uint32_t Written() const { return static_cast<std::uint32_t>(pass.commands - requests.data()); }

  std::vector<std::uint8_t> vertices;
  std::vector<FxDrawRequest> requests;
  float view[16];
  FxDrawPass pass{};
};

}  // namespace fx_draw_fixture
