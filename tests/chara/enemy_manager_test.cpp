// The enemy manager and its controllers on a stage of data-less characters:
// the choice of slots, the facial controllers, the defeat booked once into
// the counters and the scene, the respawn budget, enemies sent away, the
// drop rows and the online exchange's record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "base/log.h"
#include "chara/brain/brain.h"
#include "chara/chara_data.h"
#include "chara/enemy/enemy_manager.h"
#include "chara/enemy/enemy_scene.h"
#include "chara/party/party_hooks.h"
#include "chara/party/party_voices.h"
#include "core/heap.h"
#include "core/memory_allocator.h"
#include "core/name_hash.h"
#include "core/random.h"
#include "core/region.h"
#include "core/timer.h"
#include "stage/cast_list.h"
#include "lib/enemy_scene_writer.h"

namespace {

bool MemoryReady() {
  // A static local, so the heap is brought up at most once per process however many tests ask. If
  // the heap is already up, MemoryInit is not called again.
  static const bool ready = CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit());
  return ready;
}

// Character keys are signed in the spawn records and in the stage context, so the unsigned hash is
// cast once here; the bits stay the same, and a test casts back to compare with GetCharaHash.
const std::int32_t kSmall = static_cast<std::int32_t>(NameHash("en01_00"));
const std::int32_t kOther = static_cast<std::int32_t>(NameHash("en02_00"));
const std::int32_t kFaced = static_cast<std::int32_t>(NameHash("en03_00"));
const std::int32_t kLarge = static_cast<std::int32_t>(NameHash("en50_00"));

// The manager's view of the stage, with answers that never hold a spawn back: conditions hold,
// characters count as loaded and the ground is flat at zero. Only FindChara and CountKindDefeat
// carry anything a test looks at.
class Stage : public EnemyStageContext {
 public:
  Stage() {
    // Clearing comes first, since the lines below set just the few fields that make a character
    // large, a boss or faced; small and other stay as cleared and differ only by their key.
    for (CharaData* d : {&small, &other, &faced, &large}) ClearCharaData(d);
    large.partRows[0].size = 50;  // more than 49 units: a large character
    large.charaClass = 2;         // a boss
    large.markerKind = 4;         // with the boss's marker
    faced.facial = true;
  }
  bool ConditionHolds(const StageEventCondition&, const Vec4*) override { return true; }
  float FrameStep() const override { return 1.0f; }
  float GroundHeight(const Vec4&) const override { return 0.0f; }
  bool IsCharaLoaded(std::int32_t, std::int32_t) const override { return true; }
  // An unknown key gives null, which is how the test of an unknown character gets its refused
  // spawn. The pointers returned point into this object, so the stage must outlive the manager's
  // use of them.
  const CharaData* FindChara(std::int32_t key) const override {
    if (key == kSmall) return &small;
    if (key == kOther) return &other;
    if (key == kFaced) return &faced;
    if (key == kLarge) return &large;
    return nullptr;
  }
  // Goes straight back into the manager, so the pointer below must be set before anything spawns
  // through the context.
  CPlayableCharacter* Spawn(const EnemySpawnRecord& r) override { return manager->Spawn(&r); }
  CameraManager* Camera() const override { return nullptr; }
  // Keeps duplicates, so a defeat booked twice shows up as a second element.
  void CountKindDefeat(std::int32_t key) override { kindDefeats.push_back(key); }
  void MarkKindEngaged(std::int32_t) override {}

  CharaData small{}, other{}, faced{}, large{};
  // Not owned; the fixture's unique_ptr holds the manager.
  EnemyManager* manager = nullptr;
  std::vector<std::int32_t> kindDefeats;
};

