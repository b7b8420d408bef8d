// The enemy appearance scenes as the writer makes them and the reader takes
// them (kinds and numbers, optional sections, group entries, data versions,
// condition records, malformed blocks), and the scenes at work on a small
// stage: arming, closing and arming again, the pacing of a group, a boss
// waiting on a game variable, the spawn point search and ground snap, and
// the clear check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "chara/chara_data.h"
#include "chara/enemy/enemy_manager.h"
#include "chara/enemy/enemy_scene.h"
#include "core/name_hash.h"
#include "core/random.h"
#include "lib/enemy_scene_writer.h"
#include "stage/event_ctrl.h"
#include "support/log_capture.h"

namespace {

using tools::EnemyEntrySource;
using tools::EnemySceneSource;
using tools::EventConditionSource;

// Drives the enemy scenes through their whole path: source structs are written to a byte block for
// a given data version, the controller reads that block, and the scenes it holds are inspected or
// run. The reading tests compare fields with what went in. The running tests call Arm, step frames
// by hand, and look at the spawn records the fake stage collects and at the entry counters the
// scene keeps. Load has to come before any GetScene, and a new Load replaces the scenes of the one
// before. The last test uses the game's shared event controller instead of the fake stage.
constexpr float kPi = 3.14159265358979f;

EnemyEntrySource Entry(const std::string& chara, std::int32_t count, std::int32_t respawn = 0) {
  EnemyEntrySource e;
  e.chara = chara;
  e.costume = "c00";
  e.count = count;
  e.respawn = respawn;
  return e;
}

// The box is centred on the scene's position, so with no rotation it reaches 200 either way in x
// and 100 in y and z. Condition kind 0 makes that box the start condition unless a test replaces
// it.
EnemySceneSource Scene(const std::string& name, const std::string& block = "Solo",
                       std::vector<EnemyEntrySource> entries = {Entry("en01_00", 1)}) {
  EnemySceneSource s;
  s.name = name;
  s.block = block;
  s.entries = std::move(entries);
  s.size[0] = 400;
  s.size[1] = 200;
  s.size[2] = 200;
  s.condition = EventConditionSource{0, 0, 0, ""};
  return s;
}

// A stage of a floor at y = 0 for |x|, |z| below 1000, whose conditions are
// kind 0 (the scene's area), 2 (the defeat count), 5 (a game variable) and
// 6 (always); spawns are recorded and succeed unless the manager is full.
class FakeStage : public EnemyStageContext {
 public:
  // A null position fails the area condition instead of being read. Kind -1, which a scene carries
  // for a condition it does not have, falls to the default and never holds. Kind 5 answers from
  // one switch, whatever variable the condition names.
  bool ConditionHolds(const StageEventCondition& c, const Vec4* p) override {
    switch (c.kind) {
      case 0: return p && PointInEventArea(p, c.corners);
      case 2: return defeats >= c.value;
      case 5: return variable;
      case 6: return true;
      default: return false;
    }
  }
  bool IsBlocked() const override { return blocked; }
  int StateWord() const override { return stateWord; }
  float FrameStep() const override { return 1.0f; }
  // The huge negative height is the answer for "no ground here". Queries are counted even when
  // they miss, so a test can tell how long the spawn point search went on; the counter is mutable
  // because the interface is const.
  float GroundHeight(const Vec4& p) const override {
    ++groundQueries;
    return std::fabs(p.x) < 1000 && std::fabs(p.z) < 1000 && p.y >= 0 ? 0.0f : -1e30f;
  }
  // Every kind counts as loaded except "en99_00", which the tests use for an enemy that can never
  // appear.
  bool IsCharaLoaded(std::int32_t key, std::int32_t) const override {
    return key != static_cast<std::int32_t>(NameHash("en99_00"));
  }
  const CharaData* FindChara(std::int32_t) const override { return &data; }
  // A refusal leaves no record, so the size of the list counts successful spawns only. The same
  // body is returned for each of them, so tests tell spawns apart by their records and not by the
  // body.
  CPlayableCharacter* Spawn(const EnemySpawnRecord& r) override {
    if (full) return nullptr;
    spawns.push_back(r);
    return &body;
  }
  // An off-centre point, so that a spawn placed on the player cannot be mistaken for one at the
  // middle of an area.
  bool LocalPlayerPosition(Vec4* out) const override {
    *out = Vec4(5, 0, 7, 0);
    return true;
  }
  CameraManager* Camera() const override { return nullptr; }

