/*
 * Loads and releases the UI archives group by group and builds the texture sets that the screens
 * draw with. A table row gives each group its archives, slot pool and memory area; LoadGroup
 * queues the archive loads from it, then the follow-up calls that build sets from the loaded
 * sheets. ReleaseGroup first drops what is still queued, then frees the sets, the slots and the
 * area. UiGroupSetup must run before the first load, as it sizes the pools. Some sets have no
 * follow-up and wait for a direct call of their Build function.
 */
#include "ui/ui_asset_groups.h"

#include <initializer_list>

#include "asset/asset_directory.h"
#include "asset/cat_archive.h"
#include "asset/load_queue.h"
#include "base/log.h"
#include "core/memory_area.h"

namespace {

constexpr const char* kTag = "ui";

// Index into g_pools. A new pool goes before kPoolCount and needs a slot count in UiGroupSetup.
enum Pool : int { kPoolA, kPoolB, kPoolC, kPoolD, kPoolCount };

// How a group's memory area comes to be and goes.
enum class AreaKind {
  kOnDemand,  // found or created by the load, destroyed by the release
  kPreset,    // created at start-up, destroyed by the release
  kShared,    // lives in another group's area: the release leaves it
  kCleared,   // found or created by the load; the release empties it and keeps it
  kFixed,     // created with fixed heaps by the load, destroyed by the release
};

struct Archive {
  const char* key;   // directory sub-key under "UI"
  const char* slot;  // cat slot name in the group's pool
};

// One row holds what LoadGroup and ReleaseGroup need to know about a group. Unused archive places
// have a null key, which ends the loops over the three places, so the used ones must come first.
struct GroupDef {
  Archive archives[3];
  Pool pool;
  const char* area;
  AreaKind areaKind;
  // Without it a repeated load queues the archives again, a release always runs in full, and
  // IsUiGroupRequested stays false for the group.
  bool hasFlag;
  bool kind3;                        // loaded with QueueLoadCat (no binding)
  // Read for kFixed only; the other kinds get their area by name alone.
  std::int32_t heapA, heapB, heapC;  // CreateArea sizes of a fixed area
};

// Indexed by UiGroupId.
const GroupDef kGroups[] = {
    {{{"ACTION", "ACTION_UI"}}, kPoolA, "ACTION_UI", AreaKind::kOnDemand, false, false, 0, 0, 0},
    {{{"COMMON", "COMMON"}}, kPoolA, "COMMON_UI_MEM_DZV", AreaKind::kShared, true, false, 0, 0, 0},
    {{{"COMTEX", "COMTEX_CHARA"}}, kPoolA, "COMMON_UI_MEM_DZV", AreaKind::kShared, false, false, 0, 0, 0},
    {{{"LOADING", "LOAD_ICON"}}, kPoolA, "LOAD_UI_MEM", AreaKind::kCleared, true, true, 0, 0, 0},
    {{{"LOAD_TIPS", "LOAD_TIPS_UI"}}, kPoolA, "LOAD_TIPS_MEM", AreaKind::kOnDemand, true, false, 0, 0, 0},
    {{{"STORYMENU", "STORYMENU_UI"}}, kPoolA, "STORYMENU_UI_MEM", AreaKind::kOnDemand, true, false, 0, 0, 0},
    {{{"SETUP_PARTS", "SETUP_PARTS_UI_ASSET"}},
     kPoolA,
     "SETUP_PARTS_UI_MEM",
     AreaKind::kOnDemand,
     true,
     false,
     0,
     0,
     0},
    {{{"COMMAND", "COMMAND_UI_ASSET_DZV"}}, kPoolA, "COMMAND_UI_MEM_DZV", AreaKind::kOnDemand, true, false, 0, 0, 0},
    {{{"SHOP", "SHOP_UI_ASSET"}}, kPoolB, "SHOP_UI_MEM", AreaKind::kOnDemand, true, false, 0, 0, 0},
    {{{"CHASL", "CHASL_UI_ASSET"}}, kPoolB, "CHASL_UI_MEM", AreaKind::kOnDemand, true, false, 0, 0, 0},
    {{{"QUEST", "QUEST_UI"}}, kPoolB, "QUEST_UI_MEMZV", AreaKind::kOnDemand, true, false, 0, 0, 0},
    {{{"QUESTSEL", "QUESTSEL_UI"}}, kPoolB, "QUESTSEL_UI_MEM", AreaKind::kOnDemand, true, false, 0, 0, 0},
    {{{"TREASURE", "TREASURE_UI"}}, kPoolB, "TREASURE_UI_MEM", AreaKind::kOnDemand, true, false, 0, 0, 0},
    {{{"RESULT_ZV", "RESULT_UI"}}, kPoolB, "RESULT_UI_MEM", AreaKind::kOnDemand, true, false, 0, 0, 0},
    {{{"2DBG", "2DBG_UI"}}, kPoolB, "2DBG_UI_MEM", AreaKind::kOnDemand, true, false, 0, 0, 0},
    {{{"QUEST_DIREC", "QUEST_DIREC"}}, kPoolB, "QUEST_DIREC_MEM", AreaKind::kOnDemand, true, false, 0, 0, 0},
    {{{"TITLE", "TITLE_UI_ASSET_DZV"}}, kPoolB, "TITLE_UI_MEM_DZV", AreaKind::kOnDemand, true, false, 0, 0, 0},
    {{{"TUTORIAL_TEX", "TUTORIAL_TEX"}}, kPoolC, "TUTORIAL_TEX_MEM", AreaKind::kOnDemand, true, false, 0, 0, 0},
    {{{"GALLERY_UI", "GALLERY_UI"}}, kPoolC, "GALLERY_UI_MEM", AreaKind::kOnDemand, true, false, 0, 0, 0},
    {{{"SETUP", "SETUP_UI_ASSET_DZV"}}, kPoolC, "SETUP_UI_MEM_DZV", AreaKind::kPreset, true, false, 0, 0, 0},
    {{{"MULTI_MENU", "NETROOM_UI_ASSET"}}, kPoolC, "NET_ROOM_UI_MEM", AreaKind::kOnDemand, true, false, 0, 0, 0},
    {{{"NET", "netui"}, {"NETMI", "netmatch"}, {"room3d", "NETROOM_3D_ASSET"}},
     kPoolC,
     "netui",
     AreaKind::kFixed,
     false,
     false,
     0x100000,
     0x880000,
     0x40000},
    {{{"NET", "netui"}, {"NETRANK", "NETRANK_ASSET"}},
     kPoolC,
     "netui",
     AreaKind::kFixed,
     false,
     false,
     0x80000,
     0x200000,
     0x40000},
    {{{"CONFIG_ZV", "CONFIG_UI_ASSET_DZV"}}, kPoolD, "CONFIG_UI_MEM_DZV", AreaKind::kOnDemand, true, false, 0, 0, 0},
};
// Catches a missing or an extra row, but not two rows in the wrong order; the order has to be kept
// by hand.
static_assert(sizeof kGroups / sizeof kGroups[0] == static_cast<int>(UiGroupId::kCount));

CCatAsset g_pools[kPoolCount];
// Set when the loads are queued and cleared by the release, so it does not tell whether the
// archives have arrived yet.
bool g_requested[static_cast<int>(UiGroupId::kCount)] = {};
// The loader calls each group queued behind its archives (at most three), so
// that its release can drop them with the loads.
constexpr int kMaxFollowUps = 3;
// A call that has already run stays listed here until ReleaseGroup empties the places of its
// group.
void (*g_followUps[static_cast<int>(UiGroupId::kCount)][kMaxFollowUps])() = {};
const UiGroupNetHooks* g_netHooks = nullptr;

MemoryAreaManager& Areas() { return GetMemoryAreaManager(); }
const GroupDef& Def(UiGroupId id) { return kGroups[static_cast<int>(id)]; }
bool& Requested(UiGroupId id) { return g_requested[static_cast<int>(id)]; }

// The slot of archive `a` of a group (claimed when missing; null before the
// pools are sized).
CatSlot* SlotOf(UiGroupId id, int a = 0) {
  const GroupDef& d = Def(id);
  // GetCat claims a slot under this name when there is none, so even a getter for a group that is
  // not loaded takes one. ReleaseGroup therefore asks HasCat first.
  return g_pools[d.pool].GetCat(d.archives[a].slot);
}

// Searches by name at each call. The occurrence tells sheets of one name apart, such as the four
// "SHP_ITEM", and the archive is the place in the group's row: for kNet, 1 is "NETMI".
CTexture* Sheet(UiGroupId id, const char* name, int occurrence = 0, int archive = 0) {
  return CatFindTexture(SlotOf(id, archive), name, occurrence);
}

// Gives a set `n` empty entries (whatever it held before).
void Fresh(CTexture& set, const char* tag, int n) {
  set.Init();
  set.Allocate(tag, n);
}

// Entry `entry` of the set refers to cell `cell` of the sheet; a missing sheet
// or a cell outside it leaves the entry without a picture.
void Put(CTexture* set, int entry, const CTexture* sheet, int cell) {
  // An empty set serves as the source, so an entry is cleared through the same CopyEntry call that
  // fills it.
  static const CTexture kNoSheet{};
  if (set) set->CopyEntry(sheet ? sheet : &kNoSheet, cell, entry);
}

// Points every entry of a set that outlives its group at no picture, so nothing
// refers to the released sheets.
void Unfill(CTexture& set) {
  for (int i = 0; i < set.GetCount(); ++i) Put(&set, i, nullptr, 0);
}

// The length comes from the array's type, so the range check follows when an array changes size.
// Outside it the result is null, which Put accepts as a target and ignores.
template <int N>
CTexture* Indexed(CTexture (&sets)[N], int i) {
  return i >= 0 && i < N ? &sets[i] : nullptr;
}

template <int N>
void ReleaseAll(CTexture (&sets)[N]) {
  for (CTexture& s : sets) s.Release();
}

// Queues a loader call behind a group's loads and remembers it for the release.
void QueueFollowUp(UiGroupId id, void (*f)()) {
  auto& calls = g_followUps[static_cast<int>(id)];
  bool kept = false;
  for (auto& c : calls) {
    // A function that is already listed takes its old place again, so loading a group without a
    // flag repeatedly does not fill the table. A new one takes the first empty place.
    if (c == f || !c) {
      c = f;
      kept = true;
      break;
    }
  }
  // A call the release does not know of could still run after the group's
  // sets are gone.
  if (!kept) {
    LOG_ERROR(kTag, "UI group %d: no room to remember another follow-up call; not queued", static_cast<int>(id));
    return;
  }
  QueueLoaderCall(f);
}

// Queues the group's archive loads. A requested group, or one whose archive the
// directory does not list, queues nothing (the latter is logged); otherwise
// `prepare` runs first, then the loads, the follow-ups in order, and the
// requested flag is set.
bool LoadGroup(UiGroupId id, void (*prepare)() = nullptr, std::initializer_list<void (*)()> followUps = {}) {
  const GroupDef& d = Def(id);
  // The flag is not a count: after two loads a single release takes the group away from both
  // users.
  if (d.hasFlag && Requested(id)) return false;
  // All entries are looked up before anything is prepared or queued, so a missing archive leaves
  // the group's sets and area as they were.
  const AssetDirEntry* entries[3] = {};
  for (int a = 0; a < 3 && d.archives[a].key; ++a) {
    entries[a] = FindAssetEntryStr("UI", d.archives[a].key, nullptr, nullptr, 0);
    if (!entries[a]) {
      LOG_WARN(kTag, "UI group %s: the directory has no entry (UI, %s); nothing loaded", d.archives[0].slot,
               d.archives[a].key);
      return false;
    }
  }
  // This has to come before the queueing: once the loads are queued, the loader may reach a Build
  // call that fills the entries made here.
  if (prepare) prepare();
  MemoryArea* area = nullptr;
  if (d.areaKind == AreaKind::kFixed)
    area = Areas().CreateArea(d.area, d.heapA, d.heapB, d.heapC, 0);
  else
    area = Areas().FindOrCreateArea(d.area);
  for (int a = 0; a < 3 && d.archives[a].key; ++a) {
    CatSlot* slot = SlotOf(id, a);
    // The group's other archives still load and the group still counts as requested, so its
    // release works as usual.
    if (!slot) {
      LOG_ERROR(kTag, "UI group %s: no free slot for %s", d.archives[0].slot, d.archives[a].slot);
      continue;
    }
    if (d.kind3)
      QueueLoadCat(entries[a], slot, area, nullptr);
    else
      QueueLoadCatGroup(entries[a], slot, d.area, &g_pools[d.pool]);
  }
  // Queued behind every archive of the group, so that the Build calls find their sheets.
  for (auto f : followUps) QueueFollowUp(id, f);
  if (d.hasFlag) Requested(id) = true;
  // Tells the caller that loads were queued; LoadCommonUiAssets and LoadNetUiAssets add their
  // later calls only then.
  return true;
}

// Releases a requested group (a group without flag always): its sets through
// `releaseSets`, its slots, its area; then clears the flag. A scene may leave
// before its group finished loading: what the queue still holds for the group
// is dropped first (a load or call the thread is running is waited for), or
// it would fill a freed slot or build sets from one.
void ReleaseGroup(UiGroupId id, void (*releaseSets)() = nullptr) {
  const GroupDef& d = Def(id);
  if (d.hasFlag && !Requested(id)) return;
  CCatAsset& pool = g_pools[d.pool];
  // HasCat comes first because SlotOf would claim a slot for an archive that has none.
  for (int a = 0; a < 3 && d.archives[a].key; ++a)
    if (pool.HasCat(d.archives[a].slot)) CancelLoadRequestsFor(SlotOf(id, a));
  for (auto& f : g_followUps[static_cast<int>(id)]) {
    // The function's address is the key by which its queued call is dropped. Emptying the place
    // afterwards makes room for the next load.
    if (f) CancelLoadRequestsFor(reinterpret_cast<const void*>(f));
    f = nullptr;
  }
  // The sets go before the slots, since their entries refer to the sheets in them, and the area
  // that the archives were loaded into goes last.
  if (releaseSets) releaseSets();
  for (int a = 0; a < 3 && d.archives[a].key; ++a)
    if (pool.HasCat(d.archives[a].slot)) pool.ReleaseCat(d.archives[a].slot, false);
  switch (d.areaKind) {
    case AreaKind::kShared: break;
    case AreaKind::kCleared: Areas().ClearArea(d.area); break;
    // Covers kOnDemand, kPreset and kFixed. A later load makes the area again, also for a preset
    // one, because LoadGroup creates an area it cannot find.
    default: Areas().DestroyArea(d.area); break;
  }
  Requested(id) = false;
}

// ---- derived sets ----

CTexture g_actMenuSets[8], g_actItemSet;
// These sets are built by direct calls, and the action group has no flag, so its release also runs
// when nothing was built. The two flags limit it to sets that exist.
bool g_actMenuBuilt = false, g_actItemBuilt = false;
CTexture g_commonTitleSets[22];
CTexture g_charaStandSet;
CTexture g_loadTipsSet;
CTexture g_shopItemSets[8];
// Kept by BuildShopSets so that an icon change needs no search by name. They point into the shop
// archive and are therefore cleared together with the sets.
const CTexture* g_shopSheets[4] = {};
CTexture g_chaslBgSet, g_chaslWinSet;
CTexture g_sceneBarSets[12], g_cutBarSets[10], g_questBgSets[11];
CTexture g_treasureItemSets[19];
bool g_treasureBuilt = false;
CTexture g_questDirecNumSet;
CTexture g_netMenuSets[7], g_roomPlayerWinSets[4];
CTexture g_worldIconSets[5], g_netSelectWinSets[2];
// These three are allocated at set-up and live until teardown, across any number of loads and
// releases of the net group.
CTexture g_roomSearchSet, g_roomSearchSetB, g_roomInfoSet;
CatMotionObject* g_worldSelMotionA[3] = {};
CatMotionObject* g_worldSelMotionB[5] = {};
void* g_worldSelData[5] = {};
CTexture g_rankIconSets[3];

// Set i pairs its own cell i with cell 22, which all the sets share: set 5 holds cells 5 and 22.
void BuildCommonTitleSets() {
  const CTexture* sheet = Sheet(UiGroupId::kCommon, "MENU_TITLE");
  for (int i = 0; i < 22; ++i) {
    Fresh(g_commonTitleSets[i], "cmn_ui title", 2);
    Put(&g_commonTitleSets[i], 0, sheet, i);
    Put(&g_commonTitleSets[i], 1, sheet, 22);
  }
}

void BuildCharaStandSet() {
  Fresh(g_charaStandSet, "chasl stand", 2);
  const CTexture* sheet = GetComTexCharaSheet1();
  Put(&g_charaStandSet, 0, sheet, 0);
  Put(&g_charaStandSet, 1, sheet, 1);
}

// BuildLoadTipsSet only fills entries and allocates none, so the six places have to be made here.
void PrepareLoadTips() { Fresh(g_loadTipsSet, "loadtips_ui", 6); }

void PrepareShop() {
  for (CTexture& s : g_shopItemSets) s.Init();
}

void BuildShopSets() {
  for (int i = 0; i < 4; ++i) g_shopSheets[i] = Sheet(UiGroupId::kShop, "SHP_ITEM", i);
  for (CTexture& s : g_shopItemSets) {
    Fresh(s, "shop item", 2);
    Put(&s, 0, g_shopSheets[0], 0);
    // Entry 1 keeps this cell, as SetShopItemIcon replaces entry 0 only.
    Put(&s, 1, g_shopSheets[2], 62);
  }
}

void ReleaseShopSets() {
  ReleaseAll(g_shopItemSets);
  for (auto& s : g_shopSheets) s = nullptr;
}

void PrepareChasl() {
  g_chaslBgSet.Init();
  // The window set gets its 18 entries here because BuildChaslSets only fills them; the background
  // set is allocated in BuildChaslSets itself.
  Fresh(g_chaslWinSet, "chasl win", 18);
}

void BuildChaslSets() {
  const CTexture* bg0 = Sheet(UiGroupId::kChasl, "CHASL_BG", 0);
  const CTexture* bg1 = Sheet(UiGroupId::kChasl, "CHASL_BG", 1);
  Fresh(g_chaslBgSet, "chasl bg", 8);
  // Entries 3 and 4 both start with cell 37 of the second sheet. That is cell 87 in the joined
  // count of SetChaslBgCharas, its choice for -1. Entries 5 and 6 start as they would for
  // character 0, with cells 28 and 0 of the first sheet.
  for (int e = 0; e < 4; ++e) Put(&g_chaslBgSet, e, bg1, 34 + e);
  Put(&g_chaslBgSet, 4, bg1, 37);
  Put(&g_chaslBgSet, 5, bg0, 28);
  Put(&g_chaslBgSet, 6, bg0, 0);
  Put(&g_chaslBgSet, 7, bg1, 40);
  const CTexture* win = Sheet(UiGroupId::kChasl, "CHASL_WIN");
  // Slot i owns the entries i and i + 9, the two that SetChaslWinSlot changes: slot 2 has entries
  // 2 and 11.
  for (int i = 0; i < 9; ++i) {
    Put(&g_chaslWinSet, i, win, i);
    Put(&g_chaslWinSet, i + 9, win, i);
  }
}

void ReleaseChaslSets() {
  g_chaslBgSet.Release();
  g_chaslWinSet.Release();
}

void ReleaseQuestSelSets() {
  ReleaseAll(g_sceneBarSets);
  ReleaseAll(g_cutBarSets);
  ReleaseAll(g_questBgSets);
}

void ReleaseTreasureSets() {
  ReleaseAll(g_treasureItemSets);
  // If this stayed set, BuildTreasureSets would return early after the next load and leave the
  // sets unbuilt.
  g_treasureBuilt = false;
}

void PrepareQuestDirec() { g_questDirecNumSet.Init(); }

void PrepareNetRoom() {
  for (CTexture& s : g_roomPlayerWinSets) s.Init();
  for (CTexture& s : g_netMenuSets) s.Init();
}

void BuildNetRoomSets() {
  const CTexture* menu = Sheet(UiGroupId::kNetRoom, "MENU");
  // Cells 2i and 2i + 1 belong to set i alone, 14 and 15 to every set: set 6 holds 12, 13, 14 and
  // 15.
  for (int i = 0; i < 7; ++i) {
    CTexture* s = &g_netMenuSets[i];
    Fresh(*s, "InterNet Menu", 4);
    Put(s, 0, menu, 2 * i);
    Put(s, 1, menu, 2 * i + 1);
    Put(s, 2, menu, 14);
    Put(s, 3, menu, 15);
  }
  const CTexture* win = Sheet(UiGroupId::kNetRoom, "PLAYER_WIN");
  // This sheet belongs to the character texture group. Unless that group was loaded before, entry
  // 2 stays without a picture until SetRoomPlayerChara is called.
  const CTexture* chara = GetComTexCharaSheet0();
  // Player 3 gets window cells 6, 7, 8, 19 and 23 and character cell 8. Only entries 2 and 4
  // change later, through SetRoomPlayerChara and SetRoomPlayerState.
  for (int i = 0; i < 4; ++i) {
    CTexture* s = &g_roomPlayerWinSets[i];
    Fresh(*s, "Internet RoomPlWin", 6);
    Put(s, 0, win, 2 * i);
    Put(s, 1, win, 2 * i + 1);
    Put(s, 2, chara, i + 5);
    Put(s, 3, win, 8);
    Put(s, 4, win, 19);
    Put(s, 5, win, i + 20);
  }
}

// The hooks are looked at when the call runs, not when it is queued, so hooks set or removed in
// between count.
void RunRoomChatWindows() {
  if (g_netHooks && g_netHooks->loadRoomChatWindows) g_netHooks->loadRoomChatWindows();
}
void RunMultiChatWindow() {
  if (g_netHooks && g_netHooks->loadMultiChatWindow) g_netHooks->loadMultiChatWindow();
}

void ReleaseNetRoomSets() {
  // Teardown comes here even when no room group was loaded, so the hook must accept having nothing
  // to release.
  if (g_netHooks && g_netHooks->releaseRoomChatWindows) g_netHooks->releaseRoomChatWindows();
  ReleaseAll(g_netMenuSets);
  ReleaseAll(g_roomPlayerWinSets);
}

void BuildNetSets() {
  const CTexture* world = Sheet(UiGroupId::kNet, "WORLDSEL");
  // Icon k takes cells k + 1, k + 6 and k + 11 and the shared cell 0: icon 4 holds 5, 10, 0 and
  // 15, in entry order.
  for (int k = 0; k < 5; ++k) {
    CTexture* s = &g_worldIconSets[k];
    Fresh(*s, "world icon", 4);
    Put(s, 0, world, k + 1);
    Put(s, 1, world, k + 6);
    Put(s, 2, world, 0);
    Put(s, 3, world, k + 11);
  }
  const CTexture* sel = Sheet(UiGroupId::kNet, "NET_SELECT_WIN");
  // The two sets differ only in entries 1 and 2.
  const int selCells[2][5] = {{0, 1, 2, 5, 6}, {0, 3, 4, 5, 6}};
  for (int i = 0; i < 2; ++i) {
    Fresh(g_netSelectWinSets[i], "net Sel Win", 5);
    for (int e = 0; e < 5; ++e) Put(&g_netSelectWinSets[i], e, sel, selCells[i][e]);
  }
  // The last argument picks the second archive of the net row. The set is not allocated here: its
  // 11 entries come from InitNetUiSets.
  const CTexture* make = Sheet(UiGroupId::kNet, "MAKE", 0, 1);
  for (int e = 0; e < 11; ++e) Put(&g_roomSearchSet, e, make, e);
  // Replaces the cell 3 that the loop has just put there, so it must stay behind the loop. The
  // other entries keep the cell of their own number.
  Put(&g_roomSearchSet, 3, make, 11);
  const CTexture* makeB = Sheet(UiGroupId::kNet, "MAKEB", 0, 1);
  // The search and info sets share cells 0, 1 and 3. Entry 2 is replaced after the loop, with cell
  // 4 for the search set and cell 5 for the info set.
  for (int e = 0; e < 4; ++e) {
    Put(&g_roomSearchSetB, e, makeB, e);
    Put(&g_roomInfoSet, e, makeB, e);
  }
  Put(&g_roomSearchSetB, 2, makeB, 4);
  Put(&g_roomInfoSet, 2, makeB, 5);
  CatSlot* netui = SlotOf(UiGroupId::kNet);
  // The archive keeps both lists under one name: motions 0 to 2 go to the first list, 3 to 7 to
  // the second.
  for (int i = 0; i < 3; ++i) g_worldSelMotionA[i] = CatFindMotion(netui, "WORLDSEL", i);
  for (int i = 0; i < 5; ++i) g_worldSelMotionB[i] = CatFindMotion(netui, "WORLDSEL", i + 3);
  for (int i = 0; i < 5; ++i) g_worldSelData[i] = CatFindRawData(netui, "WORLDSEL", i, nullptr);
}

void ReleaseNetSets() {
  // The net group has no flag, so this runs at each of its releases, and three times within one
  // teardown. The hook must accept repeated calls.
  if (g_netHooks && g_netHooks->releaseMultiChatWindow) g_netHooks->releaseMultiChatWindow();
  ReleaseAll(g_worldIconSets);
  ReleaseAll(g_netSelectWinSets);
  // Emptied rather than released, since BuildNetSets fills these three again without allocating
  // them.
  Unfill(g_roomSearchSet);
  Unfill(g_roomSearchSetB);
  Unfill(g_roomInfoSet);
  // These pointers lead into the "netui" slot, which ReleaseGroup frees after this; once cleared,
  // the getters answer null.
  for (auto& m : g_worldSelMotionA) m = nullptr;
  for (auto& m : g_worldSelMotionB) m = nullptr;
  for (auto& d : g_worldSelData) d = nullptr;
}

void ReleaseActionSets() {
  if (g_actMenuBuilt) ReleaseAll(g_actMenuSets);
  if (g_actItemBuilt) g_actItemSet.Release();
  g_actMenuBuilt = g_actItemBuilt = false;
}

void ReleaseCommonTitleSets() { ReleaseAll(g_commonTitleSets); }

// A part's model, texture, raw data and motion are all found under the same name. The position in
// this list is the index that the GetRoom3d getters take.
const char* const kRoom3dParts[kRoom3dPartCount] = {"BG0", "BG0a", "BG1", "BG1a", "POS", "LOAD", "1P",    "1Pa",
                                                    "2P",  "2Pa",  "3P",  "3Pa",  "4P",  "4Pa",  "EFFECT"};

}  // namespace

