// The stage event data as the writer makes it and the reader takes it: type
// names and numbers, every action's parameters, the condition and end records
// of every kind, and data that is cut short or lies about its sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/name_hash.h"
#include "lib/stage_event_writer.h"
#include "stage/event_ctrl.h"
#include "stage/event_data.h"
#include "support/log_capture.h"

namespace {

using tools::EventActionSource;
using tools::EventConditionSource;
using tools::EventEndSource;
using tools::StageEventSource;

// Source structs are turned into bytes by the tools writer, read back by the stage event reader,
// and the resulting fields compared with expected values. One route parses a single record or
// condition through an EventCursor. The other hands whole data to the shared controller behind
// GetEventCtrl() and asks it for its events. Because that controller outlives a test, the fixture
// clears it before and after. Damaged inputs are made by altering or shortening good bytes, so the
// expected result is what stood before the damage plus an error in the log.
constexpr float kPi = 3.14159265358979f;

// Position, rotation and scale keep the defaults of StageEventSource; a test that needs other
// values sets them on the returned struct.
StageEventSource Event(const std::string& type, std::vector<EventActionSource> actions = {}) {
  StageEventSource e;
  e.type = type;
  e.actions = std::move(actions);
  return e;
}

// A defaulted condition reads back as kind -1, meaning none. The helper has no argument for `end`,
// so an "EndOut" action with a real end has to be filled in by hand.
EventActionSource Action(const std::string& name, std::vector<std::int32_t> ints = {}, EventConditionSource c = {},
                         const std::string& text = "") {
  EventActionSource a;
  a.name = name;
  a.ints = std::move(ints);
  a.condition = c;
  a.text = text;
  return a;
}

// The arguments run value, then value2. The text form puts them the other way round for kind 8:
// "cond=8:16:2" is the same as Cond(8, 2, 16).
EventConditionSource Cond(std::int32_t kind, std::int32_t value = 0, std::int32_t value2 = 0,
                          const std::string& text = "") {
  return EventConditionSource{kind, value, value2, text};
}

// Parses the single record of `data` (after the count) at `floor`.
::testing::AssertionResult ReadOne(const Bytes& data, StageEventRecord* r, std::int32_t floor = 0) {
  // The four count bytes are skipped, so `data` must hold at least those four: size() - 4 is
  // unsigned and would wrap on anything shorter.
  EventCursor c(data.data() + 4, data.size() - 4);
  if (!ReadEventRecord(c, r, floor)) return ::testing::AssertionFailure() << "the record was refused";
  // Leftover bytes mean the reader took too little for some field, which would shift the start of
  // the next record even if this one looks right.
  if (c.Left() != 0) return ::testing::AssertionFailure() << c.Left() << " bytes left after the record";
  return ::testing::AssertionSuccess();
}

// Puts the shared controller into a known state around each test. Tests that go through ReadOne or
// a bare cursor don't touch it.
class EventReader : public ::testing::Test {
 protected:
  void SetUp() override { GetEventCtrl().Reset(); }
  void TearDown() override {
    GetEventCtrl().Release();
    GetEventCtrl().Reset();
  }
  // Clears the controller first, so calls in a loop don't add up and the returned count belongs to
  // this data alone. The name "act_test" in the context is what the tests look for in the log.
  int Read(const Bytes& data, std::int32_t floor = 0) {
    GetEventCtrl().Release();
    GetEventCtrl().Reset();
    GetEventCtrl().ReadEvents(
        StageEventContext{data.data(), static_cast<std::int32_t>(data.size()), nullptr, "act_test"}, floor);
    return GetEventCtrl().GetEventCount();
  }
};

TEST_F(EventReader, TypeNamesMatchAsPrefixesAndCarryTheirNumber) {
  // The number is what follows the matched prefix, or -1 if no number is there. "BossEvent10"
  // matches "BossEvent1" first and leaves "0", hence number 0, while "BossEvent2" is used up whole
  // and gives -1. A type of -1 marks an unknown name, which still yields a record.
  const struct {
    const char* name;
    std::int32_t type, number;
  } cases[] = {
      {"AreaGoal3", kEventAreaGoal, 3},
      {"AreaGoal", kEventAreaGoal, -1},
      {"BossEvent10", kEventBossEvent1, 0},  // the first prefix wins
      {"BossEvent2", kEventBossEvent2, -1},
      {"Start", kEventStart, -1},
      {"Start12", kEventStart, 12},
      {"Effect-4", kEventEffect, -4},
      {"AreaCheckX", kEventAreaCheck, -1},  // a non-digit after the name
      {"AreaMenu", kEventAreaMenu, -1},
      {"Goal", kEventGoal, -1},
      {"Gate", -1, -1},
      {"Area", -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StageEventRecord r;
    ASSERT_TRUE(ReadOne(tools::WriteStageEvents({Event(c.name)}), &r));
    EXPECT_EQ(r.type, c.type);
    EXPECT_EQ(r.number, c.number);
    const bool boss = c.type == kEventBossEvent1 || c.type == kEventBossEvent2;
    // The hash covers the full name, so "BossEvent10" keeps its own hash although its type is that
    // of "BossEvent1". Other types leave it 0.
    EXPECT_EQ(r.nameHash, boss ? static_cast<std::int32_t>(NameHash(c.name)) : 0);
    // With no actions to fill them, condition, end and mission words stay at -1. Zero can't stand
    // for "none", as condition kind 0 and end kind 0 both exist.
    EXPECT_EQ(r.conditionA.kind, -1);
    EXPECT_EQ(r.end.kind, -1);
    EXPECT_EQ(r.missionWords[0], -1);
  }
}

TEST_F(EventReader, RotationsBecomeRadiansWithinOneTurn) {
  // The result lies above -pi and up to pi inclusive, so -180 comes out as +pi. 270 - 360 = -90
  // gives -pi/2, -190 + 360 gives 170 degrees, and 540 - 360 gives pi.
  const struct {
    float degrees, radians;
  } cases[] = {{0, 0}, {270, -kPi / 2}, {-180, kPi}, {180, kPi}, {-190, 170 * kPi / 180}, {540, kPi}, {90, kPi / 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.degrees);
    StageEventSource e = Event("Start");
    e.position[0] = 5;
    e.rotation[1] = c.degrees;
    e.scale[2] = 7;
    StageEventRecord r;
    ASSERT_TRUE(ReadOne(tools::WriteStageEvents({e}), &r));
    EXPECT_NEAR(r.rotation.y, c.radians, 1e-5f);
    EXPECT_EQ(r.position.x, 5);
    // The file has three floats per vector; the reader supplies w, 0 for the position and 1 for
    // the scale.
    EXPECT_EQ(r.position.w, 0);
    EXPECT_EQ(r.scale.z, 7);
    EXPECT_EQ(r.scale.w, 1);
  }
}

// Every action in order in one record, each leaving its mark.
TEST_F(EventReader, EveryActionFillsItsFieldsInOrder) {
  // Longer than the name field on purpose: 19 characters survive, cut at "adv_scene_with_a_lo".
  EventActionSource adv = Action("AdvEvent", {}, Cond(0, 1), "adv_scene_with_a_long_name");
  EventActionSource room = Action("PosRoom", {7, 2}, {}, "room01");
  EventActionSource end;
  end.name = "EndOut";
  end.end = EventEndSource{0, 3, ""};
  const Bytes data = tools::WriteStageEvents(
      {Event("AreaWarp4", {adv, Action("WarpOut", {11}, Cond(6)), Action("WarpFloor", {3, 22}, Cond(9, 0, 0x40)),
                           Action("PosWarp", {1}), room, Action("MissionOut", {100, 200, 300}, Cond(2, 5)),
                           Action("AppearOut", {}, Cond(4, 8)), Action("AppearOut2", {1}, Cond(15, 0, 0, "flagB")), end,
                           Action("EffectOut", {9, -3}), Action("StateChange", {4}, Cond(6)),
                           Action("WarpMenu", {5}, Cond(6)), Action("TutorialOut", {2}, Cond(6)),
                           Action("EscapeOut", {6}, Cond(6)), Action("ItemOut", {12}, Cond(0, 77))})});
  StageEventRecord r;
  // Read at floor 2, which is below the 3 given to "WarpFloor", so that action takes its failing
  // branch here.
  ASSERT_TRUE(ReadOne(data, &r, 2));
  EXPECT_EQ(r.type, kEventAreaWarp);
  EXPECT_STREQ(r.advName, "adv_scene_with_a_lo");
  EXPECT_EQ(std::strlen(r.advName), 19u);
  // "WarpFloor" at floor 2 below its floor 3 sets number and param4 to 0;
  // later actions overwrite param1, "PosRoom" param2 and param3.
  EXPECT_EQ(r.number, 0);
  // "WarpOut" had put 99 here before "WarpFloor" replaced it, so the order of the actions decides
  // the value.
  EXPECT_EQ(r.param[3], 0);
  EXPECT_EQ(r.param[1], -3);  // "EffectOut" sets it last
  EXPECT_EQ(r.param[2], static_cast<std::int32_t>(NameHash("room01")));
  EXPECT_EQ(r.param[0], 12);  // "ItemOut" is the last to set it
  EXPECT_EQ(r.missionWords[0], 100);
  // The second and third integers of "MissionOut" trade places: 100, 200, 300 is stored as 100,
  // 300, 200.
  EXPECT_EQ(r.missionWords[1], 300);
  EXPECT_EQ(r.missionWords[2], 200);
  // Actions other than "AppearOut2" share the one condition A, so each condition read replaces the
  // one before. "ItemOut" comes last with kind 0 and value 77.
  EXPECT_EQ(r.conditionA.kind, 0);  // the last condition A read
  EXPECT_EQ(r.conditionA.value, 77);
  EXPECT_EQ(r.conditionB.kind, 15);
  // Taken from the integer of "AppearOut2", whose condition goes to slot B and so survives the
  // later writes to A.
  EXPECT_EQ(r.conditionB.combine, 1);
  EXPECT_STREQ(r.conditionB.text, "flagB");
  EXPECT_EQ(r.end.kind, 0);
  EXPECT_EQ(r.end.value, 3);
}

TEST_F(EventReader, SingleActionsSetTheirParameters) {
  const struct {
    const char* what;
    EventActionSource action;
    // These names count from 1 and the array from 0, so param4 is checked against param[3]. -1
    // means the action left the parameter alone. "TutorialOut" 0 gives 12 and 3 gives 15, while 4
    // is out of range and sets nothing. "EffectOut" 9 drops its first integer but still stores the
    // second.
    std::int32_t param1, param2, param4;
  } cases[] = {
      {"WarpOut", Action("WarpOut", {11}, Cond(6)), 11, -1, 99},
      {"PosWarp", Action("PosWarp", {1}), 1, -1, -1},
      {"EffectOut 0", Action("EffectOut", {0, -3}), 0, -3, -1},
      {"EffectOut 9", Action("EffectOut", {9, 5}), -1, 5, -1},
      {"TutorialOut 0", Action("TutorialOut", {0}, Cond(6)), 12, -1, -1},
      {"TutorialOut 3", Action("TutorialOut", {3}, Cond(6)), 15, -1, -1},
      {"TutorialOut 4", Action("TutorialOut", {4}, Cond(6)), -1, -1, -1},
      {"StateChange", Action("StateChange", {4}, Cond(6)), 4, -1, -1},
      {"WarpMenu", Action("WarpMenu", {5}, Cond(6)), 5, -1, -1},
      {"EscapeOut", Action("EscapeOut", {6}, Cond(6)), 6, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StageEventRecord r;
    ASSERT_TRUE(ReadOne(tools::WriteStageEvents({Event("AreaCheck", {c.action})}), &r));
    EXPECT_EQ(r.param[0], c.param1);
    EXPECT_EQ(r.param[1], c.param2);
    EXPECT_EQ(r.param[3], c.param4);
  }
}

TEST_F(EventReader, WarpFloorComparesWithTheFloorReadAt) {
  // The comparison is made while reading and its outcome stored: 1 when the floor is at or above
  // the action's 3, otherwise 0. A change of floor therefore needs a new read.
  const struct { std::int32_t at, number; } cases[] = {{2, 0}, {3, 1}, {7, 1}, {-5, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    StageEventRecord r;
    ASSERT_TRUE(
        ReadOne(tools::WriteStageEvents({Event("AreaFloor", {Action("WarpFloor", {3, 8}, Cond(6))})}), &r, c.at));
    EXPECT_EQ(r.number, c.number);
    EXPECT_EQ(r.param[3], c.number);
    // The two integers land crosswise, the compared floor in param[1] and the second one in
    // param[0].
    EXPECT_EQ(r.param[1], 3);
    EXPECT_EQ(r.param[0], 8);
  }
}

TEST_F(EventReader, AnEffectWithAnEffectAndNoConditionAlwaysHolds) {
  // Kind 6 is filled in when the type is "Effect", the first "EffectOut" integer is 0 and no
  // condition was read. The "own condition" case uses kind 0, which must count as a condition; a
  // test for zero instead of -1 would overwrite it.
  const struct {
    const char* what;
    StageEventSource event;
    std::int32_t kind;
  } cases[] = {
      {"effect 0, no condition", Event("Effect", {Action("EffectOut", {0, 0})}), 6},
      {"no effect", Event("Effect", {Action("EffectOut", {1, 0})}), -1},
      {"no action", Event("Effect"), -1},
      {"own condition", Event("Effect", {Action("AppearOut", {}, Cond(0)), Action("EffectOut", {0, 0})}), 0},
      {"not an effect spot", Event("AreaCheck", {Action("EffectOut", {0, 0})}), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StageEventRecord r;
    ASSERT_TRUE(ReadOne(tools::WriteStageEvents({c.event}), &r));
    EXPECT_EQ(r.conditionA.kind, c.kind);
  }
}

TEST_F(EventReader, ConditionKindsReadTheirParameters) {
  const std::string longName = "a_variable_name_longer_than_19";
  // Kinds 3 and 12 turn their name into a hash in `value` and leave `text` empty, while 5 and 15
  // to 18 keep the name, cut to 19 characters. Kind 42 shows that an unknown kind is read as one
  // plain value instead of being refused.
  const struct {
    EventConditionSource source;
    std::int32_t value, value2;
    const char* text;
  } cases[] = {
      {Cond(0, 5), 5, 0, ""},
      {Cond(1, 2), 2, 0, ""},
      {Cond(2, 10), 10, 0, ""},
      {Cond(3, 0, 0, "en01"), static_cast<std::int32_t>(NameHash("en01")), 0, ""},
      {Cond(4, 3), 3, 0, ""},
      {Cond(5, 0, 0, "FlagA"), 0, 0, "FlagA"},
      {Cond(6, 1), 1, 0, ""},
      {Cond(7, 0, 0x20), 0, 0x20, ""},
      {Cond(8, 4, 0x10), 4, 0x10, ""},
      {Cond(9, 0, 0x80), 0, 0x80, ""},
      {Cond(10, 6), 6, 0, ""},
      {Cond(11, 7), 7, 0, ""},
      {Cond(12, 0, 0, "en02"), static_cast<std::int32_t>(NameHash("en02")), 0, ""},
      {Cond(13, 9), 9, 0, ""},
      {Cond(14, 1), 1, 0, ""},
      {Cond(15, 0, 0, longName), 0, 0, "a_variable_name_lon"},
      {Cond(16, 0, 0, "FlagB"), 0, 0, "FlagB"},
      {Cond(17, 0, 0, "FlagC"), 0, 0, "FlagC"},
      {Cond(18, 0, 0, "FlagD"), 0, 0, "FlagD"},
      {Cond(42, 8), 8, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source.kind);
    const Bytes data = tools::WriteEventCondition(c.source);
    // A lone condition has no count in front, so the cursor starts at the first byte, unlike in
    // ReadOne.
    EventCursor cursor(data.data(), data.size());
    StageEventCondition out;
    ASSERT_TRUE(ReadEventCondition(cursor, &out));
    EXPECT_EQ(cursor.Left(), 0u);
    EXPECT_EQ(out.kind, c.source.kind);
    EXPECT_EQ(out.value, c.value);
    EXPECT_EQ(out.value2, c.value2);
    EXPECT_STREQ(out.text, c.text);
    // One byte short is refused.
    EventCursor shortCursor(data.data(), data.size() - 1);
    // `out` still holds the values of the full read, so only the return value says anything here.
    EXPECT_FALSE(ReadEventCondition(shortCursor, &out));
  }
}

TEST_F(EventReader, EndKindsReadTheirParameters) {
  // Kinds 3 and 8 store a name as its hash, 5 to 7 keep it as text, and the rest carry a number.
  const struct {
    EventEndSource source;
    std::int32_t value;
    const char* text;
  } cases[] = {
      {{0, 3, ""}, 3, ""},
      {{1, 2, ""}, 2, ""},
      {{2, 9, ""}, 9, ""},
      {{3, 0, "en01"}, static_cast<std::int32_t>(NameHash("en01")), ""},
      {{4, 1, ""}, 1, ""},
      {{5, 0, "FlagA"}, 0, "FlagA"},
      {{6, 0, "FlagB"}, 0, "FlagB"},
      {{7, 0, "FlagC"}, 0, "FlagC"},
      {{8, 0, "en03"}, static_cast<std::int32_t>(NameHash("en03")), ""},
      {{9, 4, ""}, 4, ""},
      {{12, 6, ""}, 6, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source.kind);
    const Bytes data = tools::WriteEventEnd(c.source);
    EventCursor cursor(data.data(), data.size());
    StageEventEnd out;
    ASSERT_TRUE(ReadEventEnd(cursor, &out));
    EXPECT_EQ(cursor.Left(), 0u);
    EXPECT_EQ(out.kind, c.source.kind);
    EXPECT_EQ(out.value, c.value);
    // The timer is run-time state that starts at zero whatever the kind.
    EXPECT_EQ(out.timer, 0.0f);
    EXPECT_STREQ(out.text, c.text);
  }
}

// A record without actions ends where the next record's name begins.
TEST_F(EventReader, RecordsFollowOneAnotherWithAndWithoutActions) {
  const Bytes data = tools::WriteStageEvents({Event("Start1"), Event("AreaItem2", {Action("ItemOut", {3}, Cond(0))}),
                                              Event("CosBreakPos"), Event("CosBreakPos5"), Event("AreaGoal")});
  ASSERT_EQ(Read(data), 5);
  CEventCtrl& events = GetEventCtrl();
  EXPECT_EQ(events.GetEvent(0)->GetType(), kEventStart);
  EXPECT_EQ(events.GetEvent(0)->GetNumber(), 1);
  EXPECT_FALSE(events.GetEvent(0)->HasConditionA());
  EXPECT_EQ(events.GetEvent(1)->GetType(), kEventAreaItem);
  EXPECT_EQ(events.GetEvent(1)->GetParam(0), 3);
  EXPECT_TRUE(events.GetEvent(1)->HasConditionA());
  EXPECT_EQ(events.GetEvent(4)->GetType(), kEventAreaGoal);
  // Break positions are counted in addition to being events: both "CosBreakPos" records count,
  // with or without a number, and are still among the five.
  EXPECT_EQ(events.GetBreakPosCount(), 2);
}

// Data cut anywhere is read up to the cut and never past it; what was read
// before the cut stays, and the cut is named in the log.
TEST_F(EventReader, DataCutAnywhereKeepsTheEventsBeforeTheCut) {
  EventActionSource end;
  end.name = "EndOut";
  end.end = EventEndSource{5, 0, "FlagA"};
  // The records mix plain names, text conditions, hashed names, an end and bare integers, so that
  // the cuts fall inside each of these.
  const Bytes full = tools::WriteStageEvents(
      {Event("Start"), Event("AreaAdv1", {Action("AdvEvent", {}, Cond(17, 0, 0, "Seen"), "adv01"), end}),
       Event("AreaState", {Action("AppearOut2", {0}, Cond(3, 0, 0, "en01")), Action("StateChange", {2}, Cond(0))}),
       Event("Effect", {Action("EffectOut", {0, 1})})});
  ASSERT_EQ(Read(full), 4);
  // Starts at 4 so that the count itself is whole and still promises four events; data shorter
  // than the count is tried in CountsTheDataCannotHoldAreRefused.
  for (std::size_t cut = 4; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    LogCapture log;
    const Bytes part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
    const int n = Read(part);
    EXPECT_LE(n, 4);
    const std::int32_t types[4] = {kEventStart, kEventAreaAdv, kEventAreaState, kEventEffect};
    for (int i = 0; i < n; ++i) EXPECT_EQ(GetEventCtrl().GetEvent(i)->GetType(), types[i]);
    // A cut just before a record's first action leaves a shorter but sound
    // record; any other cut is said.
    if (n < 4) {
      // Only asked for when events are missing: a cut just before the last record's action still
      // yields all four, and there is nothing to report.
      EXPECT_TRUE(log.Has(LogLevel::Error, {"act_test"}));
    }
  }
}

TEST_F(EventReader, BadNameLengthsStopTheRead) {
  const Bytes good = tools::WriteStageEvents({Event("Start"), Event("AreaGoal")});
  // Four count bytes, one length byte, the five letters of "Start" and nine floats for position,
  // rotation and scale: 4 + 1 + 5 + 36 = 46.
  const std::size_t second = 4 + 1 + 5 + 36;  // the second record's length byte
  // Guards the offset above: 8 is the length of "AreaGoal", so a change of record layout fails
  // here instead of damaging some other byte.
  ASSERT_EQ(good[second], 8);
  // The length is a signed byte, so values from 128 up read as negative. Zero, negatives and 32 or
  // more must all stop the read.
  for (const int length : {0, 32, 127, -1, -128}) {
    SCOPED_TRACE(length);
    Bytes bad = good;
    bad[second] = static_cast<std::uint8_t>(static_cast<std::int8_t>(length));
    LogCapture log;
    EXPECT_EQ(Read(bad), 1);
    EXPECT_TRUE(log.Has(LogLevel::Error, {"act_test", "1"}));
    EXPECT_EQ(GetEventCtrl().GetEvent(0)->GetType(), kEventStart);
  }
  // A bad length inside a condition's name.
  Bytes bad = tools::WriteStageEvents(
      {Event("Start"), Event("AreaCheck", {Action("AppearOut", {}, Cond(5, 0, 0, "V"))})});
  // The data ends with the name's length byte and its one letter "V", so this byte is the length.
  // It now claims 40 characters where one is left, and the whole second record is dropped.
  bad[bad.size() - 2] = 40;
  LogCapture log;
  EXPECT_EQ(Read(bad), 1);
}

TEST_F(EventReader, CountsTheDataCannotHoldAreRefused) {
  const Bytes two = tools::WriteStageEvents({Event("Start"), Event("AreaGoal")});
  // A count above the two records present yields those two and an error, even at the largest
  // integer. A smaller count is obeyed silently, and zero or a negative one gives no events and no
  // error.
  const struct {
    std::int32_t count;
    int events;
    bool logged;
  } cases[] = {{2, 2, false},         {1, 1, false}, {3, 2, true},  {1000000, 2, true},
               {0x7fffffff, 2, true}, {0, 0, false}, {-5, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    Bytes data = two;
    std::memcpy(data.data(), &c.count, 4);
    LogCapture log;
    EXPECT_EQ(Read(data), c.events);
    EXPECT_EQ(log.Has(LogLevel::Error, {"act_test"}), c.logged);
  }
  EXPECT_EQ(Read(Bytes{}), 0);
  // Two bytes are fewer than the count needs.
  EXPECT_EQ(Read(Bytes{1, 0}), 0);
}

TEST(EventWriter, RefusesWhatTheReaderCouldNotTake) {
  EXPECT_THROW(tools::WriteStageEvents({Event("")}), std::runtime_error);
  EXPECT_THROW(tools::WriteStageEvents({Event(std::string(32, 'A'))}), std::runtime_error);
  // Action() leaves `end` at its default, unlike the hand-filled "EndOut" actions that the writer
  // accepts elsewhere.
  EXPECT_THROW(tools::WriteStageEvents({Event("Effect", {Action("EffectOut", {0, 0}), Action("EndOut")})}),
               std::runtime_error);
  EXPECT_THROW(tools::WriteStageEvents({Event("Effect", {Action("ItemOut", {1}), Action("ItemOut", {1})})}),
               std::runtime_error);
  EXPECT_THROW(tools::WriteStageEvents({Event("Effect", {Action("Jump")})}), std::runtime_error);
  EXPECT_THROW(tools::WriteStageEvents({Event("Effect", {Action("WarpFloor", {1})})}), std::runtime_error);
}

TEST(EventWriter, ReadsItsTextSource) {
  // After the event name come nine numbers: position, rotation in degrees and scale. The action
  // lines that follow belong to that event.
  const auto events = tools::ParseStageEventsText(
      "# a comment\n"
      "event AreaItem2  1 2 3  0 90 0  4 5 6\n"
      "action AppearOut2 1 cond=8:16:2\n"
      "action EndOut end=5:FlagA\n"
      "action ItemOut 7 cond=17:Seen   # trailing\n");
  ASSERT_EQ(events.size(), 1u);
  StageEventRecord r;
  ASSERT_TRUE(ReadOne(tools::WriteStageEvents(events), &r));
  EXPECT_EQ(r.type, kEventAreaItem);
  EXPECT_EQ(r.number, 2);
  EXPECT_EQ(r.position.z, 3);
  EXPECT_NEAR(r.rotation.y, kPi / 2, 1e-5f);
  EXPECT_EQ(r.scale.x, 4);
  EXPECT_EQ(r.conditionB.kind, 8);
  EXPECT_EQ(r.conditionB.value2, 16);
  EXPECT_EQ(r.conditionB.value, 2);
  EXPECT_EQ(r.conditionB.combine, 1);
  EXPECT_EQ(r.end.kind, 5);
  EXPECT_STREQ(r.end.text, "FlagA");
  EXPECT_EQ(r.param[0], 7);
  EXPECT_EQ(r.conditionA.kind, 17);
  EXPECT_STREQ(r.conditionA.text, "Seen");
  // An action needs an event line before it. The next two inputs fail for having three numbers
  // instead of nine and for a word where a number belongs.
  EXPECT_THROW(tools::ParseStageEventsText("action ItemOut 1\n"), std::runtime_error);
  EXPECT_THROW(tools::ParseStageEventsText("event Start 1 2 3\n"), std::runtime_error);
  EXPECT_THROW(tools::ParseStageEventsText("event Start 1 2 x 0 0 0 1 1 1\n"), std::runtime_error);
}

}  // namespace
