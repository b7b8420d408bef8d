/*
 * Checks a shader pack held in memory, publishes it through a holder, and turns a node's program
 * request into a shared GPU program. Installation proves the sections, technique rows and pass
 * programs first, so later lookups rely on stored offsets and only test indices. A request then
 * flows from its node record through feature flags to a row number, from the row to a vertex and
 * pixel pair, and from the pair to a cached or newly created program. The holder keeps pointers
 * into the caller's buffers, which must stay in place until the holder is emptied.
 */
#include "effect/fx_shader_pack.h"

#include <cstring>

#include "base/log.h"
#include "core/byte_reader.h"
#include "effect/fx_data.h"
#include "effect/fx_model.h"
#include "effect/fx_render.h"
#include "effect/fx_runtime_core.h"
#include "platform/gfx/device.h"

namespace {

constexpr const char* kTag = "effect";

std::uint32_t Read32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

bool InsideSection(const FxPackSection& s, std::int32_t index) {
  return index >= 0 && static_cast<std::uint32_t>(index) < s.count;
}

// Sections as installed, re-read from the holder (the install proved them).
FxPackSection SectionOf(const FxShaderPackHolder* holder, int which) {
  FxPackSection s{};
  const std::uint8_t* base = holder->section[which];
  if (!base) return s;
  s.base = base;
  s.count = Read32(base);
  s.entries = reinterpret_cast<const FxPackEntry*>(base + 16);
  // The data starts after the padded table, not after the last entry: three entries take 36 bytes,
  // a 48-byte table holds them, and the data begins at byte 64.
  s.data = base + 16 + Read32(base + 4);
  s.data_bytes = Read32(base + 8);
  return s;
}

// Each triple is type, usage and usage index, and the order is the byte order in the vertex.
// Layout 0 is a 12-byte position and a 4-byte colour, 16 bytes in all; layout 3 fills all nine
// places and comes to 100 bytes.
constexpr FxVertexLayout kLayouts[kFxVertexLayouts] = {
    {2, {{2, 0, 0}, {4, 3, 0}}},
    {4, {{2, 0, 0}, {4, 3, 0}, {1, 4, 0}, {3, 4, 1}}},
    {6, {{2, 0, 0}, {4, 3, 0}, {1, 4, 0}, {3, 4, 1}, {1, 4, 2}, {3, 4, 3}}},
    {9, {{2, 0, 0}, {4, 3, 0}, {1, 4, 0}, {3, 4, 1}, {1, 4, 2}, {3, 4, 3}, {2, 1, 0}, {2, 5, 0}, {2, 6, 0}}},
    {3, {{2, 0, 0}, {4, 3, 0}, {2, 1, 0}}},
    {4, {{2, 0, 0}, {4, 3, 0}, {2, 1, 0}, {1, 4, 0}}},
    {4, {{2, 0, 0}, {4, 3, 0}, {2, 1, 0}, {1, 4, 0}}},
    {3, {{2, 0, 0}, {4, 3, 0}, {1, 4, 0}}},
    {3, {{2, 0, 0}, {4, 3, 0}, {1, 4, 0}}},
};

constexpr std::uint32_t kTypeBytes[5] = {4, 8, 12, 16, 4};
constexpr gfx::DeclType kTypes[5] = {gfx::DeclType::Float1, gfx::DeclType::Float2, gfx::DeclType::Float3,
                                     gfx::DeclType::Float4, gfx::DeclType::UByte4N};
constexpr gfx::DeclUsage kUsages[7] = {gfx::DeclUsage::Position, gfx::DeclUsage::Normal,   gfx::DeclUsage::PSize,
                                       gfx::DeclUsage::Color,    gfx::DeclUsage::TexCoord, gfx::DeclUsage::Tangent,
                                       gfx::DeclUsage::Binormal};

// A checked view of the request's node record.
class RecordView {
 public:
  explicit RecordView(const FxProgramRequest& r) : r_(r) {}
  // Must succeed before Byte, Word or Float is used, since those read without a check. One call
  // with the end of the furthest field covers every read below it.
  bool Valid(std::uint32_t end) const { return r_.blob && RangeInside(r_.blob_size, r_.record, end); }
  std::uint8_t Byte(std::uint32_t at) const { return Bytes()[r_.record + at]; }
  std::uint32_t Word(std::uint32_t at) const { return Read32(Bytes() + r_.record + at); }
  float Float(std::uint32_t at) const {
    float f;
    std::memcpy(&f, Bytes() + r_.record + at, 4);
    return f;
  }
  // Whether the name slot at `at` names something (a first character that is not 0).
  bool HasName(std::uint32_t at) const {
    const std::uint32_t name = FxRelocatedSlot(r_.blob, r_.blob_size, r_.record, at);
    const int width = FxEffectNameWidth(r_.blob, r_.blob_size);
    if (!name || width == 0 || !RangeInside(r_.blob_size, name, static_cast<std::size_t>(width))) return false;
    // In two-byte names both halves count: a first character stored as 00 01 has a zero first byte
    // yet still starts a name.
    return Byte0(name) != 0 || (width == 2 && Bytes()[name + 1] != 0);
  }

