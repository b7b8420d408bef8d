/*
 * Reads the stage's appearance block into scenes and steps each armed one until its enemies are
 * out. CanStart asks a scene's conditions, Arm sets its counters, and Update counts down a timer
 * and spawns through SpawnFromEntry. The context object stands between the scenes and the stage's
 * event, field and enemy managers. active_ marks a scene that still spawns, started_ stays set
 * after that, and CheckCleared sets cleared_ once the entries are used up. Defeats are booked from
 * outside through Entry and SetEntryAlive.
 */
#include "chara/enemy/enemy_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/log.h"
#include "chara/chara_resources.h"
#include "chara/character.h"
#include "chara/enemy/enemy_manager.h"
#include "core/geometry.h"
#include "core/name_hash.h"
#include "core/random.h"
#include "gamedata/game_vars.h"
#include "stage/event_ctrl.h"
#include "stage/field_collision.h"
#include "stage/quest_state.h"
#include "stage/stage_phases.h"

// ---- the game's context ----

bool EnemyStageContext::ConditionHolds(const StageEventCondition& condition, const Vec4* point) {
  return GetEventCtrl().EvaluateCondition(condition, point) == 1;
}

bool EnemyStageContext::IsBlocked() const {
  const CEventCtrl& events = GetEventCtrl();
  return events.TestFlag(kEventFlagTutorial) || events.TestFlag(kEventFlagAdventure) ||
         events.TestFlag(kEventFlagWarp) || events.TestFlag(kEventFlagFloor);
}

int EnemyStageContext::StateWord() const { return GetStagePhase(); }

float EnemyStageContext::FrameStep() const { return GetStageFrameTime(); }

float EnemyStageContext::GroundHeight(const Vec4& point) const {
  return StageQueryGroundHeight(point, nullptr, true, false);
}

bool EnemyStageContext::IsCharaLoaded(std::int32_t key, std::int32_t costume) const {
  CharaBuildRecord build{};
  build.key = key;
  build.costume = costume;
  return IsCharaSetLoaded(build);
}

const CharaData* EnemyStageContext::FindChara(std::int32_t key) const {
  return FindCharaData(static_cast<NameKey>(key));
}

CPlayableCharacter* EnemyStageContext::Spawn(const EnemySpawnRecord& record) {
  EnemyManager* manager = GetEnemyManager();
  return manager ? manager->Spawn(&record) : nullptr;
}

bool EnemyStageContext::LocalPlayerPosition(Vec4* out) const {
  const CCharacter* player = GetLocalPlayerCharacter();
  if (!player) return false;
  *out = *player->GetPosition();
  return true;
}

CameraManager* EnemyStageContext::Camera() const { return GetEventCtrl().GetCamera(); }

void EnemyStageContext::CountKindDefeat(std::int32_t key) { GetEventCtrl().AddDefeat(key); }

void EnemyStageContext::MarkKindEngaged(std::int32_t key) { GetEventCtrl().MarkDefeatFlag(key); }

EnemyStageContext& GetStageEnemyContext() {
  static EnemyStageContext context;
  return context;
}

// ---- reading ----

namespace {

constexpr double kPi = 3.14159265358979323846;
// The index of a word is its EnemySceneKind value, so the order here must follow the enum.
const char* const kKindWords[3] = {"EnmSolo", "EnmGroup", "EnmBoss"};

void ClearCondition(StageEventCondition* c) {
  std::memset(c, 0, sizeof *c);
  // Zeroed memory would leave kind 0, and CanStart asks a second condition of kind 0 or more; -1
  // marks it as absent.
  c->kind = -1;
}

}  // namespace

void CEnemyScene::Clear() {
  started_ = cleared_ = active_ = closed_ = 0;
  kind_ = kEnemySceneNone;
  number_ = -1;
  index_ = 0;
  entryCount_ = 0;
  clearChecks_ = 0;
  std::memset(entries_, 0, sizeof entries_);
  position_ = rotation_ = Vec4(0, 0, 0, 0);
  size_ = Vec4(0, 0, 0, 1);
  ClearCondition(&condition1_);
  ClearCondition(&condition2_);
}

