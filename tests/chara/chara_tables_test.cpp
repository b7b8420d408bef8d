// The action, attack and AI tables read from a character's parameter entries:
// the layouts of every version, the references the loader resolves between
// records (kept as checked indices in its own copies, never written into the
// entry), refused malformed entries and the small decoders.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "base/log.h"
#include "chara/chara_tables.h"
#include "core/name_hash.h"
#include "core/random.h"
#include "lib/chara_data_writer.h"

namespace {

using tools::ListRecords;

// Copies the bytes out with memcpy because a record inside an image need not be aligned for a
// 32-bit read. There is no bounds check: the caller keeps w below the record's size / 4.
std::int32_t Word(const std::uint8_t* record, int w) {
  std::int32_t v;
  std::memcpy(&v, record + 4 * w, 4);
  return v;
}

// S1 gets three names, S2 one record and S3 two names. The S2 record points at S1 with 0 and 2,
// which exist, and with 3 and -1, which do not, so one source covers both outcomes of a lookup.
tools::RefListsSource ThreeSounds() {
  tools::RefListsSource r;
  r.s1 = {"se_step", "se_swing", "se_hit"};
  r.s2 = {{0, 2, 3, -1, 1, 0, 0, 0}};
  r.s3 = {"vo_attack", "vo_hurt"};
  return r;
}

// An action table source with rows, key lists, colours and (from 114 on) the
// event lists of action 5.
tools::ActionTableSource ActionSource(std::int32_t version) {
  // The offsets and expected indices in the tests below are worked out from these exact counts, so
  // changing a list here means recomputing them.
  tools::ActionTableSource s;
  s.version = version;
  s.refs = ThreeSounds();
  // The empty and the unknown name are there for the slot mapping test, which expects -1 for both.
  s.slots = {"EQWP_0", "INWP_2", "", "BOGUS", "EQWP_1"};
  s.keys[0] = {"idle", "walk", "dash"};
  s.keys[1] = {"hair_idle"};
  s.keys[7] = {"special_cam"};
  s.rows[0].links = {0, -1, -1, -1, -1, -1, -1, -1};
  s.rows[223].links = {2, 1, -1, -1, -1, -1, -1, 7};
  s.rows[223].words = {1, 2, 3, 4, 5, 6, 7};
  // Keys run from 1000 to 1017, each with red, green and a blue whose alpha is 128. The one odd
  // alpha lets a test tell that alpha is read too.
  for (int i = 0; i < 18; ++i) s.colors.push_back({1000 + i, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 128}}});
  // Of these versions 114 alone carries 18 colours; the others from 106 on carry 16, and the
  // source must match the layout being written.
  if (version >= 106 && version != 114) s.colors.resize(16);
  // The events are filled in for each version, although the tests expect to read them back from
  // 114 alone.
  tools::ActionEventSource& e = s.events[5];
  e.dataFlag = 1;
  e.last = 99;
  e.lists[kActionMoveList] = ListRecords(24, {{0, 0, 1}, {0, 0, 2}});
  // Sound records: S1 indices at words 2-5, S2 indices at words 6-9.
  e.lists[kActionSoundList] = ListRecords(80, {{0, 0, 0, 2, 3, -1, 0, 1, -5, 0}});
  // Voice records: S3 indices at words 4-7.
  e.lists[kActionVoiceList] = ListRecords(48, {{0, 0, 0, 0, 1, 2, 0, -1}});
  // Chained records: word 1 takes word 0 of the next record (at or after) whose word 2 is 4.
  e.lists[kActionChainList] = ListRecords(28, {{10, 0, 0}, {20, 0, 4}, {30, 0, 0}, {40, 0, 4}, {50, 0, 0}});
  return s;
}

// The table is returned even when the load is refused, so a test can check what it was left with.
// Some callers pass a temporary entry that is gone once this returns, so the table must not point
// into the bytes.
std::unique_ptr<ActionTable> LoadAction(const Bytes& b, bool* ok = nullptr) {
  auto t = std::make_unique<ActionTable>();
  const bool taken = LoadActionTable(t.get(), b.data(), b.size(), "test");
  if (ok) *ok = taken;
  return t;
}