 private:
  const std::uint8_t* Bytes() const { return static_cast<const std::uint8_t*>(r_.blob); }
  std::uint8_t Byte0(std::uint32_t at) const { return Bytes()[at]; }
  const FxProgramRequest& r_;
};

// Maps a layer mode to one of seven slots, 0 to 6, with unknown modes sharing slot 0. The
// technique index depends on that range: seven slots of 32 rows make the 224 rows between
// untextured and textured quads.
int SlotOfMode(std::uint32_t mode) {
  switch (mode) {
    case 1: return 3;
    case 2: return 1;
    case 3: return 2;
    case 4: return 4;
    case 5: return 5;
    case 6: return 6;
    default: return 0;
  }
}

// Offsets of the feature fields of classes 0, 1 and 5.
struct QuadFields {
  std::uint32_t layer2_mode, b0, b1, fog, s2, s1;
};
const QuadFields* QuadFieldsOf(std::uint32_t program_class) {
  static constexpr QuadFields k0{1840, 325, 330, 556, 1864, 1860};
  static constexpr QuadFields k1{1696, 225, 230, 456, 1720, 1716};
  static constexpr QuadFields k5{1704, 258, 263, 512, 1728, 1724};
  switch (program_class) {
    case kFxProgramOrientedQuad: return &k0;
    case kFxProgramQuad: return &k1;
    case kFxProgramTrail: return &k5;
    default: return nullptr;
  }
}

// The furthest byte each class reads, so one range check covers the record.
std::uint32_t RecordEnd(std::uint32_t program_class) {
  // The last field read for this class is the word at 1864, so the end is 1868. Reading a field
  // further out means raising this number, because RecordView does no other range check on fields.
  switch (program_class) {
    case kFxProgramOrientedQuad: return 1868;
    case kFxProgramQuad: return 1724;
    case kFxProgramTrail: return 1732;
    case kFxProgramMesh: return 1784;
    case kFxProgramPointSprite: return 129;
    default: return 0;
  }
}

}  // namespace

std::size_t FxCheckPackSection(const void* data, std::size_t size, const char* name, FxPackSection* out) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  if (!p || size < sizeof(FxPackSectionHead)) {
    LOG_ERROR(kTag, "shader pack %s refused: no section head in %zu bytes", name, size);
    return 0;
  }
  const std::uint32_t count = Read32(p), table = Read32(p + 4), bytes = Read32(p + 8);
  // Programs are cached under (vertex << 16 | pixel): indices must fit 16 bits.
  if (count > 0x10000) {
    LOG_ERROR(kTag, "shader pack %s refused: %u entries, at most 65536", name, count);
    return 0;
  }
  if (table % 16 != 0 || std::uint64_t(count) * sizeof(FxPackEntry) > table) {
    LOG_ERROR(kTag, "shader pack %s refused: %u entries do not fit a table of %u bytes", name, count, table);
    return 0;
  }
  // Summed in 64 bits, because table and data sizes near the 32-bit limit would wrap and appear to
  // fit the buffer.
  const std::uint64_t length = 16ull + table + bytes;
  if (length > size) {
    LOG_ERROR(kTag, "shader pack %s refused: the section needs %llu of %zu bytes", name,
              static_cast<unsigned long long>(length), size);
    return 0;
  }
  const std::uint8_t* entries = p + 16;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* e = entries + 12ull * i;
    const std::uint32_t index = Read32(e), offset = Read32(e + 4), text = Read32(e + 8);
    // Requiring the index to equal the position lets FxPackProgram jump straight to an entry
    // without searching, and the range check here is why it can hand out the text without another.
    if (index != i || !RangeInside(bytes, offset, text)) {
      LOG_ERROR(kTag, "shader pack %s refused: entry %u (index %u, %u bytes at %u) outside its %u data bytes", name, i,
                index, text, offset, bytes);
      return 0;
    }
  }
  if (out) *out = {p, count, reinterpret_cast<const FxPackEntry*>(entries), p + 16 + table, bytes};
  return static_cast<std::size_t>(length);
}