  int defeats = 0;
  bool variable = false, blocked = false, full = false;
  int stateWord = 0;
  mutable int groundQueries = 0;
  CharaData data{};
  CPlayableCharacter body;
  std::vector<EnemySpawnRecord> spawns;
};

class EnemyScenes : public ::testing::Test {
 protected:
  void TearDown() override { ctrl.Release(); }
  // Writes and reads with the same version. A test that wants the two to differ, or a damaged
  // block, calls the controller's Load itself. The bytes are kept in the fixture, so they outlive
  // this call.
  bool Load(const std::vector<EnemySceneSource>& scenes, std::int32_t version = 101) {
    data = tools::WriteEnemyScenes(scenes, version);
    return ctrl.Load(data.data(), data.size(), version, "test_stage");
  }
  // Runs a scene as the stage's events do each frame.
  void Frame(int i) {
    // The index must be that of a loaded scene, since the pointer is used unchecked. The clear
    // check follows the update and depends on the started mark, not the active one: a solo stops
    // being active once it has spawned but still has to be watched until its enemy is gone.
    CEnemyScene& s = *ctrl.GetScene(i);
    if (s.IsActive()) s.Update(stage, i);
    if (s.IsStarted() && !s.IsCleared()) s.CheckCleared();
  }
  Bytes data;
  CEnemySceneCtrl ctrl;
  FakeStage stage;
};

TEST_F(EnemyScenes, NamesGiveKindAndNumber) {
  // The number is what follows the kind's word, sign included; with no digits there, as in
  // "EnmBossA", it is -1, the same as for a bare name.
  struct Case {
    const char* name;
    std::int32_t kind, number;
  } cases[] = {
      {"EnmSolo", kEnemySceneSolo, -1},   {"EnmSolo12", kEnemySceneSolo, 12}, {"EnmGroup-3", kEnemySceneGroup, -3},
      {"EnmBossA", kEnemySceneBoss, -1},  {"EnmBoss1", kEnemySceneBoss, 1},   {"Enemy", kEnemySceneNone, -1},
      {"EnmGroup", kEnemySceneGroup, -1},
  };
  std::vector<EnemySceneSource> scenes;
  for (const Case& c : cases) scenes.push_back(Scene(c.name));
  ASSERT_TRUE(Load(scenes));
  // A name of no known kind still takes up a scene, which keeps scene indices in step with the
  // cases.
  ASSERT_EQ(ctrl.GetCount(), static_cast<int>(std::size(cases)));
  for (int i = 0; i < ctrl.GetCount(); ++i) {
    EXPECT_EQ(ctrl.GetScene(i)->GetKind(), cases[i].kind) << cases[i].name;
    EXPECT_EQ(ctrl.GetScene(i)->GetNumber(), cases[i].number) << cases[i].name;
    EXPECT_EQ(ctrl.GetScene(i)->GetIndex(), i);
  }
}

TEST_F(EnemyScenes, PlacementAndArea) {
  EnemySceneSource s = Scene("EnmSolo");
  s.position[0] = 100;
  s.position[1] = 50;
  s.position[2] = -20;
  s.rotation[1] = 270;  // wraps to -90 degrees
  ASSERT_TRUE(Load({s}));
  const CEnemyScene& scene = *ctrl.GetScene(0);
  // 270 degrees is 3/2 pi; less a full turn of 2 pi that leaves -pi/2.
  EXPECT_NEAR(scene.GetRotation().y, -kPi / 2, 1e-5f);
  EXPECT_FLOAT_EQ(scene.GetSize().w, 1.0f);
  // The 400 x 200 box turned a quarter: 200 across in x, 400 in z.
  const Vec4* c = scene.GetCondition(0).corners;
  // Height 200 centred on y = 50 gives 50 - 100 = -50 at the bottom and 50 + 100 = 150 at the top.
  EXPECT_FLOAT_EQ(c[0].y, -50.0f);
  EXPECT_FLOAT_EQ(c[1].y, 150.0f);
  // Around the centre (100, -20) the turned box covers x from 0 to 200 and z from -220 to 180. So
  // x = 190 and z = 170 are inside, while x = 210 and z = 190 are just out.
  EXPECT_TRUE(scene.PointInArea(Vec4(100, 0, -20, 0)));
  EXPECT_TRUE(scene.PointInArea(Vec4(190, 0, 170, 0)));
  EXPECT_FALSE(scene.PointInArea(Vec4(210, 0, -20, 0)));
  EXPECT_FALSE(scene.PointInArea(Vec4(100, 0, 190, 0)));
  // Both conditions carry the corners.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(std::memcmp(&c[k], &scene.GetCondition(1).corners[k], sizeof(Vec4)), 0);
}

TEST_F(EnemyScenes, OptionalSectionsWithAndWithoutEntries) {
  // No entry block: the second condition's name comes right after the size.
  EnemySceneSource bare = Scene("EnmSolo3", "", {});
  bare.secondOrFlag = 1;
  bare.secondCondition = EventConditionSource{2, 4, 0, ""};
  // The end section's values are not checked here; it is present so that the reader has to step
  // over it correctly to find the next scene.
  bare.end = tools::EventEndSource{2, 9, ""};
  EnemySceneSource full = Scene("EnmBoss");
  full.secondOrFlag = 0;
  full.secondCondition = EventConditionSource{6, 0, 0, ""};
  EnemySceneSource endOnly = Scene("EnmSolo", "", {});
  endOnly.end = tools::EventEndSource{5, 0, "flag"};
  ASSERT_TRUE(Load({bare, full, endOnly, Scene("EnmGroup")}));
  ASSERT_EQ(ctrl.GetCount(), 4);
  const CEnemyScene& a = *ctrl.GetScene(0);
  EXPECT_EQ(a.GetEntryCount(), 0);
  // Scene() set kind 0, yet it comes back as -1: the first condition is read only for a scene that
  // has an entry block.
  EXPECT_EQ(a.GetCondition(0).kind, -1);
  EXPECT_EQ(a.GetCondition(1).kind, 2);
  EXPECT_EQ(a.GetCondition(1).value, 4);
  EXPECT_EQ(a.GetCondition(1).combine, 1);
  const CEnemyScene& b = *ctrl.GetScene(1);
  EXPECT_EQ(b.GetEntryCount(), 1);
  EXPECT_EQ(b.GetCondition(0).kind, 0);
  EXPECT_EQ(b.GetCondition(1).kind, 6);
  EXPECT_EQ(b.GetCondition(1).combine, 0);
  // The end section alone must not be taken for a second condition.
  EXPECT_EQ(ctrl.GetScene(2)->GetCondition(1).kind, -1);
  EXPECT_EQ(ctrl.GetScene(3)->GetKind(), kEnemySceneGroup) << "the scene after them is read in its place";
}

TEST_F(EnemyScenes, GroupKeepsOnlyEntriesWithEnemies) {
  // The empty entry stands in the middle, so dropping it has to move the third one up to index 1
  // rather than leave a gap.
  EnemyEntrySource a = Entry("en01_00", 3, 1), none = Entry("en02_00", 0), b = Entry("en03_00", 2);
  a.dropFlag = true;
  a.dropValue = 2;
  b.variant = 4;
  b.scaleMin = 0.5f;
  b.scaleMax = 1.5f;
  ASSERT_TRUE(Load({Scene("EnmGroup", "Group", {a, none, b})}));
  const CEnemyScene& s = *ctrl.GetScene(0);
  ASSERT_EQ(s.GetEntryCount(), 2);
  EXPECT_EQ(s.Entry(0)->charaKey, static_cast<std::int32_t>(NameHash("en01_00")));
  EXPECT_EQ(s.Entry(0)->costumeKey, static_cast<std::int32_t>(NameHash("c00")));
  EXPECT_EQ(s.Entry(0)->count, 3);
  EXPECT_EQ(s.Entry(0)->respawnCount, 1);
  EXPECT_EQ(s.Entry(0)->dropKind, 2);
  EXPECT_EQ(s.Entry(1)->charaKey, static_cast<std::int32_t>(NameHash("en03_00")));
  EXPECT_EQ(s.Entry(1)->variant, 4);
  EXPECT_FLOAT_EQ(s.Entry(1)->scaleMax, 1.5f);
  EXPECT_EQ(s.Entry(1)->dropKind, -1) << "no drop flag";
  EXPECT_EQ(s.Entry(2), nullptr);
}

TEST_F(EnemyScenes, DropFieldsOnlyFromVersion101) {
  EnemyEntrySource e = Entry("en01_00", 1);
  e.dropFlag = true;
  // Zero is a real drop kind here, which is why -1 and not 0 marks an entry without a drop.
  e.dropValue = 0;
  for (std::int32_t version : {100, 101, 130}) {
    // The boss scene behind the first shows whether the reader consumed the right number of bytes:
    // taking drop fields that are not there, or missing ones that are, would shift everything
    // after them.
    ASSERT_TRUE(Load({Scene("EnmSolo", "Solo", {e}), Scene("EnmBoss")}, version)) << version;
    EXPECT_EQ(ctrl.GetScene(0)->Entry(0)->dropKind, version >= 101 ? 0 : -1) << version;
    EXPECT_EQ(ctrl.GetScene(1)->GetKind(), kEnemySceneBoss) << version;
  }
  // Data written without the drop fields and read as newer runs short.
  data = tools::WriteEnemyScenes({Scene("EnmSolo")}, 100);
  LogCapture log;
  EXPECT_FALSE(ctrl.Load(data.data(), data.size(), 101, "test_stage"));
  EXPECT_EQ(ctrl.GetCount(), 0);
}

TEST_F(EnemyScenes, ConditionRecordsByType) {
  // What the reader does with the name depends on the kind. For kinds 3 and 12 it is hashed into
  // the value and the text stays empty; for kind 5 the text itself is kept, cut here from 26
  // characters to 19. The other kinds carry only their numbers.
  struct Case {
    EventConditionSource source;
    std::int32_t value, value2;
    const char* text;
  } cases[] = {
      {{3, 0, 0, "en01_00"}, static_cast<std::int32_t>(NameHash("en01_00")), 0, ""},
      {{12, 0, 0, "en50_00"}, static_cast<std::int32_t>(NameHash("en50_00")), 0, ""},
      {{5, 0, 0, "a_flag_name_of_twenty_five"}, 0, 0, "a_flag_name_of_twen"},
      {{7, 0, 16, ""}, 0, 16, ""},
      {{8, 3, 32, ""}, 3, 32, ""},
      {{2, 6, 0, ""}, 6, 0, ""},
  };
  std::vector<EnemySceneSource> scenes;
  for (const Case& c : cases) {
    scenes.push_back(Scene("EnmSolo"));
    scenes.back().condition = c.source;
  }
  ASSERT_TRUE(Load(scenes));
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const StageEventCondition& c = ctrl.GetScene(i)->GetCondition(0);
    EXPECT_EQ(c.kind, cases[i].source.kind) << i;
    EXPECT_EQ(c.value, cases[i].value) << i;
    EXPECT_EQ(c.value2, cases[i].value2) << i;
    EXPECT_STREQ(c.text, cases[i].text) << i;
  }
}