TEST(ActionTableTest, EveryVersionReadsItsLayout) {
  struct Case {
    std::int32_t version;
    bool events;
    int colours;
  };
  // The layouts do not simply grow: 114 adds events and two colours, and 115 is back to the shape
  // of 113.
  for (const Case c :
       {Case{105, false, 0}, Case{106, false, 16}, Case{113, false, 16}, Case{114, true, 18}, Case{115, false, 16}}) {
    SCOPED_TRACE(c.version);
    const Bytes b = tools::WriteActionTable(ActionSource(c.version));
    bool ok = false;
    auto t = LoadAction(b, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(t->version, c.version);
    // Rows after the old versions' skipped block land where they belong.
    EXPECT_EQ(t->rows[0].links[0], 0);
    EXPECT_EQ(t->rows[223].links[1], 1);
    EXPECT_EQ(t->rows[223].links[7], 7);
    EXPECT_EQ(t->rows[223].words[6], 7);
    // The source never sets row 100, so this shows that an untouched row means "no link" (-1), not
    // link 0.
    EXPECT_EQ(t->rows[100].links[0], -1);
    EXPECT_EQ(t->keyLists[0].count, 3);
    // Names are kept as hashes in a signed word, so the hash needs the same cast before comparing.
    EXPECT_EQ(t->keyLists[0].keys[2], static_cast<std::int32_t>(NameHash("dash")));
    EXPECT_EQ(t->keyLists[7].keys[0], static_cast<std::int32_t>(NameHash("special_cam")));
    EXPECT_EQ(t->refs.s1.size(), 3u);
    EXPECT_STREQ(t->refs.s1[1].name, "se_swing");
    EXPECT_EQ(t->events[5].dataFlag, c.events ? 1 : 0);
    EXPECT_EQ(t->colorCount, c.colours);
    if (c.colours) {
      // Checks the last colour, which a wrong record size would misplace: with 16 colours, entry
      // 15 has key 1015.
      EXPECT_EQ(t->colors[c.colours - 1].key, 1000 + c.colours - 1);
    }
    int moves = 0;
    // An event list holds an offset, not a pointer, so reading it takes both the event record and
    // the table's image.
    const auto* m = ActionListEntries<ActionMoveEntry>(&t->events[5], t->Image(), kActionMoveList, &moves);
    EXPECT_EQ(moves, c.events ? 2 : 0);
    if (c.events) {
      // This has to stop the test, since m is dereferenced on the next line.
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m[1].kind, 2);
      EXPECT_EQ(t->events[5].last, 99);
      EXPECT_EQ(t->events[5].lists[kActionEventAbsentList].count, 0);
    }
  }
}

