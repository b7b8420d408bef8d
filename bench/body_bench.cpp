// Submission cost of one full demo body ("n00": head, hair, body and weapon
// at their bones, the toon outline and the blob shadow) through the
// recording device, per draw of the body.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "../tests/graphics/demo_shader_bank.h"
#include "demo_chara_cats.h"
#include "asset/cat_archive.h"
#include "chara/body/chara_body_hooks.h"
#include "chara/chara_data.h"
#include "chara/party/story_playable.h"
#include "core/heap.h"
#include "core/name_hash.h"
#include "core/region.h"
#include "graphics/ccamera.h"
#include "graphics/model_object.h"
#include "graphics/shader_selection.h"
#include "system/csystem.h"

namespace {

void BM_DrawFullBodyRecording(benchmark::State& state) {
  // The library may call this function several times with growing iteration counts; testing
  // HeapReady first keeps later calls from initialising the heap again.
  if (!(CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit()))) {
    state.SkipWithError("no memory");
    return;
  }
  SetRenderBackendForTest(gfx::BackendKind::Recording);
  SetBackBufferSize(960, 544);
  std::string error;
  if (CreateRenderDevice() != 0 || !LoadDemoShaderBank(&error)) {
    state.SkipWithError(("no device or shader bank: " + error).c_str());
    ReleaseRenderDevice();
    ClearRenderBackendForTest();
    return;
  }
  SetCurrentTint(ColorRGBA(1, 1, 1, 1));
  {
    // The archives are declared before the character data and the body, so they outlive both.
    bench_chara::DemoCharaCats cats("BODY_BENCH");
    CharaArchives a;
    if (!cats.LoadPlayer(&a)) {
      state.SkipWithError("no demo data for \"n00\"");
    } else {
      auto data = std::make_unique<CharaData>();
      BuildCharaData(data.get(), a, true, "n00");
      auto body = std::make_unique<CStoryPlayable>();
      body->Init();
      body->SetCharaData(data.get());
      body->BindParts();
      body->SetUp(NameHash("n00"), nullptr, nullptr);
      body->SetStateBit(kCastOutline);
      body->SetShown(1);
      // The shadow's texture: the body's own, as any loaded set does.
      SetCommonShadowTextures(CatFindTexture(a.mainModel, "BODY", 0));
      // Without a model in slot 2 the motion is skipped and the body is still drawn.
      if (ModelObject* m = body->LoadedModel(2))
        m->PlayMotion(const_cast<CKmo*>(data->motionLookup.motions[0][1]), true);
      // Posed and animated once, outside the loop, so every iteration submits the same still body
      // and only drawing is timed.
      body->ApplyPoses();
      body->Animate();
      CCamera camera;
      // The eye is about 308 units from the target, well inside the near and far planes of 10 and
      // 2000.
      camera.SetEye(Vec4(60, 130, 300, 1));
      camera.SetTarget(Vec4(0, 95, 0, 1));
      camera.SetAspect(960.0f / 544.0f);
      camera.SetNearFar(10, 2000);
      camera.Update();
      Mat44 view, projection;
      camera.GetViewMatrix(view);
      camera.GetProjectionMatrix(projection);
      gfx::Device* dev = GetRenderDevice();
      dev->SetRenderTarget(0, GetGameColorSurface());
      std::int64_t n = 0;
      for (auto _ : state) {
        body->DrawPass2(view, projection);
        body->Draw(view, projection);
        // Emptying the recording once in 256 draws bounds its growth while spreading the cost
        // thinly. The counter is raised before the test, so the first clearing comes after draw
        // 256, not at the start.
        if (++n % 256 == 0) {
          dev->TakeRecording();
          AdvanceVertexRing();
        }
      }
      dev->Finish();
      state.SetItemsProcessed(n);
      // The shadow texture belongs to the body's archive, so the shared pointer is cleared before
      // the archives go. The body is then destroyed ahead of the character data it was given.
      SetCommonShadowTextures(nullptr);
      body.reset();
    }
  }
  ReleaseDemoShaderBank();
  ReleaseRenderDevice();
  ClearRenderBackendForTest();
}

}  // namespace

// Rates and iteration counts go by wall time, not CPU time.
BENCHMARK(BM_DrawFullBodyRecording)->UseRealTime()->Unit(benchmark::kMicrosecond);