TEST_F(EnemyScenes, MalformedBlocksAreRefusedWhole) {
  const Bytes good = tools::WriteEnemyScenes({Scene("EnmSolo"), Scene("EnmGroup", "Group")}, 101);
  // The scene count is the first four bytes of the block, so overwriting them changes what the
  // block claims without touching the scenes behind it.
  auto withCount = [&](std::int32_t n) {
    Bytes b = good;
    std::memcpy(b.data(), &n, 4);
    return b;
  };
  Bytes longName = good;
  // Byte 4, right after the count, is the length of the first scene's name.
  longName[4] = 32;
  Bytes badEntryName = tools::WriteEnemyScenes({Scene("EnmSolo")}, 101);
  // The offset is 53: the count (4), the name's length byte and "EnmSolo" (1 + 7), the 36 bytes
  // between the scene's name and its block name, then the block name's length byte and "Solo" (1 +
  // 4).
  badEntryName[4 + 1 + 7 + 36 + 1 + 4] = 0;  // the entry's character name length
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"cut inside the second scene", Bytes(good.begin(), good.end() - 3)},
      {"more scenes than the block can hold", withCount(1000000)},
      {"one scene more than written", withCount(3)},
      {"a name of 32 bytes", longName},
      {"an entry name of length 0", badEntryName},
      {"no count", Bytes{1, 0}},
  };
  for (const Case& c : cases) {
    LogCapture log;
    // Good scenes are loaded first so that the checks below also prove that a refused block leaves
    // none of the earlier scenes behind.
    ASSERT_TRUE(Load({Scene("EnmSolo")}));
    EXPECT_FALSE(ctrl.Load(c.bytes.data(), c.bytes.size(), 101, "test_stage")) << c.what;
    EXPECT_EQ(ctrl.GetCount(), 0) << c.what;
    EXPECT_EQ(ctrl.GetScene(0), nullptr) << c.what;
    EXPECT_NE(log.All().find("test_stage"), std::string::npos) << c.what << ": the log names the stage";
  }
  // A count of 0 or below gives no scenes and is no error.
  for (std::int32_t n : {0, -4}) {
    LogCapture log;
    // The bytes of two scenes still follow the count; with nothing to read they are ignored and
    // not reported as excess.
    const Bytes b = withCount(n);
    EXPECT_TRUE(ctrl.Load(b.data(), b.size(), 101, "test_stage"));
    EXPECT_EQ(ctrl.GetCount(), 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
  }
}

