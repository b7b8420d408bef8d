#pragma once
// The enemies of a stage: 44 slots, each a controller permanently paired with
// its own body. The manager gives each slot a piece of one block of work
// memory, spawns enemies on request of the appearance scenes, runs the
// per-frame pass over the live ones, books defeats, keeps the online state
// exchange of the synchronised ones and answers the queries of brains,
// shots, cameras and the party.
#include <cstddef>
#include <cstdint>

#include "chara/body/facial_controller.h"
#include "chara/body/playable_character.h"
#include "chara/brain/brain.h"
#include "chara/character_records.h"
#include "core/math.h"
#include "stage/online_stage.h"

class CEnemyScene;
class EnemyStageContext;
class CameraManager;
struct CharaData;

struct EnemySpawnRecord {
  std::int32_t charaKey;
  std::int32_t secondKey;  // the costume
  std::int32_t variant;
  std::int32_t syncKey;  // scene index x 65536 + the entry's spawn serial
  std::int32_t entryIndex;
  std::int32_t dropKind;  // -1 none
  std::int32_t largeRequest;
  std::int32_t synchronised;
  Vec4 position, rotation, scale;
  CEnemyScene* scene;
  EnemyStageContext* context;
};

// One synchronised enemy's state as the online exchange carries it.
struct EnemySyncRecord {
  std::int32_t key;     // -1: a free row
  std::int32_t action;  // the action number, -1 none
  float motionFrame;
  float statusTimes[3];  // statuses 0, 3 and 5
  float gauges[8];
  std::uint8_t flags[8];
  std::uint8_t brain[16];
  std::int32_t lockOnSlot;
  float position[3];
  float rotation[3];
};
static_assert(sizeof(EnemySyncRecord) == kEventSyncRecordBytes);
static_assert(offsetof(EnemySyncRecord, gauges) == 24 && offsetof(EnemySyncRecord, brain) == 64 &&
              offsetof(EnemySyncRecord, lockOnSlot) == 80 && offsetof(EnemySyncRecord, position) == 84 &&
              offsetof(EnemySyncRecord, rotation) == 96);

inline constexpr int kEnemySyncStatuses[3] = {0, 3, 5};
inline constexpr int kEnemyActionCount = 224;
inline constexpr float kEnemySyncGaugeUnset = 100000000.0f;

// The sync row of a body, and a received row applied to it. A received field
// that is out of range or not a finite number is ignored; gauges are held to
// their maxima.
void FillEnemySyncRecord(const CCharacter& body, std::int32_t key, const CBrainAI* brain, EnemySyncRecord* out);
void ApplyEnemySyncRecord(const EnemySyncRecord& record, CCharacter* body, CBrainAI* brain);

// The drop table of the defeat rewards: per row four tiers of (chance in
// tenths of a percent, pickup count), tried in order.
struct EnemyDropTier {
  int chance;
  int count;
};
inline constexpr int kEnemyDropRows = 3;
inline constexpr int kEnemyDropTiers = 4;
extern const EnemyDropTier kEnemyDropTable[kEnemyDropRows][kEnemyDropTiers];
// How many pickups a defeat drops for the row (0..2; another row is row 0)
// and the party's drop bonus in tenths of a percent.
int RollEnemyDropCount(int row, int bonus);

class CEnemy {
 public:
  CEnemy() = default;
  virtual ~CEnemy() = default;
  CEnemy(const CEnemy&) = delete;
  CEnemy& operator=(const CEnemy&) = delete;

  virtual void Init();
  virtual void Release();
  virtual void Activate();
  virtual void Deactivate();
  virtual void Update();

  CPlayableCharacter* Start(const EnemySpawnRecord& record, const BodySetupRecord* setup, FacialController* facial);
  void Place(const Vec4& position, const Vec4& rotation, const Vec4& scale);
  void OnDefeated();
  void CountSceneDefeat(int respawnAllowed);
  void SendAway();
  void GiveDefeatRewards();
  void DropItems();

  void SetBody(CPlayableCharacter* body) { body_ = body; }
  CPlayableCharacter* GetBody() const { return body_; }
  CScriptAI& GetBrain() { return brain_; }
  bool IsSpawned() const { return body_ && body_->GetSpawnedFlag() != 0; }
  bool IsStarted() const { return started_ != 0; }
  bool IsSynchronised() const { return synchronised_ != 0; }
  bool IsLarge() const { return large_ != 0; }
  bool IsDefeatBooked() const { return defeatBooked_ != 0; }
  void MarkDefeatBooked() { defeatBooked_ = 1; }
  bool IsSceneBooked() const { return sceneBooked_ != 0; }
  void MarkSceneBooked() { sceneBooked_ = 1; }
  std::int32_t GetSyncKey() const { return syncKey_; }
  std::int32_t GetEntryIndex() const { return entryIndex_; }
  std::int32_t GetDropKind() const { return dropKind_; }
  bool IsQuestTarget() const { return questTarget_ != 0; }
  CEnemyScene* GetScene() const { return scene_; }
  void SetStageContext(EnemyStageContext* context) { stage_ = context; }
  void SetCamera(CameraManager* camera) { camera_ = camera; }
  void SetWorkMemory(void* memory, std::int32_t size) {
    work_ = memory;
    workSize_ = size;
  }
  void* GetWorkMemory() const { return work_; }
  std::int32_t GetWorkSize() const { return workSize_; }
  // The facial controller the body holds; null when none.
  FacialController* GetFacial() const { return facial_; }

