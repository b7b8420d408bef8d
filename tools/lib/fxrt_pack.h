#pragma once
// Writer of the effect shader pack (group "FXRT": the cats "FXRT_VTXS" and
// "FXRT_PXEL"), on the layouts the runtime reads (src/effect/fx_shader_pack.h).
//
// Sources (data_src/fxrt/): element.glsl, mesh.glsl and point.glsl, each with
// both stages (`#ifdef VERTEX`, `#ifdef PIXEL`) and feature switches, and the
// five GPU element pass programs (gpu_target.glsl, gpu_draw.glsl,
// gpu_init.glsl, gpu_update.glsl). Every technique row's features follow
// from its index by the runtime's technique rules; the builder compiles each
// row's two stages with the switches of those features that the stage's text
// names, keeps one program per distinct text, and writes the 2244-row table.
#include <array>
#include <string>
#include <vector>

#include "effect/fx_shader_pack.h"
#include "lib/byte_writer.h"

namespace fxrt_pack {

// The feature switches of a technique row and the family that draws it.
struct RowFeatures {
  std::string family;  // "element", "mesh" or "point"
  std::vector<std::string> switches;
  std::int32_t layout = -1;
};
RowFeatures FeaturesOfRow(std::uint32_t row);

struct Pack {
  std::vector<std::string> vertex;  // program texts by index
  std::vector<std::string> pixel;
  std::vector<FxTechniqueRow> techniques;
  std::array<std::string, kFxGpuPassPrograms> gpu_pass;
};

// Reads the sources of `dir` and builds the pack; false with a message on error.
bool BuildPack(const std::string& dir, Pack* out, std::string* error);

// A program section in the runtime's layout.
Bytes WriteSection(const std::vector<std::string>& programs);
Bytes WriteTechniques(const std::vector<FxTechniqueRow>& rows);
// The named files of the two cats.
std::vector<std::pair<std::string, Bytes>> VertexCatFiles(const Pack& pack);
std::vector<std::pair<std::string, Bytes>> PixelCatFiles(const Pack& pack);

// A small pack for the fuzzer's seeds: three programs of each kind and the
// table over them, framed as the fuzzer reads it (a count word, the eight
// file sizes, the files: vertex section, table, pixel sections, the five GPU
// pass programs).
Bytes FuzzSeed(const Pack& pack);

// The manifest generator "fxrt-pack" ("vertex" or "pixel", then the source folder).
void RegisterFxrtDemoGenerators();

}  // namespace fxrt_pack
