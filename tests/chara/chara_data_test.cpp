// A character's data built from the archives of its resource set: which
// archive each entry comes from, the attachment and accessory points, the
// breakable parts, the parameter rows, the scale class and the part
// resource table, and malformed entries refused one by one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asset/cat_archive.h"
#include "base/log.h"
#include "chara/chara_data.h"
#include "core/heap.h"
#include "core/memory_area.h"
#include "core/name_hash.h"
#include "core/region.h"
#include "lib/cat_memory_load.h"
#include "lib/cat_writer.h"
#include "lib/chara_data_writer.h"
#include "lib/kmd_writer.h"

namespace {

// Each test packs archives in memory with CatWriter, loads them through Load into the fixture's
// pool, puts the slots into a CharaArchives and hands that to BuildCharaData, then reads the
// CharaData it filled. The fixture holds the pool, the memory area and the image bytes, so they
// outlast the call that loaded them. Tests that loop over cases release the cats and clear the
// images first but build into the same CharaData again, so a build must also replace what the one
// before it left.
bool MemoryReady() {
  // Runs once for the process: a heap that is already up skips both start-ups, and a failed start
  // stays false, so every later SetUp stops at its first assertion.
  static const bool ready = CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit());
  return ready;
}

// A motion of `tracks` bone tracks without keys.
Bytes Motion(int tracks) {
  tools::KmoSource m;
  m.frameCount = 2;
  for (int i = 0; i < tracks; ++i) m.tracks.push_back({"bone" + std::to_string(i), Vec4(0, 0, 0, 1), {}});
  return tools::WriteKmo(m);
}

// List 0 fills motion row 0, list 1 names the hair motion, and list 7 names an entry that
// MotionCat stores as a camera motion. The other lists stay empty, which is why motions[2][0] is
// expected to be null.
tools::ActionTableSource Actions() {
  tools::ActionTableSource a;
  a.slots = {"EQWP_0", "", "", "", ""};
  a.keys[0] = {"idle", "walk"};
  a.keys[1] = {"hair_idle"};
  a.keys[7] = {"special"};
  a.rows[0].links = {0, -1, -1, -1, -1, -1, -1, -1};
  return a;
}

class CharaDataBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MemoryReady());
    ASSERT_TRUE(pool.MakeBuff(12));
    area = CreateArea("CHARA_DATA_TEST", 0x400000, 0, 0x400000, 0);
    data = std::make_unique<CharaData>();
    // TearDown restores this level. With GAME_LOG set in the environment the log stays on, to show
    // why an entry was refused; errors are counted even while the log is off.
    level = LogGetLevel();
    if (!std::getenv("GAME_LOG")) LogSetLevel(LogLevel::Off);
  }
  void TearDown() override {
    // The cats were loaded with this area, so they are released while it still exists.
    pool.ReleaseAll();
    GetMemoryAreaManager().DestroyArea("CHARA_DATA_TEST");
    LogSetLevel(level);
  }
  // A failed load or bind is recorded without ending the test, and the slot is returned either
  // way. Each image sits behind its own pointer, so growth of the vector leaves the loaded ones in
  // place.
  const CatSlot* Load(const char* name, const CatWriter& w) {
    images.push_back(std::make_unique<Bytes>(w.Build()));
    CatSlot* slot = pool.GetCat(name);
    EXPECT_TRUE(CatLoadFromMemory(name, slot, area, images.back()->data(), images.back()->size()));
    EXPECT_TRUE(CatBind(slot));
    return slot;
  }
  // The motion archive: actions, parameter rows and blocks, and the motions the
  // key lists name (row 0's largest has `bodyTracks` tracks).
  CatWriter MotionCat(int bodyTracks, bool hair = true) {
    CatWriter w;
    w.Add(kCatParamTables, "ANIME", tools::WriteActionTable(Actions()));
    tools::AttackTableSource attack;
    attack.hits.resize(3);
    w.Add(kCatParamTables, "ATTACK", tools::WriteAttackTable(attack));
    tools::AiBlockSource ai;
    ai.records.assign(2, Bytes(144, 1));
    w.Add(kCatParamTables, "AI", tools::WriteAiBlock(ai));
    // The keys are out of order and one is negative, so a lookup can't lean on sorting and the
    // smallest key must be found by signed comparison. Each word is ten times its key, which tells
    // the rows apart.
    w.Add(kCatParamTables, "CHARA_PARAM",
          tools::WriteCharaParam(
              {tools::CharaParamRow(30, {300}), tools::CharaParamRow(-2, {-20}), tools::CharaParamRow(12, {120})}));
    w.Add(kCatParamTables, "PARTS",
          tools::WriteParamBlock(
              {{0, {tools::ParamHitShape(0, "hips", 50)}}, {3, {tools::ParamHitShape(1, "head", 9)}}}));
    // Three tracks fewer than "walk", and first in the list: with bodyTracks 30 the two have 27
    // and 30, so a part size of 30 shows that the largest is taken and not the first.
    w.Add(kCatMotions, "idle", Motion(bodyTracks - 3));
    w.Add(kCatMotions, "walk", Motion(bodyTracks));
    if (hair) w.Add(kCatMotions, "hair_idle", Motion(4));
    w.Add(kCatCameraMotions, "special", tools::DemoFigureCameraMotion());
    return w;
  }

  CCatAsset pool;
  MemoryArea* area = nullptr;
  std::vector<std::unique_ptr<Bytes>> images;
  std::unique_ptr<CharaData> data;
  LogLevel level = LogLevel::Warn;
};

