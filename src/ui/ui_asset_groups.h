#pragma once
// The UI asset groups: the fixed catalogue of UI archives that screens load,
// share and release. Each group names one archive of directory group "UI", one
// cat slot in one of four UI cat pools, the memory area its bytes go to and a
// requested flag; some groups fill derived texture sets (entries that refer to
// cells of the archive's texture sheets) once the archive is in memory.
//
// Loads only queue requests; scenes wait for LoaderIdle before they read a
// group's sets or build widgets from it. The requested flag is the whole state
// of a group: a load of a requested group does nothing, one release frees it
// for every user.
#include <cstdint>

#include "graphics/cat_objects.h"

class CCatAsset;
struct CatSlot;
struct DeviceTexture;

// The four pools that serve only these groups (A to D).
CCatAsset& UiCatPoolCommon();
CCatAsset& UiCatPoolScene();
CCatAsset& UiCatPoolMenu();
CCatAsset& UiCatPoolConfig();

// Start-up: sizes the pools, creates the common and setup areas and the net
// sets. Shutdown: releases setup, the common family and the quest window, the
// pools whole, then the tutorial group and the net sets.
void UiGroupSetup();
void UiGroupTeardown();

// Whether a group with a requested flag is requested (for the tests and the
// scenes that must know); groups without a flag answer false.
enum class UiGroupId : int {
  kAction,
  kCommon,
  kComTex,
  kLoadingIcon,
  kLoadTips,
  kStoryMenu,
  kSetupParts,
  kCommand,
  kShop,
  kChasl,
  kQuest,
  kQuestSel,
  kTreasure,
  kResult,
  k2dBg,
  kQuestDirec,
  kTitle,
  kTutorial,
  kGallery,
  kSetup,
  kNetRoom,
  kNet,
  kNetRank,
  kConfig,
  kCount,
};
bool IsUiGroupRequested(UiGroupId group);

// The chat-window loads that the online layer queues behind the net groups
// (run on "LoadThread" in queue order). Unset: nothing is loaded.
struct UiGroupNetHooks {
  void (*loadRoomChatWindows)();
  void (*loadMultiChatWindow)();
  // Before the group's memory goes: the windows built from its layouts let go
  // of them (they outlive the group otherwise, and touch freed memory later).
  void (*releaseRoomChatWindows)();
  void (*releaseMultiChatWindow)();
};
void SetUiGroupNetHooks(const UiGroupNetHooks* hooks);

// ---- per group ----
void LoadActionUiAsset();
void ReleaseActionUiAsset();
CatSlot* GetActionUiCat();
CatTextureObject* GetActionUiAsset(int i);
DeviceTexture* GetSupportUiTexture();
DeviceTexture* GetSupportUiTextureB();
void BuildActMenuSets();
void BuildActItemSet();
CTexture* GetActMenuSet(int i);  // 0-7
CTexture* GetActItemSet();
void SetActItemIcon(int entry, int cell);

void LoadCommonUiAssets();  // common and character textures, with their follow-ups
void LoadCommonUiAsset();   // common alone
void ReleaseCommonUiAssets();
void ReleaseCommonUiAsset();
CatSlot* GetCommonUiAsset();
CatSlot* GetCommonUiAssetAlt();
CatSlot* GetCommonUiAssetAlt2();
CatSlot* GetComTexCharaAsset();
CatTextureObject* GetComTexCharaSheet0();
CatTextureObject* GetComTexCharaSheet1();
CTexture* GetCommonTitleSet(int i);  // 0-21
CTexture* GetChaslStandSet();
void SetChaslStandCells(int16_t a, int16_t b);

void LoadLoadingIconAsset();
void ReleaseLoadingIconAsset();
CatSlot* GetLoadingIconAsset();

void LoadLoadTipsAsset();
void ReleaseLoadTipsAsset();
CatSlot* GetLoadTipsAsset();
CTexture* BuildLoadTipsSet(int chara);

void LoadStoryMenuUiAsset();
void ReleaseStoryMenuUiAsset();
CatSlot* GetStoryMenuUiAsset();

void LoadSetupPartsUiAsset();
void ReleaseSetupPartsUiAsset();
CatSlot* GetSetupPartsUiAsset();  // null unless requested

void LoadCommandUiAsset();
void ReleaseCommandUiAsset();
CatSlot* GetCommandUiAsset();

void LoadShopUiAsset();
void ReleaseShopUiAsset();
CatSlot* GetShopUiAsset();
CTexture* GetShopItemSet(int i);  // 0-7
// Kind 0 items (cell ItemIconCell(n) of shop sheet 0), 1 and 2 (cell n of shop
// sheet 1 or 2), 3 and 4 (sheet 2 cell 63, n ignored); other kinds change nothing.
void SetShopItemIcon(CTexture* set, int kind, int n);
int ItemIconCell(int item);