bool CEnemyScene::ReadEntry(EventCursor& c, std::int32_t dataVersion) {
  char chara[kEventNameMax + 1], costume[kEventNameMax + 1];
  std::int32_t count = 0, variant = 0, respawn = 0, dropValue = 0;
  float scaleMin = 0, scaleMax = 0;
  std::int8_t dropFlag = 0;
  if (!c.ReadName(chara) || !c.ReadName(costume) || !c.ReadI32(&count) || !c.ReadI32(&variant) ||
      !c.ReadF32(&scaleMin) || !c.ReadF32(&scaleMax) || !c.ReadI32(&respawn))
    return false;
  std::int32_t dropKind = -1;
  // From data version 101 on, a flag and a value follow each entry. Both are read even when the
  // flag is 0, to keep the cursor in step; dropKind then stays -1.
  if (dataVersion >= 101) {
    if (!c.ReadI8(&dropFlag) || !c.ReadI32(&dropValue)) return false;
    if (dropFlag != 0) dropKind = dropValue;
  }
  // An entry that brings no enemy is read past and not kept.
  if (count <= 0 || entryCount_ >= kEntries) return true;
  EnemySceneEntry& e = entries_[entryCount_++];
  std::memset(&e, 0, sizeof e);
  e.charaKey = static_cast<std::int32_t>(NameHash(chara));
  e.costumeKey = static_cast<std::int32_t>(NameHash(costume));
  e.count = count;
  e.variant = variant;
  e.scaleMin = scaleMin;
  e.scaleMax = scaleMax;
  e.respawnCount = respawn;
  e.dropKind = dropKind;
  return true;
}

bool CEnemyScene::Parse(EventCursor& c, int index, std::int32_t dataVersion) {
  Clear();
  index_ = index;
  char name[kEventNameMax + 1];
  int length = 0;
  if (!c.ReadName(name, &length)) return false;
  for (int k = 0; k < 3; ++k) {
    const int n = static_cast<int>(std::strlen(kKindWords[k]));
    // The length test comes first so that memcmp stays inside the name. EnmGroup12 gives kind 1
    // and number 12, a bare EnmBoss gives kind 2 and number -1. A name with none of the words
    // keeps kEnemySceneNone, and Update then spawns nothing.
    if (n > length || std::memcmp(name, kKindWords[k], static_cast<std::size_t>(n)) != 0) continue;
    kind_ = k;
    number_ = length > n ? ParseDecimalN(name + n, length - n) : -1;
    break;
  }
  Vec4 degrees;
  if (!ReadEventVec3(c, &position_, 0.0f) || !ReadEventVec3(c, &degrees, 0.0f) || !ReadEventVec3(c, &size_, 1.0f))
    return false;
  rotation_ = Vec4(WrapEventAngle(degrees.x), WrapEventAngle(degrees.y), WrapEventAngle(degrees.z), 0.0f);

  // The entry block, then the second condition, then the end action; each
  // is there only when its name comes next.
  NextName next = PeekEventName(c, "Solo");
  int entries = 1;
  if (next == NextName::kOther) {
    next = PeekEventName(c, "Group");
    // A Group block carries five records however many are in use, and all must be read to reach
    // the condition behind them.
    entries = kEntries;
  }
  if (next == NextName::kCut) return false;
  if (next == NextName::kExpected) {
    for (int i = 0; i < entries; ++i)
      if (!ReadEntry(c, dataVersion)) return false;
    std::int8_t unused = 0;
    if (!ReadEventCondition(c, &condition1_) || !c.ReadI8(&unused)) return false;
  }
  next = PeekEventName(c, "AppearOut2");
  if (next == NextName::kCut) return false;
  if (next == NextName::kExpected) {
    std::int32_t orFlag = 0;
    if (!c.ReadI32(&orFlag) || !ReadEventCondition(c, &condition2_)) return false;
    condition2_.combine = orFlag;
  }
  next = PeekEventName(c, "EndOut");
  if (next == NextName::kCut) return false;
  if (next == NextName::kExpected) {
    StageEventEnd unused;
    if (!ReadEventEnd(c, &unused)) return false;
  }

  // The area: the half extents turned about y, the first and third corners
  // at the bottom, the second and fourth at the top.
  Vec4 x, z;
  RotateAboutY(x, Vec4(size_.x / 2, 0, 0, 0), rotation_.y);
  RotateAboutY(z, Vec4(0, 0, size_.z / 2, 0), rotation_.y);
  const float bottom = position_.y - size_.y / 2, top = position_.y + size_.y / 2;
  const Vec4 corners[4] = {
      Vec4(position_.x + x.x + z.x, bottom, position_.z + x.z + z.z, 0),
      Vec4(position_.x + x.x - z.x, top, position_.z + x.z - z.z, 0),
      Vec4(position_.x - x.x - z.x, bottom, position_.z - x.z - z.z, 0),
      Vec4(position_.x - x.x + z.x, top, position_.z - x.z + z.z, 0),
  };
  // Both conditions get the same area, and FindSpawnPoint and PointInArea take it from
  // condition1_. Position (10, 0, 0), size (4, 2, 6) and no turn give (12, -1, 3), (12, 1, -3),
  // (8, -1, -3) and (8, 1, 3).
  for (int i = 0; i < 4; ++i) condition1_.corners[i] = condition2_.corners[i] = corners[i];
  return true;
}

