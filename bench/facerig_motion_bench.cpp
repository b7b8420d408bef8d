// One portrait's frame on the demo rig: the procedural update alone, and the
// update with a voice's lip sync and a looping motion laid over it (the
// motion step runs the update itself). The ratio of the two is the cost of
// lip sync and motions per portrait. Run from the repository root.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "lib/face_motion_writer.h"
#include "lib/facerig_model_writer.h"
#include "lib/lip_sync_writer.h"
#include "portrait/facerig/facerig.h"
#include "portrait/facerig/facerig_anim.h"
#include "portrait/facerig/facerig_motion.h"
#include "portrait/lip_sync.h"

namespace {

std::string ReadRepoFile(const char* path) {
  std::ifstream in(path);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (text.empty()) std::abort();  // not run from the repository root
  return text;
}

struct Rig {
  Rig() {
    LogSetLevel(LogLevel::Error);
    const FaceRigConfig config{48, 48, 0};
    if (!FaceRigInit(nullptr, &config)) std::abort();
    const Bytes data = facerig_tools::WriteFaceModel(
        facerig_tools::ParseFaceModelText(ReadRepoFile("data_src/portrait/mp02_pose00.txt")));
    model = LoadFaceRigModel(data.data(), data.size());
    if (!model || FaceRigSetup(model) != 1) std::abort();
    const Bytes motionData = facerig_tools::WriteFaceMotion(
        facerig_tools::ParseFaceMotionText(ReadRepoFile("data_src/portrait/idle_motion.txt")));
    motion = BuildFaceMotion(motionData.data(), motionData.size());
    if (!motion) std::abort();
    // A minute of speech at 100 envelope bytes a second with changing shapes.
    std::vector<std::uint8_t> envelope(6000);
    for (std::size_t i = 0; i < envelope.size(); ++i)
      envelope[i] = static_cast<std::uint8_t>(((i * 37) % 200 + 40) & 0xFC) | static_cast<std::uint8_t>(i / 25 % 3);
    env = WriteLipSyncEnvelope(100, envelope);
  }
  FaceRigModel* model = nullptr;
  FaceMotion* motion = nullptr;
  Bytes env;
};

Rig& GetRig() {
  static Rig rig;
  return rig;
}

void BM_PortraitFrameProcedural(benchmark::State& state) {
  Rig& r = GetRig();
  FaceRigInitAnimState(r.model);
  std::uint32_t t = 1000;
  for (auto _ : state) {
    t += 16;
    benchmark::DoNotOptimize(FaceRigUpdate(r.model, t));
  }
}
BENCHMARK(BM_PortraitFrameProcedural)->Unit(benchmark::kMicrosecond);

void BM_PortraitFrameSpeakingWithMotion(benchmark::State& state) {
  Rig& r = GetRig();
  FaceRigInitAnimState(r.model);
  FaceRigSetMouthExpressions(r.model, 5, 6, 7);
  r.model->playback = {};
  LipSyncBinding binding{};
  BindLipSyncData(&binding, r.env.data());
  std::uint32_t t = 1000;
  FaceRigBindLipSync(r.model, &binding, 100, 300);
  FaceRigPlayMotion(r.model, r.motion, t, 300, 1);
  float dx, dy, scale;
  for (auto _ : state) {
    t += 16;
    // The next line follows as soon as one has ended.
    if (FaceRigGetLipSyncMode(r.model) == kLipIdle) FaceRigBindLipSync(r.model, &binding, 100, 300);
    benchmark::DoNotOptimize(FaceRigMotionStep(r.model, t, &dx, &dy, &scale));
  }
}
BENCHMARK(BM_PortraitFrameSpeakingWithMotion)->Unit(benchmark::kMicrosecond);

}  // namespace