void LoadChaslUiAsset();
void ReleaseChaslUiAsset();
CatSlot* GetChaslUiAsset();
CTexture* GetChaslBgSet();
void SetChaslBgCharas(int16_t a, int16_t b, bool useSecond);
CTexture* GetChaslWinSet();
void SetChaslWinSlot(int slot, int16_t chara, bool alt);

void LoadQuestUiAsset();
void ReleaseQuestUiAsset();
CatSlot* GetQuestUiAsset();

void LoadQuestSelUiAsset();
void ReleaseQuestSelUiAsset();
CatSlot* GetQuestSelUiAsset();
void BuildQuestSelSets();
CTexture* GetSceneBarSet(int i);  // 0-11
CTexture* GetCutBarSet(int i);    // 0-9
CTexture* GetQuestBgSet(int i);   // 0-10

void LoadTreasureUiAsset();
void ReleaseTreasureUiAsset();
CatSlot* GetTreasureUiAsset();
void BuildTreasureSets();
CTexture* GetTreasureItemSet(int i);  // 0-18

void LoadResultUiAsset();
void ReleaseResultUiAsset();
CatSlot* GetResultUiAsset();
CatTextureObject* GetResultCharaTexture();
CatTextureObject* GetResultCharaNameTexture();
CatTextureObject* GetResultCharaNumTexture();

void Load2dBgUiAsset();
void Release2dBgUiAsset();
CatSlot* Get2dBgUiAsset();

void LoadQuestDirecAsset();
void ReleaseQuestDirecAsset();
CatSlot* GetQuestDirecAsset();
void BuildQuestDirecNumSet();
CTexture* SetQuestDirecNumber(int n);

void LoadTitleUiAsset();
void ReleaseTitleUiAsset();
CatSlot* GetTitleUiAsset();

void LoadTutorialTex();
void ReleaseTutorialTex();
CatSlot* GetTutorialTexAsset();
DeviceTexture* GetTutorialTexture(int i);
DeviceTexture* GetTutorialAcceTexture();

void LoadGalleryUiAsset();
void ReleaseGalleryUiAsset();
CatSlot* GetGalleryUiAsset();

void LoadSetupUiAsset();
void ReleaseSetupUiAsset();
CatSlot* GetSetupUiAsset();

void LoadNetRoomUiAsset();
void ReleaseNetRoomUiAsset();
CatSlot* GetNetRoomUiAsset();
CTexture* GetNetMenuSet(int i);        // 0-6
CTexture* GetRoomPlayerWinSet(int i);  // 0-3
void SetRoomPlayerChara(int i, int chara);
void SetRoomPlayerState(int i, int n);

void LoadNetUiAssets();  // also the net room group
void ReleaseNetUiAssets();
CatSlot* GetNetUiAsset();
CatSlot* GetNetUiAssetAlt();
CatSlot* GetNetMatchUiAsset();
CatSlot* GetNetRoom3dAsset();
CTexture* GetWorldIconSet(int k);     // 0-4
CTexture* GetNetSelectWinSet(int i);  // 0-1
CTexture* GetRoomSearchSet();
CTexture* GetRoomSearchSetB();
CTexture* GetRoomInfoSet();
CatMotionObject* GetWorldSelMotionA(int i);  // 0-2
CatMotionObject* GetWorldSelMotionB(int i);  // 0-4
void* GetWorldSelData(int i);                // 0-4
CatModelObject* GetWorldSelModel0();
CatModelObject* GetWorldSelModel1();
constexpr int kRoom3dPartCount = 15;
const char* Room3dPartName(int i);
CatModelObject* GetRoom3dModel(int i);
CatTextureObject* GetRoom3dTexture(int i);
void* GetRoom3dData(int i);
CatMotionObject* GetRoom3dMotion(int i);
void InitNetUiSets();
void ReleaseNetUiSets();

void LoadNetRankAssets();
void ReleaseNetRankAssets();
CatSlot* GetNetRankAsset();
void InitRankIconSets();
void BuildRankIconSets();
CTexture* GetRankIconSet(int rank);  // ranks 1-3 give their set, others set 0

void LoadConfigUiAsset();
void ReleaseConfigUiAsset();
CatSlot* GetConfigUiAsset();

// ---- load sets of the scenes ----
void LoadStoryMenuUiAssets();
void ReleaseStoryMenuUiAssets();
void LoadOnlineMenuUiAssets();
void ReleaseOnlineMenuUiAssets();
void LoadQuestStageUiAssets(bool online);
void ReleaseQuestStageUiAssets(bool online);
void LoadGalleryUiAssets();
void ReleaseGalleryUiAssets();