TEST(ActionTableTest, ReferencesResolveToCheckedIndicesInTheCopy) {
  const Bytes b = tools::WriteActionTable(ActionSource(114));
  // A full copy of the entry, compared after the load to prove that resolving references wrote
  // nothing back into it.
  const Bytes before = b;
  auto t = LoadAction(b);
  int n = 0;
  const std::uint8_t* sound = ActionEventList(*t, 5, kActionSoundList, &n);
  ASSERT_EQ(n, 1);
  // S1 has 3 records: 2 resolves, 3 and -1 give none; S2 has 1: 0 resolves, 1 and -5 none.
  const std::int32_t s1[4] = {0, 2, -1, -1}, s2[4] = {0, -1, -1, 0};
  // The loader leaves its results in other words than the raw references: words 2-5 resolve into
  // 12-15 and words 6-9 into 16-19. Raw 0, 2, 3, -1 for S1 thus become 0, 2, -1, -1.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Word(sound, 12 + i), s1[i]) << i;
    EXPECT_EQ(Word(sound, 16 + i), s2[i]) << i;
  }
  EXPECT_STREQ(RefListS1(t->refs, Word(sound, 13))->name, "se_hit");
  EXPECT_EQ(RefListS1(t->refs, Word(sound, 14)), nullptr);
  const std::uint8_t* voice = ActionEventList(*t, 5, kActionVoiceList, &n);
  ASSERT_EQ(n, 1);
  // Raw words 4-7 are 1, 2, 0, -1 and S3 has two records, so 2 is one past the end and becomes -1.
  // The results land in words 8-11.
  const std::int32_t s3[4] = {1, -1, 0, -1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Word(voice, 8 + i), s3[i]) << i;
  const std::uint8_t* chain = ActionEventList(*t, 5, kActionChainList, &n);
  ASSERT_EQ(n, 5);
  // Records 1 and 3 have 4 in word 2. Record 0 looks ahead to record 1 and takes 20, record 1
  // takes its own 20, records 2 and 3 take 40, and record 4 finds none and gets -1.
  const std::int32_t next[5] = {20, 20, 40, 40, -1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Word(chain + 28 * i, 1), next[i]) << i;
  // The S2 record's own references: 3 lies outside S1.
  const SoundSetRecord* set = RefListS2(t->refs, 0);
  ASSERT_NE(set, nullptr);
  EXPECT_STREQ(SoundSetEntry(t->refs, set, 1)->name, "se_hit");
  EXPECT_EQ(SoundSetEntry(t->refs, set, 2), nullptr);
  EXPECT_EQ(SoundSetEntry(t->refs, set, 3), nullptr);
  // The entry itself is untouched, so a second load over it gives the same table.
  EXPECT_EQ(b, before);
  auto again = LoadAction(b);
  const std::uint8_t* chain2 = ActionEventList(*again, 5, kActionChainList, &n);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Word(chain2 + 28 * i, 1), next[i]) << i;
  EXPECT_EQ(Word(ActionEventList(*again, 5, kActionSoundList, &n), 13), 2);
}

TEST(ActionTableTest, KeysPastTheCapacityAreReadOver) {
  tools::ActionTableSource s = ActionSource(114);
  // The number in each name tells which key ended up at which position after the cut.
  for (int i = 0; i < 50; ++i) s.keys[2].push_back("k" + std::to_string(i));
  auto t = LoadAction(tools::WriteActionTable(s));
  EXPECT_EQ(t->keyLists[2].count, kActionKeyCapacity);
  EXPECT_EQ(t->keyLists[2].keys[43], static_cast<std::int32_t>(NameHash("k43")));
  // Whatever follows is still read in step.
  EXPECT_EQ(t->keyLists[7].keys[0], static_cast<std::int32_t>(NameHash("special_cam")));
  EXPECT_EQ(t->rows[223].links[7], 7);
}

// Refused entries log errors on purpose, so the fixture silences the log while the error count is
// still checked. The level is shared by the whole process and must be put back, or later tests
// would run silent.
class MalformedEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    level = LogGetLevel();
    LogSetLevel(LogLevel::Off);
    LogResetErrorCount();
  }
  void TearDown() override { LogSetLevel(level); }
  LogLevel level = LogLevel::Warn;
};

// Overwrites four bytes in the machine's own byte order. The caller must keep at + 4 within the
// buffer.
void PokeI32(Bytes& b, std::size_t at, std::int32_t v) { std::memcpy(&b[at], &v, 4); }

