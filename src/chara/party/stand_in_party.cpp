#include "chara/party/stand_in_party.h"

#include <memory>

#include "asset/asset_directory.h"
#include "asset/cat_archive.h"
#include "asset/load_queue.h"
#include "base/log.h"
#include "chara/party/story_playable.h"
#include "core/memory_area.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/model_object.h"
#include "graphics/model_setup.h"
#include "stage/cast_list.h"
#include "stage/quest_flow.h"
#include "stage/stage_scene_hooks.h"

namespace {

constexpr const char* kArea = "PARTY_MEM";

struct StandIn {
  CCatAsset pool;
  bool poolReady = false;
  CatSlot* figure = nullptr;
  std::unique_ptr<CStoryPlayable> player;
  float step = 1.0f;
} g_standIn;

void ReleaseFigure() {
  if (!g_standIn.poolReady) return;
  if (g_standIn.figure) CancelLoadRequestsFor(g_standIn.figure);
  g_standIn.pool.ReleaseAll();
  g_standIn.poolReady = false;
  g_standIn.figure = nullptr;
  GetMemoryAreaManager().DestroyArea(kArea);
}

void ReleasePlayer() {
  if (!g_standIn.player) return;
  g_standIn.player->Despawn(0);
  g_standIn.player->Release();
  g_standIn.player.reset();
}

void Reset() {
  ReleasePlayer();
  ReleaseFigure();
}

void BuildRoster() {
  Reset();
  const AssetDirEntry* entry = FindAssetEntryStr("FIGURE", "MAIN", "", "", 0);
  g_standIn.poolReady = g_standIn.pool.MakeBuffDefault(1);
  g_standIn.figure = g_standIn.poolReady ? g_standIn.pool.GetCat("FIGURE") : nullptr;
  if (!entry || !g_standIn.figure || !QueueLoadCatEntry(entry, g_standIn.figure, kArea, nullptr)) {
    LOG_ERROR("chara", "the party's figure is not in the data");
    g_standIn.figure = nullptr;
  }
}

void Create(CameraManager* camera) {
  ReleasePlayer();
  CatSlot* figure = g_standIn.figure;
  if (!figure || !CatIsLoaded(figure)) {
    LOG_ERROR("chara", "the party's figure did not load; the stage has no player");
    return;
  }
  CKmd_Toon* model = CatFindModel(figure, "FIGURE", 0);
  CTexture* texture = CatFindTexture(figure, "FIGURE", 0);
  CKmo* idle = CatFindMotion(figure, "IDLE", 0);
  if (!model || !texture || !idle) {
    LOG_ERROR("chara", "the party's figure lacks its model, texture or idle motion");
    return;
  }
  auto player = std::make_unique<CStoryPlayable>();
  player->Init();
  const std::int32_t variants[3] = {0, 0, 1};
  ModelSetup setup;
  InitModelSetup(&setup);
  setup.slot = player->GetMainModelSlot();
  setup.model = model;
  setup.textures = texture;
  if (!player->CreateModelSlots(3, nullptr, 0, variants) || !player->CreateModel(setup)) {
    LOG_ERROR("chara", "the party's figure could not be set up");
    player->Release();
    return;
  }
  if (ModelObject* body = player->GetModel(player->GetMainModelSlot(), -1)) body->PlayMotion(idle, true);
  // The body set-up makes the cast active (drawn and hit).
  player->SetUp(0, nullptr, nullptr);
  player->SetKind(0);
  player->SetCameraManager(camera);
  player->SetPosition(Vec4(0.0f, 0.0f, 0.0f, 0.0f));
  player->Spawn();
  if (camera) camera->SetFollowTarget(player.get(), 0);
  g_standIn.player = std::move(player);
}

void StoreStep(float step) { g_standIn.step = step; }

void SlotPass1(int slot) {
  CStoryPlayable* player = g_standIn.player.get();
  // A paused stage holds its player where it is, and the draw keeps the last
  // copy of the live list.
  if (slot != 0 || !player || IsStageFrozen()) return;
  player->Update(g_standIn.step);
  player->UpdateModels(g_standIn.step);
  player->ApplyPoses();
  RegisterLiveCast(player);
}

void Release() {
  if (g_standIn.player && g_standIn.player->GetCameraManager())
    g_standIn.player->GetCameraManager()->SetFollowTarget(nullptr, 0);
  Reset();
}

}  // namespace

void FillStandInPartyHooks(StagePartyHooks* hooks) {
  hooks->reset = Reset;
  hooks->buildRoster = BuildRoster;
  hooks->create = Create;
  hooks->storeStep = StoreStep;
  hooks->slotPass1 = SlotPass1;
  hooks->release = Release;
}

CCharacter* GetStandInPlayer() { return g_standIn.player.get(); }
