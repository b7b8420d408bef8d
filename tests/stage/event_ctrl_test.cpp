// The stage's events at run time: areas, conditions and ends, the frame's
// triggers and their enter and exit handlers, the effect handles, the quest
// objective by goal type, the counters and the sync records. The party, the
// enemies, the HUD and the effect host are stand-ins the tests steer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/name_hash.h"
#include "core/timer.h"
#include "gamedata/game_record.h"
#include "gamedata/game_vars.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "input/input.h"
#include "input/mouse.h"
#include "input/mouse_view.h"
#include "lib/database_writer.h"
#include "lib/gamedata_tables.h"
#include "lib/stage_event_writer.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "stage/event_ctrl.h"
#include "stage/event_hooks.h"
#include "stage/event_queries.h"
#include "stage/quest_state.h"

namespace {

using tools::EventActionSource;
using tools::EventConditionSource;
using tools::EventEndSource;
using tools::StageEventSource;

// The scale is the full length of a side, so the default 200 reaches 100 from the centre each way.
// A player placed at 500 is therefore well outside an event at the origin.
StageEventSource Event(const std::string& type, float x, float z, std::vector<EventActionSource> actions = {},
                       float size = 200.0f) {
  StageEventSource e;
  e.type = type;
  e.position[0] = x;
  e.position[2] = z;
  e.scale[0] = e.scale[1] = e.scale[2] = size;
  e.actions = std::move(actions);
  return e;
}

// The condition decides when the action's event triggers, and the text names what the action
// refers to, such as the game variable that marks an adventure as seen.
EventActionSource Action(const std::string& name, std::vector<std::int32_t> ints = {}, EventConditionSource c = {},
                         const std::string& text = "") {
  EventActionSource a;
  a.name = name;
  a.ints = std::move(ints);
  a.condition = c;
  a.text = text;
  return a;
}

// An end is carried by an action of its own that fills the end block and leaves the condition at
// its default, so it can stand beside the action that starts the event.
EventActionSource EndOut(std::int32_t kind, std::int32_t value, const std::string& text = "") {
  EventActionSource a;
  a.name = "EndOut";
  a.end = EventEndSource{kind, value, text};
  return a;
}

// The second value carries the button mask for the button kinds, and the text carries the variable
// name for the flag kinds.
EventConditionSource Cond(std::int32_t kind, std::int32_t value = 0, std::int32_t value2 = 0,
                          const std::string& text = "") {
  return EventConditionSource{kind, value, value2, text};
}

// What the stand-ins were asked and what they answer.
struct World {
  CCast party[4];
  // A single player is the default: only the leader in slot 0 is present until a test fills the
  // other slots.
  bool present[4] = {true, false, false, false};
  std::vector<Vec4> spawnedAt;
  std::vector<int> spawnedEffect;
  std::vector<EffectHandle> stopped;
  // Handles count up from here, so each spawn gets its own and none can be mistaken for the -1
  // that means no handle.
  EffectHandle nextHandle = 500;
  std::int32_t defeatCounter = 0;
  std::int32_t talkWord = 0;
  std::vector<std::int32_t> sentAway;
  bool partyDown = false;
  std::vector<NameKey> statuses;
  int gaugeFills = 0, padResets = 0, unfreezes = 0;
  // By default everything counts as cleared and done but the stage has no scenes, so tests that
  // wait for scenes have to change these answers first.
  bool hasScenes = false, anyAlive = false, allDone = true, allCleared = true;
  std::vector<std::int32_t> liveKeys, liveGroups, clearedKeys, clearedGroups;
  std::vector<std::int32_t> goalTargets;
  std::vector<std::int32_t> remaining;
  std::int32_t questDone = 0, hitCount = 0;
  float escapeBelowX = 0.0f;  // the escape scene's area: x below this
};
// The hooks below are lambdas without captures, so this pointer is how they reach the running
// test's world. It must be set for as long as the hooks are installed.
World* g_world = nullptr;

bool Has(const std::vector<std::int32_t>& v, std::int32_t x) {
  for (std::int32_t y : v)
    if (y == x) return true;
  return false;
}

// Points the hooks at one test's world. Questions are answered from its fields, and orders are
// recorded there so that a test can count them afterwards.
void InstallWorld(World* w) {
  g_world = w;
  StageEventHooks h;
  h.partyMember = [](int slot) -> CCast* {
    // The range is checked before the arrays are read, so a slot outside 0 to 3 answers null just
    // as an absent member does.
    return slot >= 0 && slot < 4 && g_world->present[slot] ? &g_world->party[slot] : nullptr;
  };
  h.isPartyAllDown = [] { return g_world->partyDown; };
  h.applyStatus = [](CCast*, NameKey key) { g_world->statuses.push_back(key); };
  h.fillSpecialGauges = [] { ++g_world->gaugeFills; };
  h.resetPadInput = [] { ++g_world->padResets; };
  h.unfreezePartyInput = [] { ++g_world->unfreezes; };
  h.enemyDefeatCount = [] { return g_world->defeatCounter; };
  h.enemyTalkWord = [] { return g_world->talkWord; };
  h.sendAwayScene = [](std::int32_t n) { g_world->sentAway.push_back(n); };
  h.anyEnemyAlive = [] { return g_world->anyAlive; };
  h.hasScenes = [] { return g_world->hasScenes; };
  h.hasLiveMember = [](std::int32_t k) { return Has(g_world->liveKeys, k); };
  h.groupHasLiveMember = [](std::int32_t n) { return Has(g_world->liveGroups, n); };
  h.clearedSceneHolds = [](std::int32_t k) { return Has(g_world->clearedKeys, k); };
  h.isGroupCleared = [](std::int32_t n) { return Has(g_world->clearedGroups, n); };
  h.allCleared = [] { return g_world->allCleared; };
  h.allScenesDone = [] { return g_world->allDone; };
  // A null position never holds. The bound is strict, so with escapeBelowX at 100 a player at 99
  // is in the scene's area and one at 100 is not.
  h.sceneConditionHolds = [](const Vec4* p, std::int32_t) { return p && p->x < g_world->escapeBelowX; };
  h.setGoalTarget = [](int t) { g_world->goalTargets.push_back(t); };
  h.setRemainingCount = [](std::int32_t n) { g_world->remaining.push_back(n); };
  h.questTargetDone = [] { return g_world->questDone; };
  h.questHitCount = [] { return g_world->hitCount; };
  SetStageEventHooks(h);
  // The position tells a test which event asked for the effect, since events in one test are often
  // given different x values for this purpose.
  SetEventEffectHost({[](const EffectSpawnRequest& r) {
                        g_world->spawnedAt.push_back(r.position);
                        g_world->spawnedEffect.push_back(r.effect);
                        return g_world->nextHandle++;
                      },
                      [](EffectHandle handle) { g_world->stopped.push_back(handle); }});
}

// Each test drives the one event manager of the process: Build loads events, Place moves party
// members and Frames runs updates. As that manager and the flags are shared, SetUp brings them to
// a known state and TearDown takes everything down again.
class StageEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallWorld(&world_);
    for (CCast& c : world_.party) c.Init();
    Place(0, 0, 0);
    SetFrameStep(1.0f);
    SetOnlineFlag(false);
    InitGameRecord(false);
    ResetPlayState();
    // The table is installed by pointer and size, so its bytes stay in a member until TearDown
    // uninstalls it.
    vars_ = FlagBlock("bit 1 FlagA 0\nbit 1 FlagB 0\nbit 1 EndNow 0\nbit 1 Seen 0\n");
    InstallGameVarTable(vars_.data(), static_cast<int>(vars_.size()));
    // FlagB is set and FlagA stays 0, which gives the condition and end tables one variable for
    // each outcome.
    SetGameVar("FlagB", 1);
    ResetSyncRecords();
    Events().Reset();
  }
  void TearDown() override {
    // Release stops running effects through the effect host, which writes to the world, so it has
    // to run before the host is cleared and g_world becomes null.
    Events().Release();
    Events().Reset();
    SetStageEventHooks({});
    SetEventEffectHost({});
    g_world = nullptr;
    SetOnlineFlag(false);
    UnbindQuestTables();
    ResetPlayState();
    UninstallGameVarTable();
  }

  // Runs the tools' own parser and table builder on the text. The checks are EXPECT because ASSERT
  // cannot be used in a function that returns a value.
  static std::vector<std::uint8_t> FlagBlock(const std::string& source) {
    std::vector<GameVarSource> vars;
    std::string error;
    EXPECT_TRUE(ParseGameVarSource(source, &vars, &error)) << error;
    std::vector<std::uint8_t> block;
    EXPECT_TRUE(BuildGameVarTable(vars, &block, &error)) << error;
    return block;
  }

  CEventCtrl& Events() { return GetEventCtrl(); }
  // Loads the events as a stage does, first reading the written bytes and then running PostRead.
  // Markers may be spawned during PostRead, so a test can find effects here before its first
  // frame. The bytes stay in a member because they are handed over by pointer.
  void Build(const std::vector<StageEventSource>& events) {
    data_ = tools::WriteStageEvents(events);
    Events().ReadEvents(StageEventContext{data_.data(), static_cast<std::int32_t>(data_.size()), nullptr, "act_test"},
                        0);
    // A failed ASSERT leaves only this function, not the test that called it. PostRead is then
    // skipped.
    ASSERT_EQ(Events().GetEventCount(), static_cast<int>(events.size()));
    Events().PostRead();
  }
  // The height comes last so that most calls can leave it out: Place(0, 100, -1100) means x 100
  // and z -1100 at height 0.
  void Place(int slot, float x, float z, float y = 0.0f) { world_.party[slot].SetPosition(Vec4(x, y, z, 1.0f)); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Events().Update(1.0f);
  }
  // Builds a table with a single quest and selects it. Each target is a name with a count, and
  // extras gives the target's further value, 0 where the list is shorter. The targets must fit the
  // record's arrays, as the loop does not check this.
  void BindQuest(std::int16_t goal, std::vector<std::pair<const char*, int>> targets, std::vector<int> extras = {}) {
    QuestRecord q{};
    // The record starts zeroed and one byte is held back, so the name stays terminated.
    std::strncpy(q.name, "act_test", sizeof q.name - 1);
    q.goalType = goal;
    for (std::size_t i = 0; i < targets.size(); ++i) {
      q.targetKeys[i] = static_cast<std::int32_t>(NameHash(targets[i].first));
      q.targetCounts[i] = static_cast<std::int16_t>(targets[i].second);
      q.targetValues[i] = static_cast<std::int16_t>(i < extras.size() ? extras[i] : 0);
    }
    q.targetKinds = static_cast<std::int16_t>(targets.size());
    quests_ = BuildQuestTable({q});
    ASSERT_TRUE(BindQuestTable(quests_.data(), static_cast<int>(quests_.size())));
    SetQuestIndex(0);
  }
  bool Goal() const { return TestEventFlag(kEventFlagGoal); }
  bool Lost() const { return TestEventFlag(kEventFlagLost); }

  World world_;
  Bytes data_;
  Bytes quests_;
  std::vector<std::uint8_t> vars_;
};

