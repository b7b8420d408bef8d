#pragma once
// The stage event manager: the stage's events (start points, goal, warp and
// check areas, effect spots, tutorial, item, talk, state and menu areas) read
// from the stage event data, their flags and slots, the quest objective, the
// defeat counters by enemy name and the counters by index, and the two sets
// of event synchronisation records exchanged online.
//
// Once a frame it evaluates the objective, runs the enemy appearance scenes,
// ends the events whose end condition holds, finds the events whose
// conditions the players' positions meet and runs their enter handlers in
// type order.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/math.h"
#include "core/name_hash.h"
#include "graphics/cvo3_ctrl.h"
#include "graphics/effect_pool.h"
#include "stage/cast.h"
#include "stage/event_data.h"
#include "stage/online_stage.h"

class CameraManager;
class CFieldCtrl;
class CEventCtrl;

// Event flag bits the stage scene, its phases and the HUD read and write.
enum StageEventFlagBits : int {
  kEventFlagPlayBegun = 0,
  kEventFlagTutorial = 1,
  kEventFlagAdventure = 2,
  kEventFlagWarp = 3,
  kEventFlagFloor = 4,
  kEventFlagState = 8,
  kEventFlagMenu = 11,
  kEventFlagGoal = 13,
  kEventFlagLost = 14,
};

// Which event each running kind of event is, for the HUD, story and menu code.
enum EventSlot : int {
  kEventSlotTutorial = 0,
  kEventSlotAdventure = 1,
  kEventSlotWarp = 2,
  kEventSlotFloor = 3,
  kEventSlotState = 6,
  kEventSlotMenu = 7,
  kEventSlotCount = 8,
};

struct StageEventContext {
  const void* eventData;
  std::int32_t eventSize;
  CFieldCtrl* field;
  // Named in the log when the data is refused.
  const char* stageName = nullptr;
};

// One event: a cast placed at its record's position, whose area is a box of
// its scale turned about y.
class CEvent : public CCast {
 public:
  void Init() override;
  void Release() override;
  void Animate() override;

  void Setup(const StageEventRecord& r);
  // 1 when the conditions hold at the position (state bit 0 set), else -1. A
  // button condition waiting inside its area raises the prompt.
  int Evaluate(CEventCtrl& events, const Vec4* position);

  std::int32_t GetType() const { return type_; }
  std::int32_t GetNumber() const { return number_; }
  std::int32_t GetParam(int i) const { return i >= 0 && i < 4 ? param_[i] : -1; }
  std::int32_t GetNameHash() const { return nameHash_; }
  const char* GetAdvName() const { return advName_; }
  const std::int32_t* GetMissionWords() const { return missionWords_; }
  const StageEventCondition& GetConditionA() const { return conditionA_; }
  const StageEventCondition& GetConditionB() const { return conditionB_; }
  StageEventEnd& GetEnd() { return end_; }
  const StageEventEnd& GetEnd() const { return end_; }

  bool IsActive() const { return active_; }
  void SetActive(bool on) { active_ = on; }
  bool IsDone() const { return done_; }
  void SetDone(bool on) { done_ = on; }
  bool IsEffectOn() const { return effectOn_; }
  void SetEffectOn(bool on) { effectOn_ = on; }
  std::int32_t GetEffectSlot() const { return effectSlot_; }
  void SetEffectSlot(std::int32_t slot) { effectSlot_ = slot; }
  float GetEndTimer() const { return end_.timer; }
  void ResetEndTimer() { end_.timer = 0.0f; }

  bool HasConditionA() const { return conditionA_.kind >= 0; }
  bool HasConditionB() const { return conditionB_.kind >= 0; }
  bool HasEnd() const { return end_.kind >= 0; }
  bool IsPrompting() const { return prompt_; }
  std::int32_t GetPromptType() const { return promptType_; }
  std::int32_t GetPromptParam4() const { return promptParam4_; }
  bool TestEventBit(int bit) const { return (stateBits_ >> bit & 1u) != 0; }
  void SetEventBit(int bit) { stateBits_ |= 1u << bit; }
  void ClearEventBit(int bit) { stateBits_ &= ~(1u << bit); }

 private:
  void ClearEventPart();

