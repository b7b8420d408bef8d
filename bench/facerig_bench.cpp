// Face-rig models: load and free of the demo portrait's rig and of a model of
// 131 parts, on the game's 48 x 48 grid. Run from the repository root.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "base/log.h"
#include "lib/facerig_model_writer.h"
#include "portrait/facerig/facerig.h"

namespace {

// Times loading a face-rig model from a byte image in memory and freeing it again. Each benchmark
// builds its image once, in a function-local static, so text parsing and model writing stay out of
// the timed loop. LoadAndFree then starts the engine on its first call, through another static
// shared by both benchmarks, and runs the load and free pairs.
struct Engine {
  Engine() {
    LogSetLevel(LogLevel::Error);
    const FaceRigConfig config{48, 48, 0};
    if (!FaceRigInit(nullptr, &config)) std::abort();
  }
};

facerig_tools::FaceModelSource DemoSource() {
  std::ifstream in("data_src/portrait/mp02_pose00.txt");
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (text.empty()) std::abort();  // not run from the repository root
  return facerig_tools::ParseFaceModelText(text);
}

void LoadAndFree(benchmark::State& state, const Bytes& data) {
  static Engine engine;
  for (auto _ : state) {
    FaceRigModel* model = LoadFaceRigModel(data.data(), data.size());
    if (!model) state.SkipWithError("the model was refused");
    benchmark::DoNotOptimize(model);
    FreeFaceRigModel(model);
  }
}

void BM_FaceRigDemoModel(benchmark::State& state) {
  static const Bytes data = facerig_tools::WriteFaceModel(DemoSource());
  LoadAndFree(state, data);
}
BENCHMARK(BM_FaceRigDemoModel)->Unit(benchmark::kMicrosecond);

void BM_FaceRigModelOf131Parts(benchmark::State& state) {
  static const Bytes data = [] {
    facerig_tools::FaceModelSource s = DemoSource();
    // The layer range includes both ends, and each layer adds one part after the demo's own. The
    // remainders spread the parts over groups and sort keys: layer 33 gets group 1, depthKey 0 and
    // torsoKey 1.
    for (int layer = 0; layer <= kFacePartLayerMax; ++layer) {
      FaceRigPart part{};
      part.shown = 1;
      part.layer = layer;
      part.group = layer % 32;
      part.depthKey = layer % 3;
      part.torsoKey = layer % 2;
      part.opacity = 1.0f;
      s.parts.push_back(part);
    }
    return facerig_tools::WriteFaceModel(s);
  }();
  LoadAndFree(state, data);
}
BENCHMARK(BM_FaceRigModelOf131Parts)->Unit(benchmark::kMicrosecond);

}  // namespace
