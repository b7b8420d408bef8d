// The demo characters loaded into the character resource sets of the running
// game through its load queue: the player sets with their head parts,
// costume, weapon and accessory, the enemy sets sharing their files, and the
// character data each set's build job made from them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "asset/asset_directory.h"
#include "asset/load_queue.h"
#include "base/log.h"
#include "chara/chara_resources.h"
#include "chara/character_records.h"
#include "graphics/kmd/ckmo.h"
#include "core/name_hash.h"
#include "core/scene.h"
#include "lib/fnm_writer.h"
#include "platform/input/scripted_input.h"
#include "support/game_harness.h"
#include "chara/chara_game_start.h"

namespace {

CharaBuildRecord Build(const char* chara, std::int32_t kind, const char* costume = nullptr) {
  CharaBuildRecord b{};
  b.key = static_cast<std::int32_t>(NameHash(chara));
  b.last = kind;
  if (costume) b.costume = static_cast<std::int32_t>(NameHash(costume));
  return b;
}

CharaBuildRecord Player(const char* chara, const char* weapon) {
  CharaBuildRecord b = Build(chara, kCharaSetPlayer);
  b.table2 = static_cast<std::int32_t>(NameHash("h0"));
  b.weapon = static_cast<std::int32_t>(NameHash(weapon));
  b.accessories[0] = static_cast<std::int32_t>(NameHash("acc00"));
  return b;
}

const CatSlot* Slot(int set, const char* name) { return GetCharaSet(set)->pool.GetCat(name); }

TEST(CharaSetsGame, DemoCharactersLoadIntoTheirSets) {
  ScopedScriptedInput in;
  GameHarness game;
  ASSERT_TRUE(chara_game::StartAtTitleWithLoaderIdle(game));
  ASSERT_EQ(CharaSetsInService(), kCharaSetCount);
  // A playable character listed only with a model archive (no head parts).
  FnmEntryDesc model;
  model.subKey[0] = "n02";
  model.subKey[1] = "MODEL";
  model.fileName = "en01_00";
  model.relativePath = "chara/en01_00.cat";
  const Bytes table = BuildFnm({{"CHARA", {model}}});
  ASSERT_TRUE(MergeFnmTable(table.data(), table.size(), nullptr, "test"));

  const int n00 = RequestCharaResources(Player("n00", "wp_n00"));
  const int n01 = RequestCharaResources(Player("n01", "wp_n01"));
  const int g00 = RequestCharaResources(Player("g00", "wp_n00"));
  const int g01 = RequestCharaResources(Player("g01", "wp_n01"));
  EXPECT_EQ(RequestCharaResources(Player("n00", "wp_n00")), -1);  // a fifth player
  const int en01 = RequestCharaResources(Build("en01_00", kCharaSetNonPlayer));
  const int en01Again = RequestCharaResources(Build("en01_00", kCharaSetNonPlayer));
  const int boss = RequestCharaResources(Build("en50_00", kCharaSetNonPlayer));
  const int n02 = RequestCharaResources(Build("n02", kCharaSetNonPlayer));
  EXPECT_EQ((std::vector<int>{n00, n01, g00, g01}), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(en01, 4);
  EXPECT_EQ(en01Again, en01);
  EXPECT_GE(boss, 5);
  ASSERT_TRUE(game.RunUntil("the sets loaded and built", [] { return LoaderIdle(); }));
  // Another costume of the enemy takes a set of its own and shares the loaded files.
  const int en01Other = RequestCharaResources(Build("en01_00", kCharaSetNonPlayer, "other"));
  EXPECT_NE(en01Other, en01);
  ASSERT_TRUE(game.RunUntil("the second enemy set built", [] { return LoaderIdle(); }));
  EXPECT_EQ(LoaderFailureCount(), 0);

  for (int set : {n00, n01, g00, g01}) {
    SCOPED_TRACE(set);
    const CharaResourceSet& s = *GetCharaSet(set);
    EXPECT_TRUE(s.loadedAsPlayer);
    const CharaData& d = s.data;
    EXPECT_EQ(d.action.version, 114);
    EXPECT_NE(d.motionLookup.motions[0][0], nullptr);  // idle
    EXPECT_NE(d.motionLookup.motions[1][5], nullptr);  // special
    EXPECT_NE(d.motionLookup.cameras[0], nullptr);
    EXPECT_EQ(d.action.slots[0].modelSlot, 4);
    EXPECT_TRUE(d.weapons[0].present);
    EXPECT_TRUE(HasFacialData(d));
    // Combo, air, class B, four skills, special; then the link actions at
    // entries 85 to 92.
    EXPECT_EQ(d.attack.hitCount, 93);
    EXPECT_EQ(ParamBlockCount(d.targets.data), 2);
    EXPECT_NE(FindCharaParamRow(d, 1), nullptr);
    EXPECT_EQ(d.partRows[2].modelCount, 1);
    EXPECT_EQ(d.partRows[0].modelCount, 1);
    EXPECT_EQ(d.partRows[4].modelCount, 1);
    EXPECT_EQ(d.accessories[0].bone, 0);
    EXPECT_EQ(d.accessories[0].position.y, 36.0f);
    EXPECT_EQ(d.accessories[0].scale.x, 100.0f);
    EXPECT_EQ(d.pool, &s.pool);
  }
  {
    // The movement lists of the players' action table: the appearance's start
    // offsets (40 units in, a quarter turn), the first skill's speed window,
    // and the skills' motion whose root bone runs forward.
    const CharaData& d = GetCharaSet(n00)->data;
    int count = 0;
    const auto* offsets = ActionListEntries<ActionOffsetEntry>(&d.action.events[42], d.action.Image(),
                                                               kActionOffsetList, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(offsets[0].z, 40.0f);
    EXPECT_EQ(offsets[0].turn, 90.0f);
    EXPECT_EQ(d.attack.hits[5].lists[kHitDataSpeedList].count, 1);
    // The cues: the dash's shake for the followed character and its blur,
    // the walk's smile and the dash stop's eye pulled back.
    const auto* shake = ActionListEntries<ActionShakeEntry>(&d.action.events[7], d.action.Image(),
                                                            kActionCameraShakeList, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(shake[0].strength, 2);
    EXPECT_EQ(shake[0].cameraTargetOnly, 1);
    const auto* blur = ActionListEntries<ActionBlurEntry>(&d.action.events[7], d.action.Image(), kActionBlurList,
                                                          &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(blur[0].end, 12.0f);
    const auto* face = ActionListEntries<ActionFacialEntry>(&d.action.events[3], d.action.Image(), kActionFacialList,
                                                            &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(static_cast<NameKey>(face[0].expression), NameHash("smile"));
    const auto* eye = ActionListEntries<ActionCameraOverrideEntry>(&d.action.events[9], d.action.Image(),
                                                                   kActionCameraOverrideList, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(eye[0].kind, 0);
    EXPECT_EQ(eye[0].z, -120.0f);
    const CKmo* skill = d.motionLookup.motions[0][15];
    ASSERT_NE(skill, nullptr);
    const int root = skill->TrackIndexByKey(NameHash("ido"));
    ASSERT_GE(root, 0);
    KmoPose first, last;
    skill->SampleFrame(first, root, 0);
    skill->SampleFrame(last, root, skill->GetFrameCount() - 1);
    EXPECT_NEAR(last.translation.z - first.translation.z, 150.0f, 0.01f) << "the root bone runs forward";
  }
  EXPECT_EQ(static_cast<NameKey>(GetCharaSet(n00)->data.weapons[0].boneKey), NameHash("hand_R"));
  EXPECT_EQ(static_cast<NameKey>(GetCharaSet(n01)->data.weapons[0].boneKey), NameHash("uback"));

  const CharaData* enemy = FindCharaData(NameHash("en01_00"));
  ASSERT_NE(enemy, nullptr);
  EXPECT_EQ(enemy, &GetCharaSet(en01)->data);
  EXPECT_EQ(enemy->action.version, 113);
  EXPECT_EQ(FindPartIndex(*enemy, 1), 0);
  EXPECT_EQ(GetPartOptionRecord(*enemy, 0, 0)->pairCount, 2);
  EXPECT_EQ(GetMarkerKind(*enemy), 1);
  EXPECT_FALSE(IsLargeChara(*enemy));
  // The enemy's script: its distances, a level record and the entries with
  // their conditions and follow-ups, as the data source wrote them.
  EXPECT_EQ(enemy->ai.count, 5);
  EXPECT_EQ(GetAiDistances(enemy->ai).nearDistance, 250);
  EXPECT_EQ(GetAiDistances(enemy->ai).farDistance, 900);
  EXPECT_EQ(GetAiLevelRecord(enemy->ai, 99).words[AiLevelRecord::kAirRecoverChance], 30);
  const AiEntryRecord claw = GetAiEntryRecord(enemy->ai, 0);
  EXPECT_EQ(claw.key, 10);
  EXPECT_EQ(claw.action, 131);
  EXPECT_EQ(claw.conditions[0].type, 14);
  EXPECT_EQ(claw.conditions[0].b, 140);
  EXPECT_EQ(claw.next[0], 20);
  EXPECT_EQ(claw.triggers[0][1].type, 5);
  EXPECT_EQ(claw.next[1], 30);
  EXPECT_EQ(claw.next[2], -1);
  const CharaData& bossData = GetCharaSet(boss)->data;
  EXPECT_EQ(GetCharaClass(bossData), 2);
  EXPECT_EQ(GetMarkerKind(bossData), 4);
  EXPECT_TRUE(IsLargeChara(bossData));
  EXPECT_EQ(bossData.scaleCount, 2);  // the body scale and the tail bone
  EXPECT_EQ(ParamBlockCount(bossData.targets.data), 3);
  // The playable key without head parts loaded as a non-player model.
  EXPECT_FALSE(GetCharaSet(n02)->loadedAsPlayer);
  EXPECT_EQ(GetCharaSet(n02)->data.action.version, 0);
  EXPECT_TRUE(CatIsLoaded(Slot(n02, "main")));

  // The two enemy sets share their files; releasing one keeps the other's.
  const CatSlot* shared = Slot(en01Other, "main");
  ASSERT_TRUE(CatIsLoaded(shared));
  EXPECT_GT(CatShareRefCount(shared), 1);
  ReleaseCharaSet(en01);
  EXPECT_FALSE(CatIsLoaded(Slot(en01, "main")));
  EXPECT_TRUE(CatIsLoaded(Slot(en01Other, "main")));
  EXPECT_TRUE(CatIsLoaded(Slot(en01Other, "MOTION")));
  const CharaData* other = FindCharaData(NameHash("en01_00"));
  ASSERT_EQ(other, &GetCharaSet(en01Other)->data);
  EXPECT_EQ(other->action.version, 113);
  EXPECT_EQ(other->motionLookup.motions[0][0]->GetTrackCount(), 21);
  EXPECT_EQ(GetPartOptionRecord(*other, 0, 0)->pairs[1][1], 1);

  ReleasePlayerResources();
  for (int i = 0; i < kCharaSetCount; ++i) EXPECT_EQ(GetCharaSet(i)->request.key, 0) << i;
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
