// One frame of the story menu with the cut menu and the quest panel open
// (state machine, logic, update, the common widgets, and the draw on the
// recording device), and one frame of the title menu beside it, both on the
// demo data's UI archives read through the load queue. The two are set up
// once and run in the same program, so their ratio is the menu's cost in
// title-menu frames. Beside them one frame of the equipment setup screen's
// top page in full mode (update, animate, draw); set beside
// BM_LayoutWidgetFrame/120 of the same run it gives the screen's cost in
// plain layout-widget frames. The equipment list pages and the shop's buy
// list of a full category are set beside that top-page frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../tests/graphics/demo_shader_bank.h"
#include "game_modules.h"
#include "asset/asset_directory.h"
#include "asset/load_queue.h"
#include "core/config.h"
#include "core/file_table.h"
#include "core/memory_area.h"
#include "core/thread.h"
#include "flow/asset_groups.h"
#include "gamedata/game_record.h"
#include "gamedata/game_vars.h"
#include "gamedata/pad_layer.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "graphics/bitmap_font.h"
#include "graphics/shader_selection.h"
#include "input/input.h"
#include "lib/database_writer.h"
#include "lib/gamedata_tables.h"
#include "gamedata/chara_params.h"
#include "gamedata/equip_tables.h"
#include "gamedata/inventory.h"
#include "gamedata/text_tables.h"
#include "storymenu/quest_info_ctrl.h"
#include "storymenu/setup_screen.h"
#include "storymenu/shop_cart.h"
#include "storymenu/story_menu.h"
#include "sysmenu/title_menu.h"
#include "system/csystem.h"
#include "ui/common_ui.h"
#include "ui/notify_window.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"

#ifndef GAME_BENCH_DEMO_DATA
#define GAME_BENCH_DEMO_DATA "."
#endif