class EnemyManagerTest : public ::testing::Test {
 protected:
  // The order matters: the manager gets its context after Reset and before Start, and the stage
  // learns of the manager before it can be asked to spawn.
  void SetUp() override {
    ASSERT_TRUE(MemoryReady());
    level = LogGetLevel();
    // Setting GAME_LOG in the environment keeps the log on while a failing test is looked into.
    if (!std::getenv("GAME_LOG")) LogSetLevel(LogLevel::Off);
    SetFrameStep(1.0f);
    manager = std::make_unique<EnemyManager>();
    stage.manager = manager.get();
    manager->Reset();
    manager->SetStageContext(&stage);
    manager->Start();
  }
  // The manager is released before the scenes because spawn records carry pointers to them. The
  // global pointer is checked while the object still exists, and only then is it destroyed.
  void TearDown() override {
    manager->Release();
    EXPECT_EQ(GetEnemyManager(), nullptr);
    manager.reset();
    scenes.Release();
    LogSetLevel(level);
  }
  EnemySpawnRecord Record(std::int32_t key, CEnemyScene* scene = nullptr, int entry = 0) {
    EnemySpawnRecord r{};
    r.charaKey = key;
    r.dropKind = -1;
    r.entryIndex = entry;
    r.scale = Vec4(1, 1, 1, 1);
    // Each record made moves the next position on by 10 units: x is 0, 10, 20 and so on. The
    // counter goes up per record, not per successful spawn, and the distance tests rely on these
    // places.
    r.position = Vec4(static_cast<float>(spawned++) * 10.0f, 0, 0, 1);
    r.scene = scene;
    r.context = &stage;
    return r;
  }
  // Finds a body by address, not by character; a null or foreign pointer gives -1.
  int SlotOf(const CPlayableCharacter* body) {
    for (int i = 0; i < EnemyManager::kSlots; ++i)
      if (&manager->GetBody(i) == body) return i;
    return -1;
  }
  // An enemy body knocked down to no hit points.
  static void Defeat(CPlayableCharacter* body) { body->SetPartGauge(0, 0.0f); }
  // One appearance scene read from the writer's data, armed.
  CEnemyScene* ArmedScene(std::int32_t count, std::int32_t respawn) {
    tools::EnemySceneSource s;
    s.name = "EnmGroup";
    s.block = "Group";
    tools::EnemyEntrySource e;
    e.chara = "en01_00";
    e.costume = "c00";
    e.count = count;
    e.respawn = respawn;
    s.entries = {e};
    s.condition.kind = 6;
    // The bytes are kept in the fixture, so they outlive this helper while the loaded scene is in
    // use. The same number, 101, goes to the writer and to Load.
    data = tools::WriteEnemyScenes({s}, 101);
    // EXPECT and not ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void.
    EXPECT_TRUE(scenes.Load(data.data(), data.size(), 101, "test_stage"));
    scenes.GetScene(0)->Arm();
    return scenes.GetScene(0);
  }

  Stage stage;
  std::unique_ptr<EnemyManager> manager;
  CEnemySceneCtrl scenes;
  Bytes data;
  int spawned = 0;
  LogLevel level{};
};

TEST_F(EnemyManagerTest, RegisteredBetweenResetAndRelease) {
  EXPECT_EQ(GetEnemyManager(), manager.get());
  EXPECT_EQ(manager->GetNormalSlots(), 40);
  EXPECT_EQ(manager->GetLargeSlots(), 4);
  // Each slot has its piece of the block, the normal ones first.
  auto* first = static_cast<std::uint8_t*>(manager->GetSlot(0).GetWorkMemory());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(manager->GetSlot(0).GetWorkSize(), EnemyManager::kNormalWork);
  // The large slots follow on directly: slot 40 is the first of them, and its piece begins where
  // the forty normal pieces end.
  EXPECT_EQ(static_cast<std::uint8_t*>(manager->GetSlot(40).GetWorkMemory()), first + 40 * EnemyManager::kNormalWork);
  EXPECT_EQ(manager->GetSlot(43).GetWorkSize(), EnemyManager::kLargeWork);
  EXPECT_EQ(manager->Spawn(nullptr), nullptr);
  EnemySpawnRecord unknown = Record(static_cast<std::int32_t>(NameHash("nobody")));
  EXPECT_EQ(manager->Spawn(&unknown), nullptr);
}