TEST_F(MalformedEntryTest, ActionTableIsRefusedAndLeftCleared) {
  const Bytes good = tools::WriteActionTable(ActionSource(114));
  struct Case {
    const char* what;
    std::size_t at;  // 0: cut the entry to `value` bytes instead
    std::int32_t value;
  };
  // Offset 4 is the S1 count, right after the version word. Offset 0 can serve as the "cut" marker
  // because no case here needs to overwrite the version.
  const Case cases[] = {
      {"negative S1 count", 4, -1},
      {"huge S1 count", 4, 0x7fffffff},
      {"cut in the sound list", 0, 40},
      {"cut in the rows", 0, 4000},
      {"cut in the events", 0, static_cast<std::int32_t>(good.size() - 700)},
      {"cut in the colours", 0, static_cast<std::int32_t>(good.size() - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = good;
    if (c.at)
      PokeI32(b, c.at, c.value);
    else
      b.resize(static_cast<std::size_t>(c.value));
    // The count keeps growing from case to case, so each one compares against its own starting
    // value.
    const unsigned errors = LogErrorCount();
    // Starts as true so that a loader result that never arrives would fail the check below.
    bool ok = true;
    auto t = LoadAction(b, &ok);
    EXPECT_FALSE(ok);
    EXPECT_GT(LogErrorCount(), errors);
    EXPECT_EQ(t->version, 0);
    // The source has 2 here; -1 shows that the table was reset to "no link" and not merely zeroed
    // or left half filled.
    EXPECT_EQ(t->rows[223].links[0], -1);
    EXPECT_EQ(t->events[5].dataFlag, 0);
    EXPECT_TRUE(t->refs.s1.empty());
  }
  // A sound name that fills its 32 bytes without an end is refused too.
  Bytes b = good;
  // The first S1 name starts at byte 8, after the version and the count. Filling all 32 bytes
  // leaves no terminator in the field.
  std::memset(&b[8], 'a', 32);
  bool ok = true;
  LoadAction(b, &ok);
  EXPECT_FALSE(ok);
  // Negative key and colour counts.
  tools::ActionTableSource s = ActionSource(113);
  Bytes k = tools::WriteActionTable(s);
  // Walks the layout up to the key counts: version 4, S1 4 + 3 x 36, S2 4 + 64, S3 4 + 2 x 36,
  // then 20 bytes, which gives 280. It depends on the record counts in ThreeSounds.
  const std::size_t keyCounts = 4 + (4 + 3 * 36) + (4 + 64) + (4 + 2 * 36) + 20;
  // The key count is 16 bits wide, so two 0xff bytes make it -1.
  k[keyCounts] = 0xff, k[keyCounts + 1] = 0xff;
  LoadAction(k, &ok);
  EXPECT_FALSE(ok);
  Bytes c = tools::WriteActionTable(s);
  // Version 113 ends with 16 colours of 28 bytes, 448 in all, and the colour count is the word
  // just before them.
  PokeI32(c, c.size() - 448 - 4, -3);
  LoadAction(c, &ok);
  EXPECT_FALSE(ok);
}

tools::AttackTableSource AttackSource(std::int32_t version) {
  tools::AttackTableSource s;
  s.version = version;
  // Group g gets g + 1 entries, each filled with 16 * g + e, so a byte read back names its origin:
  // 50 is group 3, entry 2. Differing counts make a mix-up between groups visible.
  for (int g = 0; g < kAttackKinds; ++g)
    for (int e = 0; e < g + 1; ++e) s.groups[g].push_back(Bytes(260, static_cast<std::uint8_t>(16 * g + e)));
  s.refs = ThreeSounds();
  tools::HitDataSource h;
  // D: S1 index at word 19 into word 32, S2 index at word 20 into 33.
  std::vector<std::int32_t> d(21, 0);
  // 1 is a valid S1 index, while 4 is past the single S2 record and must resolve to -1.
  d[19] = 1, d[20] = 4;
  h.lists[kHitDataAttackList] = ListRecords(136, {d});
  // E: words 17 and 18 into 26 and 27.
  std::vector<std::int32_t> e(19, 0);
  // Here the invalid reference comes first: 7 is past the three S1 names and 0 is valid.
  e[17] = 7, e[18] = 0;
  h.lists[kHitDataShotList] = ListRecords(112, {e});
  // F: words 28 and 29 into 43 and 44.
  std::vector<std::int32_t> f(30, 0);
  f[28] = 2, f[29] = -1;
  h.lists[kHitDataBlastList] = ListRecords(180, {f});
  h.lists[kHitDataVersionedList] = ListRecords(36, {{5}});
  // G: word 3 takes word 2 of the first record at or after it whose word 4 is 4.
  h.lists[kHitDataChainList] = ListRecords(36, {{0, 0, 11, 0, 0}, {0, 0, 22, 0, 4}, {0, 0, 33, 0, 0}});
  // The filled hit data sits at index 1 behind an empty one, so the loader also has to get past a
  // record without lists.
  s.hits = {tools::HitDataSource{}, h};
  return s;
}

TEST(AttackTableTest, GroupsReferencesAndVersionedList) {
  // The same source is written for both versions; they are expected to differ in the versioned
  // list alone, which 102 lacks.
  for (std::int32_t version : {102, 103}) {
    SCOPED_TRACE(version);
    AttackTable t;
    const Bytes b = tools::WriteAttackTable(AttackSource(version));
    ASSERT_TRUE(LoadAttackTable(&t, b.data(), b.size(), "test"));
    for (int g = 0; g < kAttackKinds; ++g) {
      EXPECT_EQ(t.groupCounts[g], g + 1);
      // Reads the last entry of each group near its end, so a wrong entry size or start shows up
      // as a different fill value.
      EXPECT_EQ(t.groups[g][g].records[12][19], 16 * g + g);
    }
    EXPECT_EQ(t.refs.s3.size(), 2u);
    ASSERT_EQ(t.hitCount, 2);
    int n = 0;
    const std::uint8_t* d = HitDataList(t, 1, kHitDataAttackList, &n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(Word(d, 32), 1);
    EXPECT_EQ(Word(d, 33), -1);  // S2 holds one record
    const std::uint8_t* e = HitDataList(t, 1, kHitDataShotList, &n);
    EXPECT_EQ(Word(e, 26), -1);
    EXPECT_EQ(Word(e, 27), 0);
    const std::uint8_t* f = HitDataList(t, 1, kHitDataBlastList, &n);
    EXPECT_EQ(Word(f, 43), 2);
    EXPECT_EQ(Word(f, 44), -1);
    const std::uint8_t* g = HitDataList(t, 1, kHitDataChainList, &n);
    ASSERT_EQ(n, 3);
    // The first record takes 22 from the second, the second takes its own 22, and the third has no
    // marked record from it on, so it gets -1.
    EXPECT_EQ(Word(g, 3), 22);
    EXPECT_EQ(Word(g + 36, 3), 22);
    EXPECT_EQ(Word(g + 72, 3), -1);
    HitDataList(t, 1, kHitDataVersionedList, &n);
    EXPECT_EQ(n, version >= 103 ? 1 : 0);
    // Two hit records were loaded, so index 2 is the first one out of range and gives null.
    EXPECT_EQ(HitDataList(t, 2, kHitDataChainList, &n), nullptr);
  }
}

TEST(AttackTableTest, CountsPastTheRoomAreClamped) {
  tools::AttackTableSource s = AttackSource(103);
  // 30 entries for a room of 26 and 130 hit records for a room of 128: too many is clamped and the
  // load still succeeds, unlike a negative count.
  s.groups[0].assign(30, Bytes(260, 9));
  s.hits.resize(130);
  AttackTable t;
  const Bytes b = tools::WriteAttackTable(s);
  ASSERT_TRUE(LoadAttackTable(&t, b.data(), b.size(), "test"));
  EXPECT_EQ(t.groupCounts[0], 26);
  // The entries past 26 are stepped over: the later groups and lists read in step.
  EXPECT_EQ(t.groupCounts[5], 6);
  EXPECT_STREQ(t.refs.s1[2].name, "se_hit");
  EXPECT_EQ(t.hitCount, 128);
  int n = 0;
  EXPECT_NE(HitDataList(t, 1, kHitDataChainList, &n), nullptr);
}

TEST_F(MalformedEntryTest, AttackAndAiAreRefused) {
  const Bytes good = tools::WriteAttackTable(AttackSource(103));
  // Cuts inside the first word, in the middle, and one byte before the end. The buffer itself
  // stays whole, so the loader must go by the size it is given.
  for (std::size_t cut : {std::size_t{3}, std::size_t{200}, good.size() - 1}) {
    AttackTable t;
    EXPECT_FALSE(LoadAttackTable(&t, good.data(), cut, "test")) << cut;
    EXPECT_EQ(t.hitCount, 0);
    EXPECT_EQ(t.groupCounts[0], 0);
  }
  Bytes negative = good;
  PokeI32(negative, 4, -2);
  AttackTable t;
  EXPECT_FALSE(LoadAttackTable(&t, negative.data(), negative.size(), "test"));

  tools::AiBlockSource ai;
  ai.records.assign(3, Bytes(144, 7));
  const Bytes a = tools::WriteAiBlock(ai);
  AiBlock block;
  EXPECT_FALSE(LoadAiBlock(&block, a.data(), a.size() - 1, "test"));
  EXPECT_EQ(block.count, 0);
  Bytes neg = a;
  // The record count follows the version (4), the header (12) and a rules block of 100 x 88 = 8800
  // bytes, which is there even though this source sets no rules.
  PokeI32(neg, 4 + 12 + 8800, -1);
  EXPECT_FALSE(LoadAiBlock(&block, neg.data(), neg.size(), "test"));
}

// Another version is not an error: the load returns true but leaves the block empty, so callers
// must look at the count and not only at the result.
TEST(AiBlockTest, OnlyVersion101IsKept) {
  tools::AiBlockSource s;
  s.header = Bytes(12, 3);
  s.rules.assign(100, Bytes(88, 5));
  s.records.assign(120, Bytes(144, 6));
  // 120 records are written and 100 kept, so index 99 is the last one kept; the mark shows it is
  // the right record.
  s.records[99][0] = 42;
  for (std::int32_t version : {101, 100, 102}) {
    SCOPED_TRACE(version);
    s.version = version;
    const Bytes b = tools::WriteAiBlock(s);
    AiBlock block;
    ASSERT_TRUE(LoadAiBlock(&block, b.data(), b.size(), "test"));
    EXPECT_EQ(block.count, version == 101 ? 100 : 0);
    EXPECT_EQ(block.header[11], version == 101 ? 3 : 0);
    // Header byte 11 and byte 87 of rule 99 are the last of their blocks, so a copy that stops
    // short would be noticed.
    EXPECT_EQ(block.rules[99][87], version == 101 ? 5 : 0);
    EXPECT_EQ(block.records[99][0], version == 101 ? 42 : 0);
  }
}

TEST(ActionTableTest, AttachmentSlotsMapToModelSlots) {
  auto t = LoadAction(tools::WriteActionTable(ActionSource(114)));
  // Loading alone does not map the slots; they stay at -1 until MapAttachmentSlots runs.
  for (const ActionSlotPair& s : t->slots) EXPECT_EQ(s.modelSlot, -1);
  MapAttachmentSlots(t.get());
  // "EQWP_0", "INWP_2", none, an unknown name, "EQWP_1".
  const std::int32_t expected[kActionSlotPairs] = {4, 8, -1, -1, 5};
  for (int i = 0; i < kActionSlotPairs; ++i) EXPECT_EQ(t->slots[i].modelSlot, expected[i]) << i;
}

TEST(ActionTableTest, StateTablesArePickedByTheirLinks) {
  auto a = LoadAction(tools::WriteActionTable(ActionSource(114)));
  tools::ActionTableSource other = ActionSource(114);
  other.rows[223].links = {-1, -1, 3, -1, -1, -1, -1, -1};
  other.rows[10].links = {-1, -1, -1, -1, 1, -1, -1, -1};
  auto b = LoadAction(tools::WriteActionTable(other));
  const ActionTable* tables[2] = {a.get(), b.get()};
  // Both tables have links in row 223 and the first in the list is found. Row 10 has links only in
  // b, row 11 in neither, and row 224 is past the last row.
  EXPECT_EQ(FindStateTable(tables, 2, 223), a.get());
  EXPECT_EQ(FindStateTable(tables, 2, 10), b.get());
  EXPECT_EQ(FindStateTable(tables, 2, 11), nullptr);
  EXPECT_EQ(FindStateTable(tables, 2, 224), nullptr);
  EXPECT_EQ(GetStateLink(tables, 2, 223, 2, b.get()), b.get());
  // b is passed in, but its link 1 is -1 while a's is set, so the answer is a. Link 3 is -1 in
  // both and gives null.
  EXPECT_EQ(GetStateLink(tables, 2, 223, 1, b.get()), a.get());
  EXPECT_EQ(GetStateLink(tables, 2, 223, 3, b.get()), nullptr);
  EXPECT_EQ(GetStateLink(tables, 2, 10, 4, nullptr), b.get());
}

TEST(ActionTableTest, ColourVariantsByKeyAndRandomPick) {
  auto t = LoadAction(tools::WriteActionTable(ActionSource(114)));
  struct Case {
    int variant;
    std::set<int> picks;  // 0 red, 1 green, 2 blue
  };
  // Works because each test colour has one full channel: 255 becomes exactly 1.0. White would be
  // counted as red.
  const auto pickOf = [](const Vec4& c) { return c.x == 1.0f ? 0 : c.y == 1.0f ? 1 : 2; };
  for (const Case& c : {Case{0, {0}}, Case{1, {1}}, Case{2, {2}}, Case{32, {0, 1}}, Case{33, {1, 2}}, Case{34, {0, 2}},
                        Case{35, {0, 1, 2}}}) {
    SCOPED_TRACE(c.variant);
    std::set<int> seen;
    for (std::uint32_t i = 1; i <= 300; ++i) {
      // The multiplier spreads neighbouring values of i over the whole 32-bit range, and unsigned
      // overflow simply wraps. The seeds are fixed, so each run sees the same picks.
      const std::uint32_t seed = i * 2654435761u;
      GetRandomGen().Seed(seed);
      const Vec4 first = GetColorVariant(*t, 1003, c.variant);
      // Seeding again with the same value must repeat the pick, which shows that the choice comes
      // from this generator alone.
      GetRandomGen().Seed(seed);
      const Vec4 second = GetColorVariant(*t, 1003, c.variant);
      EXPECT_EQ(pickOf(first), pickOf(second));
      seen.insert(pickOf(first));
    }
    // Equality checks both directions: no colour outside the variant's set, and each colour in it
    // picked at least once in 300 tries.
    EXPECT_EQ(seen, c.picks);
  }
  const Vec4 blue = GetColorVariant(*t, 1003, 2);
  EXPECT_FLOAT_EQ(blue.w, 128.0f / 255.0f);
  // Variants 3, 31 and 36 lie just outside the ranges 0-2 and 32-35, and 77 is a key no colour
  // has. The fallback is opaque white, hence a channel sum of 4.
  for (const auto& [key, variant] : {std::pair{1003, 3}, std::pair{1003, 31}, std::pair{1003, 36}, std::pair{77, 0}}) {
    const Vec4 white = GetColorVariant(*t, key, variant);
    EXPECT_EQ(white.x + white.y + white.z + white.w, 4.0f) << key << " " << variant;
  }
}

TEST(AttackDecodeTest, BlowLevelsAndStopFrames) {
  struct Blow {
    float value, distance, expected;
  };
  // 65536 depends on the distance: 120 gives 14 and 60 gives 8. 65537 to 65541 stand for fixed
  // levels, and other values such as 3.5 or 65542 pass through unchanged. These integers are exact
  // in a float, so they can be told apart.
  for (const Blow& b :
       {Blow{65536, 120, 14}, Blow{65536, 60, 8}, Blow{0, 50, 0}, Blow{65537, 0, 1}, Blow{65538, 0, 2},
        Blow{65539, 0, 4}, Blow{65540, 0, 6}, Blow{65541, 0, 14}, Blow{3.5f, 0, 3.5f}, Blow{65542, 0, 65542}})
    EXPECT_FLOAT_EQ(DecodeBlowLevel(b.value, b.distance), b.expected) << b.value << " " << b.distance;
  struct Stop {
    int kind;
    float value, expected;
  };
  // Only kind 1 is shown using the value: 400 gives 48 and 100 gives 25. Kinds 2 to 6 double from
  // 3 to 48, and a kind outside 1-6 gives 0 whatever the value.
  for (const Stop& s : {Stop{1, 400, 48}, Stop{1, 100, 25}, Stop{2, 0, 3}, Stop{3, 0, 6}, Stop{4, 0, 12},
                        Stop{5, 0, 24}, Stop{6, 0, 48}, Stop{0, 9, 0}, Stop{7, 9, 0}})
    EXPECT_FLOAT_EQ(DecodeStopFrames(s.kind, s.value), s.expected) << s.kind << " " << s.value;
}

}  // namespace