CCatAsset& UiCatPoolCommon() { return g_pools[kPoolA]; }
CCatAsset& UiCatPoolScene() { return g_pools[kPoolB]; }
CCatAsset& UiCatPoolMenu() { return g_pools[kPoolC]; }
CCatAsset& UiCatPoolConfig() { return g_pools[kPoolD]; }

bool IsUiGroupRequested(UiGroupId group) {
  const int i = static_cast<int>(group);
  return i >= 0 && i < static_cast<int>(UiGroupId::kCount) && g_requested[i];
}

// Only the pointer is kept, so the hook table must stay valid until it is replaced or teardown has
// run its release hooks. Null switches the hooks off.
void SetUiGroupNetHooks(const UiGroupNetHooks* hooks) { g_netHooks = hooks; }

void UiGroupSetup() {
  // The table names 8, 9, 8 and 1 different slots for the four pools, counting "netui" once. A new
  // archive in the last pool needs a higher number here, as that pool has no slot to spare.
  const int slots[kPoolCount] = {9, 10, 9, 1};
  for (int p = 0; p < kPoolCount; ++p) {
    g_pools[p].InitHook();
    g_pools[p].MakeBuff(slots[p]);
  }
  // Must come before any net load, because BuildNetSets relies on the entries allocated here.
  InitNetUiSets();
  // Created with its sizes before the common and character groups load, so that their search by
  // name finds this area instead of creating one.
  Areas().CreateArea("COMMON_UI_MEM_DZV", 0xC0000, 0x2000000, 0x80000, 0);
  Areas().FindOrCreateArea("SETUP_UI_MEM_DZV");
}

