#pragma once
// The demo effect shader pack for the runtime's tests: built from
// data_src/fxrt by the pack writer, its cat files kept for an install, and
// node records of each program class made with the effect writer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "effect/fx_data.h"
#include "effect/fx_shader_pack.h"
#include "lib/fx_writer.h"
#include "lib/fxrt_pack.h"

namespace fx_pack_fixture {

inline std::string SourceDir() {
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  return std::string(root ? root : ".") + "/data_src/fxrt";
}

inline const fxrt_pack::Pack& DemoPack() {
  static const fxrt_pack::Pack pack = [] {
    fxrt_pack::Pack p;
    std::string error;
    EXPECT_TRUE(fxrt_pack::BuildPack(SourceDir(), &p, &error)) << error;
    return p;
  }();
  return pack;
}

// The two cats' files, kept alive for an install (the holder points into them).
struct PackFiles {
  std::map<std::string, Bytes> vertex, pixel;
  PackFiles() {
    for (auto& [name, bytes] : fxrt_pack::VertexCatFiles(DemoPack())) vertex[name] = bytes;
    for (auto& [name, bytes] : fxrt_pack::PixelCatFiles(DemoPack())) pixel[name] = bytes;
  }
  FxShaderPackFiles View() {
    FxShaderPackFiles f{};
    f.vertex_cat_name = "FXRT_VTXS";
    f.pixel_cat_name = "FXRT_PXEL";
    auto put = [](std::map<std::string, Bytes>& cat, const char* name, const void** data, std::size_t* size) {
      auto it = cat.find(name);
      *data = it == cat.end() ? nullptr : it->second.data();
      *size = it == cat.end() ? 0 : it->second.size();
    };
    put(vertex, kFxPackVertexEntry, &f.vertex_section, &f.vertex_section_size);
    put(vertex, kFxPackTechniqueEntry, &f.techniques, &f.techniques_size);
    put(pixel, kFxPackPixelEntry, &f.pixel_sections, &f.pixel_sections_size);
    for (int k = 0; k < kFxGpuPassPrograms; ++k)
      put(k < kFxGpuPassInitPixel ? vertex : pixel, kFxGpuPassEntry[k], &f.gpu_pass[k], &f.gpu_pass_size[k]);
    return f;
  }
};

inline void Poke32(Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Node records of each program class, with the fields the technique rules read.
struct RecordPlan {
  std::uint32_t type;
  std::map<std::uint32_t, std::uint32_t> words;
  std::map<std::uint32_t, std::string> names;
};

inline void SetByte(RecordPlan& r, std::uint32_t at, std::uint8_t v) {
  r.words[at & ~3u] |= std::uint32_t(v) << (8 * (at & 3));
}
inline void SetFloat(RecordPlan& r, std::uint32_t at, float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  r.words[at] = u;
}

// An effect whose root has the one child record; answers the relocated blob
// and the child's offset.
struct NodeBlob {
  Bytes blob;
  std::uint32_t record = 0;
};
inline NodeBlob MakeNode(const RecordPlan& plan) {
  fx_tools::Effect e;
  e.root.type = 0;
  fx_tools::Record child;
  child.type = plan.type;
  child.words = plan.words;
  child.names = plan.names;
  e.root.children.push_back(child);
  NodeBlob n;
  n.blob = fx_tools::WriteEffectData(e);
  EXPECT_TRUE(FxPrepareEffectData(n.blob.data(), n.blob.size(), "node"));
  n.record = FxRecordChild(n.blob.data(), n.blob.size(), FxEffectRootOffset(n.blob.data(), n.blob.size()), 0);
  EXPECT_NE(n.record, 0u);
  return n;
}

inline FxProgramRequest RequestFor(const NodeBlob& n, std::uint32_t program_class, std::uint8_t point_sprite = 0,
                                   const void* model = nullptr) {
  FxProgramRequest r{};
  r.program_class = program_class;
  r.blob = n.blob.data();
  r.blob_size = static_cast<std::uint32_t>(n.blob.size());
  r.record = n.record;
  r.model = model;
  r.mesh = 0;
  r.point_sprite = point_sprite;
  return r;
}

}  // namespace fx_pack_fixture
