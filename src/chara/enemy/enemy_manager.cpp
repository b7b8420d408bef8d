/*
 * Spawns, updates and looks up enemies in a fixed array of slots, where controller i drives body
 * i. Reset has to come first, since it pairs the two and hands out the work memory; Spawn then
 * picks a slot by the character's size and starts it. Update walks the live slots, books each
 * defeat first in the totals and later in the scene, and trades state with the online peers.
 * activeCount_ links these parts: Spawn raises it, Update corrects it, and several scans use it to
 * stop early. Release stops the bodies before it frees the memory they were built in.
 */
#include "chara/enemy/enemy_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "chara/chara_data.h"
#include "chara/enemy/enemy_scene.h"
#include "chara/party/party.h"
#include "core/region.h"
#include "gamedata/runtime_area.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/model_object.h"
#include "sound/quest_music.h"
#include "stage/cast_list.h"
#include "stage/event_ctrl.h"
#include "stage/event_hooks.h"
#include "stage/quest_state.h"

namespace {
EnemyManager* g_registered = nullptr;
constexpr MemoryRegionId kWorkRegion = 5;
constexpr int kBossMarker = 4;
// Model slots a received motion frame is set on when the action is the same.
constexpr int kSyncFrameSlots[] = {1, 0, 2, 6, 7, 8, 9, 10, 11};

// Leaves out w and the square root; callers compare the result with a squared radius or with
// another squared distance.
float DistanceSquared(const Vec4& a, const Vec4& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return x * x + y * y + z * z;
}

bool Finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }
}  // namespace

EnemyManager* GetEnemyManager() { return g_registered; }

int CountEnemiesNear(const Vec4& point, float radius, bool* large) {
  if (large) *large = false;
  return g_registered ? g_registered->CountWithin(point, radius, large) : 0;
}

// The instance is built on the first call, but GetEnemyManager does not return it until its Reset
// has run.
EnemyManager& GetEnemyManagerInstance() {
  static EnemyManager manager;
  return manager;
}

EnemyManager::~EnemyManager() {
  if (g_registered == this) g_registered = nullptr;
}

// ---- lifecycle ----

void EnemyManager::Reset() {
  // block_ is deliberately absent from the fields cleared here: ReserveSlots reuses a block that
  // is already held and allocates only when there is none.
  g_registered = this;
  camera_ = nullptr;
  activeCount_ = 0;
  totalSlots_ = normalSlots_ = largeSlots_ = 0;
  defeats_[0] = defeats_[1] = 0;
  bossMusic_ = false;
  std::fill(std::begin(work_), std::end(work_), nullptr);
  for (int i = 0; i < kSlots; ++i) enemies_[i].SetBody(&bodies_[i]);
  ReserveSlots(kNormalSlots, kLargeSlots);
}

// The arguments decide only the counts that are reported. The memory split below and the ranges in
// FindSlot follow the constants. A request for 42 and 4 exceeds the array, so normal becomes 44 -
// 4 = 40.
void EnemyManager::ReserveSlots(int normal, int large) {
  if (normal + large > kSlots - 1) normal = kSlots - large;
  totalSlots_ = normal + large;
  normalSlots_ = normal;
  largeSlots_ = large;
  // 40 x 67584 + 4 x 262144 = 3751936 bytes, with the first large slot at offset 2703360. Both
  // sizes are multiples of 16, so each piece keeps the block's alignment.
  const std::int32_t bytes = kNormalSlots * kNormalWork + kLargeSlots * kLargeWork;
  if (!block_) block_ = RegionAlloc(kWorkRegion, bytes, 16);
  if (!block_) LOG_ERROR("chara", "no work memory for the enemies: their bodies are built without it");
  // If the allocation failed, this stays null through the loop and each slot gets null with size
  // 0, which makes CEnemy::Start pass no allocator.
  auto* at = static_cast<std::uint8_t*>(block_);
  for (int i = 0; i < kSlots; ++i) {
    const std::int32_t size = i < kNormalSlots ? kNormalWork : kLargeWork;
    work_[i] = at;
    enemies_[i].SetWorkMemory(at, at ? size : 0);
    if (at) at += size;
  }
}

void EnemyManager::Setup(CameraManager* camera) {
  camera_ = camera;
  // One setup record serves every spawn, and its flag is also what Start hands to ResetStats.
  setup_ = BodySetupRecord{};
  setup_.cameraManager = camera;
  setup_.flag = 1;
  setup_.word = 1;
  setup_.word2 = 0;
  CameraManager* active = camera ? camera : nullptr;
  for (CEnemy& e : enemies_) e.SetCamera(active);
}