// ---- running ----

bool CEnemyScene::CanStart(const Vec4* point, EnemyStageContext& context) const {
  if (active_) return false;
  // The state word is not asked here: a scene with type 10 can be armed during a block, and Update
  // then holds it until the word is 3.
  if (context.IsBlocked() && !HasConditionType(10)) return false;
  if (started_ && !closed_) return false;
  const bool a = context.ConditionHolds(condition1_, point);
  if (condition2_.kind < 0) return a;
  const bool b = context.ConditionHolds(condition2_, point);
  // A nonzero combine means either condition is enough; zero means both must hold.
  return condition2_.combine ? a || b : a && b;
}

bool CEnemyScene::TestFirstCondition(const Vec4* point, EnemyStageContext& context) const {
  return context.ConditionHolds(condition1_, point);
}

void CEnemyScene::Arm() {
  started_ = active_ = 1;
  clearChecks_ = 0;
  for (int i = 0; i < entryCount_; ++i) {
    EnemySceneEntry& e = entries_[i];
    e.alive = 0;
    e.interval = e.timer = kSpawnInterval;
    // A closed scene resumes instead of starting over: remaining and respawnBudget keep their
    // values, and an entry with none remaining keeps its done mark. An entry with 2 of 5 remaining
    // goes on with 2.
    if (!closed_) {
      e.done = 0;
      e.remaining = e.count;
      e.respawnBudget = e.respawnCount;
    } else if (e.remaining > 0) {
      e.done = 0;
    }
  }
  closed_ = 0;
}

void CEnemyScene::Update(EnemyStageContext& context, int sceneIndex) {
  if (closed_) {
    active_ = 0;
    return;
  }
  if (context.IsBlocked() && (!HasConditionType(10) || context.StateWord() != 3)) return;
  if (entryCount_ <= 0) return;
  const float dt = context.FrameStep();
  switch (kind_) {
    case kEnemySceneSolo: {
      EnemySceneEntry& e = entries_[0];
      e.timer -= dt;
      // A failed spawn leaves active_ set and the timer at or below zero, so the next step tries
      // again. A successful one ends the scene's spawning.
      if (e.timer <= 0.0f && SpawnFromEntry(context, 0, position_, rotation_, sceneIndex, true, false)) active_ = 0;
      return;
    }
    case kEnemySceneBoss: {
      EnemySceneEntry& e = entries_[0];
      e.timer -= dt;
      // A boss waiting on a game variable comes the moment its scene is armed.
      if (condition1_.kind == 5) e.timer = 0.0f;
      if (e.timer <= 0.0f && SpawnFromEntry(context, 0, position_, rotation_, sceneIndex, true, true)) active_ = 0;
      return;
    }
    case kEnemySceneGroup: UpdateGroup(context, sceneIndex); return;
    default: return;
  }
}

