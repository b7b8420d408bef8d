/*
 * Owns the boot and scene cat pools, the memory areas their cats load into, and the two game
 * status tables. The load functions look up a directory entry and a named slot, then queue the
 * load; the data is there only once the load queue has worked through it. BootAssetsLoad queues
 * the boot cats first and the calls that apply them last. Code that holds pointers into a cat has
 * to let go of them before the cat is released, which sets the order inside the release functions.
 */
#include "flow/asset_groups.h"

#include <cstring>

#include "asset/asset_directory.h"
#include "gamedata/chara_params.h"
#include "gamedata/equip_tables.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "asset/cat_archive.h"
#include "asset/load_queue.h"
#include "asset/loader.h"
#include "chara/body/chara_body_hooks.h"
#include "chara/chara_resources.h"
#include "core/byte_reader.h"
#include "base/log.h"
#include "core/memory_area.h"
#include "effect/fx_runtime_core.h"
#include "effect/fx_shader_pack.h"
#include "gamedata/boot_tables.h"
#include "gamedata/system_record.h"
#include "graphics/bitmap_font.h"
#include "graphics/ctexture.h"
#include "graphics/scene_shader_constants.h"
#include "system/csystem.h"
#include "ui/ui_asset_groups.h"

namespace {

CCatAsset g_bootPool, g_scenePool;

// Fixed tables: the records behind the kept counts stay zero, which FindGameStatusRecord relies on
// when it refuses key 0.
GameStatusRecordA g_statusA[kGameStatusRecordsA];
GameStatusRecordB g_statusB[kGameStatusRecordsB];
int g_statusCountA = 0, g_statusCountB = 0;

const void* g_shadowTexture = nullptr;
CTexture g_resolveTarget, g_aaTarget;
// Set when the load is queued, not when it has finished. They stop a group from being loaded
// twice, and stop its release from touching a slot or area that was not loaded.
bool g_lipSyncLoaded = false, g_advScriptsLoaded = false, g_scriptCsvLoaded = false;

MemoryAreaManager& Areas() { return GetMemoryAreaManager(); }

// Asks HasCat first, so the getters built on this return null for a name the pool does not hold.
CatSlot* FindSlot(CCatAsset& pool, const char* name) { return pool.HasCat(name) ? pool.GetCat(name) : nullptr; }

// Pushes a bound cat load of the entry (group, key) into the named slot; false
// when the entry or the slot is missing.
bool PushBootCat(const char* group, const char* key, const char* slotName, const char* areaName) {
  const AssetDirEntry* entry = FindAssetEntryStr(group, key, nullptr, nullptr, 0);
  CatSlot* slot = g_bootPool.GetCat(slotName);
  if (!entry || !slot) {
    LOG_WARN("assets", "boot cat (%s, %s) not found; slot %s stays empty", group, key, slotName);
    return false;
  }
  return QueueLoadCatEntry(entry, slot, areaName, nullptr);
}

// Gives a size of 0 when the slot or the file is missing or its length is not positive, so the
// size never comes from a negative number.
const void* ParamFile(CatSlot* slot, const char* name, std::size_t* size) {
  std::int32_t n = 0;
  const void* data = slot ? CatFindParamData(slot, name, 0, &n) : nullptr;
  *size = data && n > 0 ? static_cast<std::size_t>(n) : 0;
  return data;
}

}  // namespace

CCatAsset& BootCatPool() { return g_bootPool; }
CCatAsset& SceneCatPool() { return g_scenePool; }

// ---- boot pool ----

bool BootPoolInitHook() { return g_bootPool.InitHook(); }

void BootAssetsInit() {
  g_bootPool.MakeBuff(10);
  Areas().GetArea("BOOTSTRAP");
  Areas().GetArea("BOOTSTRAP_FXRT_VSHADER");
  Areas().GetArea("BOOTSTRAP_FXRT_PSHADER");
  // The three areas above are only fetched by name; this one is created with explicit sizes.
  // BootAssetsRelease mirrors that: it resets those three and destroys this one.
  Areas().CreateArea("GAME_TEXT", 0, 0, 0x60000, 0);
}

