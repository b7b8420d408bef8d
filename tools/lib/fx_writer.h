#pragma once
// Writers of effect data ("IBMB") and of effect models (`FxModelData`), on the
// layouts the runtime reads (src/effect/fx_data.h, fx_model.h), and the
// readable text sources they are built from.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lib/byte_writer.h"

namespace fx_tools {

// A reference entry: a name and a value in section A (type 2) or B (3, 4);
// other types carry no value.
struct Reference {
  std::string name;
  std::uint32_t value_type = 0;
  Bytes value;
};

struct Record {
  std::uint32_t type = 0;
  std::uint32_t size = 0;                        // 0: the type's smallest size
  std::map<std::uint32_t, std::uint32_t> words;  // plain 32-bit fields, by record offset
  std::map<std::uint32_t, std::string> names;    // section-A slots: a name
  std::map<std::uint32_t, Bytes> data;           // section-B slots: the bytes they point at
  std::vector<Reference> references;             // the embedded table (types 2 to 7)
  std::vector<Record> children;
  std::int64_t array_count = -1;  // child entries the tree reads; -1 all
};

struct Effect {
  bool wide_names = false;                        // 16-bit names
  std::array<std::vector<std::string>, 4> names;  // textures, models, spare, nested
  std::vector<Reference> references;
  std::int32_t prewarm = 0;
  std::uint8_t element_sort = 0, draw_sort = 0;
  std::uint8_t prewarm_stepped[2] = {0, 0};
  std::uint32_t length = 0;
  float base_scale = 1.0f;
  Record root;  // type 0
};

// A curve (16 bytes at `at`: key count, a word, the key-array slot); keys are
// 20 bytes (scalar) or 52 bytes (vector) each.
void SetCurve(Record& r, std::uint32_t at, std::uint32_t key_count, const Bytes& keys);
// An emission-key array: the count word at `count_at`, the slot at `slot_at`;
// each key five floats, [3] the element count, [4] the normalised time.
void SetEmissionKeys(Record& r, std::uint32_t count_at, std::uint32_t slot_at,
                     const std::vector<std::array<float, 5>>& keys);
// A UV pattern record (16 bytes at `at`); entries are {duration, u, v, w, h}.
void SetUvPattern(Record& r, std::uint32_t at, bool loop, const std::vector<std::array<float, 5>>& entries);

// The blob; throws std::runtime_error for a slot not of the record's type or
// a record the format cannot hold.
Bytes WriteEffectData(const Effect& effect);

// The readable source: see data_src/effects/README.txt. Named fields come from
// the node machinery's field tables. For strips (type 7) "colour_*_a" is the
// colour of the ribbon's plus edge and "colour_*_b" of its minus edge; in the
// mixed colour modes 6 and 10 colour A varies per component and colour B by
// one shared factor, in modes 7 and 11 the other way round.
Effect ParseEffectText(const std::string& text);

struct ModelMesh {
  std::string names[2];  // texture names of layers 0 and 1; empty for none
  std::uint8_t colour[4] = {255, 255, 255, 255};
  std::uint32_t vertex_stride = 32;
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<float, 3>> normals;  // as many as positions, or none
  // As many as positions, or none; written from byte 28, so a mesh with UVs
  // takes a stride of at least 36.
  std::vector<std::array<float, 2>> uvs;
  std::vector<std::uint32_t> indices;  // three per triangle
};
struct Model {
  std::vector<ModelMesh> meshes;
};
// Surface areas and cumulative triangle areas are computed from the triangles;
// indices are 16-bit up to 65535 vertices, else 32-bit.
Bytes WriteModelData(const Model& model);
// The readable model source: meshes made of generated shapes.
Model ParseModelText(const std::string& text);

// The manifest generators "effect-data" and "effect-model".
void RegisterEffectDemoGenerators();

}  // namespace fx_tools