void UiGroupTeardown() {
  ReleaseSetupUiAsset();
  ReleaseCommonUiAssets();
  ReleaseQuestUiAsset();
  // Whatever a scene still holds goes too, so that a start-up in the same
  // process finds every group unrequested.
  ReleaseActionUiAsset();
  ReleaseNetUiAssets();
  ReleaseNetRankAssets();
  for (int i = 0; i < static_cast<int>(UiGroupId::kCount); ++i) {
    const auto id = static_cast<UiGroupId>(i);
    // The tutorial group is left to ReleaseTutorialTex below. No set function is passed here,
    // which is why the sets are released by the separate calls after the loop.
    if (id != UiGroupId::kTutorial && Requested(id)) ReleaseGroup(id);
  }
  ReleaseShopSets();
  ReleaseChaslSets();
  ReleaseQuestSelSets();
  ReleaseTreasureSets();
  g_questDirecNumSet.Release();
  ReleaseNetRoomSets();
  ReleaseNetSets();
  ReleaseAll(g_rankIconSets);
  for (CCatAsset& pool : g_pools) pool.ReleaseAll();
  ReleaseTutorialTex();
  // Ends the life of the three lasting net sets, so another net load needs UiGroupSetup first.
  ReleaseNetUiSets();
}

// ---- action ----
void LoadActionUiAsset() { LoadGroup(UiGroupId::kAction); }
void ReleaseActionUiAsset() { ReleaseGroup(UiGroupId::kAction, ReleaseActionSets); }
CatSlot* GetActionUiCat() { return SlotOf(UiGroupId::kAction); }
CatTextureObject* GetActionUiAsset(int i) { return CatTextureAt(GetActionUiCat(), i); }
DeviceTexture* GetSupportUiTexture() {
  const CTexture* sheet = Sheet(UiGroupId::kAction, "SUP_UI");
  return sheet ? sheet->GetTexture(0) : nullptr;
}
DeviceTexture* GetSupportUiTextureB() {
  const CTexture* sheet = Sheet(UiGroupId::kAction, "SUP_UI_B");
  return sheet ? sheet->GetTexture(0) : nullptr;
}

