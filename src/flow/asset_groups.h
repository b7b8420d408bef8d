#pragma once
// The engine's cat archive pools, their named slots, the memory areas their
// sections go to, and the small load and release operations of the boot flow,
// the quest stage and the adventure layer.
#include <cstddef>
#include <cstdint>

#include "asset/game_status_format.h"

class CCatAsset;
class CTexture;
struct CatSlot;
struct LoadRequest;
struct MemoryArea;
struct AssetDirEntry;

CCatAsset& BootCatPool();
CCatAsset& SceneCatPool();

// ---- boot pool ----
bool BootPoolInitHook();
void BootAssetsInit();
void BootAssetsRelease();
// The game database's hold on the boot resources: gives the boot pool its
// table store and makes the areas "BOOTSTRAP", "BOOTSTRAP_FXRT_VSHADER",
// "BOOTSTRAP_FXRT_PSHADER" and "GAME_TEXT". Safe to run again: the start-up
// list does, and what exists is kept.
void GameDataReset();
// Releases every cat of the boot pool, resets the three boot areas and
// destroys "GAME_TEXT".
void GameTablesRelease();
// Pushes the four boot cats (bound), the effect shader pack's install right
// after its two cats (when the data has both), and the two load-thread calls
// that apply them.
void BootAssetsLoad();
// Step function of load request kind 12: installs the effect shader pack from
// the two FXRT cats of the boot pool (a refused pack is logged; effect
// programs then fail).
void EffectShaderPackStep(LoadRequest* request);
void BootDataApply();
// Reads a game status block of `size` bytes into the two record tables; a block
// whose counts do not fit its size is refused whole (logged with sourceName).
bool ApplyGameStatus(const void* block, std::size_t size, const char* sourceName);
const GameStatusRecordA* GetGameStatusRecord(int n);  // 1 to 4
const GameStatusRecordB* FindGameStatusRecord(std::uint32_t key);
int GameStatusRecordCountA();
int GameStatusRecordCountB();
CatSlot* GetBootCat();
CatSlot* GetGameTextCat();
CatSlot* GetActComCat();
CatSlot* GetActItemCat();
CatSlot* GetDlcTextCat(MemoryArea** outArea);

// ---- action cats (quest stage) ----
void ActionAssetsInit();
void ActionAssetsRelease();
void ActionCommonSetup();
const void* GetShadowTexture();
// Step function of load request kind 14.
void ActionCatsLoadStep(LoadRequest* request);

// ---- scene pool ----
void SceneAssetsInit();
void SceneAssetsRelease();
CCatAsset* GetScenePool();
bool QueueLoadTemp(const AssetDirEntry* entry);
CatSlot* GetLoadTempCat();
void ReleaseLoadTemp();
bool QueueBootFont();
void ApplyBootFont();
bool LoadStageScene();
void ReleaseStageScene();
CatSlot* GetSceneCat();
bool LoadLipSyncGroup();
void ReleaseLipSyncGroup();
CatSlot* GetLipSyncCat();
bool AdvSceneKind(int kind);
void ReleaseAdvScripts();
CatSlot* GetAdvScriptCat();
bool LoadScriptCsv();
void ReleaseScriptCsv();
CatSlot* GetScriptCsvCat();
void ReleaseAdvGroups();

// ---- UI pools and render targets ----
void GameServicesInit();
void GameServicesRelease();
// "Game System Resolv" and "Game System aa": one render target each at the
// back-buffer size, rebuilt at the new size after a device reset.
void SystemRenderTargetsInit();
void SystemRenderTargetsRelease();
CTexture* GetResolveTarget();
CTexture* GetAaTarget();