TEST_F(StageEvents, AreasAreTurnedBoxesWithAHeightRange) {
  StageEventSource e = Event("AreaCheck", 100, 200);
  // After the turn the box reaches 200 along x, 100 along z and 50 in height from (100, 0, 200).
  // So x runs from -100 to 300, which puts 290 and -90 inside and 310 outside, and z runs from 100
  // to 300.
  e.scale[0] = 200, e.scale[1] = 100, e.scale[2] = 400;
  e.rotation[1] = 90;  // the box's long side now lies along x
  Build({e});
  Vec4 area[4];
  ASSERT_TRUE(Events().GetEventArea(area, kEventAreaCheck, -1));
  const struct {
    float x, y, z;
    bool inside;
  } cases[] = {
      {100, 0, 200, true},   {290, 0, 200, true},   {310, 0, 200, false},   {-90, 0, 200, true},
      {100, 0, 290, true},   {100, 0, 310, false},  {100, 0, 90, false},    {100, 49, 200, true},
      {100, 51, 200, false}, {100, -50, 200, true}, {100, -51, 200, false},
  };
  for (const auto& c : cases) {
    const Vec4 p(c.x, c.y, c.z, 1.0f);
    EXPECT_EQ(PointInEventArea(&p, area), c.inside) << c.x << " " << c.y << " " << c.z;
  }
  // A party slot can be empty, and a null position then counts as outside.
  EXPECT_FALSE(PointInEventArea(nullptr, area));
  EXPECT_FALSE(Events().GetEventArea(area, kEventAreaGoal, -1));
  EXPECT_EQ(area[1].y, 0.0f) << "corners are zeroed when there is no such event";
}