void BootAssetsRelease() {
  // The effect runtime reads its programs in place: the holder goes first.
  FxUninstallShaderPack(FxGetShaderPackHolder());
  // The tables and the set are used in place: they go with the boot cats.
  ReleaseBootGameTables();
  SetSharedModelTextures(nullptr);
  g_bootPool.ReleaseAll();
  Areas().ResetArea("BOOTSTRAP");
  Areas().ResetArea("BOOTSTRAP_FXRT_VSHADER");
  Areas().ResetArea("BOOTSTRAP_FXRT_PSHADER");
  Areas().DestroyArea("GAME_TEXT");
}

void GameDataReset() {
  BootPoolInitHook();
  BootAssetsInit();
}

void GameTablesRelease() { BootAssetsRelease(); }

void BootAssetsLoad() {
  // The pool's slots and areas come from the start-up game data reset.
  PushBootCat("BOOTSTRAP", "MAIN", "BOOTSTRAP", "BOOTSTRAP");
  const bool vertex = PushBootCat("FXRT", "FXRT_VTXS", "BOOTSTRAP_FXRT_VSHADER", "BOOTSTRAP_FXRT_VSHADER");
  const bool pixel = PushBootCat("FXRT", "FXRT_PXEL", "BOOTSTRAP_FXRT_PSHADER", "BOOTSTRAP_FXRT_PSHADER");
  // Data without the effect shader cats (already warned about) has no pack to install.
  if (vertex && pixel) QueueLoadRequestKind(kLoadEffectShaderPack);
  PushBootCat("TEXT", "GAME", "TEXT", "GAME_TEXT");
  // Pushed behind the cats because both calls read from them: BootDataApply needs the boot and
  // text cats, and ReadBootGameTables the boot cat.
  QueueLoaderCall(BootDataApply);
  QueueLoaderCall([] { ReadBootGameTables(GetBootCat()); });
}

// The block is a 32-bit count, that many A records, a second 32-bit count and that many B records.
// Both counts are checked against the size before anything is written, so a refused block leaves
// the current tables untouched.
bool ApplyGameStatus(const void* block, std::size_t size, const char* sourceName) {
  ByteReader r(block, size);
  std::uint32_t a = 0, b = 0;
  const char* name = sourceName ? sourceName : "GAMESTATUS";
  if (!r.U32(a) || !ArrayInside(size, r.pos(), a, sizeof(GameStatusRecordA))) {
    LOG_ERROR("assets", "%s refused: %u records of the first table do not fit %zu bytes", name, a, size);
    return false;
  }
  // Uses the stored count, not the clamped one, because surplus A records still take up room in
  // the block. With 6 stored and 4 kept, the second count still lies behind all 6.
  const std::size_t tableB = r.pos() + std::size_t(a) * sizeof(GameStatusRecordA);
  if (!ReadU32At(block, size, tableB, b) || !ArrayInside(size, tableB + 4, b, sizeof(GameStatusRecordB))) {
    LOG_ERROR("assets", "%s refused: records of the second table do not fit %zu bytes", name, size);
    return false;
  }
  if (a > kGameStatusRecordsA) LOG_WARN("assets", "%s: %u records, only %d kept", name, a, kGameStatusRecordsA);
  // Cleared first, so that a block with fewer records leaves none of the earlier block's behind.
  std::memset(g_statusA, 0, sizeof g_statusA);
  std::memset(g_statusB, 0, sizeof g_statusB);
  g_statusCountA = static_cast<int>(a < kGameStatusRecordsA ? a : kGameStatusRecordsA);
  g_statusCountB = static_cast<int>(b < kGameStatusRecordsB ? b : kGameStatusRecordsB);
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  std::memcpy(g_statusA, bytes + 4, sizeof(GameStatusRecordA) * g_statusCountA);
  std::memcpy(g_statusB, bytes + tableB + 4, sizeof(GameStatusRecordB) * g_statusCountB);
  return true;
}

