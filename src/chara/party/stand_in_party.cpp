#include "chara/party/stand_in_party.h"

#include <memory>

#include "asset/cat_archive.h"
#include "base/log.h"
#include "chara/body/chara_body_hooks.h"
#include "chara/chara_resources.h"
#include "chara/party/story_playable.h"
#include "core/name_hash.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/model_object.h"
#include "stage/cast_list.h"
#include "stage/event_ctrl.h"
#include "stage/quest_flow.h"
#include "stage/stage_scene_hooks.h"

namespace {

// The demo quest's leader: the first playable character with its head parts,
// weapon and accessory, in the first player set.
CharaBuildRecord LeaderBuild() {
  CharaBuildRecord b{};
  b.key = static_cast<std::int32_t>(NameHash("n00"));
  b.weapon = static_cast<std::int32_t>(NameHash("wp_n00"));
  b.table2 = static_cast<std::int32_t>(NameHash("h0"));
  b.accessories[0] = static_cast<std::int32_t>(NameHash("acc00"));
  b.last = kCharaSetPlayer;
  return b;
}

struct StandIn {
  int set = -1;
  std::unique_ptr<CStoryPlayable> player;
  float step = 1.0f;
} g_standIn;

void ReleaseSet() {
  if (g_standIn.set < 0) return;
  ReleasePlayerSet(g_standIn.set);
  g_standIn.set = -1;
}

void ReleasePlayer() {
  if (!g_standIn.player) return;
  g_standIn.player->Despawn(0);
  g_standIn.player->Release();
  g_standIn.player.reset();
}

void Reset() {
  ReleasePlayer();
  ReleaseSet();
}

void BuildRoster() {
  Reset();
  g_standIn.set = RequestCharaResources(LeaderBuild());
  if (g_standIn.set < 0) LOG_ERROR("chara", "the party's leader has no resource set");
}

void Create(CameraManager* camera) {
  ReleasePlayer();
  CharaResourceSet* set = GetCharaSet(g_standIn.set);
  const CatSlot* costume = set ? set->pool.GetCat("MAINMDL") : nullptr;
  if (!set || !CatIsLoaded(costume)) {
    LOG_ERROR("chara", "the party's leader did not load; the stage has no player");
    return;
  }
  const CharaData& data = set->data;
  // The idle motion is the first key of the first motion list.
  CKmo* idle = const_cast<CKmo*>(data.motionLookup.motions[0][0]);
  if (!CatFindModel(costume, "BODY", 0) || !idle) {
    LOG_ERROR("chara", "the party's leader lacks its body or idle motion");
    return;
  }
  auto player = std::make_unique<CStoryPlayable>();
  player->Init();
  player->SetCharaData(&data);
  player->BindParts();
  // The body set-up builds every model slot from the character data and
  // makes the cast active (drawn and hit).
  player->SetUp(NameHash("n00"), nullptr, nullptr);
  ModelObject* body = player->LoadedModel(player->GetMainModelSlot());
  if (!body) {
    LOG_ERROR("chara", "the party's leader could not be set up");
    player->Release();
    return;
  }
  body->PlayMotion(idle, true);
  player->CreateAccessoryModels();
  // The leader's face shows its first expression and blinks.
  if (FacialController* face = player->GetFacialController()) face->RequestExpression(0, 1);
  player->SetKind(0);
  player->SetCameraManager(camera);
  player->SetPosition(Vec4(0.0f, 0.0f, 0.0f, 0.0f));
  player->Spawn();
  if (camera) camera->SetFollowTarget(player.get(), 0);
  g_standIn.player = std::move(player);
}

// The stage's "Start" event places the player once the events are read; a
// stage without one keeps it at the origin.
void PlaceAndStart() {
  CStoryPlayable* player = g_standIn.player.get();
  Vec4 position, rotation;
  if (!player || !GetEventCtrl().FindStartTransform(&position, &rotation)) return;
  player->SetPosition(position);
  player->SetRotation(rotation);
  // Placed facing a way, it also wants to face that way: the turning step
  // would otherwise turn it back toward its old facing.
  player->SetDesiredFacing(rotation);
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
  PublishMapArrow(0, *player->GetPosition(), player->GetRotation()->y, true);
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
  hooks->placeAndStart = PlaceAndStart;
  hooks->storeStep = StoreStep;
  hooks->slotPass1 = SlotPass1;
  hooks->release = Release;
}

CCharacter* GetStandInPlayer() { return g_standIn.player.get(); }