// This is the default context. Spawn overrides it for a single slot when the record names its own.
void EnemyManager::SetStageContext(EnemyStageContext* context) {
  stage_ = context;
  for (CEnemy& e : enemies_) e.SetStageContext(context);
}

void EnemyManager::Start() {
  for (CEnemy& e : enemies_) e.Init();
  for (FacialController& f : facials_) f.Reset();
}

// Bodies are released before the facial controllers are reset, because a body may still hold one
// of them. The defeat totals are kept.
void EnemyManager::StopAll() {
  for (CEnemy& e : enemies_) e.Release();
  for (FacialController& f : facials_) f.Reset();
  activeCount_ = 0;
}

void EnemyManager::Release() {
  // The bodies go first, since they may have been built inside the block; the slots then drop
  // their pointers so that no later start builds in freed memory.
  StopAll();
  if (block_) RegionFree(kWorkRegion, block_);
  block_ = nullptr;
  for (CEnemy& e : enemies_) e.SetWorkMemory(nullptr, 0);
  std::fill(std::begin(work_), std::end(work_), nullptr);
  if (g_registered == this) g_registered = nullptr;
}

// ---- slots ----

bool EnemyManager::IsLive(int i) const { return i >= 0 && i < kSlots && bodies_[i].GetSpawnedFlag() != 0; }

// Stricter than IsLive: a defeated body stays live, and goes on being updated, until it has left
// the field.
bool EnemyManager::IsAlive(int i) const { return IsLive(i) && !bodies_[i].IsOutOfPlay() && !bodies_[i].IsDefeated(); }

CCharacter* EnemyManager::LiveBody(int i) const {
  return IsLive(i) ? const_cast<CPlayableCharacter*>(&bodies_[i]) : nullptr;
}

// Normal characters use slots 0 to 39 and large ones 40 to 43, and neither spills into the other
// range. The first pass looks for a slot holding the same character, whose models Start can keep,
// the second for one that was never started or holds no character, and the third for one whose old
// character must be cleared out.
int EnemyManager::FindSlot(const CharaData& data, std::int32_t key) const {
  const bool large = IsLargeChara(data);
  const int from = large ? kNormalSlots : 0;
  const int to = large ? kSlots : kNormalSlots;
  // A body gone from the field may still be on the draw copy, which the draw
  // reads beside this pass: its slot waits until the copy no longer holds it.
  auto idleHolding = [&](int i, std::uint32_t chara) {
    if (IsOnDrawList(&bodies_[i])) return false;
    return !enemies_[i].IsStarted() || (!IsLive(i) && bodies_[i].GetCharaHash() == chara);
  };
  for (int i = from; i < to; ++i)
    if (idleHolding(i, static_cast<std::uint32_t>(key)) && bodies_[i].GetCharaHash() == static_cast<std::uint32_t>(key))
      return i;
  for (int i = from; i < to; ++i)
    if (idleHolding(i, 0)) return i;
  // The result packs three answers into one number: 0 and up is a slot ready to start, -1 means
  // none, and -2 and below names a slot to clear first. Slot 5 becomes -7, and the offset of 2
  // keeps slot 0 (-2) apart from -1.
  for (int i = from; i < to; ++i)
    if (!IsLive(i) && !IsOnDrawList(&bodies_[i])) return -(i + 2);  // a slot to release and start again
  return -1;
}

CPlayableCharacter* EnemyManager::Spawn(const EnemySpawnRecord* record) {
  if (!record) return nullptr;
  // The fallback serves the lookup and the slot's stage context only. Start takes sceneContext_
  // from the record itself, so without one there the per-kind bookings are skipped.
  EnemyStageContext* context = record->context ? record->context : stage_;
  const CharaData* data = context ? context->FindChara(record->charaKey) : nullptr;
  if (!data) return nullptr;
  int slot = FindSlot(*data, record->charaKey);
  if (slot == -1) return nullptr;
  CEnemy& enemy = enemies_[slot < 0 ? -slot - 2 : slot];
  if (slot < 0) {
    slot = -slot - 2;
    enemy.Release();
    enemy.Init();
  }
  enemy.SetStageContext(context);
  FacialController* facial = nullptr;
  if (HasFacialData(*data)) {
    // A controller counts as free when no live enemy holds it, so one left with a body that has
    // gone can be given out again. If all four are busy, the enemy is started without one.
    for (FacialController& f : facials_) {
      bool busy = false;
      for (int i = 0; i < kSlots && !busy; ++i) busy = IsLive(i) && enemies_[i].GetFacial() == &f;
      if (!busy) {
        facial = &f;
        break;
      }
    }
  }
  CPlayableCharacter* body = enemy.Start(*record, &setup_, facial);
  if (body) ++activeCount_;
  return body;
}