// No follow-up runs this. If the action archive is not loaded yet, the entries get no picture and
// stay that way until the next call.
void BuildActMenuSets() {
  const CTexture* menu = Sheet(UiGroupId::kAction, "MENU");
  // Sets 0 to 3 start at cells 0, 2, 4 and 6, and sets 4 to 7 at 10, 12, 14 and 16. Cells 18 and
  // 19 go into every set.
  for (int i = 0; i < 8; ++i) {
    const int m = i < 4 ? i : i + 1;  // cells 8 and 9 belong to no set
    CTexture* s = &g_actMenuSets[i];
    Fresh(*s, "Act Menu", 4);
    Put(s, 0, menu, 2 * m);
    Put(s, 1, menu, 2 * m + 1);
    Put(s, 2, menu, 18);
    Put(s, 3, menu, 19);
  }
  g_actMenuBuilt = true;
}

void BuildActItemSet() {
  const CTexture* item = Sheet(UiGroupId::kAction, "ITEM");
  Fresh(g_actItemSet, "Act Item", 12);
  for (int e = 0; e < 5; ++e) Put(&g_actItemSet, e, item, e);
  // These entries take cells 20 to 26, since 5 + 15 = 20 and 11 + 15 = 26.
  for (int e = 5; e < 12; ++e) Put(&g_actItemSet, e, item, e + 15);
  g_actItemBuilt = true;
}