  bool active_ = false;
  bool done_ = false;
  bool effectOn_ = false;
  std::uint32_t stateBits_ = 0;
  std::int32_t type_ = -1;
  std::int32_t number_ = -1;
  std::int32_t param_[4] = {-1, -1, -1, -1};
  std::int32_t nameHash_ = 0;
  char advName_[kEventTextSize] = {};
  StageEventCondition conditionA_{};
  StageEventCondition conditionB_{};
  std::int32_t missionWords_[3] = {-1, 0, 0};
  StageEventEnd end_{};
  std::int32_t effectSlot_ = -1;
  bool prompt_ = false;
  std::int32_t promptType_ = 0;
  std::int32_t promptParam4_ = 0;
};

// Inside an event's area (four corners, the first two giving the height
// range); false for a null point.
bool PointInEventArea(const Vec4* point, const Vec4 (&corners)[4]);

// One record of a synchronised enemy, exchanged online.
struct EventSyncRecord {
  std::int32_t key;  // -1: empty
  std::int32_t words[5];
  float floats[8];
  std::uint8_t bytes[8];
  std::uint8_t rest[44];
};
static_assert(sizeof(EventSyncRecord) == kEventSyncRecordBytes);

// The effect handle ranges by use: 1 state markers (0-99), 2 spare
// (100-109), 5 effect spots (110-117), 6 spare (118-127); use 0 has none.
enum EventEffectUse : int {
  kEventEffectNone = 0,
  kEventEffectMarker = 1,
  kEventEffectSpare = 2,
  kEventEffectSpot = 5,
  kEventEffectSpare2 = 6
};

class CEventCtrl {
 public:
  static constexpr int kFlagWords = 8;
  static constexpr int kEffectHandles = 128;
  static constexpr int kDefeatNames = 64;
  static constexpr int kIndexCounters = 3;
  static constexpr int kCounterMax = 99999;
  static constexpr int kAreaListMax = 16;
  static constexpr int kPositions = 4;

  CEventCtrl() = default;
  CEventCtrl(const CEventCtrl&) = delete;
  CEventCtrl& operator=(const CEventCtrl&) = delete;
  ~CEventCtrl();

  // Every field cleared, every effect handle free (the stage's reset).
  void Reset();
  void SetCamera(CameraManager* camera) { camera_ = camera; }
  CameraManager* GetCamera() const { return camera_; }
  // Builds the events from the section; `floor` below 0 reads the current
  // field number. Bad data stops the read with a logged error; the events
  // read before it stay.
  void ReadEvents(const StageEventContext& context, std::int32_t floor);
  void Read(const StageEventContext& context) { ReadEvents(context, -1); }
  // After reading: the state markers placed; the goal and lost flags cleared.
  void PostRead();
  void Update(float step);
  void Animate();
  // Every event destroyed and its effect stopped; the fields cleared.
  void Release();

  bool TestFlag(int bit) const;
  void SetFlag(int bit);
  void ClearFlag(int bit);

  int GetEventCount() const { return eventCount_; }
  CEvent* GetEvent(int i);
  CEvent* GetSlot(int slot) const;
  void SetSlot(int slot, CEvent* event);
  std::int32_t GetBreakPosCount() const { return breakPosCount_; }
  void SetStartNumber(std::int32_t n) { startNumber_ = n; }

  // The placement of the party: the "Start" event numbered startNumber (-1
  // any).
  bool FindStartTransform(Vec4* position, Vec4* rotation) const;
  // The first event of the type (and number, -1 any), in list order.
  bool FindEventTransform(Vec4* position, Vec4* rotation, std::int32_t type, std::int32_t number) const;
  bool GetEventArea(Vec4 (&corners)[4], std::int32_t type, std::int32_t number) const;
  // Up to 16 such areas; the count.
  int CollectEventAreas(Vec4 (*corners)[4], std::int32_t type, std::int32_t number) const;

  // 1 holds, 0 does not, -1 a button condition waiting for its button.
  int EvaluateCondition(const StageEventCondition& c, const Vec4* position);
  bool EvaluateEnd(StageEventEnd& end, const Vec4* position);