void CEnemyScene::UpdateGroup(EnemyStageContext& context, int sceneIndex) {
  int i = 0;
  for (; i < entryCount_; ++i) {
    EnemySceneEntry& e = entries_[i];
    if (e.done) continue;
    e.timer -= context.FrameStep();
    // Only the first entry not done counts down; those behind it wait. With count 3 and no defeats
    // the entry spawns at about 5, 10 and 15 on the timer's scale, and only then does the next
    // entry's own 5 begin.
    if (e.timer > 0.0f) break;
    Vec4 point;
    if (!FindSpawnPoint(context, &point)) {
      if (!context.LocalPlayerPosition(&point)) point = Vec4(0, 0, 0, 0);
    }
    const float yaw = GetRandomGen().RangeF(0.0f, static_cast<float>(2.0 * kPi));
    SpawnFromEntry(context, i, point, Vec4(0, yaw, 0, 0), sceneIndex, false, false);
    break;
  }
  // When every entry was already done, i equals entryCount_ and is capped to the last index. The
  // last entry's done mark is enough to end spawning, because its turn comes only after the
  // earlier ones are done.
  const int last = std::min(i, entryCount_ - 1);
  if (last == entryCount_ - 1 && entries_[last].done) active_ = 0;
}

bool CEnemyScene::FindSpawnPoint(EnemyStageContext& context, Vec4* out) const {
  const Vec4* c = condition1_.corners;
  float minX = c[0].x, maxX = c[0].x, minZ = c[0].z, maxZ = c[0].z, topY = c[0].y;
  for (int k = 1; k < 4; ++k) {
    minX = std::min(minX, c[k].x);
    maxX = std::max(maxX, c[k].x);
    minZ = std::min(minZ, c[k].z);
    maxZ = std::max(maxZ, c[k].z);
    topY = std::max(topY, c[k].y);
  }
  RandomGen& random = GetRandomGen();
  // Points are drawn from the upright box around the turned area, so some fall outside the area
  // and are rejected, as are points without ground. The limit keeps an area with no ground from
  // looping forever.
  for (int t = 0; t < kSpawnPointTries; ++t) {
    const Vec4 p(random.RangeF(minX, maxX), topY, random.RangeF(minZ, maxZ), 0.0f);
    if (PointInArea(p) && context.GroundHeight(p) > kNoGround) {
      *out = p;
      return true;
    }
  }
  return false;
}

// Needs the corners in order round a rectangle and ignores height. A dot product of 0 or more with
// a side means the point is not behind that side's start; the four sides together bound it all
// round, border included. With corners (2, 1), (2, -1), (-2, -1), (-2, 1) in x and z, the point
// (3, 0) gives -4 * 1 + 0 * 1 = -4 on the second side and is outside.
bool CEnemyScene::PointInArea(const Vec4& p) const {
  const Vec4* c = condition1_.corners;
  for (int i = 0; i < 4; ++i) {
    const Vec4& a = c[i];
    const Vec4& b = c[(i + 1) % 4];
    const float dot = (b.x - a.x) * (p.x - a.x) + (b.z - a.z) * (p.z - a.z);
    if (dot < 0.0f) return false;
  }
  return true;
}

bool CEnemyScene::SpawnFromEntry(EnemyStageContext& context, int entryIndex, const Vec4& position, const Vec4& rotation,
                                 int sceneIndex, bool synchronised, bool largeRequest) {
  EnemySceneEntry* e = Entry(entryIndex);
  if (!e) return false;
  // An entry whose character is not loaded is marked done, so that a group moves on to its next
  // entry instead of waiting on this one.
  if (!context.IsCharaLoaded(e->charaKey, e->costumeKey) || !context.FindChara(e->charaKey)) {
    e->done = 1;
    return false;
  }
  EnemySpawnRecord r{};
  r.charaKey = e->charaKey;
  r.secondKey = e->costumeKey;
  r.variant = e->variant;
  // The scene index is scaled past the entry's spawn serial: scene 2 and serial 3 give 131075. Arm
  // leaves the serial alone, so it counts on when a closed scene resumes.
  r.syncKey = sceneIndex * 65536 + e->spawnSerial;
  r.entryIndex = entryIndex;
  r.dropKind = e->dropKind;
  r.largeRequest = largeRequest ? 1 : 0;
  r.synchronised = synchronised ? 1 : 0;
  const float s = GetRandomGen().RangeF(e->scaleMin, e->scaleMax);
  r.scale = Vec4(s, s, s, 1.0f);
  r.position = position;
  r.rotation = rotation;
  r.scene = this;
  r.context = &context;
  // The enemy stands on the first ground found under a probe rising above
  // the point.
  Vec4 probe = position;
  for (int k = 0; k < kGroundProbes; ++k) {
    // The probes sit 200 to 2000 above the point and the lowest that finds ground wins, so nearby
    // ground is preferred to ground far above. If none does, the given height stands.
    probe.y += kGroundProbeRise;
    const float h = context.GroundHeight(probe);
    if (h > kNoGround) {
      r.position.y = h;
      break;
    }
  }
  // The counters and the timer change only after a real spawn, so a refused one can be retried
  // with the entry untouched.
  if (!context.Spawn(r)) return false;
  ++e->spawnSerial;
  ++e->alive;
  if (e->alive >= e->remaining) e->done = 1;
  e->timer = e->interval;
  return true;
}