CTexture* GetActMenuSet(int i) { return Indexed(g_actMenuSets, i); }
CTexture* GetActItemSet() { return &g_actItemSet; }
void SetActItemIcon(int entry, int cell) {
  // The limit is the entry count allocated in BuildActItemSet; the two have to change together.
  if (entry < 0 || entry >= 12) return;
  Put(&g_actItemSet, entry, Sheet(UiGroupId::kAction, "ITEM"), cell);
}

// ---- common and character textures ----
void LoadCommonUiAssets() {
  // Each group answers for itself: if one could not be queued, the other still gets its build
  // call.
  const bool common = LoadGroup(UiGroupId::kCommon);
  const bool comtex = LoadGroup(UiGroupId::kComTex);
  // Behind both archives, so each finds its sheets loaded.
  if (common) QueueFollowUp(UiGroupId::kCommon, BuildCommonTitleSets);
  if (comtex) QueueFollowUp(UiGroupId::kComTex, BuildCharaStandSet);
}

// The title sets use the common sheet alone, so their build can follow this one archive directly.
void LoadCommonUiAsset() { LoadGroup(UiGroupId::kCommon, nullptr, {BuildCommonTitleSets}); }

void ReleaseCommonUiAssets() {
  ReleaseCommonUiAsset();
  ReleaseGroup(UiGroupId::kComTex);
  ReleaseLoadTipsAsset();
  g_charaStandSet.Release();
  ReleaseLoadingIconAsset();
  // Both groups that live in this area have been released above. As they are kShared, ReleaseGroup
  // leaves the area alone, and this is the one place that destroys it.
  Areas().DestroyArea("COMMON_UI_MEM_DZV");
}

// The area is shared with the character textures, so it stays.
void ReleaseCommonUiAsset() { ReleaseGroup(UiGroupId::kCommon, ReleaseCommonTitleSets); }

CatSlot* GetCommonUiAsset() { return SlotOf(UiGroupId::kCommon); }
CatSlot* GetCommonUiAssetAlt() { return GetCommonUiAsset(); }
CatSlot* GetCommonUiAssetAlt2() { return GetCommonUiAsset(); }
CatSlot* GetComTexCharaAsset() { return SlotOf(UiGroupId::kComTex); }
CatTextureObject* GetComTexCharaSheet0() { return CatTextureAt(GetComTexCharaAsset(), 0); }
CatTextureObject* GetComTexCharaSheet1() { return CatTextureAt(GetComTexCharaAsset(), 1); }
CTexture* GetCommonTitleSet(int i) { return Indexed(g_commonTitleSets, i); }
CTexture* GetChaslStandSet() { return &g_charaStandSet; }
// The order is crossed: the first argument goes to entry 1 and the second to entry 0.
// SetChaslStandCells(1, 0) therefore gives the set as BuildCharaStandSet made it.
void SetChaslStandCells(int16_t a, int16_t b) {
  const CTexture* sheet = GetComTexCharaSheet1();
  Put(&g_charaStandSet, 1, sheet, a);
  Put(&g_charaStandSet, 0, sheet, b);
}

// ---- loading icon and load tips ----
void LoadLoadingIconAsset() { LoadGroup(UiGroupId::kLoadingIcon); }
void ReleaseLoadingIconAsset() { ReleaseGroup(UiGroupId::kLoadingIcon); }
CatSlot* GetLoadingIconAsset() { return SlotOf(UiGroupId::kLoadingIcon); }

void LoadLoadTipsAsset() { LoadGroup(UiGroupId::kLoadTips, PrepareLoadTips); }
void ReleaseLoadTipsAsset() {
  ReleaseGroup(UiGroupId::kLoadTips, [] { g_loadTipsSet.Release(); });
}
CatSlot* GetLoadTipsAsset() { return SlotOf(UiGroupId::kLoadTips); }

CTexture* BuildLoadTipsSet(int chara) {
  const CTexture* tips = Sheet(UiGroupId::kLoadTips, "LOAD_TIPS");
  const CTexture* chars = GetComTexCharaSheet1();
  // With the character sheet loaded, entry 0 shows the character's cell and the tips sheet fills
  // entries 1 to 5. Without it the tips sheet fills all six, entry 0 with its own cell 0.
  int first = 0;
  if (chars) {
    Put(&g_loadTipsSet, 0, chars, chara);
    first = 1;
  }
  for (int e = first; e < 6; ++e) Put(&g_loadTipsSet, e, tips, e);
  return &g_loadTipsSet;
}

// ---- plain groups ----
void LoadStoryMenuUiAsset() { LoadGroup(UiGroupId::kStoryMenu); }
void ReleaseStoryMenuUiAsset() { ReleaseGroup(UiGroupId::kStoryMenu); }
CatSlot* GetStoryMenuUiAsset() { return SlotOf(UiGroupId::kStoryMenu); }

void LoadSetupPartsUiAsset() { LoadGroup(UiGroupId::kSetupParts); }
void ReleaseSetupPartsUiAsset() { ReleaseGroup(UiGroupId::kSetupParts); }
// Null unless the group is requested, unlike the other slot getters, so asking for it does not
// claim a slot in the pool.
CatSlot* GetSetupPartsUiAsset() { return Requested(UiGroupId::kSetupParts) ? SlotOf(UiGroupId::kSetupParts) : nullptr; }