TEST_F(EnemyManagerTest, SlotsByKindAndReuse) {
  EnemySpawnRecord a = Record(kSmall), b = Record(kOther), big = Record(kLarge);
  CPlayableCharacter* first = manager->Spawn(&a);
  CPlayableCharacter* second = manager->Spawn(&b);
  CPlayableCharacter* boss = manager->Spawn(&big);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(boss, nullptr);
  EXPECT_EQ(SlotOf(first), 0);
  EXPECT_EQ(SlotOf(second), 1);
  EXPECT_EQ(SlotOf(boss), 40) << "a large character takes a large slot";
  EXPECT_EQ(first->GetKind(), kCastEnemy);
  EXPECT_EQ(manager->CountAlive(), 3);
  // The boss sits in a large slot, yet this stays false: the answer follows the record's
  // largeRequest, which Record leaves at zero, and not the size of the character.
  EXPECT_TRUE(manager->AnyLargeAlive() == false) << "no large request in the record";

  // Both leave; a new "en02_00" finds the slot whose idle body already holds
  // it, not the first free one.
  first->Despawn(1);
  second->Despawn(1);
  manager->Update(1.0f);
  EXPECT_EQ(manager->GetActiveCount(), 1) << "trimmed to the live slots";
  EnemySpawnRecord again = Record(kOther);
  CPlayableCharacter* reused = manager->Spawn(&again);
  EXPECT_EQ(SlotOf(reused), 1);
  EXPECT_EQ(reused->GetCharaHash(), static_cast<std::uint32_t>(kOther));
  // The fourth record made here, so x is 30, while the body last stood at 10.
  EXPECT_NEAR(reused->GetPosition()->x, again.position.x, 1e-4f) << "placed anew";
}

// The draw reads the bodies on its copy of the cast list beside the update
// pass, so a body gone from the field is started again only once the copy no
// longer holds it: the spawn takes another slot, or waits while none is free.
TEST_F(EnemyManagerTest, ABodyOnTheDrawCopyKeepsItsSlotUntilTheCopyDropsIt) {
  ASSERT_TRUE(InitCastLists(64, 0));
  // Releases the lists however the test ends, an ASSERT's early return included, and before
  // TearDown releases the manager.
  struct Lists {
    ~Lists() { ReleaseCastLists(); }
  } lists;
  EnemySpawnRecord a = Record(kSmall), b = Record(kOther);
  CPlayableCharacter* first = manager->Spawn(&a);
  CPlayableCharacter* second = manager->Spawn(&b);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  RegisterLiveCast(second);
  // The copy is a snapshot: the despawn that follows leaves the body on it until the next
  // MakeDrawCopy.
  MakeDrawCopy();
  ASSERT_TRUE(IsOnDrawList(second));
  second->Despawn(1);
  manager->Update(1.0f);

  // The idle body holding "en02_00" is still drawn: a fresh slot is taken.
  EnemySpawnRecord again = Record(kOther);
  CPlayableCharacter* elsewhere = manager->Spawn(&again);
  ASSERT_NE(elsewhere, nullptr);
  EXPECT_NE(SlotOf(elsewhere), 1);
  EXPECT_EQ(manager->GetBody(1).GetSpawnedFlag(), 0) << "the drawn body is left as it was";
  elsewhere->Despawn(1);
  manager->Update(1.0f);

  // Once the copy is made without it, the slot holding the character is
  // found again.
  MakeDrawCopy();
  EXPECT_FALSE(IsOnDrawList(second));
  EnemySpawnRecord later = Record(kOther);
  // Two idle bodies now hold "en02_00", the one in slot 1 and the one just sent away; slot 1 is
  // the one expected.
  EXPECT_EQ(SlotOf(manager->Spawn(&later)), 1);

  // Every normal slot started and the only idle one drawn: nothing is
  // released and started again until the copy drops it.
  while (manager->CountAlive() < EnemyManager::kNormalSlots) {
    EnemySpawnRecord r = Record(kSmall);
    ASSERT_NE(manager->Spawn(&r), nullptr);
  }
  CPlayableCharacter* drawn = &manager->GetBody(5);
  RegisterLiveCast(drawn);
  MakeDrawCopy();
  drawn->Despawn(1);
  manager->Update(1.0f);
  // A character no slot holds yet, so it could only come in by replacing the one in slot 5.
  EnemySpawnRecord waiting = Record(kFaced);
  EXPECT_EQ(manager->Spawn(&waiting), nullptr);
  MakeDrawCopy();
  // The refused record is offered again unchanged; a refusal does not use it up.
  EXPECT_EQ(SlotOf(manager->Spawn(&waiting)), 5);
}