TEST_F(CharaDataBuildTest, PlayerDataFromItsArchives) {
  CharaArchives a;
  CatWriter main;
  main.Add(kCatParamTables, "CHARA_SCALE", tools::WriteCharaScale(1, {{"", "", 1.1f, 1.1f, 1.1f}}));
  // The records are filled with 1 and 2, so entry 60 of the joined link data must read 2, the
  // start of the second record.
  main.Add(kCatParamTables, "DEMO_PARAM", tools::WriteDemoParam({Bytes(60, 1), Bytes(60, 2)}));
  a.main = Load("main", main);
  a.motion = Load("MOTION", MotionCat(30));
  CatWriter head;
  head.Add(kCatModels, "HEAD", tools::WriteKmd(tools::DemoFigureModel()));
  head.Add(kCatModels, "HAIR", tools::WriteKmd(tools::DemoFigureModel()));
  head.Add(kCatParamTables, "FACIAL", Bytes(16, 0));
  a.headParts = Load("HEADPARTS", head);
  CatWriter costume;
  costume.Add(kCatModels, "BODY", tools::WriteKmd(tools::DemoFigureModel()));
  a.mainModel = Load("MAINMDL", costume);
  CatWriter weapon;
  weapon.Add(kCatModels, "EQWP_0", tools::WriteKmd(tools::DemoFigureModel()));
  // Angles are written in degrees and kept in radians: 90 becomes pi / 2 and 180 becomes pi. The
  // last two values are the word, 7, and the shown flag.
  tools::AttachSource grip{"EQWP_0", "hand_R", {1, 2, 3}, {90, 0, 180}, {1, 1, 1}, 7, 1};
  // Its shown flag is 0, so this point must be present but not shown, unlike point 2, which has no
  // record at all.
  tools::AttachSource back{"EQWP_1", "uback", {0, 0, 0}, {0, 0, 0}, {2, 2, 2}, 0, 0};
  weapon.Add(kCatParamTables, "WEAPON_PARAM", tools::WriteAttachRecords({grip, back}));
  a.weapon = Load("EQWEAPON", weapon);
  CatWriter acc;
  acc.Add(kCatModels, "ACC", tools::WriteKmd(tools::DemoFigureModel()));
  // The fractions show how values are cut: 12.7 becomes 12, -3.9 becomes -3 and not -4, and -0.5
  // becomes 0. Scales turn into whole percent, so 1.005 gives 100 and 0.5 gives 50.
  tools::AttachSource hat{"", "head", {12.7f, -3.9f, 0.2f}, {12.7f, 45.5f, -0.5f}, {1.005f, 0.5f, 2.0f}, 0, 0};
  // A second record that must be ignored; if it won, the position would read 5 on every axis.
  tools::AttachSource other{"", "knee_L", {5, 5, 5}, {0, 0, 0}, {1, 1, 1}, 0, 0};
  acc.Add(kCatParamTables, "POSINFO", tools::WriteAttachRecords({hat, other}));
  a.accessories[1] = Load("EQACCE01", acc);
  CatWriter bare;
  bare.Add(kCatModels, "ACC", tools::WriteKmd(tools::DemoFigureModel()));
  bare.Add(kCatParamTables, "POSINFO", tools::WriteAttachRecords({{"", "bust_L", {}, {}, {}, 0, 0}}));
  a.accessories[3] = Load("EQACCE03", bare);

  BuildCharaData(data.get(), a, true, "n00");
  const CharaData& d = *data;
  // Weapon points from the weapon archive (the player's fallback archive).
  EXPECT_TRUE(d.weapons[0].present);
  EXPECT_TRUE(d.weapons[0].shown);
  EXPECT_EQ(static_cast<NameKey>(d.weapons[0].boneKey), NameHash("hand_R"));
  EXPECT_FLOAT_EQ(d.weapons[0].rotation.x, 3.14159265f / 2);
  EXPECT_FLOAT_EQ(d.weapons[0].rotation.z, 3.14159265f);
  EXPECT_EQ(d.weapons[0].word, 7);
  EXPECT_TRUE(d.weapons[1].present);
  EXPECT_FALSE(d.weapons[1].shown);
  EXPECT_FALSE(d.weapons[2].present);
  // Tables from the motion archive and the lookup of their keys.
  EXPECT_EQ(d.action.version, 114);
  EXPECT_EQ(d.action.slots[0].modelSlot, 4);
  EXPECT_NE(d.motionLookup.motions[0][1], nullptr);
  EXPECT_EQ(d.motionLookup.motions[0][1]->GetTrackCount(), 30);
  EXPECT_NE(d.motionLookup.cameras[0], nullptr);
  EXPECT_EQ(d.motionLookup.motions[2][0], nullptr);
  EXPECT_EQ(d.attack.hitCount, 3);
  EXPECT_EQ(d.ai.count, 2);
  // Rows by key, else the smallest key.
  struct RowCase {
    std::int32_t key, word;
  };
  // Key 5 has no row, so it gets the row of key -2 with the word -20.
  for (const RowCase c : {RowCase{30, 300}, RowCase{12, 120}, RowCase{-2, -20}, RowCase{5, -20}}) {
    const std::uint8_t* row = FindCharaParamRow(d, c.key);
    ASSERT_NE(row, nullptr) << c.key;
    std::int32_t w;
    std::memcpy(&w, row + 8, 4);
    EXPECT_EQ(w, c.word) << c.key;
  }
  EXPECT_EQ(ParamBlockCount(d.parts.data), 2);
  // None of the archives has a TARGET entry, so the build must point at the shared default block
  // itself, hence the comparison of addresses.
  EXPECT_EQ(d.targets.data, DefaultTargetBlock().data);
  EXPECT_EQ(d.scaleCount, 1);
  EXPECT_EQ(d.linkCount, 2);
  EXPECT_EQ(d.linkEntries[60], 2);
  EXPECT_TRUE(HasFacialData(d));
  // The part resource table: body from the costume, hair from the head parts.
  EXPECT_EQ(d.partRows[2].modelCount, 1);
  EXPECT_EQ(d.partRows[2].size, 30);
  EXPECT_EQ(d.partRows[2].third, 16);
  // The four tracks of "hair_idle", the one motion named in key list 1.
  EXPECT_EQ(d.partRows[1].size, 4);
  EXPECT_EQ(d.partRows[0].modelCount, 1);
  EXPECT_EQ(d.partRows[4].modelCount, 1);
  EXPECT_GT(d.partRows[4].size, 0);
  EXPECT_EQ(d.partRows[13].modelCount, 1);
  // Accessory 1 sits on the bone of its first record, truncated.
  const AccessoryAttachment& h = d.accessories[1];
  EXPECT_EQ(h.bone, 0);
  EXPECT_EQ(h.position.x, 12.0f);
  EXPECT_EQ(h.position.y, -3.0f);
  EXPECT_EQ(h.rotation.x, 12.0f);
  EXPECT_EQ(h.rotation.y, 45.0f);
  EXPECT_EQ(h.rotation.z, 0.0f);
  EXPECT_EQ(h.scale.x, 100.0f);
  EXPECT_EQ(h.scale.y, 50.0f);
  EXPECT_EQ(h.scale.z, 200.0f);
  EXPECT_EQ(d.accessories[3].bone, 5);
  // Accessories without an archive keep the unit scale.
  EXPECT_EQ(d.accessories[0].scale.x, 100.0f);
}