 private:
  static void OnBodyDespawn(std::intptr_t self, int argument);
  static void OnBodyDeath(void* self, int argument);
  void ClearFlags();

  CPlayableCharacter* body_ = nullptr;
  CScriptAI brain_;
  CameraManager* camera_ = nullptr;
  void* work_ = nullptr;
  std::int32_t workSize_ = 0;
  std::int32_t started_ = 0;
  EnemyStageContext* stage_ = nullptr;
  std::int32_t large_ = 0;
  std::int32_t synchronised_ = 0;
  std::int32_t defeatBooked_ = 0;
  std::int32_t sceneBooked_ = 0;
  std::int32_t syncKey_ = -1, entryIndex_ = 0, dropKind_ = -1;
  CEnemyScene* scene_ = nullptr;
  EnemyStageContext* sceneContext_ = nullptr;
  std::uint8_t questTarget_ = 0;
  FacialController* facial_ = nullptr;
};

// True when the current quest's goal is to defeat targets and the key is one
// of them.
bool IsQuestTargetKey(std::int32_t key);

class EnemyManager {
 public:
  static constexpr int kSlots = 44;
  static constexpr int kNormalSlots = 40;
  static constexpr int kLargeSlots = 4;
  static constexpr int kFacials = 4;
  static constexpr std::int32_t kNormalWork = 67584;
  static constexpr std::int32_t kLargeWork = 0x40000;

  EnemyManager() = default;
  ~EnemyManager();
  EnemyManager(const EnemyManager&) = delete;
  EnemyManager& operator=(const EnemyManager&) = delete;

  void Reset();
  void ReserveSlots(int normal, int large);
  void Setup(CameraManager* camera);
  void SetStageContext(EnemyStageContext* context);
  void Start();
  void StopAll();
  void Release();

  CPlayableCharacter* Spawn(const EnemySpawnRecord* record);
  void Update(float step);
  void DrawPass();
  void UpdateOne(int slot, float step);
  void CloseScene(std::int32_t number);
  void ClearBrainTargets();

  CCharacter* FindNearest(const Vec4& point) const;
  int CountWithin(const Vec4& point, float radius, bool* large) const;
  bool AnyLargeAlive() const;
  bool IsTargetOfSyncedEnemy(const CCast* cast) const;
  int CountAlive() const;
  CEnemy* FindByBodySerial(int serial);
  void RetargetLockOn(CCharacter* from, CCharacter* to);

  std::int32_t GetDefeatCount() const { return defeats_[0]; }
  std::int32_t GetSecondDefeatCount() const { return defeats_[1]; }
  int GetActiveCount() const { return activeCount_; }
  int GetNormalSlots() const { return normalSlots_; }
  int GetLargeSlots() const { return largeSlots_; }
  CEnemy& GetSlot(int i) { return enemies_[i]; }
  CPlayableCharacter& GetBody(int i) { return bodies_[i]; }
  // The character of a live slot, null otherwise.
  CCharacter* LiveBody(int i) const;
  bool IsLive(int i) const;
  bool IsAlive(int i) const;
  // The quest's boss music is asked for in this frame (a live boss marker).
  bool WantsBossMusic() const { return bossMusic_; }

 private:
  int FindSlot(const CharaData& data, std::int32_t key) const;

  CameraManager* camera_ = nullptr;
  int activeCount_ = 0;
  int totalSlots_ = 0, normalSlots_ = 0, largeSlots_ = 0;
  std::int32_t defeats_[2] = {};
  CEnemy enemies_[kSlots];
  CPlayableCharacter bodies_[kSlots];
  FacialController facials_[kFacials];
  void* work_[kSlots] = {};
  void* block_ = nullptr;
  BodySetupRecord setup_{};
  EnemyStageContext* stage_ = nullptr;
  bool bossMusic_ = false;
};

// The manager between its reset and its release, null otherwise.
EnemyManager* GetEnemyManager();
// The one manager of the game (registered by its reset).
EnemyManager& GetEnemyManagerInstance();
// Live enemies within the radius of the point (flag: one of them took a large
// slot); 0 without a manager.
int CountEnemiesNear(const Vec4& point, float radius, bool* large);
