// The controller of one enemy slot: starting its body from a spawn record,
// placing it, the rewards and bookings of its defeat.
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "chara/chara_data.h"
#include "chara/enemy/enemy_manager.h"
#include "chara/enemy/enemy_scene.h"
#include "chara/party/party.h"
#include "chara/party/party_voices.h"
#include "core/memory_allocator.h"
#include "core/random.h"
#include "gamedata/equip_tables.h"
#include "gamedata/progress.h"
#include "stage/cast_list.h"
#include "stage/event_ctrl.h"
#include "stage/item_ctrl.h"
#include "stage/online_stage.h"
#include "stage/quest_state.h"

// Each tier is rolled only after the ones before it have failed, so the odds compound. Without a
// bonus, row 0 gives three pickups 5% of the time, two in 10% of the remaining 95% (9.5%) and one
// in 30% of what is left (about 25.7%); its closing 1000 then settles on zero. Rows 1 and 2 put
// 1000 on the one-pickup tier, so there a defeat yields at least one.
const EnemyDropTier kEnemyDropTable[kEnemyDropRows][kEnemyDropTiers] = {
    {{50, 3}, {100, 2}, {300, 1}, {1000, 0}},
    {{50, 3}, {100, 2}, {1000, 1}, {1000, 1}},
    {{50, 3}, {100, 2}, {1000, 1}, {1000, 1}},
};

// The bonus is added to each tier anew: with 20, row 0 is tried at 70, 120, 320 and 1020 permille,
// so it raises the larger counts first.
int RollEnemyDropCount(int row, int bonus) {
  if (row < 0 || row >= kEnemyDropRows) row = 0;
  for (const EnemyDropTier& tier : kEnemyDropTable[row]) {
    if (ChancePermille(tier.chance + bonus)) return tier.count;
    LOG_DEBUG("chara", "FALSE: Num[%d] R[%.1f%%](%.1f%% + BondSkill(%.1f%%))", tier.count, (tier.chance + bonus) * 0.1,
              tier.chance * 0.1, bonus * 0.1);
  }
  return 0;
}

bool IsQuestTargetKey(std::int32_t key) {
  if (GetQuestGoalType() != 1) return false;
  for (int i = 0; i < GetQuestTargetKinds(); ++i)
    if (static_cast<std::int32_t>(GetQuestTargetName(i)) == key) return true;
  return false;
}

namespace {
// The special pickups a defeat drop kind serves.
constexpr int kDropFirstSpecial = 0;
constexpr int kDropSecondSpecial = 2;
constexpr int kAppearVoice = 7;
constexpr std::int32_t kBossClass = 2;
// The party's line on a boss's defeat: 2 when it was the quest's target.
constexpr int kBossDefeatedVoice = 1;
constexpr int kTargetBossDefeatedVoice = 2;

bool IsBoss(const CPlayableCharacter* body) {
  return body && body->GetCharaData() && GetCharaClass(*body->GetCharaData()) == kBossClass;
}
}  // namespace

// Forgets what the last spawn record brought. The body, the work memory, facial_ and started_ are
// not touched here, so Init and Release handle what they need of those themselves.
void CEnemy::ClearFlags() {
  large_ = synchronised_ = defeatBooked_ = sceneBooked_ = 0;
  syncKey_ = -1;
  entryIndex_ = 0;
  dropKind_ = -1;
  scene_ = nullptr;
  sceneContext_ = nullptr;
  questTarget_ = 0;
}

void CEnemy::Init() {
  ClearFlags();
  if (body_) {
    body_->Init();
    body_->SetKind(kCastEnemy);
  }
  started_ = 0;
}

void CEnemy::Release() {
  if (body_) {
    // The body lets go of the brain first, so it holds no pointer to it when the brain is released
    // below.
    body_->SetBrain(nullptr);
    body_->Release();
  }
  brain_.Release();
  ClearFlags();
  facial_ = nullptr;
  started_ = 0;
}

void CEnemy::Activate() {
  if (body_) body_->Spawn();
}