TEST_F(CharaDataBuildTest, LargeCharactersByTheirPartSizes) {
  // The two sides of the limit: a part size of 49 is not large, 50 is.
  for (const auto& [tracks, large] : {std::pair{49, false}, std::pair{50, true}}) {
    SCOPED_TRACE(tracks);
    pool.ReleaseCats();
    images.clear();
    CharaArchives a;
    CatWriter model;
    model.Add(kCatModels, "BODY", tools::WriteKmd(tools::DemoFigureModel()));
    a.main = Load("main", model);
    // Without hair motions: the body's row is the only one with a size.
    a.motion = Load("MOTION", MotionCat(tracks, false));
    BuildCharaData(data.get(), a, false, "en50_00");
    EXPECT_EQ(data->partRows[2].size, tracks);
    EXPECT_EQ(IsLargeChara(*data), large);
  }
}

TEST_F(CharaDataBuildTest, ScaleClassGivesTheMarkerKind) {
  // Of these classes only 2 gives marker kind 4; the others, 0 and 3 included, give 1. The class
  // must be read even though the entry has no scale rows.
  for (const auto& [cls, marker] : {std::pair{2, 4}, std::pair{1, 1}, std::pair{0, 1}, std::pair{3, 1}}) {
    pool.ReleaseCats();
    images.clear();
    CatWriter main;
    main.Add(kCatParamTables, "CHARA_SCALE", tools::WriteCharaScale(cls, {}));
    CharaArchives a;
    a.main = Load("main", main);
    BuildCharaData(data.get(), a, false, "en01_00");
    EXPECT_EQ(GetCharaClass(*data), cls);
    EXPECT_EQ(GetMarkerKind(*data), marker) << cls;
  }
}