bool FxInstallShaderPack(FxShaderPackHolder* holder, const FxShaderPackFiles& f) {
  if (!holder) return false;
  // Emptying comes first, so any refusal below leaves no pack at all, not the previous one.
  FxUninstallShaderPack(holder);
  const char* vname = f.vertex_cat_name ? f.vertex_cat_name : "(vertex cat)";
  const char* pname = f.pixel_cat_name ? f.pixel_cat_name : "(pixel cat)";
  FxPackSection vs{}, ps{}, extra{};
  if (!FxCheckPackSection(f.vertex_section, f.vertex_section_size, vname, &vs)) return false;
  const std::size_t pixel_length = FxCheckPackSection(f.pixel_sections, f.pixel_sections_size, pname, &ps);
  if (!pixel_length) return false;
  const auto* pixel_bytes = static_cast<const std::uint8_t*>(f.pixel_sections);
  // The third section starts where the second one ends. The subtraction cannot go below zero,
  // because a successful check proved the length to be within the size; a remainder under 16 bytes
  // is refused as having no head.
  if (!FxCheckPackSection(pixel_bytes + pixel_length, f.pixel_sections_size - pixel_length, pname, &extra))
    return false;
  // The rows are read in place, so they must be aligned for 32-bit reads.
  if (!f.techniques || f.techniques_size != sizeof(FxTechniqueRow) * kFxTechniqueRows ||
      reinterpret_cast<std::uintptr_t>(f.techniques) % alignof(FxTechniqueRow) != 0) {
    LOG_ERROR(kTag, "shader pack %s refused: the technique table has %zu bytes, not %zu", vname, f.techniques_size,
              sizeof(FxTechniqueRow) * kFxTechniqueRows);
    return false;
  }
  const auto* rows = static_cast<const FxTechniqueRow*>(f.techniques);
  for (std::uint32_t i = 0; i < kFxTechniqueRows; ++i) {
    const FxTechniqueRow& r = rows[i];
    // A -1 passes as none. An extra of 0 passes even when the third section is empty, since no
    // program is fetched through that column here; FxAcquireProgram only compares it with -1.
    const bool ok = (r.vertex == -1 || InsideSection(vs, r.vertex)) && (r.pixel == -1 || InsideSection(ps, r.pixel)) &&
                    (r.extra == -1 || r.extra == 0 || InsideSection(extra, r.extra)) &&
                    (r.layout >= -1 && r.layout < static_cast<std::int32_t>(kFxVertexLayouts));
    if (!ok) {
      LOG_ERROR(kTag, "shader pack %s refused: technique %u {%d, %d, %d, layout %d} is outside the pack", vname, i,
                r.vertex, r.pixel, r.extra, r.layout);
      return false;
    }
  }
  for (int k = 0; k < kFxGpuPassPrograms; ++k) {
    if (!f.gpu_pass[k] || f.gpu_pass_size[k] == 0 || f.gpu_pass_size[k] > 0xFFFFFFFFu) {
      LOG_ERROR(kTag, "shader pack %s refused: no program %s", k < 2 ? vname : pname, kFxGpuPassEntry[k]);
      return false;
    }
  }
  // Nothing is stored until every check has passed, so the holder is either empty or complete.
  // Programs and rows are kept as pointers, not copies.
  holder->pack = f.vertex_section;
  holder->size = static_cast<std::uint32_t>(f.vertex_section_size);
  holder->section[0] = vs.base;
  holder->section[1] = ps.base;
  holder->section[2] = extra.base;
  holder->techniques = rows;
  for (int k = 0; k < kFxGpuPassPrograms; ++k) {
    holder->gpu_pass[k] = static_cast<const char*>(f.gpu_pass[k]);
    holder->gpu_pass_size[k] = static_cast<std::uint32_t>(f.gpu_pass_size[k]);
  }
  return true;
}