void LoadCommandUiAsset() { LoadGroup(UiGroupId::kCommand); }
void ReleaseCommandUiAsset() { ReleaseGroup(UiGroupId::kCommand); }
CatSlot* GetCommandUiAsset() { return SlotOf(UiGroupId::kCommand); }

// ---- shop ----
void LoadShopUiAsset() { LoadGroup(UiGroupId::kShop, PrepareShop, {BuildShopSets}); }
void ReleaseShopUiAsset() { ReleaseGroup(UiGroupId::kShop, ReleaseShopSets); }
CatSlot* GetShopUiAsset() { return SlotOf(UiGroupId::kShop); }
CTexture* GetShopItemSet(int i) { return Indexed(g_shopItemSets, i); }

void SetShopItemIcon(CTexture* set, int kind, int n) {
  if (!set) return;
  // Only kind 0 translates n through ItemIconCell. Kinds 1 and 2 use n as the cell itself, 3 and 4
  // ignore it, and an unknown kind leaves the icon as it was.
  switch (kind) {
    case 0: Put(set, 0, g_shopSheets[0], ItemIconCell(n)); break;
    case 1: Put(set, 0, g_shopSheets[1], n); break;
    case 2: Put(set, 0, g_shopSheets[2], n); break;
    case 3:
    case 4: Put(set, 0, g_shopSheets[2], 63); break;
    default: break;
  }
}

// Items 12 and 41 sit out of line at cells 85 and 84, so the numbering closes up by one after
// each: 11 gives 11, 13 gives 12, 40 gives 39, 42 gives 40 and 85 gives 83. Outside 0 to 89 the
// result is -1, for which Put leaves the entry without a picture.
int ItemIconCell(int item) {
  if (item < 0 || item > 89) return -1;
  if (item <= 11) return item;
  if (item == 12) return 85;
  if (item <= 40) return item - 1;
  if (item == 41) return 84;
  if (item <= 85) return item - 2;
  return item - 34;  // 86-89 share the cells of 52-55
}

// ---- character select ----
void LoadChaslUiAsset() { LoadGroup(UiGroupId::kChasl, PrepareChasl, {BuildChaslSets}); }
void ReleaseChaslUiAsset() { ReleaseGroup(UiGroupId::kChasl, ReleaseChaslSets); }
CatSlot* GetChaslUiAsset() { return SlotOf(UiGroupId::kChasl); }
CTexture* GetChaslBgSet() { return &g_chaslBgSet; }
CTexture* GetChaslWinSet() { return &g_chaslWinSet; }

void SetChaslBgCharas(int16_t a, int16_t b, bool useSecond) {
  // The two "CHASL_BG" sheets are one run of cells, 50 per sheet.
  const CTexture* sheets[2] = {Sheet(UiGroupId::kChasl, "CHASL_BG", 0), Sheet(UiGroupId::kChasl, "CHASL_BG", 1)};
  auto run = [&](int entry, int v) {
    // 59 is cell 9 of the second sheet. Outside 0 to 99 no sheet is passed on, which empties the
    // entry whatever the cell number.
    const CTexture* sheet = v >= 0 && v < 100 ? sheets[v / 50] : nullptr;
    Put(&g_chaslBgSet, entry, sheet, v % 50);
  };
  // Character 3 gives cell 59 here. For -1 it is 87, the cell that BuildChaslSets starts both
  // entries with.
  run(4, a == -1 ? 87 : a + 56);
  run(3, b == -1 ? 87 : b + 56);
  // Entries 5 and 6 show one of the two characters. For character 22 entry 5 is at 22 + 28 = 50,
  // already cell 0 of the second sheet, while entry 6 is cell 22 of the first; hence the joined
  // count.
  const int c = useSecond ? b : a;
  if (c == -1) {
    Put(&g_chaslBgSet, 5, sheets[1], 38);
    Put(&g_chaslBgSet, 6, sheets[1], 39);
  } else {
    run(5, c + 28);
    run(6, c);
  }
}

void SetChaslWinSlot(int slot, int16_t chara, bool alt) {
  if (slot < 0 || slot >= 9) return;
  // Numbers 14 apart share their two cells: 3 and 17 both give e = 3 and f = 17. Without `alt`, f
  // becomes 28, and for -1 both do. Cell e then goes into the slot's entry in the upper nine, f
  // into the one in the lower nine.
  int e = chara >= 14 ? chara - 14 : chara;
  int f = chara >= 14 ? chara : chara + 14;
  if (chara == -1)
    e = f = 28;
  else if (!alt)
    f = 28;
  const CTexture* win = Sheet(UiGroupId::kChasl, "CHASL_WIN");
  Put(&g_chaslWinSet, slot + 9, win, e);
  Put(&g_chaslWinSet, slot, win, f);
}

// ---- quest window, quest select, treasure, result, 2D background ----
void LoadQuestUiAsset() { LoadGroup(UiGroupId::kQuest); }
void ReleaseQuestUiAsset() { ReleaseGroup(UiGroupId::kQuest); }
CatSlot* GetQuestUiAsset() { return SlotOf(UiGroupId::kQuest); }

void LoadQuestSelUiAsset() { LoadGroup(UiGroupId::kQuestSel); }
void ReleaseQuestSelUiAsset() { ReleaseGroup(UiGroupId::kQuestSel, ReleaseQuestSelSets); }
CatSlot* GetQuestSelUiAsset() { return SlotOf(UiGroupId::kQuestSel); }

// No follow-up runs this, so the caller has to wait until the quest select archive is loaded.
// Sheets that are not there yet leave entries without a picture.
void BuildQuestSelSets() {
  const CTexture* barNum = Sheet(UiGroupId::kQuestSel, "SCENE_MENU_BAR_NUM");
  const CTexture* bar = Sheet(UiGroupId::kQuestSel, "SCENE_MENU_BAR");
  // Only entry 0 tells the sets apart, with cell i of the number sheet. Entries 1 to 5 take the
  // cells of the same number from the bar sheet.
  for (int i = 0; i < 12; ++i) {
    CTexture* s = &g_sceneBarSets[i];
    Fresh(*s, "que_ui scene", 6);
    Put(s, 0, barNum, i);
    for (int e = 1; e < 6; ++e) Put(s, e, bar, e);
  }
  const CTexture* cutNum = Sheet(UiGroupId::kQuestSel, "CUT_MENU_NUM");
  const CTexture* cut = Sheet(UiGroupId::kQuestSel, "CUT_MENU");
  for (int i = 0; i < 10; ++i) {
    CTexture* s = &g_cutBarSets[i];
    Fresh(*s, "que_ui cut", 3);
    Put(s, 0, cutNum, i);
    Put(s, 1, cut, 1);
    Put(s, 2, cut, 2);
  }
  const CTexture* bg = Sheet(UiGroupId::kQuestSel, "QUEST_BG");
  const CTexture* list = Sheet(UiGroupId::kQuestSel, "QUEST_BG_LIST");
  // Background cell 0 is the same in each set; the list cell in entry 1 is the set's own.
  for (int i = 0; i < 11; ++i) {
    CTexture* s = &g_questBgSets[i];
    Fresh(*s, "que_ui bg", 2);
    Put(s, 0, bg, 0);
    Put(s, 1, list, i);
  }
}

CTexture* GetSceneBarSet(int i) { return Indexed(g_sceneBarSets, i); }
CTexture* GetCutBarSet(int i) { return Indexed(g_cutBarSets, i); }
CTexture* GetQuestBgSet(int i) { return Indexed(g_questBgSets, i); }