// ---- the scenes at work ----

TEST_F(EnemyScenes, ArmingClosingAndArmingAgain) {
  EnemySceneSource s = Scene("EnmSolo4", "Solo", {Entry("en01_00", 2)});
  ASSERT_TRUE(Load({s}));
  CEnemyScene& scene = *ctrl.GetScene(0);
  // The second point lies outside the box in both x (limit 200) and z (limit 100).
  const Vec4 inside(0, 0, 0, 0), outside(900, 0, 900, 0);
  EXPECT_FALSE(scene.CanStart(&outside, stage));
  stage.blocked = true;
  EXPECT_FALSE(scene.CanStart(&inside, stage)) << "held while the stage plays an event";
  stage.blocked = false;
  ASSERT_TRUE(scene.CanStart(&inside, stage));
  scene.Arm();
  EXPECT_TRUE(scene.IsActive());
  EXPECT_EQ(scene.Entry(0)->remaining, 2);
  EXPECT_FALSE(scene.CanStart(&inside, stage)) << "running";
  // The fake stage's frame step is 1.0, so five frames run down a timer of 5.
  for (int f = 0; f < 5; ++f) Frame(0);
  ASSERT_EQ(stage.spawns.size(), 1u) << "the solo spawns when its timer of 5 runs out";
  EXPECT_FALSE(scene.IsActive()) << "one enemy per arming";
  EXPECT_EQ(stage.spawns[0].synchronised, 1);
  EXPECT_EQ(stage.spawns[0].largeRequest, 0);
  EXPECT_EQ(stage.spawns[0].syncKey, 0);
  EXPECT_FALSE(scene.CanStart(&inside, stage)) << "started once and not closed";

  // Closed by an event: armed again, it keeps what is left of its entry.
  scene.SetClosed(1);
  EXPECT_FALSE(scene.IsActive());
  // Stands in for one of the two enemies being defeated and the entry finishing. Arming must then
  // clear done and alive but leave remaining at 1, not refill it to 2.
  --scene.Entry(0)->remaining;
  scene.Entry(0)->done = 1;
  ASSERT_TRUE(scene.CanStart(&inside, stage));
  scene.Arm();
  EXPECT_FALSE(scene.IsClosed());
  EXPECT_EQ(scene.Entry(0)->remaining, 1);
  EXPECT_EQ(scene.Entry(0)->done, 0);
  EXPECT_EQ(scene.Entry(0)->alive, 0);
  for (int f = 0; f < 5; ++f) Frame(0);
  ASSERT_EQ(stage.spawns.size(), 2u);
  // The key is the scene index times 65536 plus the serial, here 0 * 65536 + 1. A serial that
  // restarted on arming would repeat the key 0 of the first spawn.
  EXPECT_EQ(stage.spawns[1].syncKey, 1) << "the entry's spawn serial counts on";
}