TEST_F(EnemyManagerTest, NormalSlotsFullWhileLargeOnesAreFree) {
  for (int i = 0; i < EnemyManager::kNormalSlots; ++i) {
    EnemySpawnRecord r = Record(kSmall);
    ASSERT_NE(manager->Spawn(&r), nullptr) << i;
  }
  EnemySpawnRecord more = Record(kSmall);
  EXPECT_EQ(manager->Spawn(&more), nullptr);
  EnemySpawnRecord big = Record(kLarge);
  // Set here so that AnyLargeAlive reports the boss, unlike in the slot test above.
  big.largeRequest = 1;
  CPlayableCharacter* boss = manager->Spawn(&big);
  ASSERT_NE(boss, nullptr);
  EXPECT_GE(SlotOf(boss), EnemyManager::kNormalSlots);
  EXPECT_TRUE(manager->AnyLargeAlive());
  bool large = false;
  // A radius of 25 around the origin takes in x 0, 10 and 20 but not 30. The flag reports whether
  // a large one is among those counted.
  EXPECT_EQ(manager->CountWithin(Vec4(0, 0, 0, 1), 25.0f, &large), 3) << "the enemies at x 0, 10 and 20";
  EXPECT_FALSE(large);
  // The boss came from the 42nd record, so it stands at x 410; the nearest other body is at 390,
  // well outside the radius of 1.
  EXPECT_EQ(manager->CountWithin(*boss->GetPosition(), 1.0f, &large), 1);
  EXPECT_TRUE(large);
  // Slot 10 stands at x 100, 1 unit away, and slot 11 at 110, 9 units away.
  EXPECT_EQ(manager->FindNearest(Vec4(101, 0, 0, 1)), &manager->GetBody(10));
}

TEST_F(EnemyManagerTest, FourFacialControllersAreShared) {
  std::vector<CPlayableCharacter*> bodies;
  for (int i = 0; i < 5; ++i) {
    EnemySpawnRecord r = Record(kFaced);
    bodies.push_back(manager->Spawn(&r));
    ASSERT_NE(bodies.back(), nullptr);
  }
  for (int i = 0; i < 4; ++i) EXPECT_NE(bodies[i]->GetFacialController(), nullptr) << i;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < i; ++j) EXPECT_NE(bodies[i]->GetFacialController(), bodies[j]->GetFacialController());
  // Running out of controllers does not refuse the spawn; the body simply has a null one, which
  // callers must expect.
  EXPECT_EQ(bodies[4]->GetFacialController(), nullptr) << "the fifth goes without";
  EnemySpawnRecord plain = Record(kSmall);
  EXPECT_EQ(manager->Spawn(&plain)->GetFacialController(), nullptr) << "no facial data, no controller";
}

TEST_F(EnemyManagerTest, DefeatIsBookedOnce) {
  CEnemyScene* scene = ArmedScene(2, 0);
  EnemySpawnRecord r = Record(kSmall, scene, 0);
  // The spawn goes directly to the manager and not through the scene, so the entry's live count is
  // set by hand for the booking to take down.
  scene->Entry(0)->alive = 1;
  CPlayableCharacter* body = manager->Spawn(&r);
  ASSERT_NE(body, nullptr);
  Defeat(body);
  // Several passes over the same defeated body: the slot remembers that it has been booked, so the
  // later ones add nothing.
  for (int f = 0; f < 5; ++f) manager->Update(1.0f);
  EXPECT_EQ(manager->GetDefeatCount(), 1);
  EXPECT_EQ(manager->GetSecondDefeatCount(), 1);
  EXPECT_EQ(stage.kindDefeats, std::vector<std::int32_t>{kSmall}) << "the kind table counts it once";
  EXPECT_EQ(manager->CountAlive(), 0);
  EXPECT_TRUE(manager->GetSlot(SlotOf(body)).IsDefeatBooked());
}