  void AddDefeat(std::int32_t key);
  void MarkDefeatFlag(std::int32_t key);
  std::int32_t GetDefeatCount(std::int32_t key) const;
  std::int32_t GetDefeatFlag(std::int32_t key) const;
  // Counters 0..2; another index counts nothing and reads 0.
  void AddIndexCounter(int index);
  std::int32_t GetIndexCounter(int index) const;
  void GetGoalProgress(std::int32_t* goalType, std::int32_t* done, std::int32_t* required) const;

  // One free handle of the use's range, or -1.
  int EventEffectSlot(int use) const;
  EffectHandle GetEffectHandle(int slot) const {
    return slot >= 0 && slot < kEffectHandles ? effectHandles_[slot] : -1;
  }

  // The latches of the mission, state and menu areas.
  bool IsMissionArmed() const { return missionArmed_ != 0; }
  bool IsStateLatched() const { return stateLatch_ != 0; }
  bool IsMenuArmed() const { return menuArmed_ != 0; }
  bool AreScenesPending() const { return scenesPending_ != 0; }
  float GetGoalTimer() const { return goalTimer_; }

  // Online: the local and received sets of sync records marked empty.
  void ClearSyncRecords();

 private:
  int GatherPositions(const Vec4* (&out)[kPositions]) const;
  void EvaluateQuestGoal();
  void Enter(CEvent& e);
  void Exit(CEvent& e);
  void ApplyStateArea(CEvent& e);
  void SpawnMarker(CEvent& e);
  void StopEffect(CEvent& e);
  bool InsideAnyCheckArea(const Vec4* position, std::int32_t number) const;
  int DefeatRecord(std::int32_t key, bool take);
  void ReachGoal() { SetFlag(kEventFlagGoal); }
  void LoseQuest() {
    if (!TestFlag(kEventFlagGoal)) SetFlag(kEventFlagLost);
  }

  struct DefeatRecord_ {
    std::int32_t key;
    std::int32_t count;
    std::int32_t flag;
  };

  CameraManager* camera_ = nullptr;
  std::unique_ptr<CEvent[]> events_;
  int eventCount_ = 0;
  std::vector<CEvent*> triggered_;
  CEvent* slots_[kEventSlotCount] = {};
  const void* eventData_ = nullptr;
  EffectHandle effectHandles_[kEffectHandles];
  std::uint32_t flags_[kFlagWords] = {};
  std::int32_t scenesPending_ = 0;
  std::int32_t missionArmed_ = 0, stateLatch_ = 0, menuArmed_ = 0;
  std::int32_t missionEntered_ = 0, stateEntered_ = 0, menuEntered_ = 0;
  std::int32_t breakPosCount_ = 0;
  std::int32_t startNumber_ = -1;
  std::int32_t indexCounters_[kIndexCounters] = {};
  DefeatRecord_ defeats_[kDefeatNames] = {};
  std::int32_t goalTimerOn_ = 0;
  float goalTimer_ = 0.0f;
};

CEventCtrl& GetEventCtrl();
bool TestEventFlag(int bit);
void SetEventFlag(int bit);
void ClearEventFlag(int bit);

// The status names of the state areas by index (0-9), as name keys.
NameKey StatusEffectName(int index);

// The sync records: two sets (local and received) of five. The event manager
// answers the phases' and the exchange's questions (`SetStageEventQueries`)
// once registered.
void RegisterEventQueries();
void ResetSyncRecords();
void RegisterSyncRecord(std::int32_t key);
void StoreSyncRecord(const EventSyncRecord& record, std::int32_t key);
bool ReadLocalSyncRecord(EventSyncRecord* out, int index);
void WriteReceivedSyncRecord(const EventSyncRecord& record, int index);
bool ReadReceivedSyncRecord(EventSyncRecord* out, std::int32_t key);

// The effect host the events start and stop their effects with: the game's
// effect controller unless replaced (tests put a recorder in its place).
struct EventEffectHost {
  EffectHandle (*spawn)(const EffectSpawnRequest& request) = nullptr;
  void (*stop)(EffectHandle handle) = nullptr;
};
void SetEventEffectHost(const EventEffectHost& host);
// Through that host: the stage objects' effects (the gimmicks' appear,
// vanish and break effects).
EffectHandle SpawnStageEffect(const EffectSpawnRequest& request);
void StopStageEffect(EffectHandle handle);