void CEnemy::Deactivate() {
  if (!body_) return;
  body_->Reset();
  body_->SetSpawned(0);
}

CPlayableCharacter* CEnemy::Start(const EnemySpawnRecord& r, const BodySetupRecord* setup, FacialController* facial) {
  if (!body_) return nullptr;
  started_ = 1;
  dropKind_ = r.dropKind;
  // The lookup goes through stage_, not through the record's context, so SetStageContext has to
  // come before Start.
  const CharaData* data = stage_ ? stage_->FindChara(r.charaKey) : nullptr;
  // On this path the body keeps the facial controller it was built with; the one passed in is
  // taken up only when the body is built anew.
  if (body_->GetCharaHash() == static_cast<std::uint32_t>(r.charaKey) && body_->GetCharaData()) {
    // The same character again: its models stay built.
    body_->Reset();
  } else {
    if (body_->GetCharaHash() != 0) {
      body_->Release();
      body_->Init();
      body_->SetKind(kCastEnemy);
    }
    facial_ = facial;
    body_->SetFacialController(facial);
    body_->SetCharaData(data);
    // The allocator is a local over the slot's own work memory. It is detached once the body is
    // set up, while the memory itself stays assigned to the slot until the manager takes it back.
    SeekAllocator allocator;
    allocator.Attach(work_, workSize_);
    body_->BindParts();
    body_->SetUp(static_cast<std::uint32_t>(r.charaKey), setup, work_ ? &allocator : nullptr);
    body_->SetCharaHash(static_cast<std::uint32_t>(r.charaKey));
    body_->SetVariant(r.variant);
    allocator.Detach();
  }
  large_ = r.largeRequest;
  syncKey_ = r.syncKey;
  entryIndex_ = r.entryIndex;
  scene_ = r.scene;
  sceneContext_ = r.context;
  synchronised_ = r.synchronised;
  defeatBooked_ = sceneBooked_ = 0;
  questTarget_ = IsQuestTargetKey(r.charaKey) ? 1 : 0;

  brain_.Init();
  brain_.SetScript(data ? &data->ai : nullptr, r.variant, true);
  brain_.Reset();
  body_->SetBrain(&brain_);

  Place(r.position, r.rotation, r.scale);
  // A reused body skipped the SetVariant above, and its new record may ask for another variant.
  body_->SetVariant(r.variant);
  body_->ResetStats(setup ? setup->flag : 0);
  // The brain waits before its first thought, and the body is not drawn
  // until its appearance flash has begun.
  body_->SetThinkBlockTimer(40.0f);
  body_->SetHideTimer(10.0f);
  brain_.SetRemote(0);
  // Host and guest both register the key, but only a guest's brain is marked remote. An enemy that
  // is not synchronised thinks locally even online.
  if (GetOnlineFlag() && synchronised_) {
    if (!IsNetHost()) brain_.SetRemote(1);
    RegisterSyncRecord(syncKey_);
  }
  body_->ChangeState(0, 6, sceneContext_ ? sceneContext_->Camera() : nullptr, -1, 0);
  if (!body_->TestStatusBit(2) && !body_->TestStatusBit(3)) body_->FadeOutGlow(30.0f, 0.0f, 3, 1);
  return body_;
}

void CEnemy::Place(const Vec4& position, const Vec4& rotation, const Vec4& scale) {
  if (!body_) return;
  body_->SetPosition(position);
  body_->SetRotation(rotation);
  body_->SetHomePosition(position);
  body_->SetHomeRotation(rotation);
  // The record's scale multiplies the one the body already has: 1.5 on the body and 2 in the
  // record give 3. Placing twice without restoring the body's scale would multiply twice.
  const Vec4& s = *body_->GetScale();
  body_->SetScale(Vec4(s.x * scale.x, s.y * scale.y, s.z * scale.z, s.w * scale.w));
  body_->SetUpVoice();
  body_->Spawn();
  body_->PlayVoice(kAppearVoice, -1, 0);
  // Both callbacks get this controller back as their argument, so it must stay at the same address
  // for as long as the body can call them.
  body_->SetDespawnCallback(OnBodyDespawn, reinterpret_cast<std::intptr_t>(this));
  body_->SetDeathCallback(OnBodyDeath, this);
  body_->ChangeState(0, 0, nullptr, -1, 0);
  if (IsBoss(body_)) PartyRequestVoice();
}