TEST_F(EnemyScenes, SecondConditionCombines) {
  EnemySceneSource both = Scene("EnmSolo");
  both.secondOrFlag = 0;
  both.secondCondition = EventConditionSource{2, 2, 0, ""};
  // Copied after the second condition is set, so the two scenes differ in nothing but the flag: 0
  // asks for both conditions, 1 for either.
  EnemySceneSource either = both;
  either.secondOrFlag = 1;
  ASSERT_TRUE(Load({both, either}));
  const Vec4 inside(0, 0, 0, 0), outside(900, 0, 900, 0);
  EXPECT_FALSE(ctrl.GetScene(0)->CanStart(&inside, stage));
  EXPECT_TRUE(ctrl.GetScene(1)->CanStart(&inside, stage));
  EXPECT_FALSE(ctrl.GetScene(1)->CanStart(&outside, stage));
  // The count now satisfies the second condition. The scene needing both still fails from outside
  // the area, while the other starts from anywhere.
  stage.defeats = 2;
  EXPECT_TRUE(ctrl.GetScene(0)->CanStart(&inside, stage));
  EXPECT_FALSE(ctrl.GetScene(0)->CanStart(&outside, stage));
  EXPECT_TRUE(ctrl.GetScene(1)->CanStart(&outside, stage));
}