// Numbers start at 1, so 1 gives g_statusA[0]. The limit is the table's capacity, not the loaded
// count: a number above the count but within the capacity gives a zeroed record, not null.
const GameStatusRecordA* GetGameStatusRecord(int n) {
  return (n >= 1 && n <= kGameStatusRecordsA) ? &g_statusA[n - 1] : nullptr;
}

const GameStatusRecordB* FindGameStatusRecord(std::uint32_t key) {
  // Unused records have key 0 and the loop walks the whole table, so a search for 0 would
  // otherwise return an empty record.
  if (key == 0) return nullptr;
  for (auto& r : g_statusB)
    if (r.key == key) return &r;
  return nullptr;
}

int GameStatusRecordCountA() { return g_statusCountA; }
int GameStatusRecordCountB() { return g_statusCountB; }

void BootDataApply() {
  CatSlot* boot = GetBootCat();
  std::int32_t size = 0;
  if (const void* status = CatFindParamData(boot, "GAMESTATUS", 0, &size))
    ApplyGameStatus(status, static_cast<std::size_t>(size), "GAMESTATUS of BOOTSTRAP");
  // A missing block leaves its table as it was; a broken one is refused alone.
  for (int i = 0; i < kEquipTableCount; ++i) {
    // The table number doubles as the index of the block among the EQUIP_PARAM entries.
    const void* block = CatFindParamData(boot, "EQUIP_PARAM", i, &size);
    if (block) BindEquipTableBlock(i, block, size);
  }
  if (const void* params = CatFindParamData(boot, "CHARA_PARAM", 0, &size)) BindCharaParamTable(params, size);
  RegisterGameTextCat(GetGameTextCat());
  SetSharedModelTextures(CatFindTexture(boot, "TEX", 0));
}

// Gathers pointers to the program files straight from the two bound cats and hands them to the
// installer in one step. A file that is absent goes in as null with size 0, and the installer's
// verdict becomes the result, 1 or -1. Since the files are used in place, the cats must stay
// loaded as long as the pack is installed.
void EffectShaderPackStep(LoadRequest* request) {
  CatSlot* vertex = FindSlot(g_bootPool, "BOOTSTRAP_FXRT_VSHADER");
  CatSlot* pixel = FindSlot(g_bootPool, "BOOTSTRAP_FXRT_PSHADER");
  FxShaderPackFiles files{};
  files.vertex_cat_name = "FXRT_VTXS";
  files.pixel_cat_name = "FXRT_PXEL";
  files.vertex_section = ParamFile(vertex, kFxPackVertexEntry, &files.vertex_section_size);
  files.techniques = ParamFile(vertex, kFxPackTechniqueEntry, &files.techniques_size);
  files.pixel_sections = ParamFile(pixel, kFxPackPixelEntry, &files.pixel_sections_size);
  // Programs numbered below kFxGpuPassInitPixel come from the vertex cat, the rest from the pixel
  // cat.
  for (int k = 0; k < kFxGpuPassPrograms; ++k)
    files.gpu_pass[k] = ParamFile(k < kFxGpuPassInitPixel ? vertex : pixel, kFxGpuPassEntry[k],
                                  &files.gpu_pass_size[k]);
  EndLoadRequest(request, FxInstallShaderPack(FxGetShaderPackHolder(), files) ? 1 : -1);
}

CatSlot* GetBootCat() { return FindSlot(g_bootPool, "BOOTSTRAP"); }
CatSlot* GetGameTextCat() { return FindSlot(g_bootPool, "TEXT"); }
CatSlot* GetActComCat() { return FindSlot(g_bootPool, "ASSET_ACTCOM"); }
CatSlot* GetActItemCat() { return FindSlot(g_bootPool, "ACTITEM"); }
// Add-on text cats get an area of their own: the boot area's heaps are sized to
// the boot cats and have no room left. Each add-on cat is released (and its area
// reset) once its texts are copied out.
CatSlot* GetDlcTextCat(MemoryArea** outArea) {
  if (outArea) *outArea = Areas().GetArea("DLC_DEVELOP");
  return g_bootPool.GetCat("DLC_DEVELOP");
}

// ---- action cats ----