TEST_F(CharaDataBuildTest, BreakablePartsKeepWhatFitsTheTable) {
  std::vector<tools::PartBreakSource> records;
  // Selectors 0, 1 and 2 are turned into slots 2, 6 and 7, while the second number of each pair is
  // kept as it is.
  records.push_back({5, {{0, 1}, {1, 2}, {2, 3}}});
  records.push_back({5, {{0, 9}}});
  records.push_back({5, {{0, 4}}});                                   // its pair count is made 9 below: dropped
  records.push_back({5, {{0, 4}}});                                   // a third option of part 5: dropped
  records.push_back({6, {{3, 1}, {2, 7}}});                           // selector 3 dropped
  // Parts 5 and 6 take indexes 0 and 1, so ids 7 to 12 fill 2 to 7, and 13 and 14 find no room.
  for (int id = 7; id < 15; ++id) records.push_back({id, {{0, 0}}});  // ids past the eighth dropped
  Bytes brk = tools::WritePartBreaks(records);
  // Record 2 claims 9 pairs: dropped whole.
  const std::int32_t nine = 9;
  // An 8-byte header, two records of 24 bytes and 4 bytes into the third: offset 60 holds its pair
  // count.
  std::memcpy(&brk[8 + 2 * 24 + 4], &nine, 4);
  CatWriter main;
  main.Add(kCatParamTables, "PARTSBRK", brk);
  CharaArchives a;
  a.main = Load("main", main);
  BuildCharaData(data.get(), a, false, "en01_00");
  const CharaData& d = *data;
  ASSERT_EQ(FindPartIndex(d, 5), 0);
  EXPECT_EQ(d.partOptions[0].optionCount, 2);
  const PartOptionRecord* first = GetPartOptionRecord(d, 0, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->pairCount, 3);
  const std::int8_t slots[3] = {2, 6, 7};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(first->pairs[k][0], slots[k]);
    EXPECT_EQ(first->pairs[k][1], k + 1);
  }
  EXPECT_EQ(GetPartOptionRecord(d, 0, 1)->pairs[0][1], 9);
  EXPECT_EQ(GetPartOptionRecord(d, 0, 2), nullptr);
  const PartOptionRecord* six = GetPartOptionRecord(d, FindPartIndex(d, 6), 0);
  ASSERT_NE(six, nullptr);
  ASSERT_EQ(six->pairCount, 1);
  // Only the pair {2, 7} is left, moved up to the front: selector 2 gives slot 7.
  EXPECT_EQ(six->pairs[0][0], 7);
  EXPECT_EQ(FindPartIndex(d, 12), 7);
  EXPECT_EQ(FindPartIndex(d, 13), -1);
  const PartOptionRecord* list[kPartOptionParts];
  EXPECT_TRUE(ListPartOptions(d, list));
  // The list holds one record for each part; part 5 has two options and its first is the one
  // listed.
  EXPECT_EQ(list[0], first);
  EXPECT_NE(list[7], nullptr);
}

