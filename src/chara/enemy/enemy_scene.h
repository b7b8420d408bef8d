#pragma once
// The enemy appearance scenes of a stage: areas of the field, each with up
// to five entries (which character in which costume, how many, how often
// they come back) and up to two conditions that arm it. The stage's events
// arm the scenes and watch for cleared ones; an armed scene spawns its
// enemies through the enemy manager and every defeat is booked back into
// its entry.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/math.h"
#include "stage/event_data.h"

class CEnemyScene;
class CPlayableCharacter;
class CameraManager;
struct CharaData;
struct EnemySpawnRecord;

// What the scenes and the enemies ask of the stage they run on. The game's
// context answers from the stage's event manager, field and enemy manager;
// tests put their own in its place.
class EnemyStageContext {
 public:
  virtual ~EnemyStageContext() = default;
  // A scene's condition met at the point.
  virtual bool ConditionHolds(const StageEventCondition& condition, const Vec4* point);
  // While the stage runs a tutorial, an adventure scene or dock, a warp or a
  // floor change the scenes hold still, except those with a condition of
  // type 10, which go on while the state word (the stage's phase) is 3.
  virtual bool IsBlocked() const;
  virtual int StateWord() const;
  virtual float FrameStep() const;
  // The ground height under the point; -65536 or less when there is none.
  virtual float GroundHeight(const Vec4& point) const;
  virtual bool IsCharaLoaded(std::int32_t key, std::int32_t costume) const;
  virtual const CharaData* FindChara(std::int32_t key) const;
  virtual CPlayableCharacter* Spawn(const EnemySpawnRecord& record);
  // The local player's position; false without a local player.
  virtual bool LocalPlayerPosition(Vec4* out) const;
  virtual CameraManager* Camera() const;
  // The stage's kind table: defeats by character key, and the keys a player
  // has hit.
  virtual void CountKindDefeat(std::int32_t key);
  virtual void MarkKindEngaged(std::int32_t key);
};

// The context the game runs its scenes and enemies with.
EnemyStageContext& GetStageEnemyContext();

enum EnemySceneKind : std::int32_t {
  kEnemySceneNone = -1,
  kEnemySceneSolo = 0,
  kEnemySceneGroup = 1,
  kEnemySceneBoss = 2,
};

struct EnemySceneEntry {
  std::int32_t done;
  std::int32_t charaKey;
  std::int32_t costumeKey;
  std::int32_t remaining;
  std::int32_t count;
  std::int32_t alive;
  std::int32_t variant;
  float scaleMin, scaleMax;
  std::int32_t respawnBudget;
  std::int32_t respawnCount;
  float timer;
  float interval;
  std::int32_t dropKind;  // -1 none
  std::int32_t spawnSerial;
};

class CEnemyScene {
 public:
  static constexpr int kEntries = 5;
  static constexpr float kSpawnInterval = 5.0f;
  static constexpr int kSpawnPointTries = 512;
  static constexpr int kGroundProbes = 10;
  static constexpr float kGroundProbeRise = 200.0f;
  static constexpr float kNoGround = -65536.0f;

  CEnemyScene() { Clear(); }
  virtual ~CEnemyScene() = default;
  virtual void Clear();

  // Reads one scene record; false when the record is malformed or runs past
  // the data (the cursor is then unspecified).
  bool Parse(EventCursor& cursor, int index, std::int32_t dataVersion);

  bool CanStart(const Vec4* point, EnemyStageContext& context) const;
  bool TestFirstCondition(const Vec4* point, EnemyStageContext& context) const;
  void Arm();
  void Update(EnemyStageContext& context, int sceneIndex);
  void CheckCleared();
  bool SpawnFromEntry(EnemyStageContext& context, int entryIndex, const Vec4& position, const Vec4& rotation,
                      int sceneIndex, bool synchronised, bool largeRequest);
  bool HasAliveOf(std::int32_t key) const;
  bool PointInArea(const Vec4& point) const;

  void SetActive(bool on) { active_ = on ? 1 : 0; }
  void SetClosed(std::int32_t closed) {
    closed_ = closed;
    if (closed) active_ = 0;
  }
  // The defeat booking of the enemies of an entry.
  EnemySceneEntry* Entry(int i) { return i >= 0 && i < entryCount_ ? &entries_[i] : nullptr; }
  const EnemySceneEntry* Entry(int i) const { return i >= 0 && i < entryCount_ ? &entries_[i] : nullptr; }
  void SetEntryAlive(int i, std::int32_t alive);
  void ClearClearedMark() { cleared_ = 0; }

  bool IsStarted() const { return started_ != 0; }
  bool IsCleared() const { return cleared_ != 0; }
  bool IsActive() const { return active_ != 0; }
  bool IsClosed() const { return closed_ != 0; }
  std::int32_t GetKind() const { return kind_; }
  std::int32_t GetNumber() const { return number_; }
  std::int32_t GetIndex() const { return index_; }
  int GetEntryCount() const { return entryCount_; }
  const Vec4& GetPosition() const { return position_; }
  const Vec4& GetRotation() const { return rotation_; }
  const Vec4& GetSize() const { return size_; }
  const StageEventCondition& GetCondition(int i) const { return i == 0 ? condition1_ : condition2_; }

 private:
  bool ReadEntry(EventCursor& cursor, std::int32_t dataVersion);
  bool HasConditionType(std::int32_t type) const { return condition1_.kind == type || condition2_.kind == type; }
  bool FindSpawnPoint(EnemyStageContext& context, Vec4* out) const;
  void UpdateGroup(EnemyStageContext& context, int sceneIndex);

  std::int32_t started_, cleared_, active_, closed_;
  std::int32_t kind_, number_, index_;
  int entryCount_;
  std::int32_t clearChecks_;
  EnemySceneEntry entries_[kEntries];
  Vec4 position_, rotation_, size_;
  StageEventCondition condition1_, condition2_;
};

class CEnemySceneCtrl {
 public:
  virtual ~CEnemySceneCtrl() { Release(); }

  // Parses the stage's appearance block; `dataVersion` is the stage data's
  // version. A malformed block is refused whole (logged with the stage's
  // name): the stage then has no scenes. False when refused.
  bool Load(const void* data, std::size_t size, std::int32_t dataVersion, const char* stageName);
  void Reset();
  void Release();

  int GetCount() const { return count_; }
  CEnemyScene* GetScene(int i) { return i >= 0 && i < count_ ? &scenes_[i] : nullptr; }
  const CEnemyScene* GetScene(int i) const { return i >= 0 && i < count_ ? &scenes_[i] : nullptr; }

 private:
  int count_ = 0;
  std::unique_ptr<CEnemyScene[]> scenes_;
  const void* source_ = nullptr;
};

CEnemySceneCtrl& GetEnemySceneCtrl();

// The smallest scene record: a one-byte name and nine floats.
inline constexpr std::size_t kEnemySceneMinSize = 2 + 9 * 4;