void CEnemyScene::CheckCleared() {
  bool goingOn = false;
  for (int i = 0; i < entryCount_; ++i) {
    const EnemySceneEntry& e = entries_[i];
    // A respawn budget of 0 still keeps the scene going; it has to fall below 0, with none alive
    // and none remaining.
    if (e.respawnBudget >= 0 || e.alive > 0 || e.remaining > 0) goingOn = true;
  }
  if (goingOn) {
    clearChecks_ = 0;
    return;
  }
  // Two checks in a row must find nothing going on, so one step with empty counters is not enough
  // to clear the scene.
  if (++clearChecks_ >= 2) cleared_ = 1;
}

bool CEnemyScene::HasAliveOf(std::int32_t key) const {
  for (int i = 0; i < entryCount_; ++i)
    if (entries_[i].charaKey == key && entries_[i].alive > 0) return true;
  return false;
}

void CEnemyScene::SetEntryAlive(int i, std::int32_t alive) {
  if (EnemySceneEntry* e = Entry(i)) {
    e->alive = alive;
    // A living enemy takes back the cleared mark, and the next CheckCleared starts its count again
    // from 0.
    if (alive > 0) cleared_ = 0;
  }
}

// ---- the list ----

bool CEnemySceneCtrl::Load(const void* data, std::size_t size, std::int32_t dataVersion, const char* stageName) {
  Release();
  if (!data) return true;
  source_ = data;
  const char* who = stageName ? stageName : "(stage)";
  EventCursor c(data, size);
  std::int32_t n = 0;
  if (!c.ReadI32(&n)) {
    LOG_ERROR("chara", "the enemy appearance data of %s is refused: it has no scene count", who);
    Reset();
    return false;
  }
  if (n <= 0) return true;
  // Tested before the array is allocated, so a broken count cannot ask for a huge one. With a
  // smallest record of 38 bytes, 100 bytes left allow at most 2 scenes.
  if (static_cast<std::size_t>(n) > c.Left() / kEnemySceneMinSize) {
    LOG_ERROR("chara", "the enemy appearance data of %s is refused: %d scenes cannot fit in %zu bytes", who, n,
              c.Left());
    Reset();
    return false;
  }
  std::unique_ptr<CEnemyScene[]> scenes(new (std::nothrow) CEnemyScene[static_cast<std::size_t>(n)]);
  if (!scenes) {
    LOG_ERROR("chara", "no memory for the %d enemy appearance scenes of %s", n, who);
    Reset();
    return false;
  }
  // The scenes are parsed in a local array and handed over only when all of them were read, so a
  // refused block leaves no scenes behind.
  for (int i = 0; i < n; ++i) {
    if (!scenes[i].Parse(c, i, dataVersion)) {
      LOG_ERROR("chara", "the enemy appearance data of %s is refused: scene %d is malformed", who, i);
      Reset();
      return false;
    }
  }
  scenes_ = std::move(scenes);
  count_ = n;
  return true;
}

void CEnemySceneCtrl::Reset() {
  count_ = 0;
  scenes_.reset();
  source_ = nullptr;
}

void CEnemySceneCtrl::Release() {
  for (int i = 0; i < count_; ++i) scenes_[i].Clear();
  Reset();
}

CEnemySceneCtrl& GetEnemySceneCtrl() {
  static CEnemySceneCtrl ctrl;
  return ctrl;
}
