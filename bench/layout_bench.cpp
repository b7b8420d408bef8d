// One frame of 120 layout widgets (the three-motion test window, looping):
// stepping their motions at half the frame step, animating (follow-ups, the
// rest pose, the world matrix) and drawing them through the UI camera on the
// recording device, per frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../tests/graphics/demo_shader_bank.h"
#include "../tests/ui/layout_sources.h"
#include "asset/cat_archive.h"
#include "core/memory_area.h"
#include "graphics/shader_selection.h"
#include "lib/cat_memory_load.h"
#include "system/csystem.h"
#include "ui/layout_widget.h"
#include "ui/ui_camera.h"

namespace {

// Supplies the motion table that the base class reaches through the virtual GetMotionEntry; each
// widget carries its own copy, filled on Load.
class Window : public CMenuBaseUi {
 public:
  void Load(const CatSlot* cat, const char* name) override {
    CMenuBaseUi::Load(cat, name);
    FillStandardMotionTable(table_, cat, name);
  }
  // Ids 0 to 2 index the table and anything else gives null, so this bound must change together
  // with the array size.
  const LayoutMotionEntry* GetMotionEntry(int id) const override { return id >= 0 && id < 3 ? &table_[id] : nullptr; }

 private:
  LayoutMotionEntry table_[3];
};

void BM_LayoutWidgetFrame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  SetRenderBackendForTest(gfx::BackendKind::Recording);
  SetBackBufferSize(960, 544);
  std::string error;
  // The bank is loaded only once the device exists; if device creation fails, `error` stays empty
  // in the message.
  if (CreateRenderDevice() != 0 || !LoadDemoShaderBank(&error, true)) {
    state.SkipWithError(("no device or shader bank: " + error).c_str());
    ReleaseRenderDevice();
    ClearRenderBackendForTest();
    return;
  }
  SetCurrentTint(ColorRGBA(1, 1, 1, 1));
  {
    CCatAsset pool;
    pool.MakeBuffDefault(1);
    MemoryArea* area = GetMemoryAreaManager().GetArea("UI_BENCH");
    CatSlot* cat = pool.GetCat("UIBENCH");
    const Bytes image = layout_test::BuildTestCat();
    // A refusal skips the run without returning, so the shared teardown below still executes.
    if (!CatLoadFromMemory("uibench.cat", cat, area, image.data(), image.size()) || !CatBindUiModels(cat)) {
      state.SkipWithError("test cat refused");
    } else {
      std::vector<std::unique_ptr<Window>> windows;
      for (int i = 0; i < count; ++i) {
        auto w = std::make_unique<Window>();
        w->Init();
        w->Load(cat, "TEST_WIN");
        // Twelve per row, 80 apart across and 50 down: widget 0 sits at (-440, -250), widget 119
        // (column 11, row 9) at (440, 200).
        w->SetPositionXYZ(static_cast<float>((i % 12) * 80 - 440), static_cast<float>((i / 12) * 50 - 250), 0);
        w->StartIn();
        windows.push_back(std::move(w));
      }
      // Fetched once outside the timed loop, so camera work is not part of the measured frame.
      Mat44 view, proj;
      GetUiViewMatrix(view);
      GetUiProjMatrix(proj);
      gfx::Device* dev = GetRenderDevice();
      for (auto _ : state) {
        for (auto& w : windows) {
          w->Update(1.0f);
          w->Animate();
        }
        for (auto& w : windows) w->Draw(view, proj);
        // The executor keeps up: its work counts too (the recording log is emptied).
        dev->TakeRecording();
        AdvanceVertexRing();
      }
      state.counters["widgets"] = count;
      // Widgets were loaded from the cat, so they go first, then the pool, then the memory area
      // the cat was loaded with.
      for (auto& w : windows) w->Release();
    }
    pool.ReleaseAll();
    GetMemoryAreaManager().DestroyArea("UI_BENCH");
  }
  ReleaseDemoShaderBank();
  ReleaseRenderDevice();
  ClearRenderBackendForTest();
}
BENCHMARK(BM_LayoutWidgetFrame)->Arg(120)->Unit(benchmark::kMicrosecond);

}  // namespace