TEST_F(EnemyManagerTest, SceneBookingSpendsTheRespawnBudgetFirst) {
  CEnemyScene* scene = ArmedScene(1, 2);
  EnemySceneEntry& e = *scene->Entry(0);
  ASSERT_EQ(e.respawnBudget, 2);
  // Works on the slot itself and calls the scene booking directly, so the manager's Update plays
  // no part in the counts.
  CEnemy& enemy = manager->GetSlot(0);
  EnemySpawnRecord r = Record(kSmall, scene, 0);
  enemy.SetStageContext(&stage);
  // Each defeat as the manager books it into the scene: two replacements,
  // then the remaining count goes down.
  for (int defeat = 0; defeat < 3; ++defeat) {
    ASSERT_NE(enemy.Start(r, nullptr, nullptr), nullptr);
    // Puts the entry in the state of a scene that has sent its one enemy out and gone quiet, so
    // each round shows whether the booking opens it again.
    e.alive = 1;
    e.done = 1;
    scene->SetActive(false);
    enemy.CountSceneDefeat(1);
    EXPECT_EQ(e.alive, 0) << defeat;
    if (defeat < 2) {
      // The budget goes 2, 1, 0 over the first two defeats while the remaining count stays at 1.
      // The third finds no budget, leaves it at -1 and takes the remaining count to 0.
      EXPECT_EQ(e.respawnBudget, 1 - defeat) << defeat;
      EXPECT_EQ(e.remaining, 1) << defeat;
      EXPECT_EQ(e.done, 0) << defeat << ": open for a replacement";
      EXPECT_TRUE(scene->IsActive()) << defeat;
    } else {
      EXPECT_EQ(e.respawnBudget, -1);
      EXPECT_EQ(e.remaining, 0);
      EXPECT_FALSE(scene->IsActive());
    }
  }
  scene->CheckCleared();
  scene->CheckCleared();
  EXPECT_TRUE(scene->IsCleared());
}

TEST_F(EnemyManagerTest, SentAwayAliveLeavesWithoutCounting) {
  CEnemyScene* scene = ArmedScene(1, 0);
  EnemySpawnRecord r = Record(kSmall, scene, 0);
  CPlayableCharacter* body = manager->Spawn(&r);
  ASSERT_NE(body, nullptr);
  manager->CloseScene(7);
  EXPECT_FALSE(body->IsLeaving()) << "another scene number";
  manager->CloseScene(scene->GetNumber());
  EXPECT_TRUE(body->IsLeaving());
  EXPECT_TRUE(scene->IsClosed());
  // No character pass runs here, so the test steps the fade itself. The limit of 200 frames turns
  // a fade that never ends into a failure and not a hang.
  for (int f = 0; f < 200 && manager->IsLive(SlotOf(body)); ++f) {
    body->UpdateLeaveFade();
    manager->Update(1.0f);
  }
  EXPECT_FALSE(manager->IsLive(SlotOf(body))) << "despawned once its fade is done";
  EXPECT_EQ(manager->GetDefeatCount(), 0);
  EXPECT_TRUE(stage.kindDefeats.empty());
}

TEST_F(EnemyManagerTest, ABossCallsThePartysLinesAndItsMusicWhileItStands) {
  // The voice state is global and outlives the manager, so it is cleared before the test and again
  // at the end for the tests that follow.
  PartyResetVoiceState();
  EnemySpawnRecord grunt = Record(kSmall);
  CPlayableCharacter* plain = manager->Spawn(&grunt);
  ASSERT_NE(plain, nullptr);
  manager->Update(1.0f);
  EXPECT_EQ(PartyCurrentWatch().hitFlag, 0) << "no boss yet";
  EXPECT_FALSE(manager->WantsBossMusic());
  Defeat(plain);
  manager->Update(1.0f);
  EXPECT_EQ(PartyCurrentWatch().hitEventKind, 0) << "an ordinary defeat says nothing";

  EnemySpawnRecord r = Record(kLarge);
  r.largeRequest = 1;
  CPlayableCharacter* boss = manager->Spawn(&r);
  ASSERT_NE(boss, nullptr);
  // Set by the spawn itself, before any Update; the music is asked about only after the next pass.
  EXPECT_EQ(PartyCurrentWatch().hitFlag, 1) << "its appearance";
  manager->Update(1.0f);
  EXPECT_TRUE(manager->WantsBossMusic());
  Defeat(boss);
  manager->Update(1.0f);
  EXPECT_EQ(PartyCurrentWatch().hitEventKind, 1) << "a boss that is not the quest's target";
  EXPECT_TRUE(manager->WantsBossMusic()) << "while it lies on the field";
  boss->Despawn(1);
  manager->Update(1.0f);
  EXPECT_FALSE(manager->WantsBossMusic()) << "gone";
  PartyResetVoiceState();
}