// ---- the frame ----

void EnemyManager::Update(float) {
  // The budget is the number of live bodies expected, which lets the loop end before the last slot
  // once all of them have been met.
  int budget = activeCount_;
  bool bossMusic = false;
  const bool online = GetOnlineFlag();
  for (int i = 0; i < kSlots && budget > 0; ++i) {
    if (!IsLive(i)) continue;
    CEnemy& enemy = enemies_[i];
    CPlayableCharacter& body = bodies_[i];
    // An enemy that was sent away is marked as booked without raising the totals, so leaving never
    // counts as a defeat.
    if (body.IsLeaveFadeDone()) {
      body.Despawn(1);
      enemy.MarkDefeatBooked();
    } else if (body.IsDefeated() && !enemy.IsDefeatBooked()) {
      ++defeats_[0];
      ++defeats_[1];
      enemy.OnDefeated();
    }
    // A defeated body is asked off the field until it goes; the frame it
    // does, its scene entry learns of the defeat, once. Both happen here
    // and never in the draw, which runs beside this pass.
    if (body.IsDefeated() && !enemy.IsSceneBooked()) {
      body.RequestRemoval();
      if (body.IsInState(7, 2)) {
        enemy.MarkSceneBooked();
        enemy.CountSceneDefeat(1);
      }
    }
    // Asked again because the despawn above may have just taken the body off.
    if (IsLive(i)) {
      enemy.Update();
      // Each machine stores its own row, guests included. A guest then applies the received row
      // after its own update, so the received values have the last word for this frame. A body
      // already defeated here takes no more of them.
      if (online && enemy.IsSynchronised()) {
        EnemySyncRecord row;
        FillEnemySyncRecord(body, enemy.GetSyncKey(), &enemy.GetBrain(), &row);
        EventSyncRecord wire;
        // The two record types share one layout size, which the header asserts, so the bytes can
        // be copied across in either direction.
        std::memcpy(&wire, &row, sizeof wire);
        StoreSyncRecord(wire, enemy.GetSyncKey());
        if (!IsNetHost() && !body.IsDefeated() && ReadReceivedSyncRecord(&wire, enemy.GetSyncKey())) {
          std::memcpy(&row, &wire, sizeof row);
          ApplyEnemySyncRecord(row, &body, &enemy.GetBrain());
        }
      }
      // The update itself may have ended the body, hence another live test before it can ask for
      // the music.
      if (IsLive(i) && body.GetCharaData() && GetMarkerKind(*body.GetCharaData()) == kBossMarker) bossMusic = true;
    }
    --budget;
  }
  // What is left of the budget is the number of bodies that went since the last pass: 5 expected
  // and 4 met lowers the count by 1. Subtracting, instead of storing the number met, keeps any
  // enemy spawned during the loop in the count.
  if (budget > 0) activeCount_ -= budget;
  bossMusic_ = bossMusic;
}

void EnemyManager::DrawPass() {
  const StageEventHooks& hooks = GetStageEventHooks();
  for (int i = 0; i < kSlots; ++i) {
    if (!IsLive(i)) continue;
    const CPlayableCharacter& body = bodies_[i];
    const CharaData* data = body.GetCharaData();
    if (data && body.TestStateBit(9) && hooks.addMarker) hooks.addMarker(GetMarkerKind(*data), *body.GetPosition());
  }
  // Asked again every frame a boss stands; the music check goes back to the
  // quest's own piece on the first frame without it.
  if (bossMusic_) RequestSecondMusic();
}

void EnemyManager::UpdateOne(int slot, float step) {
  // IsLive also turns away a slot number outside the array.
  if (!camera_ || !IsLive(slot)) return;
  CPlayableCharacter& body = bodies_[slot];
  body.UpdateModels(step);
  // The pose step runs on the stage's motion worker beside the party's
  // pass; what else takes the game mutex waits for it.
  LockGameMutex(0);
  body.ApplyPoses();
  UnlockGameMutex(0);
}

