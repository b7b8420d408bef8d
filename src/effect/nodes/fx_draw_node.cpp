/*
 * Gives the drawn kinds their common steps for sizing and creating a node. A counting step adds up
 * elements, vertex bytes, draw entries and request bytes; the build then takes sort arrays from
 * the first work area and a program request from the second, so the byte functions used for
 * counting have to agree with the takes. Texture names are read from the blob and looked up by
 * hash in the texture table of the nesting level that owns that blob.
 */
#include "effect/nodes/fx_draw_node.h"

#include <algorithm>
#include <cstring>

#include "effect/fx_data.h"
#include "effect/fx_parse.h"
#include "effect/machinery/fx_colour_channels.h"

namespace {

int NameWidth(const FxBuildContext* build) { return FxEffectNameWidth(build->blob, build->blob_size); }

// The texture table of the level whose blob is being built.
const FxReferenceArray* TextureTable(const FxReferenceLevel* level, const void* blob, int depth) {
  // The depth limit ends the recursion on deeply nested effects.
  if (!level || depth > kFxMaxNestingDepth) return nullptr;
  // Levels are told apart by the address of their blob. A match without a table returns null, and
  // the caller's loop then goes on to the next sibling.
  if (level->blob == blob) return level->textures;
  if (level->children && level->nested)
    for (std::uint32_t i = 0; i < level->nested->count; ++i)
      if (const FxReferenceArray* t = TextureTable(&level->children[i], blob, depth + 1)) return t;
  return nullptr;
}

// FxProgramRequestBytes and FxTakeProgramRequest both size this struct, so a new member is counted
// and taken alike.
struct ProgramRequestBlock {
  FxResourceItem item;
  FxProgramRequest request;
};

}  // namespace

const std::uint8_t* FxRecordName(const FxBuildContext* build, const std::uint8_t* record, std::uint32_t slot) {
  // The offset below is unsigned, so a record before the blob would wrap to a huge value.
  if (!build->blob || record < build->blob) return nullptr;
  const auto at = static_cast<std::uint32_t>(record - build->blob);
  const std::uint32_t name = FxRelocatedSlot(build->blob, build->blob_size, at, slot);
  return name ? build->blob + name : nullptr;
}

bool FxRecordHasName(const FxBuildContext* build, const std::uint8_t* record, std::uint32_t slot) {
  const std::uint8_t* name = FxRecordName(build, record, slot);
  if (!name) return false;
  // In 16-bit names the low byte alone proves nothing: U+0100 is stored as 00 01 and is not empty.
  return name[0] != 0 || (NameWidth(build) == 2 && name[1] != 0);
}

// `special` is only ever set here, so the caller has to pass a cleared binding.
void FxFillTextureBinding(FxTextureBinding* b, const FxBuildContext* build, const std::uint8_t* name,
                          std::uint32_t address, std::uint32_t filter) {
  const int width = NameWidth(build) == 2 ? 2 : 1;
  // In 16-bit names the second byte must be 0 as well, or a character such as U+0140, stored as 40
  // 01, would pass for '@'. The name is hashed after the prefix is skipped.
  if (name[0] == '@' && (width == 1 || name[1] == 0)) {
    b->special = 1;
    name += width;
  }
  b->name = reinterpret_cast<const char*>(name);
  b->holder = nullptr;
  const FxReferenceArray* table = build->parse ? TextureTable(&build->parse->top, build->blob, 0) : nullptr;
  if (table && table->count) {
    // The table is sorted by key: bisection.
    const std::uint32_t key = FxHashName(name, width);
    // Finds the first key not below the wanted one. With keys 10, 20, 30 and 20 wanted, hi drops
    // to 1, lo rises to 1 and the search ends at index 1. For a key above all others lo ends at
    // count, hence the bound test before the item is read.
    std::uint32_t lo = 0, hi = table->count;
    while (lo < hi) {
      const std::uint32_t mid = lo + (hi - lo) / 2;
      if (table->items[mid].key < key) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    if (lo < table->count && table->items[lo].key == key)
      b->holder = &static_cast<FxTexturePayload*>(table->items[lo].payload)->resource;
  }
  b->address = address;
  b->filter = filter;
}

std::size_t FxProgramRequestBytes() { return FxWorkBytes(sizeof(ProgramRequestBlock)); }

FxProgramRequest* FxTakeProgramRequest(FxBuildContext* build, const std::uint8_t* record, std::uint32_t program_class,
                                       std::uint8_t point_sprite) {
  // One take for the item and its request, so that a request without its item
  // (or an item without its request) never reaches the list.
  auto* block = static_cast<ProgramRequestBlock*>(FxWorkTake(&build->second, sizeof(ProgramRequestBlock)));
  // Nothing has been linked yet, so a failed take leaves the resource list as it was.
  if (!block) return nullptr;
  std::memset(block, 0, sizeof *block);
  FxProgramRequest& r = block->request;
  r.program_class = program_class;
  r.blob = build->blob;
  r.blob_size = build->blob_size;
  // Kept as an offset into the blob, so `record` has to lie inside build->blob.
  r.record = static_cast<std::uint32_t>(record - build->blob);
  r.model = nullptr;
  r.mesh = 0;
  r.point_sprite = point_sprite;
  r.program = nullptr;
  // Without a resource list the request is still returned, but unlinked.
  if (build->parse && build->parse->resources)
    FxAddResourceItem(build->parse->resources, &block->item, kFxResourceProgram, &r);
  return &r;
}

// One size serves both arrays, as a float and an int32 are 4 bytes each. Each is passed through
// FxWorkBytes separately because they are two takes.
std::size_t FxSortArrayBytes(std::uint32_t capacity) { return 2 * FxWorkBytes(sizeof(float) * std::size_t(capacity)); }

// If only the second take fails, depth_keys stays set, so callers have to go by the result and not
// by that pointer.
bool FxTakeSortArrays(FxBuildContext* build, FxDrawNode* node, std::uint32_t capacity) {
  node->depth_keys = static_cast<float*>(FxWorkTake(&build->first, sizeof(float) * std::size_t(capacity)));
  if (!node->depth_keys) return false;
  node->sort_index = static_cast<std::int32_t*>(
      FxWorkTake(&build->first, sizeof(std::int32_t) * std::size_t(capacity)));
  return node->sort_index != nullptr;
}

void FxCountDrawNode(FxBuildContext* build, std::uint32_t capacity, std::uint64_t vertex_bytes, bool one_entry) {
  build->draw_totals[kFxCountElementCapacity] += capacity;
  build->draw_node_count += 1;
  // A vertex stream beyond what one block may hold refuses the effect rather
  // than wrapping into a short stream.
  const std::uint64_t sum = std::uint64_t(build->vertex_bytes) + vertex_bytes;
  if (sum > 0x7FFFFFFFu) build->refused = 1;
  // Capping the total keeps it within 32 bits for the nodes counted after a refusal.
  build->vertex_bytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, 0x7FFFFFFFu));
  // With element_sort a node of 100 elements counts 100 entries, otherwise 1.
  build->draw_totals[kFxCountDrawEntries] += build->element_sort && !one_entry ? capacity : 1;
  build->second_extra += static_cast<std::uint32_t>(FxProgramRequestBytes());
}