// Rows outside the table, 7 and -1, are held to the same bounds as row 0, and a bonus of 950 lifts
// every roll to 3.
TEST(EnemyDrops, RowsAndBonus) {
  struct Case {
    int row, bonus, least, most;
  } cases[] = {
      {0, 0, 0, 3}, {1, 0, 1, 3}, {2, 0, 1, 3}, {0, 950, 3, 3}, {2, 950, 3, 3}, {7, 0, 0, 3}, {-1, 0, 0, 3},
  };
  for (const Case& c : cases) {
    // A fixed seed makes the 2000 rolls repeatable, so the check that zero turns up at least once
    // cannot fail by chance.
    GameSrand(99);
    int counts[4] = {};
    for (int i = 0; i < 2000; ++i) {
      const int n = RollEnemyDropCount(c.row, c.bonus);
      ASSERT_GE(n, c.least) << c.row << " " << c.bonus;
      ASSERT_LE(n, c.most) << c.row << " " << c.bonus;
      // The ASSERTs above keep n between 0 and 3, inside the four counters.
      ++counts[n];
    }
    if (c.least == 0) {
      EXPECT_GT(counts[0], 0) << c.row << ": row 0's last tier gives nothing";
    }
  }
  // The same seed, the same rolls.
  std::vector<int> a, b;
  GameSrand(5);
  for (int i = 0; i < 50; ++i) a.push_back(RollEnemyDropCount(0, 100));
  GameSrand(5);
  for (int i = 0; i < 50; ++i) b.push_back(RollEnemyDropCount(0, 100));
  EXPECT_EQ(a, b);
}

TEST_F(EnemyManagerTest, SyncRecordRoundTripAndBadFields) {
  EnemySpawnRecord ra = Record(kSmall), rb = Record(kSmall);
  CPlayableCharacter* host = manager->Spawn(&ra);
  CPlayableCharacter* client = manager->Spawn(&rb);
  ASSERT_NE(host, nullptr);
  ASSERT_NE(client, nullptr);
  host->SetPosition(Vec4(120, 5, -40, 1));
  host->SetRotation(Vec4(0, 1.25f, 0, 0));
  host->StartStatus(3, 90.0f);
  CScriptAI hostBrain, clientBrain;
  // Four different values within 0 to 150, so a swapped slot would show and none is altered by the
  // limits tested below.
  const std::int32_t threat[4] = {10, 0, 150, 40};
  hostBrain.SetThreatBlock(threat);
  EnemySyncRecord row;
  FillEnemySyncRecord(*host, 0x10002, &hostBrain, &row);
  EXPECT_EQ(row.key, 0x10002);
  EXPECT_EQ(row.lockOnSlot, -1);
  // Status 3 travels in the second place of statusTimes; the record's index is not the status
  // number.
  EXPECT_FLOAT_EQ(row.statusTimes[1], host->GetStatusTime(3));
  // On the wire: 108 bytes, position at 84.
  std::uint8_t wire[sizeof row];
  std::memcpy(wire, &row, sizeof row);
  float x = 0;
  // Reads the raw bytes at a fixed offset, so moving a field in the struct fails here even if
  // filling and applying still agree with each other.
  std::memcpy(&x, wire + 84, 4);
  EXPECT_FLOAT_EQ(x, 120.0f);

  ApplyEnemySyncRecord(row, client, &clientBrain);
  for (int slot = 0; slot < 4; ++slot) EXPECT_FLOAT_EQ(clientBrain.GetThreat(slot), threat[slot]) << slot;
  EXPECT_FLOAT_EQ(client->GetPosition()->x, 120.0f);
  EXPECT_FLOAT_EQ(client->GetPosition()->z, -40.0f);
  EXPECT_FLOAT_EQ(client->GetRotation()->y, 1.25f);
  EXPECT_GT(client->GetStatusTime(3), 0.0f);

  // A row of nonsense changes nothing it should not.
  EnemySyncRecord bad = row;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  bad.position[0] = nan;
  bad.rotation[1] = std::numeric_limits<float>::infinity();
  bad.action = 5000;
  bad.lockOnSlot = 9;
  bad.motionFrame = nan;
  bad.statusTimes[0] = nan;
  for (float& g : bad.gauges) g = 1e9f;
  const std::int32_t wild[4] = {-5, 1000000, 151, 75};
  std::memcpy(bad.brain, wild, sizeof wild);
  ApplyEnemySyncRecord(bad, client, &clientBrain);
  // Threat is held to 0 to 150: -5 becomes 0, 1000000 and 151 become 150, and 75 passes unchanged.
  const float held[4] = {0.0f, 150.0f, 150.0f, 75.0f};
  for (int slot = 0; slot < 4; ++slot) EXPECT_FLOAT_EQ(clientBrain.GetThreat(slot), held[slot]) << slot;
  // The x and the yaw are those of the good row applied before; the NaN and the infinity did not
  // replace them.
  EXPECT_FLOAT_EQ(client->GetPosition()->x, 120.0f);
  EXPECT_FLOAT_EQ(client->GetRotation()->y, 1.25f);
  EXPECT_LE(client->GetGauge(0), client->GetPartMaximum(0)) << "gauges held to their maxima";
  CCast* target = nullptr;
  int point = 0;
  EXPECT_FALSE(client->GetLockOn(&target, &point) && target != nullptr);
}

}  // namespace