// The scene is reached through its enemies, so it is marked closed only if at least one of them is
// live and not yet leaving. The bodies fade out first and are despawned by a later Update.
void EnemyManager::CloseScene(std::int32_t number) {
  for (int i = 0; i < kSlots; ++i) {
    if (!IsLive(i) || bodies_[i].IsLeaving()) continue;
    CEnemyScene* scene = enemies_[i].GetScene();
    if (!scene || scene->GetNumber() != number) continue;
    scene->SetClosed(1);
    enemies_[i].SendAway();
  }
}

void EnemyManager::ClearBrainTargets() {
  // Covers idle slots too, so no brain keeps a pointer to a character from before the call.
  for (CEnemy& e : enemies_) e.GetBrain().SetTarget(nullptr);
}

// ---- queries ----

CCharacter* EnemyManager::FindNearest(const Vec4& point) const {
  // Defeated bodies still on the field take part. On equal distances the lower slot wins, and
  // without a live body the result is null.
  CCharacter* best = nullptr;
  float bestDistance = 0.0f;
  int budget = activeCount_;
  for (int i = 0; i < kSlots && budget > 0; ++i) {
    CCharacter* body = LiveBody(i);
    if (!body) continue;
    --budget;
    const float d = DistanceSquared(*body->GetPosition(), point);
    if (!best || d < bestDistance) {
      best = body;
      bestDistance = d;
    }
  }
  return best;
}

int EnemyManager::CountWithin(const Vec4& point, float radius, bool* large) const {
  if (large) *large = false;
  int count = 0;
  int budget = activeCount_;
  for (int i = 0; i < kSlots && budget > 0; ++i) {
    const CCharacter* body = LiveBody(i);
    if (!body) continue;
    --budget;
    // The edge is outside: with a radius of 10, a squared distance of exactly 100 is not counted.
    if (DistanceSquared(*body->GetPosition(), point) >= radius * radius) continue;
    ++count;
    // The flag comes from the spawn record's largeRequest, not from the slot range the enemy sits
    // in.
    if (large && enemies_[i].IsLarge()) *large = true;
  }
  return count;
}

// The large flag outlives the body until the slot is cleared or started again, so it means
// something only together with IsAlive.
bool EnemyManager::AnyLargeAlive() const {
  for (int i = 0; i < kSlots; ++i)
    if (enemies_[i].IsLarge() && IsAlive(i)) return true;
  return false;
}

bool EnemyManager::IsTargetOfSyncedEnemy(const CCast* cast) const {
  for (int i = 0; i < kSlots; ++i) {
    if (!enemies_[i].IsSynchronised() || !IsAlive(i)) continue;
    CCast* target = nullptr;
    int point = 0;
    if (bodies_[i].GetLockOn(&target, &point) && target == cast) return true;
  }
  return false;
}

int EnemyManager::CountAlive() const {
  int n = 0;
  for (int i = 0; i < kSlots; ++i) n += IsAlive(i) ? 1 : 0;
  return n;
}

// The live test keeps a serial still stored on a departed body from matching.
CEnemy* EnemyManager::FindByBodySerial(int serial) {
  for (int i = 0; i < kSlots; ++i)
    if (IsLive(i) && bodies_[i].GetSpawnSerial() == serial) return &enemies_[i];
  return nullptr;
}

void EnemyManager::RetargetLockOn(CCharacter* from, CCharacter* to) {
  for (int i = 0; i < kSlots; ++i) {
    if (!IsLive(i)) continue;
    CCast* target = nullptr;
    int point = 0;
    if (bodies_[i].GetLockOn(&target, &point) && target == from) bodies_[i].SetLockOnTarget(to, 0);
  }
}

// ---- the online exchange ----