void ActionAssetsInit() {
  g_shadowTexture = nullptr;
  Areas().CreateArea("BOOTSTRAP_ACT", 0x20000, 0, 0x10000, 0);
}

void ActionAssetsRelease() {
  g_bootPool.ReleaseCat("ASSET_ACTCOM", false);
  g_bootPool.ReleaseCat("ACTITEM", false);
  // ActionCommonSetup took this texture from the ASSET_ACTCOM cat just released, so both holders
  // of the pointer are cleared before the area is reset.
  g_shadowTexture = nullptr;
  SetCommonShadowTextures(nullptr);
  Areas().ResetArea("BOOTSTRAP_ACT");
}

// Needs the ASSET_ACTCOM cat loaded and bound; ActionCatsLoadStep calls it once both action cats
// are.
void ActionCommonSetup() {
  CatSlot* com = GetActComCat();
  CTexture* shadow = CatFindTexture(com, "SHADOW", 0);
  g_shadowTexture = shadow;
  SetCommonShadowTextures(shadow);
  std::int32_t size = 0;
  const void* attacks = CatFindParamData(com, "COMMON_ATK", 0, &size);
  ReadCommonAttackTables(attacks, size);
}

const void* GetShadowTexture() { return g_shadowTexture; }

// Loads the two action cats one after the other through the single shared loader. Step 0 starts
// the first, step 1 drives it, binds it and starts the second, and step 2 drives that one and ends
// the request. Each call advances the loader once and returns, so the load is spread over many
// calls.
void ActionCatsLoadStep(LoadRequest* request) {
  CLoader& loader = GetLoader();
  MemoryArea* area = Areas().GetArea("BOOTSTRAP_ACT");
  // Looks up the entry and slot before it touches the loader. On success the load area stays set
  // across calls, until the last step or fail clears it.
  auto start = [&](const char* key, const char* slotName) {
    const AssetDirEntry* entry = FindAssetEntryStr("BOOTSTRAP", key, nullptr, nullptr, 0);
    CatSlot* slot = g_bootPool.GetCat(slotName);
    if (!entry || !slot) {
      LOG_ERROR("assets", "action cat (BOOTSTRAP, %s) not available", key);
      return false;
    }
    loader.Reset();
    loader.SetEntryPath(entry);
    loader.SetCat(slot, area);
    SetLoadArea(area);
    return true;
  };
  // Every error leaves through here, so that the load area is never left set for the next request.
  // A first cat already bound stays in the pool until ActionAssetsRelease.
  auto fail = [&] {
    SetLoadArea(nullptr);
    EndLoadRequest(request, -1);
  };
  switch (request->stepCounter) {
    case 0:
      if (!start("ACT", "ASSET_ACTCOM")) return fail();
      request->stepCounter = 1;
      return;
    case 1: {
      const int rc = loader.Step();
      // 0 means the loader is still working: the step counter stays and the next call carries on.
      // A negative result is an error.
      if (rc == 0) return;
      if (rc < 0) return fail();
      CatBind(GetActComCat());
      if (!start("ACTITEM", "ACTITEM")) return fail();
      request->stepCounter = 2;
      return;
    }
    default: {
      const int rc = loader.Step();
      if (rc == 0) return;
      if (rc < 0) return fail();
      CatBind(GetActItemCat());
      SetLoadArea(nullptr);
      // Runs before the request ends, so whoever waits for the request finds the shadow texture
      // and the attack tables already set.
      ActionCommonSetup();
      EndLoadRequest(request, 1);
      return;
    }
  }
}

// ---- scene pool ----

void SceneAssetsInit() { g_scenePool.MakeBuffDefault(5); }
void SceneAssetsRelease() { g_scenePool.ReleaseAll(); }
CCatAsset* GetScenePool() { return &g_scenePool; }

// The one "loadtemp" slot and area serve every temporary load, so its user calls ReleaseLoadTemp
// when finished with the data, as ApplyBootFont does.
bool QueueLoadTemp(const AssetDirEntry* entry) {
  CatSlot* slot = g_scenePool.GetCat("loadtemp");
  if (!entry || !slot) return false;
  return QueueLoadCat(entry, slot, Areas().GetArea("loadtemp"), nullptr);
}