void FxUninstallShaderPack(FxShaderPackHolder* holder) {
  if (holder) *holder = FxShaderPackHolder{};
}

bool FxShaderPackInstalled(const FxShaderPackHolder* holder) { return holder && holder->pack && holder->techniques; }

const char* FxPackProgram(const FxShaderPackHolder* holder, int section, std::int32_t index, std::uint32_t* bytes) {
  if (bytes) *bytes = 0;
  if (!FxShaderPackInstalled(holder) || section < 0 || section > 2) return nullptr;
  const FxPackSection s = SectionOf(holder, section);
  if (!InsideSection(s, index)) return nullptr;
  FxPackEntry e;
  std::memcpy(&e, reinterpret_cast<const std::uint8_t*>(s.entries) + 12ull * index, sizeof e);
  if (bytes) *bytes = e.size;
  return reinterpret_cast<const char*>(s.data + e.offset);
}

const char* FxGpuPassProgramText(const FxShaderPackHolder* holder, int which, std::uint32_t* bytes) {
  if (bytes) *bytes = 0;
  if (!FxShaderPackInstalled(holder) || which < 0 || which >= kFxGpuPassPrograms) return nullptr;
  if (bytes) *bytes = holder->gpu_pass_size[which];
  return holder->gpu_pass[which];
}

bool FxRequestTextured(const FxProgramRequest* request) {
  if (!request) return false;
  const RecordView r(*request);
  if (!r.Valid(RecordEnd(request->program_class))) return false;
  switch (request->program_class) {
    case kFxProgramOrientedQuad:
    case kFxProgramQuad:
    case kFxProgramTrail: {
      const QuadFields* q = QuadFieldsOf(request->program_class);
      // With a second-layer mode set, only the name at 80 decides; a name at 64 alone then leaves
      // the request untextured.
      if (r.Word(q->layer2_mode) != 0) return r.HasName(80);
      return r.HasName(64);
    }
    case kFxProgramMesh:
      // The record's own names win: one at 80, plus one at 96 when the mode word is set. If either
      // needed name is missing, the model's name for this mesh decides.
      if (r.HasName(80) && (r.Word(1760) == 0 || r.HasName(96))) return true;
      return FxModelMeshName(request->model, request->mesh, 0) != nullptr;
    case kFxProgramPointSprite: return r.HasName(64);
    default: return false;
  }
}

std::int32_t FxTechniqueIndex(const FxProgramRequest* request) {
  if (!request) return -1;
  const RecordView r(*request);
  if (!r.Valid(RecordEnd(request->program_class))) return -1;
  const int textured = FxRequestTextured(request) ? 1 : 0;
  switch (request->program_class) {
    case kFxProgramOrientedQuad:
    case kFxProgramQuad:
    case kFxProgramTrail: {
      const QuadFields* q = QuadFieldsOf(request->program_class);
      const int b0 = r.Byte(q->b0) != 0;
      // Point sprites need just two flags and live in the last four rows, 2240 to 2243. The trail
      // class ignores the point-sprite form.
      if (request->program_class != kFxProgramTrail && request->point_sprite)
        return static_cast<std::int32_t>(kFxTechniquePointFirst) + b0 + 2 * textured;
      // Untextured requests are forced to slot 0, so they only reach rows 0 to 31 whatever their
      // mode says.
      const int slot = textured ? SlotOfMode(r.Word(q->layer2_mode)) : 0;
      const int b1 = r.Byte(q->b1) != 0, fog = r.Float(q->fog) != 0.0f;
      const int s2 = r.Word(q->s2) == 1, s1 = r.Word(q->s1) == 1;
      // Each flag has its own power of two, so no two combinations share a row. With b0 and fog
      // set and a textured mode 2, the slot is 1 and the row is 1 + 4 + 32 + 224 = 261; the
      // largest is 447, just below the first mesh row.
      return b0 + 2 * b1 + 4 * fog + 8 * s2 + 16 * s1 + 32 * slot + 224 * textured;
    }
    case kFxProgramPointSprite:
      return static_cast<std::int32_t>(kFxTechniquePointFirst) + (r.Byte(128) != 0) + 2 * textured;
    case kFxProgramMesh: {
      const int slot = textured ? SlotOfMode(r.Word(1760)) : 0;
      const int g0 = r.Byte(273) != 0, g1 = r.Byte(280) != 0, g2 = r.Byte(276) != 0, g3 = r.Byte(279) != 0;
      const int fog = r.Float(508) != 0.0f, s1 = r.Word(1780) == 1;
      // The same scheme with wider steps; the weight 32 is not used. With g1 and s1 set and a
      // textured mode 1, the slot is 3 and the row is 448 + 2 + 64 + 384 + 896 = 1794.
      return static_cast<std::int32_t>(kFxTechniqueMeshFirst) + g0 + 2 * g1 + 4 * g2 + 8 * g3 + 16 * fog + 64 * s1 +
             128 * slot + 896 * textured;
    }
    default: return -1;
  }
}