TEST_F(StageEvents, ConditionKindsHoldWhenTheirWorldDoes) {
  Build({Event("AreaCheck", 0, 0), Event("AreaCheck3", 1000, 0), Event("AreaItem", 0, 0)});
  // The condition is copied from a built event because the area kinds 0, 17 and 18 are judged
  // against the area of the event it came from. The loop then changes only its kind, value and
  // text.
  StageEventCondition c = Events().GetEvent(2)->GetConditionA();  // the area around the origin
  world_.defeatCounter = 4;
  world_.clearedKeys = {77};
  world_.clearedGroups = {2};
  world_.liveKeys = {88};
  world_.liveGroups = {5};
  const Vec4 inside(0, 0, 0, 1), outside(500, 0, 0, 1), inCheck3(1000, 0, 0, 1);
  // The result is a number and not a bool, because the button kinds have a third answer, -1. For
  // kind 1 a value of -1 accepts any check area, so the point in AreaCheck's box holds there.
  const struct {
    std::int32_t kind, value;
    const char* text;
    const Vec4* at;
    int result;
  } cases[] = {
      {0, 0, "", &inside, 1},       {0, 0, "", &outside, 0},       {0, 0, "", nullptr, 0},
      {1, 3, "", &inCheck3, 1},     {1, 3, "", &inside, 0},        {1, 4, "", &inCheck3, 0},
      {1, -1, "", &inside, 1},      {2, 4, "", nullptr, 1},        {2, 5, "", nullptr, 0},
      {3, 77, "", nullptr, 1},      {3, 78, "", nullptr, 0},       {4, 2, "", nullptr, 1},
      {4, 3, "", nullptr, 0},       {5, 0, "FlagB", nullptr, 1},   {5, 0, "FlagA", nullptr, 0},
      {5, 0, "NoSuch", nullptr, 0}, {6, 0, "", nullptr, 1},        {10, 1, "", &inside, 0},
      {11, 0, "", &inside, 0},      {12, 88, "", nullptr, 1},      {12, 89, "", nullptr, 0},
      {13, 5, "", nullptr, 1},      {13, 4, "", nullptr, 0},       {14, 0, "", nullptr, 0},
      {15, 0, "FlagB", nullptr, 1}, {16, 0, "FlagB", nullptr, 0},  {16, 0, "FlagA", nullptr, 1},
      {17, 0, "FlagB", &inside, 1}, {17, 0, "FlagB", &outside, 0}, {17, 0, "FlagA", &inside, 0},
      {18, 0, "FlagA", &inside, 1}, {18, 0, "FlagA", &outside, 0}, {18, 0, "FlagB", &inside, 0},
      {19, 0, "", &inside, 0},      {-1, 0, "", &inside, 0},
  };
  for (const auto& k : cases) {
    c.kind = k.kind;
    c.value = k.value;
    // The same condition is reused in each round. strncpy fills the rest of its range with zeros,
    // so nothing of an earlier variable name remains when the next text is shorter.
    std::strncpy(c.text, k.text, sizeof c.text - 1);
    EXPECT_EQ(Events().EvaluateCondition(c, k.at), k.result) << "kind " << k.kind << " value " << k.value;
  }
  world_.partyDown = true;
  c.kind = 14;
  EXPECT_EQ(Events().EvaluateCondition(c, nullptr), 1);
  // Without an enemy scene manager the scene queries never hold.
  SetStageEventHooks({});
  for (std::int32_t kind : {2, 3, 4, 12, 13, 14}) {
    c.kind = kind;
    c.value = 0;
    // Kind 2 still holds because a missing defeat count reads as 0, which reaches the wanted 0.
    // The other kinds need a scene or a party to say yes.
    EXPECT_EQ(Events().EvaluateCondition(c, nullptr), kind == 2 ? 1 : 0) << kind;
  }
}

TEST_F(StageEvents, EndKindsEndWhenTheirWorldDoes) {
  Build({Event("AreaCheck2", 1000, 0)});
  world_.defeatCounter = 3;
  world_.clearedKeys = {77};
  world_.clearedGroups = {2};
  world_.liveKeys = {88};
  world_.liveGroups = {5};
  const Vec4 inCheck(1000, 0, 0, 1), away(0, 0, 0, 1);
  // Each kind appears with a case that ends and one that does not where it can end at all. Kind 2
  // compares against the count of 3, so 3 ends and 4 does not.
  const struct {
    std::int32_t kind, value;
    const char* text;
    const Vec4* at;
    bool ends;
  } cases[] = {
      {1, 2, "", &inCheck, true},      {1, 2, "", &away, false},       {2, 3, "", nullptr, true},
      {2, 4, "", nullptr, false},      {3, 77, "", nullptr, true},     {3, 7, "", nullptr, false},
      {4, 2, "", nullptr, true},       {4, 1, "", nullptr, false},     {5, 0, "FlagB", nullptr, true},
      {6, 0, "FlagA", nullptr, false}, {7, 0, "FlagA", nullptr, true}, {7, 0, "FlagB", nullptr, false},
      {8, 88, "", nullptr, true},      {8, 1, "", nullptr, false},     {9, 5, "", nullptr, true},
      {9, 6, "", nullptr, false},      {10, 0, "", nullptr, false},    {-1, 0, "", nullptr, false},
  };
  for (const auto& k : cases) {
    StageEventEnd end{};
    end.kind = k.kind;
    end.value = k.value;
    std::strncpy(end.text, k.text, sizeof end.text - 1);
    EXPECT_EQ(Events().EvaluateEnd(end, k.at), k.ends) << "kind " << k.kind << " value " << k.value;
  }
  // Kind 0 counts frame steps up to value seconds.
  StageEventEnd timer{};
  timer.kind = 0;
  timer.value = 3;
  // With 60 frames a second this is 180: the loop takes 179 answers that must be false, and the
  // 180th call ends it.
  const int frames = static_cast<int>(3 * GetTargetFpsF());
  for (int i = 1; i < frames; ++i) ASSERT_FALSE(Events().EvaluateEnd(timer, nullptr)) << i;
  EXPECT_TRUE(Events().EvaluateEnd(timer, nullptr));
}

// Adds scripted keys to the fixture. The scripted input is a member, so it is in place before
// SetUp starts the input and goes away only after TearDown has shut it down.
class StageEventsWithInput : public StageEvents {
 protected:
  void SetUp() override {
    StageEvents::SetUp();
    // The pointer view is replaced before the mouse starts. TearDown takes it back while the view
    // member still exists.
    OverridePointerView(&view_);
    InputInit();
    MouseInit();
  }
  void TearDown() override {
    InputShutdown();
    OverridePointerView(nullptr);
    StageEvents::TearDown();
  }
  const PointerView view_{};
  ScopedScriptedInput in_;
};