TEST_F(EnemyScenes, GroupSpawnsOnePerRunOutInsideItsArea) {
  ASSERT_TRUE(Load({Scene("EnmGroup2", "Group", {Entry("en01_00", 2), Entry("en02_00", 1)})}));
  CEnemyScene& scene = *ctrl.GetScene(0);
  // Seeded before arming, here and in the repeat below, so both runs draw from the same point of
  // the sequence.
  GetRandomGen().Seed(1234);
  scene.Arm();
  std::vector<int> spawnFrames;
  // The limit of 40 only keeps a scene that never finishes from looping forever; three spawns at 5
  // frames each should end it at 15.
  for (int f = 1; f <= 40 && scene.IsActive(); ++f) {
    const std::size_t before = stage.spawns.size();
    Frame(0);
    ASSERT_LE(stage.spawns.size(), before + 1) << "one spawn a frame at most";
    if (stage.spawns.size() > before) spawnFrames.push_back(f);
  }
  EXPECT_EQ(spawnFrames, (std::vector<int>{5, 10, 15})) << "the entries fill one after another";
  EXPECT_FALSE(scene.IsActive()) << "its last entry is done";
  for (const EnemySpawnRecord& r : stage.spawns) {
    EXPECT_TRUE(scene.PointInArea(r.position));
    EXPECT_FLOAT_EQ(r.position.y, 0.0f) << "snapped to the ground";
    EXPECT_GE(r.rotation.y, 0.0f);
    EXPECT_LT(r.rotation.y, 2 * kPi);
    // Unlike the solo and the boss, whose records have this set to 1, a group's enemies are
    // spawned unsynchronised.
    EXPECT_EQ(r.synchronised, 0);
    EXPECT_EQ(r.scene, &scene);
  }
  EXPECT_EQ(stage.spawns[2].entryIndex, 1);
  EXPECT_EQ(stage.spawns[2].charaKey, static_cast<std::int32_t>(NameHash("en02_00")));

  // The same seed gives the same points.
  const Vec4 first = stage.spawns[0].position;
  // The old records point at the scene the next Load replaces, so they go first. It also makes the
  // size check below count the second run alone.
  stage.spawns.clear();
  ASSERT_TRUE(Load({Scene("EnmGroup2", "Group", {Entry("en01_00", 2), Entry("en02_00", 1)})}));
  GetRandomGen().Seed(1234);
  ctrl.GetScene(0)->Arm();
  for (int f = 0; f < 5; ++f) Frame(0);
  ASSERT_EQ(stage.spawns.size(), 1u);
  // Compared byte for byte, since the same seed should repeat the point exactly and not merely
  // closely.
  EXPECT_EQ(std::memcmp(&stage.spawns[0].position, &first, sizeof first), 0);
}