namespace {

std::string Env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

bool WaitIdle() {
  for (int i = 0; i < 60000 && !LoaderIdle(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return LoaderIdle();
}

std::string ReadFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  std::fclose(f);
  return out;
}

void Press(ButtonMask pressed) {
  GetPadState()->pressed = pressed;
  GetPadState()->repeat = pressed;
}

// The loader services, the recording device with the game's shader programs,
// the demo data's name tables, its boot font, its game tables and the UI
// groups of the title and the story menu, made once for the program.
class MenuBench {
 public:
  static MenuBench& Get() {
    static MenuBench bench;
    return bench;
  }
  const std::string& error() const { return error_; }

  void StoryFrame() {
    StoryMenu* m = GetStoryMenu();
    m->StateMachine();
    m->Logic();
    m->Update(1.0f);
    CommonFrame();
    m->Draw();
    Mat44 view, proj;
    GetUiViewMatrix(view);
    GetUiProjMatrix(proj);
    GetQuestInfoCtrl()->Draw(view, proj);
    EndFrame();
  }
  void SetupFrame() {
    SetupScreen* s = GetSetupScreen();
    s->Update();
    s->Animate(1.0f);
    CommonFrame();
    s->Draw();
    EndFrame();
  }
  // The setup screen opened over the story menu for the first character,
  // run until its top page rests; an error text when it does not.
  std::string OpenSetupTopPage() {
    if (setupOpen_) return {};
    for (int t = 0; t < kEquipTableCount && t < static_cast<int>(database_.equip.size()); ++t)
      BindEquipTableBlock(t, database_.equip[size_t(t)].data(), static_cast<int>(database_.equip[size_t(t)].size()));
    BindCharaParamTable(database_.charaParams.data(), static_cast<int>(database_.charaParams.size()));
    LoadSetupUiAsset();
    LoadSetupPartsUiAsset();
    if (!WaitIdle()) return "the setup groups did not load";
    SetupScreen* s = GetSetupScreen();
    s->Init(false);
    s->LoadAssets();
    if (!s->Open(false, true, 0, false)) return "the setup screen did not open";
    for (int i = 0; i < 600; ++i) {
      if (s->GetPhase() == kSetupRunning && s->GetPage() == kSetupPageTop && !s->MainWindow().IsBusy() &&
          !s->Cursor().IsBusy()) {
        setupOpen_ = true;
        return {};
      }
      SetupFrame();
    }
    return "the setup screen's top page did not settle";
  }
  void TitleFrame() {
    title_.Step();
    title_.Update(1.0f);
    CommonFrame();
    title_.Draw();
    EndFrame();
  }

 private:
  MenuBench() {
    // The subsystems wired into the engine as the game's start-up does (the
    // shared widgets run the quest panel through the hooks this fills).
    RegisterGameModules();
    const std::string data = Env("GAME_TEST_DEMO_DATA", GAME_BENCH_DEMO_DATA);
    const std::string source = Env("GAME_TEST_SOURCE_DIR", ".");
    if (!EnsureEngineMemory() || !MemoryAreasInit()) {
      error_ = "no engine memory";
      return;
    }
    InitDataRoots();
    WorkerPoolStart();
    FileTableInit();
    SetRenderBackendForTest(gfx::BackendKind::Recording);
    SetBackBufferSize(960, 544);
    if (CreateRenderDevice() != 0 || !LoadDemoShaderBank(&error_, true)) {
      if (error_.empty()) error_ = "no recording device";
      return;
    }
    SetCurrentTint(ColorRGBA(1, 1, 1, 1));
    if (!LoadTables(source + "/data_src/game")) return;
    if (chdir(data.c_str()) != 0) {
      error_ = "no demo data at " + data;
      return;
    }
    InitBitmapFont();
    StartLoadThread();
    BootAssetsInit();
    SceneAssetsInit();
    FolderListRun(".//data/Fnames/");
    for (int i = 0; i < FolderListCount(); ++i)
      QueueLoadRequest(kLoadNameTable, const_cast<char*>(FolderListPath(i)), nullptr, nullptr, nullptr);
    if (!WaitIdle() || FolderListCount() == 0 || !QueueBootFont() || !WaitIdle()) {
      error_ = "the demo data's name tables or font did not load (build the demo_data target)";
      return;
    }
    ApplyBootFont();
    static const TitleSoundOps kQuiet{[](const char*, std::int32_t) { return 0; },
                                      [](const char*, std::int32_t) { return 0; },
                                      [] { return true; },
                                      [](int) { return 0; },
                                      [](int) { return 0; },
                                      [] { return true; },
                                      [] {}};
    SetTitleSoundOps(&kQuiet);
    UiGroupSetup();
    LoadCommonUiAssets();
    LoadTitleUiAsset();
    LoadQuestUiAsset();
    LoadStoryMenuUiAssets();
    if (!WaitIdle()) {
      error_ = "the UI groups did not load";
      return;
    }
    SetupUiCamera();
    UpdateUiCamera();
    GetCommonUi()->Init();
    GetCommonUi()->Load();
    NotifyWinResetForTest();
    GetUnlockNotice()->Reset();
    title_.Init();
    title_.Load(GetTitleUiAsset());
    title_.Open();
    for (int i = 0; i < 120; ++i) TitleFrame();
    if (!OpenCutMenu())
      error_ = "the story menu did not reach its cut menu (state " + std::to_string(GetStoryMenu()->GetState()) +
               ", phase " + std::to_string(GetStoryMenu()->GetPhase()) + ")";
  }

  bool LoadTables(const std::string& dir) {
    std::vector<GameDataBlock> tables, texts;
    if (!BuildGameDataBlocks(dir, &tables, &texts, &error_) ||
        !ParseDatabaseSources(ReadFile(dir + "/quest.txt"), ReadFile(dir + "/equip.txt"),
                              ReadFile(dir + "/chara_param.txt"), &database_, &error_))
      return false;
    for (GameDataBlock& b : tables)
      if (b.name == "FLAG") flag_ = std::move(b.data);
    InstallGameVarTable(flag_.data(), static_cast<int>(flag_.size()));
    // The texts as the game has them: lists leave out entries without a name.
    texts_ = std::move(texts);
    InitTextTables();
    for (const GameDataBlock& b : texts_)
      for (int id = 0; id < kTextTableCount; ++id)
        if (b.name == GetTextTableName(id)) InstallTextTable(id, b.data.data(), static_cast<int>(b.data.size()));
    if (!BindQuestTable(database_.quests.data(), static_cast<int>(database_.quests.size())) ||
        !BindQuestEvTable(database_.questEvents.data(), static_cast<int>(database_.questEvents.size()))) {
      error_ = "the demo quest tables were refused";
      return false;
    }
    InitGameRecord(false);
    ResetGameVarBank(3, false);
    ResetPlayState();
    ResetPadLayer();
    return true;
  }

  // The main bar, the first scene and its first cut, then the panel's loop.
  bool OpenCutMenu() {
    StoryMenu* m = GetStoryMenu();
    m->PresetJump(0, 0);
    m->Reset();
    m->LoadAssets();
    auto until = [&](auto done) {
      for (int i = 0; i < 600 && !done(); ++i) StoryFrame();
      return done();
    };
    if (!until([&] { return m->GetState() == kStoryMenuStateMain && m->Bar().GetSettle() == 2; })) return false;
    Press(kButtonCross);
    StoryFrame();
    Press(0);
    if (!until([&] {
          return m->GetState() == kStoryMenuStateSceneSelect && m->Scenes().AllBarsSteady() &&
                 m->Scenes().GetSettle() >= 2;
        }))
      return false;
    Press(kButtonCross);
    StoryFrame();
    Press(0);
    return until([&] {
      return m->GetState() == kStoryMenuStateCutSelect && m->GetPhase() == kStoryPhaseRun &&
             m->Cuts().AllBarsSteady() && m->Cuts().GetSettle() == 2 && GetQuestInfoCtrl()->IsLoopMotion();
    });
  }

  static void CommonFrame() {
    GetCommonUi()->Update(1.0f);
    GetCommonUi()->Animate();
  }
  static void EndFrame() {
    GetCommonUi()->Draw();
    // The executor keeps up: its work counts too (the recording log is emptied).
    GetRenderDevice()->TakeRecording();
    AdvanceVertexRing();
  }

  std::string error_;
  bool setupOpen_ = false;
  std::vector<std::uint8_t> flag_;
  std::vector<GameDataBlock> texts_;
  DatabaseBlocks database_;
  TitleMenu title_;
};

void BM_StoryMenuCutMenuFrame(benchmark::State& state) {
  MenuBench& b = MenuBench::Get();
  if (!b.error().empty()) {
    state.SkipWithError(b.error().c_str());
    return;
  }
  for (auto _ : state) b.StoryFrame();
}
BENCHMARK(BM_StoryMenuCutMenuFrame)->Unit(benchmark::kMicrosecond);

void BM_TitleMenuFrame(benchmark::State& state) {
  MenuBench& b = MenuBench::Get();
  if (!b.error().empty()) {
    state.SkipWithError(b.error().c_str());
    return;
  }
  for (auto _ : state) b.TitleFrame();
}
BENCHMARK(BM_TitleMenuFrame)->Unit(benchmark::kMicrosecond);

void BM_SetupTopPageFrame(benchmark::State& state) {
  MenuBench& b = MenuBench::Get();
  std::string error = b.error();
  if (error.empty()) error = b.OpenSetupTopPage();
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) b.SetupFrame();
}
BENCHMARK(BM_SetupTopPageFrame)->Unit(benchmark::kMicrosecond);

// The rows and help line of the four equipment list pages (weapons, heads,
// costumes, parts) of the first character owning everything the demo data
// gives it: set BM_SetupTopPageFrame beside it for the ratio to one frame.
void BM_SetupEquipListPages(benchmark::State& state) {
  MenuBench& b = MenuBench::Get();
  std::string error = b.error();
  if (error.empty()) error = b.OpenSetupTopPage();
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (const char* owned : {"n00Wep00_00", "n00Wep01_00", "n00Wep02_00", "n00Cos00_00", "n00Cos00_01", "n00Cos00_02",
                            "n00Parts00_00", "n00Parts01_00"})
    SetGameVar(owned, 1);
  SetupScreen* s = GetSetupScreen();
  const int counts[4] = {s->CountWeapons(), s->CountHeads(), s->CountCostumes(), s->CountParts()};
  for (auto _ : state) {
    for (int page = kSetupPageWeapons; page <= kSetupPageParts; ++page) {
      s->SetPage(page);
      s->SetListCount(counts[page - 1]);
      s->FillSubWindow();
    }
    s->SetPage(kSetupPageTop);
  }
  state.counters["rows"] = counts[0] + counts[1] + counts[2] + counts[3];
}
BENCHMARK(BM_SetupEquipListPages)->Unit(benchmark::kMicrosecond);

// The shop's buy list with a full weapon category (112 offers of the demo
// weapons that have names, none owned): the list rebuilt from the price lists
// and the inventory, every row's price text and the cart total. Set
// BM_SetupTopPageFrame beside it for the ratio to one frame.
void BM_ShopBuyListFullCategory(benchmark::State& state) {
  MenuBench& b = MenuBench::Get();
  if (!b.error().empty()) {
    state.SkipWithError(b.error().c_str());
    return;
  }
  std::vector<NameKey> named;
  for (int i = 0; i < kWeaponNameCount; ++i) {
    SetGameVar(GetWeaponName(i), 0);
    const NameKey key = NameHash(GetWeaponName(i));
    if (FindTableText(kTextBuki, key, 0)) named.push_back(key);
  }
  if (named.empty()) {
    state.SkipWithError("the demo data names no weapon");
    return;
  }
  static ShopPriceLists lists;
  static ShopCart cart;
  lists.Clear();
  lists.count[kShopWeapons] = kShopCategoryCapacity[kShopWeapons];
  for (int i = 0; i < lists.count[kShopWeapons]; ++i)
    lists.weapons[i] = {1000 + 10 * i, 500 + 5 * i, named[i % named.size()]};
  cart.Reset(&lists, false);
  std::int64_t total = 0;
  for (auto _ : state) {
    cart.BuildList();
    char row[32];
    for (int i = 0; i < cart.Count(kShopWeapons); ++i) {
      const ShopListEntry* e = cart.Entry(kShopWeapons, i);
      std::snprintf(row, sizeof row, "%dc", e->price);
      benchmark::DoNotOptimize(row);
    }
    cart.IncreaseQuantity(kShopWeapons, 0);
    total = cart.TotalPrice();
    benchmark::DoNotOptimize(total);
  }
  state.counters["rows"] = cart.Count(kShopWeapons);
}
BENCHMARK(BM_ShopBuyListFullCategory)->Unit(benchmark::kMicrosecond);

}  // namespace