// A button condition waits inside its area with the prompt raised; a press
// of a button of its mask triggers the event.
TEST_F(StageEventsWithInput, ButtonConditionsPromptThenTrigger) {
  // The 0 is the condition's value and kButtonUp its button mask. The prompt shows that the area
  // part holds and the button part is still open.
  Build({Event("AreaMenu", 0, 0, {Action("AppearOut", {}, Cond(7, 0, kButtonUp))})});
  CEvent* menu = Events().GetEvent(0);
  PollFrameInput(1.0f);
  Frames(1);
  EXPECT_TRUE(menu->IsPrompting());
  EXPECT_EQ(menu->GetPromptType(), kEventAreaMenu);
  EXPECT_FALSE(TestEventFlag(kEventFlagMenu));
  Place(0, 500, 0);
  Frames(1);
  EXPECT_FALSE(menu->IsPrompting()) << "outside the area nothing waits";
  Place(0, 0, 0);
  in_->SetKey(kKeyUp, true);
  // A key set on the script becomes a button press only when the frame's input is polled, so the
  // poll comes before the events are updated.
  PollFrameInput(1.0f);
  Frames(1);
  EXPECT_TRUE(TestEventFlag(kEventFlagMenu));
  EXPECT_EQ(Events().GetSlot(kEventSlotMenu), menu);
  // Kind 9 needs no area; kind 8 any check area of its number.
  StageEventCondition c = menu->GetConditionA();
  c.kind = 9;
  c.value2 = kButtonUp;
  const Vec4 far(5000, 0, 0, 1);
  EXPECT_EQ(Events().EvaluateCondition(c, &far), 1) << "the button is still down this frame";
  c.value2 = kButtonDown;
  // The answer -1 means that everything but the button holds, which is the state in which an event
  // raises its prompt.
  EXPECT_EQ(Events().EvaluateCondition(c, &far), -1);
  c.kind = 8;
  // This stage has no check area, so the answer is 0 and not -1: without the area the condition
  // does not even wait for the button.
  EXPECT_EQ(Events().EvaluateCondition(c, &far), 0);
}

TEST_F(StageEvents, TriggeredEventsEnterInTypeOrder) {
  // Status 3 is not marked from the start: the state area's marker comes
  // with its enter handler, after the effect spot's effect.
  Build({Event("AreaState", 21, 0, {Action("StateChange", {3}, Cond(6))}),
         Event("AreaItem", 13, 0, {Action("ItemOut", {2}, Cond(6))}),
         Event("AreaTutorial", 12, 0, {Action("TutorialOut", {0}, Cond(6))}),
         Event("Effect", 7, 0, {Action("EffectOut", {0, 0})})});
  EXPECT_TRUE(world_.spawnedAt.empty());
  Frames(1);
  // Four events enter but only the spot and the state area spawn an effect. The item and the
  // tutorial show that they were entered by their own state and flag.
  ASSERT_EQ(world_.spawnedAt.size(), 2u);
  EXPECT_EQ(world_.spawnedAt[0].x, 7);
  EXPECT_EQ(world_.spawnedAt[1].x, 21);
  EXPECT_TRUE(Events().GetEvent(3)->IsActive());
  EXPECT_TRUE(Events().GetEvent(1)->IsActive());
  EXPECT_TRUE(TestEventFlag(kEventFlagTutorial));
  EXPECT_EQ(Events().GetSlot(kEventSlotTutorial), Events().GetEvent(2));
  EXPECT_TRUE(TestEventFlag(kEventFlagState));
  EXPECT_EQ(Events().GetSlot(kEventSlotState), Events().GetEvent(0));
  EXPECT_EQ(world_.statuses, std::vector<NameKey>{NameHash("ATKDOWN")});
}