void LoadTreasureUiAsset() { LoadGroup(UiGroupId::kTreasure); }
void ReleaseTreasureUiAsset() { ReleaseGroup(UiGroupId::kTreasure, ReleaseTreasureSets); }
CatSlot* GetTreasureUiAsset() { return SlotOf(UiGroupId::kTreasure); }

void BuildTreasureSets() {
  // Repeated calls do nothing until the group is released. The first call must therefore come
  // after the archive is loaded, as its result stays.
  if (g_treasureBuilt) return;
  const CTexture* main = Sheet(UiGroupId::kTreasure, "TREASURE_MAIN");
  const CTexture* num = Sheet(UiGroupId::kTreasure, "TREASURE_MAIN_NUM");
  for (int i = 0; i < 19; ++i) {
    CTexture* s = &g_treasureItemSets[i];
    Fresh(*s, "treasure_ui item", 23);
    Put(s, 0, main, 0);
    // Set i reads seven number cells starting at i: set 0 has cells 0 to 6, and set 18 has 18 to
    // 24.
    for (int e = 1; e < 8; ++e) Put(s, e, num, i + e - 1);
    for (int e = 8; e < 23; ++e) Put(s, e, main, e);
  }
  g_treasureBuilt = true;
}

CTexture* GetTreasureItemSet(int i) { return Indexed(g_treasureItemSets, i); }

void LoadResultUiAsset() { LoadGroup(UiGroupId::kResult); }
void ReleaseResultUiAsset() { ReleaseGroup(UiGroupId::kResult); }
CatSlot* GetResultUiAsset() { return SlotOf(UiGroupId::kResult); }
CatTextureObject* GetResultCharaTexture() { return Sheet(UiGroupId::kResult, "RESULT_CHAR"); }
CatTextureObject* GetResultCharaNameTexture() { return Sheet(UiGroupId::kResult, "RESULT_CHAR_NAME"); }
CatTextureObject* GetResultCharaNumTexture() { return Sheet(UiGroupId::kResult, "RESULT_CHAR_NUM"); }

void Load2dBgUiAsset() { LoadGroup(UiGroupId::k2dBg); }
void Release2dBgUiAsset() { ReleaseGroup(UiGroupId::k2dBg); }
CatSlot* Get2dBgUiAsset() { return SlotOf(UiGroupId::k2dBg); }

// ---- quest direction ----
void LoadQuestDirecAsset() { LoadGroup(UiGroupId::kQuestDirec, PrepareQuestDirec); }
void ReleaseQuestDirecAsset() {
  ReleaseGroup(UiGroupId::kQuestDirec, [] { g_questDirecNumSet.Release(); });
}
CatSlot* GetQuestDirecAsset() { return SlotOf(UiGroupId::kQuestDirec); }

// Allocates the six entries that SetQuestDirecNumber fills, so it has to run first. Entries 4 and
// 5 hold cells of the effect sheet until a number is set.
void BuildQuestDirecNumSet() {
  const CTexture* eff = Sheet(UiGroupId::kQuestDirec, "ST_EFF_30");
  Fresh(g_questDirecNumSet, "st_eff_30_num", 6);
  for (int e = 0; e < 6; ++e) Put(&g_questDirecNumSet, e, eff, e);
}

CTexture* SetQuestDirecNumber(int n) {
  const CTexture* eff = Sheet(UiGroupId::kQuestDirec, "ST_EFF_30");
  const CTexture* num = Sheet(UiGroupId::kQuestDirec, "ST_EFF_30_NUM");
  for (int e = 0; e < 4; ++e) Put(&g_questDirecNumSet, e, eff, e);
  // The ones go to entry 4 and the tens to entry 5: 37 gives cells 7 and 3, and 5 gives 5 and 0.
  // The tens are not cut to one digit, so 120 would ask for cell 12.
  Put(&g_questDirecNumSet, 4, num, n % 10);
  Put(&g_questDirecNumSet, 5, num, n / 10);
  return &g_questDirecNumSet;
}

// ---- title, tutorial, gallery, setup, options ----
void LoadTitleUiAsset() { LoadGroup(UiGroupId::kTitle); }
void ReleaseTitleUiAsset() { ReleaseGroup(UiGroupId::kTitle); }
CatSlot* GetTitleUiAsset() { return SlotOf(UiGroupId::kTitle); }

void LoadTutorialTex() { LoadGroup(UiGroupId::kTutorial); }
void ReleaseTutorialTex() { ReleaseGroup(UiGroupId::kTutorial); }
CatSlot* GetTutorialTexAsset() { return SlotOf(UiGroupId::kTutorial); }
DeviceTexture* GetTutorialTexture(int i) {
  const CTexture* sheet = Sheet(UiGroupId::kTutorial, "TUTORIAL_TEX");
  return sheet ? sheet->GetTexture(i) : nullptr;
}
DeviceTexture* GetTutorialAcceTexture() {
  const CTexture* sheet = Sheet(UiGroupId::kTutorial, "TUTORIAL_ACCE");
  return sheet ? sheet->GetTexture(0) : nullptr;
}

void LoadGalleryUiAsset() { LoadGroup(UiGroupId::kGallery); }
void ReleaseGalleryUiAsset() { ReleaseGroup(UiGroupId::kGallery); }
CatSlot* GetGalleryUiAsset() { return SlotOf(UiGroupId::kGallery); }

void LoadSetupUiAsset() { LoadGroup(UiGroupId::kSetup); }
void ReleaseSetupUiAsset() { ReleaseGroup(UiGroupId::kSetup); }
CatSlot* GetSetupUiAsset() { return SlotOf(UiGroupId::kSetup); }

void LoadConfigUiAsset() { LoadGroup(UiGroupId::kConfig); }
void ReleaseConfigUiAsset() { ReleaseGroup(UiGroupId::kConfig); }
CatSlot* GetConfigUiAsset() { return SlotOf(UiGroupId::kConfig); }

// ---- net room, net, net ranking ----
void LoadNetRoomUiAsset() { LoadGroup(UiGroupId::kNetRoom, PrepareNetRoom, {BuildNetRoomSets, RunRoomChatWindows}); }
void ReleaseNetRoomUiAsset() { ReleaseGroup(UiGroupId::kNetRoom, ReleaseNetRoomSets); }
CatSlot* GetNetRoomUiAsset() { return SlotOf(UiGroupId::kNetRoom); }
CTexture* GetNetMenuSet(int i) { return Indexed(g_netMenuSets, i); }
CTexture* GetRoomPlayerWinSet(int i) { return Indexed(g_roomPlayerWinSets, i); }
// The offset of 5 is that of BuildNetRoomSets, where player i starts with character i. An index
// outside 0 to 3 gives a null set, and nothing happens.
void SetRoomPlayerChara(int i, int chara) { Put(GetRoomPlayerWinSet(i), 2, GetComTexCharaSheet0(), chara + 5); }
void SetRoomPlayerState(int i, int n) {
  // The starting cell 19 from BuildNetRoomSets corresponds to n = 9.
  Put(GetRoomPlayerWinSet(i), 4, Sheet(UiGroupId::kNetRoom, "PLAYER_WIN"), n + 10);
}

void LoadNetUiAssets() {
  // If an archive of the net row is missing from the directory, the room group is not loaded
  // either.
  if (!LoadGroup(UiGroupId::kNet)) return;
  LoadNetRoomUiAsset();
  // Queued after the room group, so that both calls run behind the archives of the two groups and
  // behind the room's own follow-ups.
  QueueFollowUp(UiGroupId::kNet, RunMultiChatWindow);
  QueueFollowUp(UiGroupId::kNet, BuildNetSets);
}