void FillEnemySyncRecord(const CCharacter& body, std::int32_t key, const CBrainAI* brain, EnemySyncRecord* out) {
  // Fields not filled below, such as flags, and the threat block when there is no brain, go out as
  // zeros.
  std::memset(out, 0, sizeof *out);
  out->key = key;
  // The action number (a row number, or 131 + an attack entry), which is what
  // the receiver plays back: an attack's row alone would replay as another
  // action there.
  out->action = body.GetActionNumber();
  out->motionFrame = body.GetMainMotionFrame();
  // A time of 0 stands for a status that is not running; the receiver skips it, so the exchange
  // can start a status but does not end one.
  for (int k = 0; k < 3; ++k) {
    const float t = body.GetStatusTime(kEnemySyncStatuses[k]);
    out->statusTimes[k] = std::isfinite(t) && t > 0.0f ? t : 0.0f;
  }
  // A body with 3 parts sends gauges 0 to 2, and the other five keep the unset value that the
  // receiver passes over. A plain 0 would read as an empty gauge.
  for (float& g : out->gauges) g = kEnemySyncGaugeUnset;
  const int parts = std::min(body.GetPartCount(), 8);
  for (int p = 0; p < parts; ++p) out->gauges[p] = body.GetGauge(p);
  if (brain) {
    std::int32_t threat[CBrainAI::kThreatSlots];
    brain->GetThreatBlock(threat);
    static_assert(sizeof threat == sizeof out->brain);
    std::memcpy(out->brain, threat, sizeof threat);
  }
  // A pointer means nothing on another machine, so the target travels as a party slot index. The
  // receiver acts only on 0 to 3.
  CCast* target = nullptr;
  int point = 0;
  const CCharacter* lockOn = body.GetLockOn(&target, &point) ? FilterCharacterCast(target) : nullptr;
  out->lockOnSlot = PartySlotIndexOfCast(lockOn);
  const Vec4& p = *body.GetPosition();
  const Vec4& r = *body.GetRotation();
  out->position[0] = p.x;
  out->position[1] = p.y;
  out->position[2] = p.z;
  out->rotation[0] = r.x;
  out->rotation[1] = r.y;
  out->rotation[2] = r.z;
}

// Each field is checked on its own, so one bad value does not cost the rest of the row.
void ApplyEnemySyncRecord(const EnemySyncRecord& row, CCharacter* body, CBrainAI* brain) {
  if (!body) return;
  if (brain) {
    // A peer's threat values are held to the range the brain keeps them in.
    std::int32_t threat[CBrainAI::kThreatSlots];
    std::memcpy(threat, row.brain, sizeof threat);
    for (std::int32_t& t : threat) t = std::clamp(t, 0, static_cast<std::int32_t>(CBrainAI::kThreatMax));
    brain->SetThreatBlock(threat);
  }
  // One component that is not finite discards the whole position, which avoids mixing old and new
  // coordinates; the rotation is treated the same way.
  if (Finite3(row.position)) body->SetPosition(Vec4(row.position[0], row.position[1], row.position[2], 1.0f));
  if (Finite3(row.rotation)) body->SetRotation(Vec4(row.rotation[0], row.rotation[1], row.rotation[2], 1.0f));
  for (int k = 0; k < 3; ++k)
    if (std::isfinite(row.statusTimes[k]) && row.statusTimes[k] > 0.0f)
      body->StartStatus(kEnemySyncStatuses[k], row.statusTimes[k]);
  if (row.lockOnSlot >= 0 && row.lockOnSlot < 4)
    if (CCharacter* target = PartyCastOfSlotIndex(row.lockOnSlot)) body->SetLockOnTarget(target, 0);
  const int parts = std::min(body->GetPartCount(), 8);
  for (int p = 0; p < parts; ++p) {
    const float g = row.gauges[p];
    // The exact comparison works because the unset value is copied bit for bit and 100000000 has
    // an exact float form.
    if (!std::isfinite(g) || g == kEnemySyncGaugeUnset) continue;
    // With a maximum of 500, a received 650 becomes 500. The inner max keeps the upper bound from
    // falling below 0, since clamp needs its bounds in order.
    body->SetPartGauge(p, std::clamp(g, 0.0f, std::max(body->GetPartMaximum(p), 0.0f)));
  }
  // Without a usable frame neither the action nor the motion changes, but everything applied above
  // stands.
  if (!std::isfinite(row.motionFrame)) return;
  // A different action is started at the received frame, clamped first so that the conversion to
  // int is defined: 12.7 starts at 12. The same action is only moved to that frame, not restarted.
  // Numbers outside 0 to 223, including -1 for none, leave the current action playing.
  if (row.action != body->GetActionNumber()) {
    if (row.action >= 0 && row.action < kEnemyActionCount)
      body->PlayActionByIndex(row.action, static_cast<int>(std::clamp(row.motionFrame, 0.0f, 1e6f)));
  } else {
    for (int slot : kSyncFrameSlots)
      if (ModelObject* model = body->GetModel(slot, -1)) model->SetMotionFrame(row.motionFrame);
  }
}