TEST_F(StageEvents, EnterHandlersByType) {
  // A flag or slot of -1 marks a type that raises neither, and those checks are skipped. Active
  // and done differ by type: a tutorial keeps running, while an adventure is done once it was
  // entered.
  const struct {
    const char* type;
    EventActionSource action;
    int flag, slot;
    bool active, done;
  } cases[] = {
      {"AreaTutorial", Action("TutorialOut", {1}, Cond(0)), kEventFlagTutorial, kEventSlotTutorial, true, false},
      {"AreaAdv", Action("AppearOut", {}, Cond(0)), kEventFlagAdventure, kEventSlotAdventure, false, true},
      {"AreaDock", Action("AppearOut", {}, Cond(0)), kEventFlagAdventure, kEventSlotAdventure, false, true},
      {"AreaWarp", Action("WarpOut", {1}, Cond(0)), kEventFlagWarp, kEventSlotWarp, false, false},
      {"AreaFloor", Action("WarpFloor", {1, 1}, Cond(0)), kEventFlagFloor, kEventSlotFloor, false, false},
      {"AreaMenu", Action("WarpMenu", {1}, Cond(0)), kEventFlagMenu, kEventSlotMenu, false, false},
      {"AreaState", Action("StateChange", {0}, Cond(0)), kEventFlagState, kEventSlotState, false, false},
      {"AreaTalk", Action("AppearOut", {}, Cond(0)), -1, -1, false, true},
      {"AreaItem", Action("ItemOut", {0}, Cond(0)), -1, -1, true, false},
      {"AreaGoal", Action("AppearOut", {}, Cond(0)), -1, -1, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Events().Release();
    Events().Reset();
    Build({Event(c.type, 0, 0, {c.action})});
    CEvent* e = Events().GetEvent(0);
    // The first frame is spent outside. It shows that nothing starts without the player, and the
    // menu needs it because its latch is armed by a frame outside the area.
    Place(0, 500, 0);
    Frames(1);
    EXPECT_FALSE(e->IsActive() || e->IsDone());
    Place(0, 0, 0);
    Frames(1);
    if (c.flag >= 0) {
      EXPECT_TRUE(TestEventFlag(c.flag));
      EXPECT_EQ(Events().GetSlot(c.slot), e);
    }
    EXPECT_EQ(e->IsActive(), c.active);
    EXPECT_EQ(e->IsDone(), c.done);
  }
  // A running tutorial holds every other event.
  Events().Release();
  Events().Reset();
  Build({Event("AreaTutorial", 0, 0, {Action("TutorialOut", {1}, Cond(6))}),
         Event("Effect", 500, 0, {Action("EffectOut", {0, 0})})});
  Frames(1);
  EXPECT_TRUE(Events().GetEvent(1)->IsActive()) << "both entered in the same frame";
  Events().Release();
  Events().Reset();
  // The flag is raised by hand with no tutorial in the stage, so the flag alone must be what holds
  // the effect spot back.
  SetEventFlag(kEventFlagTutorial);
  Build({Event("Effect", 500, 0, {Action("EffectOut", {0, 0})})});
  Frames(3);
  EXPECT_FALSE(Events().GetEvent(0)->IsActive());
  ClearEventFlag(kEventFlagTutorial);
  Frames(1);
  EXPECT_TRUE(Events().GetEvent(0)->IsActive());
}

TEST_F(StageEvents, HandlersThatWaitForTheirWorld) {
  // An adventure already seen and a talk while an enemy holds the talk do
  // not start; an escape area sends its scene away once nobody stands in the
  // scene's area.
  SetGameVar("Seen", 1);
  world_.talkWord = 1;
  world_.escapeBelowX = 100.0f;
  // The text names the variable that marks the adventure as seen. While Seen is 1 the area's
  // condition holds but the adventure does not start.
  Build({Event("AreaAdv", 0, 0, {Action("AdvEvent", {}, Cond(0), "Seen")}),
         Event("AreaTalk", 0, 0, {Action("AppearOut", {}, Cond(0))}),
         Event("AreaEscape", 0, 0, {Action("EscapeOut", {3}, Cond(6))})});
  Frames(2);
  EXPECT_FALSE(TestEventFlag(kEventFlagAdventure));
  EXPECT_FALSE(Events().GetEvent(0)->IsDone());
  EXPECT_FALSE(Events().GetEvent(1)->IsDone());
  EXPECT_TRUE(world_.sentAway.empty());
  world_.talkWord = 0;
  // At x 150 the leader is past the talk area's reach of 100 and no longer below the escape
  // scene's 100. One step therefore leaves the talk and frees scene 3 to be sent away.
  Place(0, 150, 0);
  Frames(1);
  EXPECT_FALSE(Events().GetEvent(1)->IsDone()) << "the talk area is left behind";
  EXPECT_EQ(world_.sentAway, std::vector<std::int32_t>{3});
  // With the variable back at 0 and the talk word at 0 since before, returning to the origin
  // starts both events in one frame.
  SetGameVar("Seen", 0);
  Place(0, 0, 0);
  Frames(1);
  EXPECT_TRUE(Events().GetEvent(0)->IsDone());
  EXPECT_TRUE(Events().GetEvent(1)->IsDone());
  EXPECT_EQ(Events().GetSlot(kEventSlotAdventure), Events().GetEvent(0));
}

TEST_F(StageEvents, EffectSpotsAndMarkersKeepToTheirHandleRanges) {
  std::vector<StageEventSource> spots;
  // The ninth spot is one more than the handle range holds, and the tenth asks for effect 4, which
  // shows nothing.
  for (int i = 0; i < 9; ++i) spots.push_back(Event("Effect", static_cast<float>(i), 0, {Action("EffectOut", {0, 0})}));
  spots.push_back(Event("Effect", 50, 0, {Action("AppearOut", {}, Cond(6)), Action("EffectOut", {4, 0})}));
  Build(spots);
  Frames(1);
  EXPECT_EQ(world_.spawnedAt.size(), 8u) << "eight effect spots at most";
  for (int slot = 110; slot <= 117; ++slot) EXPECT_NE(Events().GetEffectHandle(slot), -1) << slot;
  EXPECT_EQ(Events().GetEffectHandle(109), -1);
  EXPECT_EQ(Events().GetEffectHandle(118), -1);
  EXPECT_TRUE(Events().GetEvent(8)->IsActive()) << "the spot without a handle still runs";
  EXPECT_EQ(Events().GetEvent(8)->GetEffectSlot(), -1);
  EXPECT_FALSE(Events().GetEvent(9)->IsActive()) << "a spot without an effect shows nothing";
  // The spots have used up 110 to 117, so none is free. The two spare kinds start at 100 and 118,
  // on either side of that range, and are not affected.
  EXPECT_EQ(Events().EventEffectSlot(kEventEffectSpot), -1);
  EXPECT_EQ(Events().EventEffectSlot(kEventEffectSpare), 100);
  EXPECT_EQ(Events().EventEffectSlot(kEventEffectSpare2), 118);
  EXPECT_EQ(Events().EventEffectSlot(kEventEffectNone), -1);
  EXPECT_EQ(Events().EventEffectSlot(3), -1);
  Events().Release();
  // Release stops the eight effects that got a handle. The ninth spot has none, so nothing is
  // stopped for it.
  EXPECT_EQ(world_.stopped.size(), 8u);

  // State markers: statuses 0, 1, 2, 4, 6 and 8 are marked from the start,
  // at most a hundred of them; a status past the table is never applied.
  world_.spawnedAt.clear();
  Events().Reset();
  std::vector<StageEventSource> states;
  // The areas lie at z 5000, far from the leader at the origin, so none of them is entered and
  // every effect counted below is a marker spawned by Build.
  for (int i = 0; i < 101; ++i)
    states.push_back(Event("AreaState", static_cast<float>(i), 5000, {Action("StateChange", {0}, Cond(0))}));
  states.push_back(Event("AreaState", 0, 9000, {Action("StateChange", {3}, Cond(0))}));
  Build(states);
  EXPECT_EQ(world_.spawnedAt.size(), 100u);
  EXPECT_EQ(Events().EventEffectSlot(kEventEffectMarker), -1);
  EXPECT_EQ(Events().GetEvent(100)->GetEffectSlot(), -1);
  // The markers' handles are all taken at this point, yet entering the area still applies its
  // status: the status does not depend on getting an effect.
  Place(0, 0, 9000);
  Frames(1);
  EXPECT_EQ(world_.statuses, std::vector<NameKey>{NameHash("ATKDOWN")});
  // Only ten statuses exist: an index past them applies nothing.
  for (const int status : {10, 99, -1}) {
    Events().Release();
    Events().Reset();
    Build({Event("AreaState", 0, 9000, {Action("StateChange", {status}, Cond(0))})});
    Frames(1);
    EXPECT_FALSE(TestEventFlag(kEventFlagState)) << status;
  }
  EXPECT_EQ(world_.statuses.size(), 1u);
}

TEST_F(StageEvents, MarkersWaitForTheirSecondCondition) {
  // The two areas differ in their flag and in x. FlagA is 0 and FlagB is 1, so a single effect at
  // x 1 proves that the second area alone is marked.
  Build({Event("AreaState", 0, 0,
               {Action("AppearOut2", {0}, Cond(5, 0, 0, "FlagA")), Action("StateChange", {1}, Cond(0))}),
         Event("AreaState", 1, 0,
               {Action("AppearOut2", {0}, Cond(5, 0, 0, "FlagB")), Action("StateChange", {1}, Cond(0))})});
  ASSERT_EQ(world_.spawnedAt.size(), 1u);
  EXPECT_EQ(world_.spawnedAt[0].x, 1);
}

// Online two players stand in one area: it is entered once.
TEST_F(StageEvents, TwoPlayersInOneAreaEnterItOnce) {
  SetOnlineFlag(true);
  // Slot 2 stays empty between two present members, so the search has to go on past a missing one.
  // The leader is moved away and cannot be the one who triggers the event.
  world_.present[1] = world_.present[3] = true;
  Place(1, 10, 0);
  Place(3, 20, 0);
  Place(0, 5000, 0);
  Build({Event("Effect", 0, 0, {Action("AppearOut", {}, Cond(0)), Action("EffectOut", {0, 0})})});
  Frames(3);
  EXPECT_EQ(world_.spawnedAt.size(), 1u);
  EXPECT_TRUE(Events().GetEvent(0)->IsActive());
  SetOnlineFlag(false);
  Events().Release();
  Events().Reset();
  world_.spawnedAt.clear();
  Build({Event("Effect", 0, 0, {Action("AppearOut", {}, Cond(0)), Action("EffectOut", {0, 0})})});
  Frames(1);
  // The other members still stand in the area, so the change of the online flag is the one thing
  // that keeps the event from starting.
  EXPECT_TRUE(world_.spawnedAt.empty()) << "offline only the leader counts";
}

// A three-second end stops the spot at the 180th frame after it was entered,
// with one player or several; then it is lit again.
TEST_F(StageEvents, TimedEndsStopTheirEventOncePerFrame) {
  const int frames = static_cast<int>(3 * GetTargetFpsF());
  for (const int players : {1, 3}) {
    SCOPED_TRACE(players);
    Events().Release();
    Events().Reset();
    world_.stopped.clear();
    world_.spawnedAt.clear();
    // If the end were counted once for each player, three players would use up the 180 frames in
    // 60. The check one frame before the end would then find a stopped effect.
    SetOnlineFlag(players > 1);
    for (int i = 0; i < 4; ++i) world_.present[i] = i < players;
    Build({Event("Effect", 0, 0, {EndOut(0, 3), Action("EffectOut", {0, 0})})});
    Frames(1);
    ASSERT_EQ(world_.spawnedAt.size(), 1u);
    // The frame that enters the event does not count towards its end. After 179 more it must still
    // run, and the next one stops it.
    Frames(frames - 1);
    EXPECT_TRUE(world_.stopped.empty());
    Frames(1);
    EXPECT_EQ(world_.stopped.size(), 1u);
    EXPECT_EQ(world_.spawnedAt.size(), 2u) << "lit again in the same frame";
  }
}

// The menu opens once per visit: its end closes it, and it opens again only
// after the player has left its area.
TEST_F(StageEvents, MenuAndStateLatchesWaitForThePlayerToLeave) {
  // The areas lie 1000 apart and each reaches 100, so x 500 is outside both and serves as the
  // place to leave either of them.
  Build({Event("AreaMenu", 0, 0, {EndOut(5, 0, "EndNow"), Action("WarpMenu", {1}, Cond(0))}),
         Event("AreaState", 1000, 0, {Action("StateChange", {2}, Cond(0))})});
  Frames(1);
  EXPECT_FALSE(TestEventFlag(kEventFlagMenu)) << "the latch is armed only by a frame outside";
  Place(0, 500, 0);
  Frames(1);
  Place(0, 0, 0);
  Frames(1);
  EXPECT_TRUE(TestEventFlag(kEventFlagMenu));
  EXPECT_EQ(world_.padResets, 1);
  SetGameVar("EndNow", 1);
  Frames(1);
  EXPECT_FALSE(TestEventFlag(kEventFlagMenu));
  EXPECT_EQ(world_.unfreezes, 1);
  // The end no longer holds from here on, so during the next three frames the latch alone keeps
  // the menu closed.
  SetGameVar("EndNow", 0);
  Frames(3);
  EXPECT_FALSE(TestEventFlag(kEventFlagMenu)) << "still standing in it";
  Place(0, 500, 0);
  Frames(1);
  Place(0, 0, 0);
  Frames(1);
  EXPECT_TRUE(TestEventFlag(kEventFlagMenu));
  // The pad is reset once for each opening, so the count reaches 2 with the second visit. It did
  // not move during the frames spent standing in the closed menu.
  EXPECT_EQ(world_.padResets, 2);

  Place(0, 1000, 0);
  // Three frames in the area apply the status once. The latch is set on entry and holds until a
  // frame finds the leader outside.
  Frames(3);
  EXPECT_EQ(world_.statuses.size(), 1u);
  EXPECT_TRUE(TestEventFlag(kEventFlagState));
  Place(0, 500, 0);
  Frames(1);
  EXPECT_FALSE(TestEventFlag(kEventFlagState));
  EXPECT_FALSE(Events().IsStateLatched());
  Place(0, 1000, 0);
  Frames(1);
  EXPECT_EQ(world_.statuses.size(), 2u);
}

TEST_F(StageEvents, MissionAreasWaitForTheScenes) {
  Build({Event("AreaMission", 0, 0, {Action("MissionOut", {1, 2, 3}, Cond(0))})});
  world_.allCleared = false;
  Frames(1);
  EXPECT_TRUE(Events().AreScenesPending());
  EXPECT_TRUE(Events().IsMissionArmed());
  world_.allCleared = true;
  Frames(1);
  EXPECT_FALSE(Events().IsMissionArmed());
  // Clearing the scenes disarmed the mission while the player stood in its area. A frame outside
  // arms it again for the next visit.
  Place(0, 500, 0);
  Frames(1);
  EXPECT_TRUE(Events().IsMissionArmed());
}

TEST_F(StageEvents, StartPointsAndEventPlacesByTypeAndNumber) {
  StageEventSource a = Event("Start1", 10, 20), b = Event("Start2", 30, 40);
  b.rotation[1] = 90;
  Build({Event("AreaCheck", 0, 0), a, b, Event("AreaCheck2", 5, 0), Event("AreaCheck2", 6, 0)});
  Vec4 p, r;
  ASSERT_TRUE(Events().FindStartTransform(&p, &r));
  // Start number 1 applies until another is set, so the first lookup finds Start1 although an
  // unrelated event comes before it in the list.
  EXPECT_EQ(p.x, 10);
  Events().SetStartNumber(2);
  ASSERT_TRUE(Events().FindStartTransform(&p, &r));
  EXPECT_EQ(p.z, 40);
  // Sources give rotations in degrees and the lookup returns radians, so 90 comes back as pi / 2.
  EXPECT_NEAR(r.y, 3.14159265f / 2, 1e-5f);
  Events().SetStartNumber(3);
  EXPECT_FALSE(Events().FindStartTransform(&p, nullptr));
  // Either output may be null. With both null the call just tells whether such an event exists,
  // and the number -1 accepts any of its type.
  EXPECT_TRUE(Events().FindEventTransform(nullptr, nullptr, kEventAreaCheck, -1));
  Vec4 areas[CEventCtrl::kAreaListMax][4];
  // The number 2 selects the two AreaCheck2 events, while -1 takes AreaCheck as well and gives 3.
  // Start points are not counted.
  EXPECT_EQ(Events().CollectEventAreas(areas, kEventAreaCheck, 2), 2);
  EXPECT_EQ(Events().CollectEventAreas(areas, kEventAreaCheck, -1), 3);
  EXPECT_EQ(Events().CollectEventAreas(areas, kEventAreaGoal, -1), 0);
}

// ---- the quest objective ----

TEST_F(StageEvents, DefeatTargetsReachTheGoalWhenEachIsAtItsCount) {
  BindQuest(1, {{"en01", 2}, {"en02", 1}});
  Build({});
  Events().AddDefeat(static_cast<std::int32_t>(NameHash("en01")));
  Events().AddDefeat(static_cast<std::int32_t>(NameHash("en01")));
  Frames(1);
  EXPECT_FALSE(Goal());
  // The first target has its 2 defeats, so the display is pointed at index 1, the one still short.
  // The progress adds up all targets: 2 done of 2 + 1 = 3.
  EXPECT_EQ(world_.goalTargets.back(), 1);
  std::int32_t type = 0, done = 0, required = 0;
  Events().GetGoalProgress(&type, &done, &required);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(done, 2);
  EXPECT_EQ(required, 3);
  Events().AddDefeat(static_cast<std::int32_t>(NameHash("en02")));
  Frames(1);
  EXPECT_TRUE(Goal());
}

// The count left is handed on and never goes below 0.
TEST_F(StageEvents, CountGoalsReachTheGoalWhenNothingRemains) {
  BindQuest(2, {{"x", 5}});
  Build({});
  const struct {
    std::int32_t done, remaining;
    // A done count of 9 would leave 5 - 9 = -4, which is held at 0. The progress read below is not
    // capped and still reports 9 of 5.
    bool goal;
  } steps[] = {{3, 2, false}, {4, 1, false}, {5, 0, true}, {9, 0, true}};
  for (const auto& step : steps) {
    world_.questDone = step.done;
    Frames(1);
    EXPECT_EQ(world_.remaining.back(), step.remaining) << step.done;
    EXPECT_EQ(Goal(), step.goal) << step.done;
  }
  std::int32_t type = 0, done = 0, required = 0;
  Events().GetGoalProgress(&type, &done, &required);
  EXPECT_EQ(done, 9);
  EXPECT_EQ(required, 5);
}

TEST_F(StageEvents, CounterGoalsCountByIndex) {
  // The extras are counter indices here: 3 wanted from counter 0 and 4 from counter 1. The third
  // target's index is -1, so its 9 is left out of the goal.
  BindQuest(3, {{"a", 3}, {"b", 4}, {"c", 9}}, {0, 1, -1});
  Build({});
  for (int i = 0; i < 3; ++i) Events().AddIndexCounter(0);
  for (int i = 0; i < 3; ++i) Events().AddIndexCounter(1);
  // Counting at an index outside the table changes nothing, and reading one back gives 0.
  Events().AddIndexCounter(5);
  Events().AddIndexCounter(-1);
  EXPECT_EQ(Events().GetIndexCounter(5), 0);
  Frames(1);
  EXPECT_FALSE(Goal());
  EXPECT_EQ(world_.gaugeFills, 1) << "counter 1 stands at 3, short of its 4";
  Events().AddIndexCounter(1);
  Frames(1);
  EXPECT_TRUE(Goal()) << "the target without an index is not counted";
}

TEST_F(StageEvents, ReachGoalsWaitForTheLeaderInTheGoalArea) {
  BindQuest(4, {});
  // A size of 300 reaches 150 each way. The leader starts inside the second area, and the later
  // point is 100 off the first area's centre on both axes, which is well inside.
  Build({Event("AreaGoal", 0, -1200, {}, 300), Event("AreaGoal", 0, 0, {}, 300)});
  Frames(1);
  EXPECT_FALSE(Goal()) << "only the first goal area counts";
  Place(0, 100, -1100);
  Frames(1);
  EXPECT_TRUE(Goal());
}

TEST_F(StageEvents, FlagHitAndGroupGoals) {
  BindQuest(5, {{"en01", 1}, {"en02", 1}});
  Build({});
  // This goal looks at a mark kept for each name and not at a count, so both names must be marked
  // and one call for each is enough.
  Events().MarkDefeatFlag(static_cast<std::int32_t>(NameHash("en01")));
  Frames(1);
  EXPECT_FALSE(Goal());
  Events().MarkDefeatFlag(static_cast<std::int32_t>(NameHash("en02")));
  Frames(1);
  EXPECT_TRUE(Goal());

  // The goal flag stays up once it is raised. Without clearing it the first check of the next part
  // would see the old success.
  ClearEventFlag(kEventFlagGoal);
  BindQuest(6, {{"hits", 20}});
  world_.hitCount = 19;
  Frames(1);
  EXPECT_FALSE(Goal());
  world_.hitCount = 20;
  Frames(1);
  EXPECT_TRUE(Goal());

  ClearEventFlag(kEventFlagGoal);
  // For this goal the count field holds a group number, so the targets are groups 2 and 4 and both
  // must be cleared. The shared name plays no part.
  BindQuest(9, {{"g", 2}, {"g", 4}});
  world_.clearedGroups = {2};
  Frames(1);
  EXPECT_FALSE(Goal());
  world_.clearedGroups = {2, 4};
  Frames(1);
  EXPECT_TRUE(Goal());
}

TEST_F(StageEvents, AllAtOnceGoalsRunAgainstTheirTimer) {
  const std::int32_t a = static_cast<std::int32_t>(NameHash("en01")), b = static_cast<std::int32_t>(NameHash("en02"));
  for (const int second : {89, 90}) {
    SCOPED_TRACE(second);
    Events().Release();
    Events().Reset();
    BindQuest(7, {{"en01", 1}, {"en02", 1}});
    Build({});
    // No timer runs before the first defeat, so these frames neither win nor lose the quest.
    Frames(2);
    EXPECT_FALSE(Goal() || Lost());
    Events().AddDefeat(a);
    Frames(1);  // the timer starts at 0
    // For 89 the loop brings the timer from 0 to 88, and the frame that sees the second defeat
    // makes it 89, still under the limit. One more turn reaches 90, and the quest is lost although
    // both targets are down.
    for (int i = 1; i < second; ++i) Frames(1);
    Events().AddDefeat(b);
    Frames(1);
    EXPECT_EQ(Goal(), second < 90);
    EXPECT_EQ(Lost(), second >= 90);
  }
}

TEST_F(StageEvents, OtherGoalsWaitForEveryEnemySceneDone) {
  BindQuest(0, {});
  Build({});
  Frames(1);
  EXPECT_FALSE(Goal()) << "a stage without scenes";
  // Having scenes is not enough while an enemy lives. The goal comes with the frame in which
  // scenes exist, none is alive and all of them are done.
  world_.hasScenes = true;
  world_.anyAlive = true;
  Frames(1);
  EXPECT_FALSE(Goal());
  world_.anyAlive = false;
  Frames(1);
  EXPECT_TRUE(Goal());
  EXPECT_EQ(world_.remaining.back(), 0);
  // A lost quest stays won once the goal was reached first.
  BindQuest(7, {{"en01", 1}});
  Events().AddDefeat(static_cast<std::int32_t>(NameHash("en01")));
  // This runs past the limit of 90, but the goal flag from the part above was not cleared, so the
  // loss is not recorded.
  Frames(100);
  EXPECT_FALSE(Lost());
}

// ---- counters and sync records ----

TEST_F(StageEvents, DefeatCountsKeepSixtyFourNamesAndStopAtTheirMaximum) {
  // The names run from 1000 to 1064, so 1063 is the 64th and last to get a place.
  for (int i = 0; i < 65; ++i) Events().AddDefeat(1000 + i);
  EXPECT_EQ(Events().GetDefeatCount(1000), 1);
  EXPECT_EQ(Events().GetDefeatCount(1063), 1);
  EXPECT_EQ(Events().GetDefeatCount(1064), 0) << "the 65th name is not counted";
  Events().MarkDefeatFlag(1064);
  // Marks use the same places as the counts. The name that got none stays unmarked, while 1003 can
  // be marked.
  EXPECT_EQ(Events().GetDefeatFlag(1064), 0);
  Events().MarkDefeatFlag(1003);
  EXPECT_EQ(Events().GetDefeatFlag(1003), 1);
  // The loop goes on past the maximum to show that the counter stops there and does not wrap or
  // start again.
  for (int i = 0; i < 100010; ++i) Events().AddDefeat(1000);
  EXPECT_EQ(Events().GetDefeatCount(1000), CEventCtrl::kCounterMax);
  for (int i = 0; i < 100010; ++i) Events().AddIndexCounter(2);
  EXPECT_EQ(Events().GetIndexCounter(2), CEventCtrl::kCounterMax);
}

TEST_F(StageEvents, SyncRecordsTakeTheLastEmptyRecord) {
  RegisterSyncRecord(11);
  EventSyncRecord r{};
  // Records are taken from the end, so the first key lands in index 4, the last of the five. Index
  // 3 is still empty and shows the key -1.
  ASSERT_TRUE(ReadLocalSyncRecord(&r, 4));
  EXPECT_EQ(r.key, 11);
  EXPECT_EQ(r.floats[7], 100000000.0f);
  RegisterSyncRecord(11);
  ASSERT_TRUE(ReadLocalSyncRecord(&r, 3));
  EXPECT_EQ(r.key, -1) << "a key already registered takes no second record";
  for (int key = 12; key < 20; ++key) RegisterSyncRecord(key);
  for (int i = 0; i < kEventSyncRecords; ++i) {
    ASSERT_TRUE(ReadLocalSyncRecord(&r, i));
    // Key 11 sits in record 4 and the keys 12 to 15 fill 3 down to 0. By then no record is empty,
    // so 16 to 19 are dropped.
    EXPECT_EQ(r.key, 15 - i) << i;
  }
  EventSyncRecord mine{};
  mine.key = 13;
  mine.words[0] = 42;
  // The record is found by its key and not by an index: 13 was put in 15 - 13 = 2, where the next
  // read finds the new word.
  StoreSyncRecord(mine, 13);
  ASSERT_TRUE(ReadLocalSyncRecord(&r, 2));
  EXPECT_EQ(r.words[0], 42);
  EXPECT_FALSE(ReadLocalSyncRecord(&r, 5));
  WriteReceivedSyncRecord(mine, 1);
  // Received records are written by index, and 9 is past the last one, so this write is ignored.
  // They are read back by key.
  WriteReceivedSyncRecord(mine, 9);
  EventSyncRecord got{};
  ASSERT_TRUE(ReadReceivedSyncRecord(&got, 13));
  EXPECT_EQ(got.words[0], 42);
  EXPECT_FALSE(ReadReceivedSyncRecord(&got, 14));
  ResetSyncRecords();
  EXPECT_FALSE(ReadReceivedSyncRecord(&got, 13));
}

// The phases and the exchange see the running tutorial, the defeat counts
// and the sync records through the queries the event manager fills.
TEST_F(StageEvents, ThePhasesAndTheExchangeReadTheEventManager) {
  RegisterEventQueries();
  Build({Event("AreaTutorial", 0, 0, {Action("TutorialOut", {0}, Cond(6))})});
  EXPECT_FALSE(StageEventRunning());
  Frames(1);
  EXPECT_TRUE(StageEventRunning());
  Events().AddDefeat(static_cast<std::int32_t>(NameHash("en01")));
  EXPECT_EQ(StageEventDefeatCount(NameHash("en01")), 1);
  RegisterSyncRecord(21);
  unsigned char bytes[kEventSyncRecordBytes];
  // The exchange sees a record as plain bytes with the key in the first four. Writing the same
  // bytes to the received side and finding key 21 there shows that both directions use one layout.
  StageEventReadLocalSyncRecord(bytes, 4);
  std::int32_t key = 0;
  std::memcpy(&key, bytes, 4);
  EXPECT_EQ(key, 21);
  StageEventWriteReceivedSyncRecord(bytes, 0);
  EventSyncRecord got{};
  EXPECT_TRUE(ReadReceivedSyncRecord(&got, 21));
  // The fixture's TearDown does not touch the queries, so this test clears them itself. Otherwise
  // they would stay registered for the tests that follow.
  SetStageEventQueries({});
}

}  // namespace