void ReleaseNetUiAssets() {
  ReleaseGroup(UiGroupId::kNet, ReleaseNetSets);
  ReleaseNetRoomUiAsset();
}

CatSlot* GetNetUiAsset() { return SlotOf(UiGroupId::kNet, 0); }
CatSlot* GetNetUiAssetAlt() { return GetNetUiAsset(); }
// The second argument is the archive's place in the net row of kGroups, so reordering that row
// changes what these getters return.
CatSlot* GetNetMatchUiAsset() { return SlotOf(UiGroupId::kNet, 1); }
CatSlot* GetNetRoom3dAsset() { return SlotOf(UiGroupId::kNet, 2); }
CTexture* GetWorldIconSet(int k) { return Indexed(g_worldIconSets, k); }
CTexture* GetNetSelectWinSet(int i) { return Indexed(g_netSelectWinSets, i); }
CTexture* GetRoomSearchSet() { return &g_roomSearchSet; }
CTexture* GetRoomSearchSetB() { return &g_roomSearchSetB; }
CTexture* GetRoomInfoSet() { return &g_roomInfoSet; }
CatMotionObject* GetWorldSelMotionA(int i) { return i >= 0 && i < 3 ? g_worldSelMotionA[i] : nullptr; }
CatMotionObject* GetWorldSelMotionB(int i) { return i >= 0 && i < 5 ? g_worldSelMotionB[i] : nullptr; }
void* GetWorldSelData(int i) { return i >= 0 && i < 5 ? g_worldSelData[i] : nullptr; }
CatModelObject* GetWorldSelModel0() { return CatFindModel(GetNetUiAsset(), "WORLDSEL", 0); }
CatModelObject* GetWorldSelModel1() { return CatFindModel(GetNetUiAsset(), "WORLDSEL", 1); }
const char* Room3dPartName(int i) { return i >= 0 && i < kRoom3dPartCount ? kRoom3dParts[i] : nullptr; }
CatModelObject* GetRoom3dModel(int i) {
  // An index outside the part list gives a null name, and the getter answers null without a
  // search; the three getters below do the same.
  const char* name = Room3dPartName(i);
  return name ? CatFindModel(GetNetRoom3dAsset(), name, 0) : nullptr;
}
CatTextureObject* GetRoom3dTexture(int i) {
  const char* name = Room3dPartName(i);
  return name ? CatFindTexture(GetNetRoom3dAsset(), name, 0) : nullptr;
}
void* GetRoom3dData(int i) {
  const char* name = Room3dPartName(i);
  return name ? CatFindRawData(GetNetRoom3dAsset(), name, 0, nullptr) : nullptr;
}
CatMotionObject* GetRoom3dMotion(int i) {
  const char* name = Room3dPartName(i);
  return name ? CatFindMotion(GetNetRoom3dAsset(), name, 0) : nullptr;
}

void InitNetUiSets() {
  for (CTexture& s : g_worldIconSets) s.Init();
  for (CTexture& s : g_netSelectWinSets) s.Init();
  // The sizes 11, 4 and 4 match the loops in BuildNetSets, which write into these entries without
  // allocating.
  Fresh(g_roomSearchSet, "room search", 11);
  Fresh(g_roomSearchSetB, "room search", 4);
  Fresh(g_roomInfoSet, "room info", 4);
}

void ReleaseNetUiSets() {
  ReleaseNetSets();
  g_roomSearchSet.Release();
  g_roomSearchSetB.Release();
  g_roomInfoSet.Release();
}

// Shares the slot and the area "netui" with the net group. The two cannot be held side by side, as
// releasing either one frees that slot and destroys that area for both.
void LoadNetRankAssets() { LoadGroup(UiGroupId::kNetRank); }
void ReleaseNetRankAssets() {
  ReleaseGroup(UiGroupId::kNetRank, [] { ReleaseAll(g_rankIconSets); });
}
CatSlot* GetNetRankAsset() { return SlotOf(UiGroupId::kNetRank, 1); }
void InitRankIconSets() {
  for (CTexture& s : g_rankIconSets) s.Init();
}
// No follow-up runs this either; call it once the ranking archive is loaded. Set i takes cell i,
// so rank 1 shows cell 0.
void BuildRankIconSets() {
  const CTexture* icons = CatFindTexture(GetNetRankAsset(), "RANK_ICON", 0);
  for (int i = 0; i < 3; ++i) {
    Fresh(g_rankIconSets[i], "", 1);
    Put(&g_rankIconSets[i], 0, icons, i);
  }
}
// A rank outside 1 to 3 gets the set of rank 1, so the result is not null.
CTexture* GetRankIconSet(int rank) { return &g_rankIconSets[rank >= 1 && rank <= 3 ? rank - 1 : 0]; }

// ---- load sets ----
void LoadStoryMenuUiAssets() {
  // Flagged groups that are already requested are skipped, so load sets with groups in common can
  // be requested one after another.
  LoadChaslUiAsset();
  LoadShopUiAsset();
  LoadStoryMenuUiAsset();
  LoadQuestSelUiAsset();
  LoadTreasureUiAsset();
  Load2dBgUiAsset();
  LoadConfigUiAsset();
  LoadCommandUiAsset();
  LoadSetupPartsUiAsset();
  LoadTutorialTex();
}

// The tutorial textures stay loaded; the next LoadTutorialTex finds them requested and queues
// nothing.
void ReleaseStoryMenuUiAssets() {
  ReleaseChaslUiAsset();
  ReleaseShopUiAsset();
  ReleaseStoryMenuUiAsset();
  ReleaseQuestSelUiAsset();
  ReleaseTreasureUiAsset();
  Release2dBgUiAsset();
  ReleaseConfigUiAsset();
  ReleaseCommandUiAsset();
  ReleaseSetupPartsUiAsset();
}

// Compared with the story set, the net groups take the place of the story menu and the tutorial
// textures.
void LoadOnlineMenuUiAssets() {
  LoadQuestSelUiAsset();
  LoadChaslUiAsset();
  LoadShopUiAsset();
  LoadTreasureUiAsset();
  Load2dBgUiAsset();
  LoadConfigUiAsset();
  LoadCommandUiAsset();
  LoadSetupPartsUiAsset();
  LoadNetUiAssets();
}

void ReleaseOnlineMenuUiAssets() {
  ReleaseNetUiAssets();
  ReleaseQuestSelUiAsset();
  ReleaseChaslUiAsset();
  ReleaseShopUiAsset();
  ReleaseTreasureUiAsset();
  Release2dBgUiAsset();
  ReleaseConfigUiAsset();
  ReleaseCommandUiAsset();
  ReleaseSetupPartsUiAsset();
}

void LoadQuestStageUiAssets(bool online) {
  LoadActionUiAsset();
  LoadResultUiAsset();
  LoadQuestDirecAsset();
  LoadCommandUiAsset();
  LoadTutorialTex();
  if (!online) LoadConfigUiAsset();
}

// Needs the same flag as the load, otherwise the options group stays requested or is taken away
// unasked. The command and tutorial groups, which the load also requests, are not released here.
void ReleaseQuestStageUiAssets(bool online) {
  ReleaseActionUiAsset();
  ReleaseResultUiAsset();
  ReleaseQuestDirecAsset();
  if (!online) ReleaseConfigUiAsset();
}

void LoadGalleryUiAssets() {
  LoadGalleryUiAsset();
  LoadTutorialTex();
}

// Here too the tutorial textures outlast the set they were loaded with.
void ReleaseGalleryUiAssets() { ReleaseGalleryUiAsset(); }
