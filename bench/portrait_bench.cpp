// CPU time of a portrait's set-up (model, meshes, draw lists), of one frame's
// draw pass (morph, head transform, vertex writes, slot records) in the rest
// pose, and of a living frame (the animation update, then the draw with its
// expressions, gaze and lid bands) for the demo portrait, with a host that has
// no device: only the engine's own work.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "lib/facerig_model_writer.h"
#include "portrait/facerig/facerig.h"
#include "portrait/facerig/facerig_anim.h"
#include "portrait/facerig/facerig_draw.h"
#include "portrait/portrait_host.h"

namespace {

std::string DemoSource(const char* name) {
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/data_src/portrait/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

FaceRenderHost g_host{1280, 720, nullptr, nullptr};
TextureBox g_box{nullptr};

struct Engine {
  Engine() {
    const FaceRigConfig config{48, 48, 0};
    FaceRigInit(&g_host, &config);
  }
  ~Engine() { FaceRigShutdown(); }
};

void BM_PortraitSetup(benchmark::State& state, const char* source) {
  Engine engine;
  const Bytes data = facerig_tools::WriteFaceModel(facerig_tools::ParseFaceModelText(DemoSource(source)));
  for (auto _ : state) {
    FaceRigModel* model = LoadFaceRigModel(data.data(), data.size());
    FaceRigSetMainTexture(model, &g_box);
    if (!FaceRigSetup(model)) state.SkipWithError("set-up failed");
    FreeFaceRigModel(model);
  }
}

void BM_PortraitDraw(benchmark::State& state, const char* source) {
  Engine engine;
  const Bytes data = facerig_tools::WriteFaceModel(facerig_tools::ParseFaceModelText(DemoSource(source)));
  FaceRigModel* model = LoadFaceRigModel(data.data(), data.size());
  FaceRigSetMainTexture(model, &g_box);
  if (!model || !FaceRigSetup(model)) {
    state.SkipWithError("no model");
    return;
  }
  model->anim.headAngles[1] = 20.0f;
  for (auto _ : state) benchmark::DoNotOptimize(DrawFaceRigModel(model, 0, 0, 540, 540));
  FreeFaceRigModel(model);
}

// The model's own animation settings; the face clock moves 16 ms a frame.
void BM_PortraitLivingFrame(benchmark::State& state, const char* source) {
  Engine engine;
  const Bytes data = facerig_tools::WriteFaceModel(facerig_tools::ParseFaceModelText(DemoSource(source)));
  FaceRigModel* model = LoadFaceRigModel(data.data(), data.size());
  FaceRigSetMainTexture(model, &g_box);
  if (!model || !FaceRigSetup(model)) {
    state.SkipWithError("no model");
    return;
  }
  std::uint32_t now = 1000;
  FaceRigStartAutoExpressions(model, now);
  for (auto _ : state) {
    FaceRigUpdate(model, now += 16);
    benchmark::DoNotOptimize(DrawFaceRigModel(model, 0, 0, 540, 540));
  }
  FreeFaceRigModel(model);
}

BENCHMARK_CAPTURE(BM_PortraitSetup, without_parts, "mp02_pose00.txt")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PortraitSetup, with_parts, "mp02_pose01.txt")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PortraitDraw, without_parts, "mp02_pose00.txt")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PortraitDraw, with_parts, "mp02_pose01.txt")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PortraitLivingFrame, without_parts, "mp02_pose00.txt")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PortraitLivingFrame, with_parts, "mp02_pose01.txt")->Unit(benchmark::kMicrosecond);

}  // namespace