FxTechniqueRow FxSelectTechnique(const FxProgramRequest* request) {
  const FxTechniqueRow none{-1, -1, -1, -1};
  const std::int32_t index = FxTechniqueIndex(request);
  const FxShaderPackHolder* holder = FxGetShaderPackHolder();
  if (index < 0 || static_cast<std::uint32_t>(index) >= kFxTechniqueRows || !FxShaderPackInstalled(holder)) return none;
  return holder->techniques[index];
}

const FxVertexLayout* FxGetVertexLayout(std::int32_t layout) {
  return layout >= 0 && layout < static_cast<std::int32_t>(kFxVertexLayouts) ? &kLayouts[layout] : nullptr;
}

std::uint32_t FxVertexLayoutStride(std::int32_t layout) {
  const FxVertexLayout* l = FxGetVertexLayout(layout);
  std::uint32_t stride = 0;
  for (std::uint32_t i = 0; l && i < l->count; ++i) stride += kTypeBytes[l->elements[i].type];
  return stride;
}

FxGpuProgram* FxAcquireProgram(const FxShaderPackHolder* holder, FxRenderContext* render, FxProgramRequest* request) {
  if (!request) return nullptr;
  request->program = nullptr;
  if (!FxShaderPackInstalled(holder)) return nullptr;
  const std::int32_t index = FxTechniqueIndex(request);
  if (index < 0 || static_cast<std::uint32_t>(index) >= kFxTechniqueRows) return nullptr;
  const FxTechniqueRow row = holder->techniques[index];
  // Stricter than installation, which accepts -1: a row can be drawn only when all four columns
  // are filled.
  if (row.vertex == -1 || row.pixel == -1 || row.extra == -1 || row.layout == -1) return nullptr;
  // Vertex 3 and pixel 5 give 0x00030005. Installation limits both indices to 16 bits, so
  // different pairs have different keys.
  const std::uint32_t key = (static_cast<std::uint32_t>(row.vertex) << 16) |
                            (static_cast<std::uint32_t>(row.pixel) & 0xFFFF);
  if (FxGpuProgram* found = FxFindProgram(render, key)) {
    ++found->head.count;
    request->program = found;
    return found;
  }
  FxProgramDesc desc{};
  desc.key = key;
  desc.vertex_code = FxPackProgram(holder, 0, row.vertex, &desc.vertex_bytes);
  desc.pixel_code = FxPackProgram(holder, 1, row.pixel, &desc.pixel_bytes);
  if (!desc.vertex_code || !desc.pixel_code) return nullptr;
  // The extra program is carried by the row but never drawn with.
  const FxVertexLayout* layout = FxGetVertexLayout(row.layout);
  gfx::VertexElement elements[10];
  std::uint32_t offset = 0;
  for (std::uint32_t i = 0; i < layout->count; ++i) {
    const FxLayoutElement& e = layout->elements[i];
    // Offsets are packed with no gaps and must agree with FxVertexLayoutStride: layout 4 puts
    // position at 0, colour at 12 and normal at 16, for a stride of 28.
    elements[i] = {0, static_cast<std::uint16_t>(offset), kTypes[e.type], 0, kUsages[e.usage], e.index};
    offset += kTypeBytes[e.type];
  }
  elements[layout->count] = gfx::kDeclEnd;
  desc.elements = elements;
  request->program = FxCreateProgram(render, desc);
  if (!request->program)
    LOG_ERROR(kTag, "effect program (vertex %d, pixel %d) could not be made", row.vertex, row.pixel);
  return request->program;
}
