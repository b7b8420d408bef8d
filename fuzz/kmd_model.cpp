// KMD models from arbitrary bytes: the check, then a load and the node and
// drawing queries a loaded model answers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "graphics/kmd/ckmd_base.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CKmd_Toon model;
  if (model.LoadCopy(data, size, "fuzz.kmd") != 0) return 0;
  Mat44 world[256], skin[256];
  // The extra element keeps the vector non-empty for a model of zero nodes, so data() still points
  // at a real matrix.
  std::vector<Mat44> animated(static_cast<std::size_t>(model.GetNodeCount()) + 1);
  for (Mat44& m : animated) Mat44SetIdentity(m);
  // The world and skin arrays hold 256 matrices each, so a model of 257 nodes skips the matrix
  // pass but still goes through the mesh and material queries below.
  if (model.GetNodeCount() <= 256) {
    model.SetAnimatedMatrices(animated.data());
    model.SetNodeWorldMatrices(world);
    model.SetSkinMatrices(skin);
    model.ComputeNodeMatrices(nullptr);
    model.Update();
  }
  for (int i = 0; i < model.GetMeshCount(); ++i) {
    Vec4 c;
    model.GetMeshCentre(c, i);
    model.SetLayerScroll(i, 0, 255, 0);
  }
  float u, v, p;
  int value;
  model.QueryMaterial(ShaderKey("TOON"), &u, &v, &value, &p);
  return 0;
}