std::uint32_t FxPackVertexColour(float r, float g, float b, float a) {
  // Truncation turns 0.5 into 127, so red 1 with alpha 0.5 and no green or blue packs to
  // 0x7F0000FF.
  const auto byte = [](float v) { return static_cast<std::uint32_t>(FxClamp01(v) * 255.0f); };
  return byte(r) | byte(g) << 8 | byte(b) << 16 | byte(a) << 24;
}

void FxFillRenderStates(FxMaterial& m, const std::uint8_t* record, const FxRenderStateFields& f) {
  m.blend = FxRecU32(record, f.blend);
  m.depth_function = FxRecU32(record, f.depth_test);
  m.alpha_function = record[f.alpha_test] ? FxRecU32(record, f.alpha_function) : 7;
  m.alpha_reference = FxRecF32(record, f.alpha_reference);
  m.depth_write = record[f.depth_write];
  m.alpha_test = record[f.alpha_test];
}

void FxFillRendererParams(FxMaterial& m, const std::uint8_t* record, const std::uint32_t (&at)[9]) {
  float p[10];
  for (int i = 0; i < 9; ++i) p[i] = FxRecF32(record, at[i]);
  // The distortion loop reads p[6] to p[9], one more than the record supplies.
  p[9] = 0.0f;
  m.fog_amount = p[0];
  for (int i = 0; i < 4; ++i) m.specular[i] = p[1 + i];
  m.softness = p[5];
  for (int i = 0; i < 4; ++i) m.distortion_mid[i] = p[6 + i];
}

// The slot count is ignored. Four vertices of 40 bytes for 100 elements need 16000 bytes.
std::uint32_t FxVertexWorkSize(const FxDrawNode* node, std::uint32_t, std::uint32_t elements) {
  return node->vertices_per_element * node->material.vertex_stride * elements;
}

std::uint32_t FxTextureCount(const FxBuildContext* build, const std::uint8_t* record, const FxTextureSlots& slots) {
  if (!FxRecordHasName(build, record, slots.layer0_name)) return 0;
  if (FxRecU32(record, slots.combine) == 0) return 1;
  return FxRecordHasName(build, record, slots.layer1_name) ? 2 : 0;
}

std::uint32_t FxTexturedVertexBytes(const FxBuildContext* build, const std::uint8_t* record,
                                    const FxTextureSlots& slots) {
  // One texture with combine 0 gives 40 bytes; two textures with combine 5 give 16 + 48 + 36 =
  // 100.
  return 16 + 24 * FxTextureCount(build, record, slots) + (FxRecU32(record, slots.combine) == 5 ? 36 : 0);
}

void FxBindLayerTextures(FxTextureBinding b[2], const FxBuildContext* build, const std::uint8_t* record,
                         const FxTextureSlots& slots) {
  // Clears what an earlier fill may have left, including `special`, and leaves unnamed layers
  // empty.
  for (int l = 0; l < 2; ++l) b[l] = FxTextureBinding{};
  if (!FxRecordHasName(build, record, slots.layer0_name)) return;
  FxFillTextureBinding(&b[0], build, FxRecordName(build, record, slots.layer0_name), FxRecU32(record, slots.address),
                       FxRecU32(record, slots.filter));
  if (FxRecordHasName(build, record, slots.layer1_name))
    FxFillTextureBinding(&b[1], build, FxRecordName(build, record, slots.layer1_name),
                         FxRecU32(record, slots.address + 4), FxRecU32(record, slots.filter + 4));
}

bool FxCheckTypeAndTexLayers(const std::uint8_t* blob, std::size_t size, const std::uint8_t* record,
                             const char* type_field, std::uint32_t type_at, const FxTexLayerFields& layers,
                             FxRecordFault* fault) {
  const std::uint32_t type = FxRecU32(record, type_at);
  // Checked before the layers, so a record with both faults reports its type.
  if (type > 5) {
    *fault = {type_field, type, 5};
    return false;
  }
  return FxCheckTexLayers(blob, size, record, layers, fault);
}
