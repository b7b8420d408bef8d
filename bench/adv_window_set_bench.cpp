// One frame of the adventure window set on the recording device, from the
// demo data's adventure layouts (GAME_TEST_SOURCE_DIR): the tick (update and
// animate) and the draw of the background, the message window with a
// three-line coloured page and the back-log open on three pages, against the
// message window alone in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../tests/graphics/demo_shader_bank.h"
#include "adv/adv_window_set.h"
#include "asset/cat_archive.h"
#include "core/heap.h"
#include "core/memory_area.h"
#include "core/region.h"
#include "core/timer.h"
#include "gamedata/runtime_area.h"
#include "graphics/bitmap_font.h"
#include "graphics/bitmap_text.h"
#include "graphics/ctexture.h"
#include "graphics/shader_selection.h"
#include "lib/cat_memory_load.h"
#include "lib/cat_writer.h"
#include "lib/font_asset.h"
#include "lib/layout_writer.h"
#include "system/csystem.h"
#include "ui/ui_camera.h"

namespace {

// Falls back to the current folder when the variable is unset. A file that cannot be opened gives
// an empty string, not an error, so a wrong folder first shows in what the parser makes of empty
// text.
std::string Layout(const std::string& file) {
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/data_src/ui/layouts/" + file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Bytes BuildCat(const std::vector<std::string>& files) {
  CatWriter cat;
  for (const std::string& file : files) {
    const tools::LayoutSource source = tools::ParseLayoutSource(Layout(file), file);
    tools::AddLayoutToCat(cat, tools::WriteLayout(source, tools::kIpaGothicPath), source);
  }
  return cat.Build();
}

// The glyph draws are counted, not drawn: the font's page has no texture.
class CountingSink final : public TextDrawSink {
 public:
  // Adds up vertices, not glyphs; the benchmark divides by four at the end to report glyphs. Icons
  // are left out of the count.
  void DrawGlyphQuads(const DeviceTexture*, const Vertex36*, int n) override { vertices += n; }
  void DrawIcon(const DeviceTexture*, const Vertex36*) override {}
  long long vertices = 0;
};

// Printable ASCII with advances 10-25 on a 40 x 40 cell.
void BuildFont(DeviceTexture* page) {
  // Five leading bytes come before the advances, which follow in the order of the character list:
  // 95 characters give 100 bytes. The advance comes from the code, so "A" (65) gets 10 + 1 = 11
  // and "/" (47) gets 25.
  std::vector<std::uint8_t> list, widths = {0, 40, 40, 36, 32};
  for (int c = 0x20; c < 0x7F; ++c) {
    list.push_back(static_cast<std::uint8_t>(c));
    widths.push_back(static_cast<std::uint8_t>(10 + c % 16));
  }
  InitBitmapFont();
  BuildGlyphMap(list.data(), static_cast<std::int32_t>(list.size()), widths.data(),
                static_cast<std::int32_t>(widths.size()), 0, 11);
  // The old textures go first, then a single entry is allocated and pointed at the caller's page.
  // The page is a local of the benchmark, so the font textures have to be released again before it
  // goes out of scope.
  ReleaseFontTextures();
  GetFontGlyphTextures().Allocate("pages", 1);
  GetFontGlyphTextures().SetEntrySource(page, 0);
}

template <bool kWholeSet>
void BM_AdvFrame(benchmark::State& state) {
  // Each instantiation of the template has its own static, so the second one finds the heap ready
  // and does not initialise it again.
  static const bool memory = CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit());
  SetRenderBackendForTest(gfx::BackendKind::Recording);
  SetBackBufferSize(960, 544);
  std::string error;
  // The checks stop at the first failure, and only the shader bank fills in the error text; after
  // a heap or device failure the message ends at the colon.
  if (!memory || CreateRenderDevice() != 0 || !LoadDemoShaderBank(&error, true)) {
    state.SkipWithError(("no heap, device or shader bank: " + error).c_str());
    ReleaseRenderDevice();
    ClearRenderBackendForTest();
    return;
  }
  SetCurrentTint(ColorRGBA(1, 1, 1, 1));
  SetupUiCamera();
  UpdateUiCamera();
  DeviceTexture page;
  BuildFont(&page);
  CountingSink sink;
  SetTextDrawSink(&sink);
  SetFrameStep(1.0f);
  ClearRunTimeArea();
  // The control byte is a literal of its own because a hex escape takes in every hex digit after
  // it: written as one literal, the "cff4040ff" would become part of the escape.
  const std::string red = std::string("\x07") + "cff4040ff", reset = std::string("\x07") + "r";
  const std::string text = "The harbour " + red + "wind" + reset + " turns cold\nand the " + red + "bells" + reset +
                           " ring out\nover the quiet market.";
  // Entries 0, 2 and 4 carry a speaker name; 1 and 3 have an empty one.
  for (int i = 0; i < 5; ++i) AddBackLogEntry(text.c_str(), i % 2 ? "" : "Vasl", "", 0);
  const Bytes adv = BuildCat({"adv_talk.layout", "adv_name.layout", "adv_cur.layout", "adv_sframe.layout",
                              "adv_auto.layout", "adv_bg_win.layout", "adv_live.layout", "adv_log.layout",
                              "adv_log_sl.layout", "adv_log_up.layout", "adv_log_down.layout", "adv_bg.layout"});
  {
    // The set lives in an inner block, so it is torn down and destroyed while the device, font and
    // camera still exist.
    AdvWindowSet set;
    set.Init();
    if (!CatLoadFromMemory("adv.cat", set.GetCat(), GetMemoryAreaManager().GetArea(AdvWindowSet::kAreaName), adv.data(),
                           adv.size())) {
      state.SkipWithError("adventure cat refused");
    } else {
      set.Bind();
      set.SetWindowsVisible(true);
      AdvMessage m;
      m.text = text.c_str();
      m.plate = 0;
      m.speaker = "Vasl";
      set.ShowMessage(m);
      CAdvBackLogUi& log = set.BackLog();
      // Only the whole-set variant opens the log. The warm-up below is the same for both variants,
      // so they differ by this call and by the work in the timed loop.
      if (kWholeSet) log.In();
      // 120 untimed steps carry the windows past their opening before the first measured frame.
      for (int i = 0; i < 120; ++i) {
        set.Update(1.0f);
        set.Animate(nullptr);
        log.Update(1.0f);
        log.Animate();
      }
      set.Talk().StopReveal();
      Mat44 view, proj;
      GetUiViewMatrix(view);
      GetUiProjMatrix(proj);
      gfx::Device* dev = GetRenderDevice();
      for (auto _ : state) {
        // The flag is a template constant, so the branch costs nothing at run time. The other path
        // drives the message window of the same set directly, with the same text and the same
        // matrices.
        if (kWholeSet) {
          set.Update(1.0f);
          set.Animate(nullptr);
          log.Update(1.0f);
          log.Animate();
          set.DrawBackground();
          set.DrawWindows();
          log.Draw(view, proj);
        } else {
          set.Talk().Update(1.0f);
          set.Talk().Animate();
          set.Talk().Draw(view, proj);
        }
        // Taken out every frame so the recording does not grow with the iteration count. This and
        // the ring's advance are inside the timed loop and count towards both variants.
        dev->TakeRecording();
        AdvanceVertexRing();
      }
    }
    // Four vertices make a glyph: 400 vertices over 10 iterations would report 10 glyphs per
    // frame. The lower bound of 1 avoids a division by zero when the loop never ran.
    state.counters["glyphs"] = static_cast<double>(sink.vertices) / 4.0 /
                               static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    set.Teardown();
  }
  // The sink is a local, so it is unhooked before the function returns.
  SetTextDrawSink(nullptr);
  ReleaseFontTextures();
  ReleaseUiCamera();
  ReleaseDemoShaderBank();
  ReleaseRenderDevice();
  ClearRenderBackendForTest();
}

BENCHMARK_TEMPLATE(BM_AdvFrame, true)->Name("BM_AdvWindowSetFrame")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_AdvFrame, false)->Name("BM_AdvMessageWindowAloneFrame")->Unit(benchmark::kMicrosecond);

}  // namespace