// A partner switch hands the enemies locked on the member who left to the one
// who came in; the party's view of a character counts only the synchronised
// enemies that lock on it. Both go through the live manager, and answer
// nothing without one.
TEST_F(EnemyManagerTest, LockOnsFollowAPartnerSwitchAndOnlySynchronisedOnesAreSeen) {
  EnemySpawnRecord ra = Record(kSmall), rb = Record(kSmall), rc = Record(kSmall);
  // Only this record asks for synchronisation, so a is the one enemy the party's view may count.
  ra.synchronised = 1;
  CPlayableCharacter* a = manager->Spawn(&ra);
  CPlayableCharacter* b = manager->Spawn(&rb);
  CPlayableCharacter* c = manager->Spawn(&rc);
  ASSERT_TRUE(a && b && c);
  a->SetLockOnTarget(b, 0);  // synchronised, on b
  c->SetLockOnTarget(b, 0);  // not synchronised, on b
  b->SetLockOnTarget(a, 0);
  // Both a and c lock on b, but c is not synchronised, so the view gives 1.
  EXPECT_EQ(EnemiesTargetingView(b), 1);
  EXPECT_EQ(EnemiesTargetingView(a), 0) << "only b, which is not synchronised, locks on a";

  EnemiesRetargetLockOn(b, c);
  CCast* target = nullptr;
  int point = -1;
  // Every lock on b moves, including c's own, so c ends up locked on itself. That lock is not
  // synchronised, which is why the view of c below is 1 and not 2.
  for (CPlayableCharacter* moved : {a, c}) {
    ASSERT_TRUE(moved->GetLockOn(&target, &point));
    EXPECT_EQ(target, c);
  }
  ASSERT_TRUE(b->GetLockOn(&target, &point));
  EXPECT_EQ(target, a) << "a lock on another character stays";
  EXPECT_EQ(EnemiesTargetingView(b), 0);
  EXPECT_EQ(EnemiesTargetingView(c), 1);

  // Release takes the global pointer away, but the manager object still stands, so b and c can
  // still be passed in.
  manager->Release();
  EnemiesRetargetLockOn(c, b);
  EXPECT_EQ(EnemiesTargetingView(c), 0) << "no manager, no enemy looks";
  // Registers the manager again, so that the Release in TearDown finds it in its usual state.
  manager->Reset();
}