CatSlot* GetLoadTempCat() { return FindSlot(g_scenePool, "loadtemp"); }

void ReleaseLoadTemp() {
  g_scenePool.ReleaseCat("loadtemp", false);
  // Destroys the area only if it exists, because this also runs when the load thread stops, where
  // there may have been no temporary load.
  if (Areas().FindAreaIndexByName("loadtemp") >= 0) Areas().DestroyArea("loadtemp");
}

bool QueueBootFont() {
  const AssetDirEntry* entry = FindAssetEntryStr("BOOTSTRAP", "FONT", nullptr, nullptr, 0);
  if (!entry) {
    // Without it every text of the game is blank; say why.
    LOG_WARN("font", "no boot font (BOOTSTRAP, FONT) in the asset directory; texts are not shown");
    return false;
  }
  return QueueLoadTemp(entry);
}

// Call it once the load queued by QueueBootFont has finished. The section pointers hold only until
// the temporary cat is released at the end.
void ApplyBootFont() {
  CatSlot* temp = GetLoadTempCat();
  std::int32_t texSize = 0, buttonSize = 0, filterSize = 0, widthSize = 0;
  const void* tex = CatFindParamData(temp, "TEX", 0, &texSize);
  const void* button = CatFindParamData(temp, "BUTTON", 0, &buttonSize);
  const void* filter = CatFindParamData(temp, "FILTER", 0, &filterSize);
  const void* width = CatFindParamData(temp, "WIDTH", 0, &widthSize);
  // The warning names the first missing section only: without TEX and WIDTH it says TEX. A missing
  // BUTTON section is not reported.
  if (!tex || !filter || !width)
    LOG_WARN("font", "the boot font is missing or damaged (no %s section); texts are not shown",
             !tex      ? "TEX"
             : !filter ? "FILTER"
                       : "WIDTH");
  LoadFontGlyphTextures(tex, texSize, 0);
  LoadFontIconTextures(button, buttonSize);
  BuildGlyphMap(filter, filterSize, width, widthSize, 0, 11);
  ReleaseLoadTemp();
}

// The current quest's name is the key of its stage pack. False means that nothing was queued: no
// quest record, no directory entry or no slot.
bool LoadStageScene() {
  const QuestRecord* quest = GetQuestRecord(GetQuestIndex());
  if (!quest) return false;
  const AssetDirEntry* entry = FindAssetEntryStr("STAGE", quest->name, nullptr, nullptr, 0);
  CatSlot* slot = g_scenePool.GetCat("SCENE");
  if (!entry || !slot) return false;
  return QueueLoadCatEntry(entry, slot, "SCENE_MEM", nullptr);
}

void ReleaseStageScene() {
  g_scenePool.ReleaseCat("SCENE", false);
  Areas().DestroyArea("SCENE_MEM");
}

CatSlot* GetSceneCat() { return FindSlot(g_scenePool, "SCENE"); }

bool LoadLipSyncGroup() {
  // False here means only that the group is loaded or on its way already, so callers can't read
  // every false as an error.
  if (g_lipSyncLoaded) return false;
  // Voice language 1 takes the set "MP", any other value "MP_NAEU".
  const char* set = GetVoiceLanguage() == 1 ? "MP" : "MP_NAEU";
  const AssetDirEntry* entry = FindAssetEntryStr("LIPSYNC", set, nullptr, nullptr, 0);
  CatSlot* slot = g_scenePool.GetCat("LIPSYNC_MP");
  if (!entry || !slot) return false;
  g_lipSyncLoaded = QueueLoadCatEntry(entry, slot, "LIPSYNC_MEM", nullptr);
  return g_lipSyncLoaded;
}

void ReleaseLipSyncGroup() {
  if (!g_lipSyncLoaded) return;
  g_lipSyncLoaded = false;
  g_scenePool.ReleaseCat("LIPSYNC_MP", false);
  Areas().DestroyArea("LIPSYNC_MEM");
}

