// Material animation blocks from arbitrary bytes: the check, then playing the
// block on a small model of three materials (advance, store, apply).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/log.h"
#include "graphics/model_object.h"
#include "lib/kmd_writer.h"

namespace {

Bytes g_modelBytes;
CKmd_Toon* g_model = nullptr;

Bytes ThreeMaterialModel() {
  tools::KmdSource s;
  s.flags = kKmdPosition | kKmdTexCoord0 | kKmdInterleaved;
  s.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  s.texCoords[0] = {{{0, 0}}, {{0, 0}}, {{0, 0}}};
  s.indices = {0, 1, 2};
  s.ranges = {{1, 0}};
  tools::KmdMeshSource mesh;
  for (int i = 0; i < 3; ++i) {
    tools::KmdMaterialSource m;
    m.name = "m" + std::to_string(i);
    m.shader = "TOON";
    m.layers = {{0, 0, 1, 1, 0, 0}};
    s.materials.push_back(m);
    mesh.words.push_back(KmdDrawWord(kKmdDrawMaterial, i));
    mesh.words.push_back(KmdDrawWord(kKmdDrawTriangles, 0));
  }
  s.meshes = {mesh};
  return tools::WriteKmd(s);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  g_modelBytes = ThreeMaterialModel();
  g_model = new CKmd_Toon;
  if (g_model->LoadInPlace(g_modelBytes.data(), g_modelBytes.size(), "fuzz.kmd") != 0) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy: the block is read in place and must be aligned, as a cat entry is.
  std::vector<std::uint8_t> block(data, data + size);
  CMatAnim anim;
  anim.Bind(g_model);
  if (!anim.Play(block.data(), block.size(), 1.5f, 0.0f, -1.0f, "fuzz")) return 0;
  float alpha = 1.0f;
  for (int i = 0; i < 6; ++i) {
    anim.Advance(static_cast<float>(i) * 7.25f);
    anim.Store();
    anim.Apply(&alpha);
    anim.IsFinished();
  }
  anim.SetMaterialValue(0.5f);
  anim.Apply(&alpha);
  return 0;
}
