// Submission cost of one full demo body ("n00": head, hair, body and weapon
// at their bones, the toon outline and the blob shadow) through the
// recording device, per draw of the body.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../tests/graphics/demo_shader_bank.h"
#include "asset/cat_archive.h"
#include "chara/body/chara_body_hooks.h"
#include "chara/chara_data.h"
#include "chara/party/story_playable.h"
#include "core/heap.h"
#include "core/memory_area.h"
#include "core/name_hash.h"
#include "core/region.h"
#include "graphics/ccamera.h"
#include "graphics/model_object.h"
#include "graphics/shader_selection.h"
#include "lib/cat_memory_load.h"
#include "system/csystem.h"

namespace {

#ifdef GAME_BENCH_DEMO_DATA
const char* const kDemoData = GAME_BENCH_DEMO_DATA;
#else
const char* const kDemoData = "";
#endif

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void BM_DrawFullBodyRecording(benchmark::State& state) {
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
    CCatAsset pool;
    pool.MakeBuff(8);
    MemoryArea* area = CreateArea("BODY_BENCH", 0x1000000, 0, 0x1000000, 0);
    std::vector<std::vector<std::uint8_t>> images;
    auto load = [&](const char* name, const char* file) -> const CatSlot* {
      images.push_back(ReadFile(std::string(kDemoData) + "/data/chara/" + file));
      CatSlot* slot = pool.GetCat(name);
      if (images.back().empty() || !CatLoadFromMemory(name, slot, area, images.back().data(), images.back().size()) ||
          !CatBind(slot))
        return nullptr;
      return slot;
    };
    CharaArchives a;
    a.main = load("MAIN", "n00_main.cat");
    a.headParts = load("HEADPARTS", "n00_h0.cat");
    a.motion = load("MOTION", "n00_cmn.cat");
    a.mainModel = load("MAINMDL", "n00_cos.cat");
    a.weapon = load("EQWEAPON", "n00_wp.cat");
    if (!a.main || !a.headParts || !a.motion || !a.mainModel || !a.weapon) {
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
      if (ModelObject* m = body->LoadedModel(2))
        m->PlayMotion(const_cast<CKmo*>(data->motionLookup.motions[0][1]), true);
      body->ApplyPoses();
      body->Animate();
      CCamera camera;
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
        if (++n % 256 == 0) {
          dev->TakeRecording();
          AdvanceVertexRing();
        }
      }
      dev->Finish();
      state.SetItemsProcessed(n);
      SetCommonShadowTextures(nullptr);
      body.reset();
    }
    pool.ReleaseAll();
    GetMemoryAreaManager().DestroyArea("BODY_BENCH");
  }
  ReleaseDemoShaderBank();
  ReleaseRenderDevice();
  ClearRenderBackendForTest();
}

}  // namespace

BENCHMARK(BM_DrawFullBodyRecording)->UseRealTime()->Unit(benchmark::kMicrosecond);