CatSlot* GetLipSyncCat() { return FindSlot(g_scenePool, "LIPSYNC_MP"); }

// Queues the script set for a scene kind from 0 to 9, the index into the table: kind 4 gives
// "MULTI", kind 9 "GAKUYA". While a set is loaded another kind is refused, so ReleaseAdvScripts
// has to come first.
bool AdvSceneKind(int kind) {
  static const char* const kScriptSet[] = {"SCENE", "SCENE", "CUT",   "CUT",   "MULTI",
                                           "MULTI", "SCENE", "SCENE", "SCENE", "GAKUYA"};
  if (g_advScriptsLoaded || kind < 0 || kind > 9) return false;
  const AssetDirEntry* entry = FindAssetEntryStr("SCENARIO", "SCRIPT", nullptr, kScriptSet[kind], 0);
  CatSlot* slot = g_scenePool.GetCat("ADV_SCRIPT");
  if (!entry || !slot) return false;
  g_advScriptsLoaded = QueueLoadCat(entry, slot, Areas().GetArea("adv_script"), nullptr);
  return g_advScriptsLoaded;
}

void ReleaseAdvScripts() {
  if (!g_advScriptsLoaded) return;
  g_advScriptsLoaded = false;
  g_scenePool.ReleaseCat("ADV_SCRIPT", false);
  Areas().DestroyArea("adv_script");
}

CatSlot* GetAdvScriptCat() { return FindSlot(g_scenePool, "ADV_SCRIPT"); }

// Same pattern as the script set: the flag takes the queue's answer, so a load that could not be
// queued may be tried again.
bool LoadScriptCsv() {
  if (g_scriptCsvLoaded) return false;
  const AssetDirEntry* entry = FindAssetEntryStr("SCENARIO", "CSV", nullptr, nullptr, 0);
  CatSlot* slot = g_scenePool.GetCat("SCRIPT_CSV");
  if (!entry || !slot) return false;
  g_scriptCsvLoaded = QueueLoadCat(entry, slot, Areas().GetArea("script_csv"), nullptr);
  return g_scriptCsvLoaded;
}

void ReleaseScriptCsv() {
  if (!g_scriptCsvLoaded) return;
  g_scriptCsvLoaded = false;
  g_scenePool.ReleaseCat("SCRIPT_CSV", false);
  Areas().DestroyArea("script_csv");
}

CatSlot* GetScriptCsvCat() { return FindSlot(g_scenePool, "SCRIPT_CSV"); }

// Each release checks its own flag first, so this can be called whichever of the groups were
// loaded.
void ReleaseAdvGroups() {
  ReleaseAdvScripts();
  ReleaseScriptCsv();
  ReleaseLipSyncGroup();
}

// ---- UI pools ----

void GameServicesInit() {
  UiGroupSetup();  // the UI cat pools and the areas of the groups kept from boot
  SystemRenderTargetsInit();
}

void GameServicesRelease() {
  UiGroupTeardown();  // also releases the UI cat pools
  SystemRenderTargetsRelease();
}

// Uses the screen size at the time of the call, so a new size needs SystemRenderTargetsRelease and
// then this again.
void SystemRenderTargetsInit() {
  for (CTexture* set : {&g_resolveTarget, &g_aaTarget}) {
    set->Init();
    set->CreateRenderTargets(GetScreenWidth(), GetScreenHeight(),
                             set == &g_aaTarget ? "Game System aa" : "Game System Resolv", false, 0, 1);
  }
  // Only the aa target gets these settings: clamped addressing keeps samples past an edge from
  // wrapping round to the opposite side.
  g_aaTarget.SetAddressU(0, kAddressClamp);
  g_aaTarget.SetAddressV(0, kAddressClamp);
  g_aaTarget.SetMagFilter(0, kFilterNone);
  g_aaTarget.SetMinFilter(0, kFilterNone);
}

void SystemRenderTargetsRelease() {
  g_resolveTarget.Release();
  g_aaTarget.Release();
}

CTexture* GetResolveTarget() { return &g_resolveTarget; }
CTexture* GetAaTarget() { return &g_aaTarget; }