TEST_F(CharaDataBuildTest, MalformedEntriesAreRefusedAlone) {
  struct Case {
    const char* entry;
    Bytes bytes;
  };
  Bytes negativeRows = tools::WriteCharaParam({tools::CharaParamRow(1)});
  // A count of 0x10000000 can pass a size check done in 32 bits: with the 24-byte part records it
  // makes 6442450944 bytes, more than 32 bits hold.
  const std::int32_t minus = -1, huge = 0x10000000;
  std::memcpy(&negativeRows[4], &minus, 4);
  Bytes hugeScale = tools::WriteCharaScale(2, {{"", "", 1, 1, 1}});
  std::memcpy(&hugeScale[4], &huge, 4);
  Bytes badBreaks = tools::WritePartBreaks({{5, {{0, 1}}}});
  std::memcpy(&badBreaks[4], &huge, 4);
  Bytes cutLinks = tools::WriteDemoParam({Bytes(60, 1)});
  // A single missing byte must refuse the whole entry, leaving a link count of 0.
  cutLinks.resize(cutLinks.size() - 1);
  Bytes cutWeapons = tools::WriteAttachRecords({{"EQWP_0", "hand_R"}});
  cutWeapons.resize(40);
  Bytes badParts = tools::WriteParamBlock({{0, {tools::ParamHitShape(0, "hips", 50)}}});
  std::memcpy(&badParts[4], &huge, 4);
  Bytes cutAnime = tools::WriteActionTable(Actions());
  cutAnime.resize(cutAnime.size() / 2);
  const Case cases[] = {{"CHARA_PARAM", negativeRows}, {"CHARA_SCALE", hugeScale},   {"PARTSBRK", badBreaks},
                        {"DEMO_PARAM", cutLinks},      {"WEAPON_PARAM", cutWeapons}, {"PARTS", badParts},
                        {"ANIME", cutAnime},           {"TARGET", Bytes(3, 0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    pool.ReleaseCats();
    images.clear();
    CatWriter main;
    main.Add(kCatParamTables, c.entry, c.bytes);
    // Something good beside it still loads.
    main.Add(kCatParamTables, "DEMO_PARAM" == std::string(c.entry) ? "CHARA_PARAM" : "DEMO_PARAM",
             "DEMO_PARAM" == std::string(c.entry) ? tools::WriteCharaParam({tools::CharaParamRow(1)})
                                                  : tools::WriteDemoParam({Bytes(60, 3)}));
    CharaArchives a;
    a.main = Load("main", main);
    // Reset for each case, so that the count checked below comes from this build alone.
    LogResetErrorCount();
    BuildCharaData(data.get(), a, false, "en01_00");
    EXPECT_GT(LogErrorCount(), 0u);
    const CharaData& d = *data;
    // One set of checks serves all cases, since an entry that is refused and one that is absent
    // must leave the same empty values.
    EXPECT_EQ(d.paramHeader.rowCount, "DEMO_PARAM" == std::string(c.entry) ? 1 : 0);
    EXPECT_EQ(d.linkCount, "DEMO_PARAM" == std::string(c.entry) ? 0 : 1);
    EXPECT_EQ(d.scaleCount, 0);
    // The refused scale entry claims class 2, so 0 shows that nothing of its header was kept.
    EXPECT_EQ(d.charaClass, 0);
    EXPECT_EQ(d.partOptions[0].optionCount, 0);
    EXPECT_FALSE(d.weapons[0].present);
    EXPECT_EQ(d.parts.data, DefaultPartsBlock().data);
    EXPECT_EQ(d.targets.data, DefaultTargetBlock().data);
    EXPECT_EQ(d.action.version, 0);
  }
}

}  // namespace