TEST_F(EnemyScenes, AreaWithoutGroundFallsBackToThePlayer) {
  EnemySceneSource s = Scene("EnmGroup", "Group", {Entry("en01_00", 1)});
  // The box spans x from 4800 to 5200 while the floor ends at 1000, so no point drawn in it can
  // find ground.
  s.position[0] = 5000;  // no floor out there
  ASSERT_TRUE(Load({s}));
  ctrl.GetScene(0)->Arm();
  for (int f = 0; f < 5; ++f) Frame(0);
  ASSERT_EQ(stage.spawns.size(), 1u);
  EXPECT_FLOAT_EQ(stage.spawns[0].position.x, 5.0f);
  EXPECT_FLOAT_EQ(stage.spawns[0].position.z, 7.0f);
  // The fallback may come only after the full number of tries has been spent.
  EXPECT_GE(stage.groundQueries, CEnemyScene::kSpawnPointTries);
}

TEST_F(EnemyScenes, BossComesAtOnceWhenWaitingOnAVariable) {
  EnemySceneSource onVariable = Scene("EnmBoss", "Solo", {Entry("en50_00", 1)});
  // The stage's variable stays false throughout; it is the kind of the start condition, not
  // whether it holds, that lets the boss skip the timer.
  onVariable.condition = EventConditionSource{5, 0, 0, "boss_flag"};
  EnemySceneSource onArea = Scene("EnmBoss2", "Solo", {Entry("en50_00", 1)});
  ASSERT_TRUE(Load({onVariable, onArea}));
  ctrl.GetScene(0)->Arm();
  ctrl.GetScene(1)->Arm();
  Frame(0);
  Frame(1);
  ASSERT_EQ(stage.spawns.size(), 1u) << "the variable's boss on its first update";
  EXPECT_EQ(stage.spawns[0].largeRequest, 1);
  EXPECT_EQ(stage.spawns[0].synchronised, 1);
  // This scene has already had one frame, so four more complete its five.
  for (int f = 0; f < 4; ++f) Frame(1);
  EXPECT_EQ(stage.spawns.size(), 2u) << "the other after its timer";
  EXPECT_EQ(stage.spawns[1].syncKey, 65536) << "scene index 1, serial 0";
}