void CEnemy::OnBodyDespawn(std::intptr_t self, int argument) {
  auto* enemy = reinterpret_cast<CEnemy*>(self);
  // A body taken off by force leaves no reward behind.
  if (argument != 0 || !enemy || !enemy->body_) return;
  // The defeat is recorded whatever the drop kind, but only kinds 0 and 2 leave a special pickup;
  // -1 and 1 leave none here.
  enemy->body_->RecordDefeat();
  if (enemy->dropKind_ == kDropFirstSpecial || enemy->dropKind_ == kDropSecondSpecial)
    DropEnemyReward(enemy->dropKind_, *enemy->body_->GetPosition());
}

void CEnemy::OnBodyDeath(void* self, int) {
  if (auto* enemy = static_cast<CEnemy*>(self)) enemy->GiveDefeatRewards();
}

void CEnemy::GiveDefeatRewards() {
  if (!body_) return;
  DropItems();
  // The factor starts at 1, the neutral value for the product below: a word of 200 with a factor
  // of 1.5 gives the party 300.
  float factor = 1.0f;
  body_->SumTimedEffect(1, &factor);
  PartyAddResultFloat(static_cast<float>(body_->GetEnemyWord()) * factor);
}

void CEnemy::DropItems() {
  if (!body_) return;
  const std::uint8_t* record = FindTable7Record(static_cast<NameKey>(body_->GetCharaHash()));
  // Without a record the roll still takes place, on row 0, but nothing can drop because the
  // pickups are read from the record itself.
  const int row = record ? EquipI32(record, 4) : 0;
  const int n = RollEnemyDropCount(row, BondDropBonusCharas04());
  if (n >= 1 && record)
    DropFromTable(reinterpret_cast<const DropTableEntry*>(record + kDropTableOffset), n, *body_->GetPosition());
}

void CEnemy::OnDefeated() {
  if (sceneContext_ && body_) sceneContext_->CountKindDefeat(static_cast<std::int32_t>(body_->GetCharaHash()));
  defeatBooked_ = 1;
  if (IsBoss(body_))
    PartyRequestHitVoice(questTarget_ ? kTargetBossDefeatedVoice : kBossDefeatedVoice, body_->GetCharaHash());
}

void CEnemy::CountSceneDefeat(int respawnAllowed) {
  EnemySceneEntry* e = scene_ ? scene_->Entry(entryIndex_) : nullptr;
  if (!e) return;
  // With a budget of 2, the first two defeats lower it to 1 and 0, reopen the entry and keep the
  // scene active. The third finds 0, marks the entry with -1 and only then lowers remaining. Both
  // branches take one off alive, so this must run once per defeat.
  if (e->respawnBudget <= 0) {
    e->respawnBudget = -1;
    scene_->SetEntryAlive(entryIndex_, e->alive - 1);
    --e->remaining;
  } else {
    scene_->SetActive(true);
    --e->alive;
    e->done = 0;
    if (respawnAllowed == 1) --e->respawnBudget;
  }
}

void CEnemy::SendAway() {
  // Only starts the fade; the manager's update takes the body off once the fade is done.
  if (body_) body_->StartLeaveFade();
}

void CEnemy::Update() {
  // Worked out anew each frame, so a machine that becomes the host takes over the brains of its
  // synchronised enemies at their next update.
  brain_.SetRemote(GetOnlineFlag() && synchronised_ && !IsNetHost() ? 1 : 0);
  if (!body_) return;
  if (sceneContext_ && body_->IsAttackerPlayer())
    sceneContext_->MarkKindEngaged(static_cast<std::int32_t>(body_->GetCharaHash()));
  body_->Update(1.0f);
  RegisterLiveCast(body_);
}