TEST_F(EnemyScenes, FailedSpawnsWaitAndUnloadedKindsAreDropped) {
  ASSERT_TRUE(Load({Scene("EnmGroup", "Group", {Entry("en99_00", 1), Entry("en01_00", 1)})}));
  CEnemyScene& scene = *ctrl.GetScene(0);
  scene.Arm();
  // The manager is full from the start, yet the first entry still ends as done: an unloaded kind
  // is given up on, while a refused spawn is only put off.
  stage.full = true;
  for (int f = 0; f < 5; ++f) Frame(0);
  EXPECT_TRUE(scene.Entry(0)->done) << "a kind that is not loaded never spawns";
  for (int f = 0; f < 5; ++f) Frame(0);
  EXPECT_FALSE(scene.Entry(1)->done) << "a full manager leaves the entry waiting";
  EXPECT_EQ(scene.Entry(1)->alive, 0);
  // The timer goes on restarting after refusals, so the waiting entry gets its next try within
  // five frames, with no new arming.
  stage.full = false;
  for (int f = 0; f < 5; ++f) Frame(0);
  EXPECT_EQ(stage.spawns.size(), 1u);
  EXPECT_EQ(scene.Entry(1)->alive, 1);
}

TEST_F(EnemyScenes, ClearedAfterTwoChecksWithNothingLeft) {
  ASSERT_TRUE(Load({Scene("EnmSolo")}));
  CEnemyScene& scene = *ctrl.GetScene(0);
  scene.Arm();
  for (int f = 0; f < 5; ++f) Frame(0);
  ASSERT_EQ(scene.Entry(0)->alive, 1);
  scene.CheckCleared();
  EXPECT_FALSE(scene.IsCleared());
  // The defeat as the enemy books it: no respawn budget left.
  EnemySceneEntry& e = *scene.Entry(0);
  // The three steps go together: no respawn left, nobody alive, and the one enemy of the entry
  // used up, which brings remaining from 1 to 0.
  e.respawnBudget = -1;
  scene.SetEntryAlive(0, 0);
  --e.remaining;
  scene.CheckCleared();
  EXPECT_FALSE(scene.IsCleared()) << "one check is not enough";
  scene.CheckCleared();
  EXPECT_TRUE(scene.IsCleared());
  // The mark is not final: reporting the entry alive again drops it, so code that reads it must
  // not assume it stays set.
  scene.SetEntryAlive(0, 1);
  EXPECT_FALSE(scene.IsCleared()) << "an enemy back alive takes the mark away";
}

}  // namespace

namespace {

// The game's own context holds the scenes while the events hold: during a
// tutorial, an adventure scene or dock, a warp or a floor change, and not for
// the stage's other event flags.
TEST(EnemySceneStage, HeldWhileTheEventsAreHeld) {
  // This is the controller the whole game shares, so flags set here would carry over into other
  // tests if left standing.
  CEventCtrl& events = GetEventCtrl();
  const struct {
    int flag;
    bool blocks;
  } cases[] = {
      {kEventFlagPlayBegun, false}, {kEventFlagTutorial, true}, {kEventFlagAdventure, true}, {kEventFlagWarp, true},
      {kEventFlagFloor, true},      {kEventFlagState, false},   {kEventFlagMenu, false},     {kEventFlagGoal, false},
  };
  EnemyStageContext& context = GetStageEnemyContext();
  EXPECT_FALSE(context.IsBlocked());
  for (const auto& c : cases) {
    events.SetFlag(c.flag);
    EXPECT_EQ(context.IsBlocked(), c.blocks) << c.flag;
    // Each flag is cleared before the next is tried; otherwise a flag that blocks, such as the
    // floor change, would make the harmless ones after it look blocking too.
    events.ClearFlag(c.flag);
  }
  EXPECT_FALSE(context.IsBlocked());
}

}  // namespace
