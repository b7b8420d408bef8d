/*
 * Tests the cat archive: reading the image, looking files up by type, index, name or hash, binding
 * them to objects, sharing a cat between slots, and releasing it. Images come from a writer and
 * are loaded straight from memory into a named area, without files or the load thread. A slot is
 * claimed from the pool by name, loaded, optionally bound, and then released, which returns its
 * blocks to the area. Counting those blocks is how the tests see who still owns the bytes. The
 * share table and the areas are global, so the fixture resets them around the tests.
 */
#include "asset/cat_archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/memory_area.h"
#include "asset_test_util.h"
#include "core/byte_reader.h"
#include "lib/cat_memory_load.h"
#include "lib/cat_writer.h"
#include "../support/model_files.h"

namespace {

// No terminating zero is added, so the stored size is the length of the text.
Bytes Data(const std::string& s) { return Bytes(s.begin(), s.end()); }
// The size is taken by reference so that it is read after the lookup filled it.
template <class N>
std::string Text(const void* p, const N& n) {
  // A failed lookup turns into a readable text that matches none of the expected values, instead
  // of a crash.
  return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string("<null>");
}

class CatArchiveTest : public ::testing::Test {
 protected:
  // The share table outlives a pool, so entries of an earlier test must not be seen here. Four
  // slots are enough for the tests below, and one of them relies on a fifth name finding no room.
  void SetUp() override {
    CatShareTableClear();
    ASSERT_TRUE(pool.MakeBuffDefault(4));
    area = GetMemoryAreaManager().GetArea("CAT_TEST");
  }
  // The slots go first, because their bytes lie in the area destroyed next.
  void TearDown() override {
    pool.ReleaseAll();
    GetMemoryAreaManager().DestroyArea("CAT_TEST");
  }
  // Loads synchronously. The path gives the slot its file identity and appears in error messages;
  // nothing is read from disk.
  bool Load(CatSlot* slot, const Bytes& image, const char* path = "test.cat") {
    return CatLoadFromMemory(path, slot, area, image.data(), image.size());
  }
  RecordingDevice device;  // before the pool: texture sets are released first
  CCatAsset pool;
  MemoryArea* area = nullptr;
};

// One cat with every section type, used by several tests. Its files are numbered in section order:
// models 0 to 2, TEX 3, RUN_LP 4, CAM 5, PLAIN 6, CSV 7, RAW 8, EMPTY 9, P7 10, P8 11, GAMESTATUS
// 12. The kCatIgnored entry gets no number, hence a file count of 13.
Bytes AllSectionsCat() {
  CatWriter w;
  // Name fields of 16 bytes, each with 8 bytes of extra data; "xa0" and "extra9" below fit into
  // the latter.
  w.SetNameTable(16, 8);
  w.Add(kCatModels, "A", TriangleModel(0), Data("xa0"));
  w.Add(kCatModels, "A", TriangleModel(1));
  w.Add(kCatModels, "B", TriangleModel(2));
  w.Add(kCatTextures, "TEX", GreyTexturePack({{8, 4}}));
  w.Add(kCatMotions, "RUN_LP", SimpleMotion());
  w.Add(kCatCameraMotions, "CAM", SimpleCameraMotion());
  w.Add(kCatPlainFiles, "PLAIN", Data("plain"));
  w.Add(kCatTextFiles, "CSV", Data("a,b\n"));
  w.Add(kCatRawData, "RAW", Data("raw-bytes"));
  w.Add(kCatRawData, "EMPTY", {});
  w.Add(kCatPlainFiles7, "P7", Data("seven"));
  w.Add(kCatPlainFiles8, "P8", Data("eight"));
  w.Add(kCatParamTables, "GAMESTATUS", Data("params"), Data("extra9"));
  w.Add(kCatIgnored, "", Data("never read"));
  return w.Build();
}

TEST_F(CatArchiveTest, RoundTripOfEverySectionType) {
  CatSlot* slot = pool.GetCat("BOOTSTRAP");
  ASSERT_NE(slot, nullptr);
  ASSERT_TRUE(Load(slot, AllSectionsCat(), "data/boot.cat"));
  EXPECT_TRUE(CatIsLoaded(slot));
  EXPECT_TRUE(CatIsFromFile(slot, "data/boot.cat"));
  EXPECT_EQ(slot->fileCount, 13);

  std::int32_t size = 0;
  const char* name = nullptr;
  // The index counts within the type, so 1 is the second model, which is also named "A".
  EXPECT_EQ(Bytes(static_cast<std::uint8_t*>(CatGetFile(slot, 1, kCatModels, &size, &name)),
                  static_cast<std::uint8_t*>(CatGetFile(slot, 1, kCatModels, &size, &name)) + size),
            TriangleModel(1));
  EXPECT_STREQ(name, "A");
  EXPECT_EQ(Text(CatFindParamData(slot, "GAMESTATUS", 0, &size), size), "params");
  EXPECT_EQ(Text(CatFindRawData(slot, "RAW", 0, &size), size), "raw-bytes");
  EXPECT_EQ(CatFindRawData(slot, "EMPTY", 0, &size), nullptr);  // no data: offset 0
  EXPECT_EQ(Text(CatFindData(slot, "CSV", 0, kCatTextFiles, &size, nullptr), size), "a,b\n");
  EXPECT_EQ(Text(CatFindData(slot, "P8", 0, kCatPlainFiles8, &size, nullptr), size), "eight");
  // Indexes the parameter tables, not the whole cat: index 0 is file number 12.
  EXPECT_EQ(Text(CatGetBinFile(slot, 0, &size), size), "params");
  EXPECT_EQ(Text(CatRawDataAt(slot, 0, &size), size), "raw-bytes");

  // Two models named "A": occurrence 0, 1, then nothing.
  EXPECT_EQ(CatFindModel(slot, "A", 0), CatModelAt(slot, 0));
  EXPECT_EQ(CatFindModel(slot, "A", 1), CatModelAt(slot, 1));
  EXPECT_EQ(CatFindModel(slot, "A", 2), nullptr);
  // The occurrence is stored per file number and counts earlier files of the same type and name,
  // so the second "A" has 1.
  EXPECT_EQ(slot->occurrence[1], 1);
  EXPECT_EQ(CatCountModels(slot, "A"), 2);
  // A null name counts the whole type.
  EXPECT_EQ(CatCountModels(slot, nullptr), 3);
  // CatFindFile returns how many files match, so 0 means none rather than the first index.
  EXPECT_EQ(CatFindFile(slot, kCatModels, "C"), 0);
  // With a null name the occurrence is simply the index within the type; values past the end or
  // below zero give -1.
  EXPECT_EQ(CatFindEntryIndex(slot, nullptr, 2, kCatModels), 2);
  EXPECT_EQ(CatFindEntryIndex(slot, nullptr, 3, kCatModels), -1);
  EXPECT_EQ(CatFindEntryIndex(slot, nullptr, -1, kCatModels), -1);
  // The result is the index among the models, not the occurrence: the first "B" is the third
  // model.
  EXPECT_EQ(CatFindEntryByHash(slot, NameHash("B"), 0, kCatModels), 2);

  // Objects carry the bytes once bound; textures become texture sets.
  EXPECT_EQ(CatFindTexture(slot, "TEX", 0)->GetCount(), 0);
  // Binding needs a loaded slot and works once per load.
  ASSERT_TRUE(CatBind(slot));
  EXPECT_FALSE(CatBind(slot));  // already bound
  EXPECT_EQ(CatFindTexture(slot, "TEX", 0)->GetCount(), 1);
  EXPECT_EQ(CatFindTexture(slot, "TEX", 0)->GetEntryWidth(0), 8);
  // The bound object points at the bytes inside the slot instead of copying them, so it must not
  // be used after those bytes are freed.
  EXPECT_EQ(CatFindMotion(slot, "RUN_LP", 0)->Image(), CatFindData(slot, "RUN_LP", 0, kCatMotions, nullptr, nullptr));
  EXPECT_EQ(CatFindMotion(slot, "RUN_LP", 0)->GetTrackCount(), 2);
  EXPECT_EQ(CatFindCameraMotionByHash(slot, NameHash("CAM"), 0)->Image(),
            CatFindData(slot, "CAM", 0, kCatCameraMotions, nullptr, nullptr));
  EXPECT_EQ(CatFindModelByHash(slot, NameHash("B"), 0)->Image(),
            CatFindData(slot, "B", 0, kCatModels, nullptr, nullptr));
  EXPECT_TRUE(CatFindModelByHash(slot, NameHash("B"), 0)->IsLoaded());

  // Name table texts and extras, by file number and within a type.
  EXPECT_STREQ(CatNameTextAt(slot, 3), "TEX");
  // File numbers run from 0 to 12, so 13 is the first one past the end.
  EXPECT_EQ(CatNameTextAt(slot, 13), nullptr);
  EXPECT_STREQ(CatEntryInSection(slot, kCatParamTables, 0), "GAMESTATUS");
  EXPECT_EQ(Text(CatExtraAt(slot, 0), 3), "xa0");
  EXPECT_EQ(Text(CatFindExtra(slot, "GAMESTATUS", kCatParamTables, 0), 6), "extra9");
  // Twelve files come before it: 3 models, 2 raw files and one file in each of seven other
  // sections.
  EXPECT_EQ(CatTypeFirst(slot, kCatParamTables), 12);
  // The ignored section hands out no files, so it has no first one.
  EXPECT_EQ(CatTypeFirst(slot, kCatIgnored), -1);

  // Through the pool by cat name.
  EXPECT_EQ(Text(PoolCatFindParamData(&pool, "BOOTSTRAP", "GAMESTATUS", 0, &size), size), "params");
  EXPECT_EQ(PoolCatFindFile(&pool, "BOOTSTRAP", kCatModels, "A"), 2);
  EXPECT_EQ(PoolCatFindTexture(&pool, "BOOTSTRAP", "TEX", 0), CatTextureAt(slot, 0));
  EXPECT_STREQ(PoolCatTypeNameText(&pool, "BOOTSTRAP", kCatMotions, 0), "RUN_LP");
}

// Only parameter tables (type 9) of that name are counted, however many
// files of other types share the name.
TEST_F(CatArchiveTest, CountCatEntries9CountsParameterTablesByName) {
  CatWriter w;
  w.SetNameTable(16, 0);
  w.Add(kCatRawData, "STATUS", Data("raw"));
  w.Add(kCatParamTables, "STATUS", Data("a"));
  w.Add(kCatParamTables, "OTHER", Data("b"));
  w.Add(kCatParamTables, "STATUS", Data("c"));
  w.Add(kCatPlainFiles, "STATUS", Data("d"));
  CatSlot* slot = pool.GetCat("NINE");
  ASSERT_TRUE(Load(slot, w.Build()));
  // The raw and the plain file named STATUS are left out, which leaves "a" and "c".
  EXPECT_EQ(CountCatEntries9(slot, "STATUS"), 2);
  EXPECT_EQ(CountCatEntries9(slot, "OTHER"), 1);
  EXPECT_EQ(CountCatEntries9(slot, "NONE"), 0);
  // Unlike CatCountModels, a null name counts nothing here.
  EXPECT_EQ(CountCatEntries9(slot, nullptr), 0);
  EXPECT_EQ(CountCatEntries9(nullptr, "STATUS"), 0);
}

// Lookups by name answer what a search over the keys in file order answers:
// the n-th file of the type with the name, per type, in a cat of many repeats.
TEST_F(CatArchiveTest, NameLookupsMatchTheSearchInFileOrder) {
  CatWriter w;
  w.SetNameTable(16, 0);
  const char* names[] = {"R0", "R1", "R2", "R3", "R4", "R5", "R6"};
  // The formula repeats every 7 files and gives 0, 4, 3, 4, 0, 5, 5. Raw files are therefore named
  // R0, R3, R4 or R5 with uneven gaps, and R1, R2 and R6 are misses for this type.
  for (int i = 0; i < 300; ++i) w.Add(kCatRawData, names[(i * i + 3 * i) % 7], Data(std::to_string(i)));
  // These reuse R0, R1 and R2, so a lookup that mixed up the types would return wrong indexes for
  // R0.
  for (int i = 0; i < 40; ++i) w.Add(kCatPlainFiles, names[i % 3], Data("p" + std::to_string(i)));
  CatSlot* slot = pool.GetCat("MANY");
  ASSERT_TRUE(Load(slot, w.Build()));
  CatSlot* copy = pool.GetCat("COPY");
  ASSERT_TRUE(CatShare(slot, copy));
  // There are no models in this cat: the first file is -1, the count is 0, and each name must
  // miss.
  for (int type : {kCatRawData, kCatPlainFiles, kCatModels}) {
    const int first = CatTypeFirst(slot, type);
    const int count = first < 0 ? 0 : slot->types[type].count;
    for (const char* name : {"R0", "R1", "R2", "R3", "R4", "R5", "R6", "NONE"}) {
      const NameKey key = NameHash(name);
      int seen = 0;
      // The plain search that serves as reference. It walks the keys of the type in file order,
      // and the n-th match must be what both lookups return for occurrence n.
      for (int i = 0; i < count; ++i) {
        if (slot->nameKey[first + i] != key) continue;
        EXPECT_EQ(CatFindEntryIndex(slot, name, seen, type), i) << type << " " << name << " " << seen;
        EXPECT_EQ(CatFindEntryByHash(copy, key, seen, type), i) << "shared copy";
        ++seen;
      }
      // After the loop seen is the number of matches, so asking for that occurrence is one too
      // many, and CatFindFile must return the same number.
      EXPECT_EQ(CatFindEntryIndex(slot, name, seen, type), -1) << type << " " << name;
      EXPECT_EQ(CatFindFile(slot, type, name), seen);
    }
  }
  std::int32_t size = 0;
  // For i = 2 the formula gives 10 % 7 = 3, so file 2 is the first R3 and holds the text "2".
  EXPECT_EQ(Text(CatFindRawData(slot, "R3", 0, &size), size), "2") << "the first file named R3";
  // Drops one of two references; the name index must stay alive for the copy.
  EXPECT_TRUE(CatRelease(slot, false));
  EXPECT_EQ(CatFindEntryIndex(copy, "R3", 0, kCatRawData), 2) << "the copy keeps the shared index";
}

TEST_F(CatArchiveTest, TextureFilesBecomeTextureSetsAndBrokenPacksStayEmpty) {
  ASSERT_TRUE(device.ok());
  CatWriter w;
  w.SetNameTable(16, 8);
  w.Add(kCatTextures, "PAIR", GreyTexturePack({{8, 4}, {16, 16}}));
  w.Add(kCatTextures, "BROKEN", Data("not a texture pack"));
  CatSlot* slot = pool.GetCat("TEXTURES");
  ASSERT_TRUE(Load(slot, w.Build(), "data/textures.cat"));
  // Started after the load, so it sees the errors of binding alone.
  ErrorProbe probe;
  // A broken pack does not make the bind fail. It leaves that one set empty and logs one error
  // with the file's name.
  ASSERT_TRUE(CatBind(slot));
  const CTexture* pair = CatFindTexture(slot, "PAIR", 0);
  ASSERT_NE(pair, nullptr);
  ASSERT_EQ(pair->GetCount(), 2);
  EXPECT_EQ(pair->GetEntryWidth(0), 8);
  EXPECT_EQ(pair->GetEntryHeight(0), 4);
  EXPECT_EQ(pair->GetEntryHeight(1), 16);
  EXPECT_NE(pair->GetTexture(1), nullptr);
  EXPECT_EQ(CatFindTexture(slot, "BROKEN", 0)->GetCount(), 0);
  EXPECT_EQ(probe.errors(), 1);
  EXPECT_NE(probe.last().find("BROKEN"), std::string::npos) << probe.last();
  // Released with the slot: the device textures go with it.
  EXPECT_TRUE(CatRelease(slot, false));
  // The emptied slot finds nothing by name, so no stale texture set can be reached.
  EXPECT_EQ(CatFindTexture(slot, "PAIR", 0), nullptr);
}

// Two orders must be kept apart: file numbers follow the rows of the header, while walking the
// sections follows the type numbers.
TEST_F(CatArchiveTest, FileNumbersFollowHeaderRowsAndSectionsLoadInTypeOrder) {
  CatWriter w;
  // Puts the motions in front of the models, so that the two orders differ.
  w.SetRowOrder({kCatMotions, kCatModels});
  w.Add(kCatModels, "M", Data("model"));
  w.Add(kCatMotions, "K", Data("motion"));
  w.Add(kCatParamTables, "P", Data("p"));
  const Bytes image = w.Build();
  CatSlot* slot = pool.GetCat("ORDER");
  ASSERT_TRUE(Load(slot, image));
  // The motion is in row 0 and gets file number 0, the model in row 1 gets number 1.
  EXPECT_EQ(CatTypeFirst(slot, kCatMotions), 0);
  EXPECT_EQ(CatTypeFirst(slot, kCatModels), 1);
  EXPECT_STREQ(CatNameTextAt(slot, 0), "K");
  int type = 0, visited[4], n = 0;
  // The walk starts at type 0 without asking CatNextSection, so that section must not be empty.
  ASSERT_GT(slot->types[type].size, 0u);
  visited[n++] = type;
  while (!CatNextSection(slot, &type)) visited[n++] = type;
  // Three sections of files plus the name table. CatNextSection moves type on to the next section
  // present and returns true when none is left.
  ASSERT_EQ(n, 4);
  EXPECT_EQ(visited[0], kCatModels);
  EXPECT_EQ(visited[1], kCatMotions);
  EXPECT_EQ(visited[2], kCatParamTables);
  EXPECT_EQ(visited[3], kCatNameTable);
}

// With empty names the writer adds no name table. Access by index still works, and lookups by name
// miss instead of failing.
TEST_F(CatArchiveTest, WithoutNameTableOnlyIndexLookupsWork) {
  CatWriter w;
  w.Add(kCatParamTables, "", Data("p0"));
  w.Add(kCatParamTables, "", Data("p1"));
  CatSlot* slot = pool.GetCat("PLAIN");
  ASSERT_TRUE(Load(slot, w.Build()));
  std::int32_t size = 0;
  EXPECT_EQ(Text(CatGetBinFile(slot, 1, &size), size), "p1");
  EXPECT_EQ(CatFindParamData(slot, "P", 0, &size), nullptr);
  EXPECT_EQ(CatFindFile(slot, kCatParamTables, "P"), 0);
  EXPECT_EQ(CatNameTextAt(slot, 0), nullptr);
}

TEST_F(CatArchiveTest, SharedSlotsKeepTheirBytesUntilTheLastRelease) {
  CatSlot* a = pool.GetCat("CHARA_A");
  CatSlot* b = pool.GetCat("CHARA_B");
  ASSERT_TRUE(Load(a, AllSectionsCat(), "chara.cat"));
  ASSERT_TRUE(CatBind(a));
  // The reference value for the full set of blocks, compared after each release.
  const int blocks = AreaUsedBlocks(area);
  ASSERT_GT(blocks, 0);
  ASSERT_TRUE(CatShare(a, b));
  EXPECT_EQ(CatShareRefCount(a), 2);
  // Both slots report the same count, since it belongs to the shared cat and not to one slot.
  EXPECT_EQ(CatShareRefCount(b), 2);
  EXPECT_EQ(b->slotKey, NameHash("CHARA_B"));  // the target keeps its own name
  EXPECT_EQ(pool.GetCat("CHARA_B"), b);

  // The slot that did the loading goes first, so the bytes must not depend on it.
  ASSERT_TRUE(CatRelease(a, false));
  EXPECT_FALSE(CatIsLoaded(a));
  EXPECT_EQ(AreaUsedBlocks(area), blocks);
  // The survivor's tables, objects and bytes are intact (ASan would see a use
  // after free here).
  std::int32_t size = 0;
  EXPECT_EQ(Text(CatFindParamData(b, "GAMESTATUS", 0, &size), size), "params");
  EXPECT_TRUE(CatFindModel(b, "B", 0)->IsLoaded());
  EXPECT_EQ(CatFindModel(b, "B", 0)->Image(), CatFindData(b, "B", 0, kCatModels, nullptr, nullptr));

  ASSERT_TRUE(CatRelease(b, false));
  // The last release removes the share entry together with the blocks.
  EXPECT_EQ(CatShareRefCount(b), 0);
  EXPECT_EQ(AreaUsedBlocks(area), 0);
  EXPECT_FALSE(CatShare(a, b));  // an empty slot has no file key
}

// The same file loaded on its own beside a shared copy is a cat of its own: it
// binds its own objects and its release touches neither the shared pair's count
// nor their bytes. A second shared pair of the same file counts apart too.
TEST_F(CatArchiveTest, SlotsLoadedOnTheirOwnFromASharedFileKeepTheirOwnBytes) {
  // A second area lets the blocks of c and d be counted apart from those of a and b.
  MemoryArea* other = GetMemoryAreaManager().GetArea("CAT_TEST_OTHER");
  CatSlot* a = pool.GetCat("A");
  CatSlot* b = pool.GetCat("B");
  CatSlot* c = pool.GetCat("C");
  CatSlot* d = pool.GetCat("D");
  const Bytes image = AllSectionsCat();
  ASSERT_TRUE(Load(a, image, "chara.cat"));
  ASSERT_TRUE(CatBind(a));
  const int blocks = AreaUsedBlocks(area);
  ASSERT_TRUE(CatShare(a, b));
  ASSERT_TRUE(CatLoadFromMemory("chara.cat", c, other, image.data(), image.size()));
  // c is not bound yet while a is, and the numbers are equal: binding takes no blocks from the
  // area.
  ASSERT_EQ(AreaUsedBlocks(other), blocks);
  // Loading the same path does not join the existing pair. Only CatShare creates a count, so a
  // slot loaded on its own has 0.
  EXPECT_EQ(CatShareRefCount(c), 0);
  ASSERT_TRUE(CatBind(c));
  ASSERT_NE(CatFindModel(c, "B", 0), nullptr);
  // Bound to its own bytes.
  EXPECT_EQ(CatFindModel(c, "B", 0)->Image(), CatFindData(c, "B", 0, kCatModels, nullptr, nullptr));
  // The same file, but two separate copies of its bytes.
  EXPECT_NE(CatFindModel(c, "B", 0)->Image(), CatFindModel(a, "B", 0)->Image());

  // Frees the bytes of c at once and leaves the count of the pair at 2.
  ASSERT_TRUE(CatRelease(c, false));
  EXPECT_EQ(AreaUsedBlocks(other), 0);
  EXPECT_EQ(CatShareRefCount(b), 2);
  ASSERT_TRUE(CatRelease(a, false));
  EXPECT_EQ(AreaUsedBlocks(area), blocks);  // b still uses them
  std::int32_t size = 0;
  EXPECT_EQ(Text(CatFindParamData(b, "GAMESTATUS", 0, &size), size), "params");

  ASSERT_TRUE(CatLoadFromMemory("chara.cat", c, other, image.data(), image.size()));
  ASSERT_TRUE(CatShare(c, d));
  // The second pair starts its own count at 2, while the first, which has already lost a, stays at
  // 1. Counting by file name alone would mix them up.
  EXPECT_EQ(CatShareRefCount(d), 2);
  EXPECT_EQ(CatShareRefCount(b), 1);
  ASSERT_TRUE(CatRelease(b, false));  // the last of the first pair
  EXPECT_EQ(AreaUsedBlocks(area), 0);
  EXPECT_EQ(AreaUsedBlocks(other), blocks);
  EXPECT_EQ(Text(CatFindParamData(d, "GAMESTATUS", 0, &size), size), "params");
  ASSERT_TRUE(CatRelease(d, false));
  // This time the copy goes first and the loading slot stays: the order of releases does not
  // matter.
  EXPECT_EQ(AreaUsedBlocks(other), blocks);
  EXPECT_EQ(Text(CatFindParamData(c, "GAMESTATUS", 0, &size), size), "params");
  ASSERT_TRUE(CatRelease(c, false));
  EXPECT_EQ(AreaUsedBlocks(other), 0);
  // TearDown knows only the fixture's own area, so this one is destroyed here, after its last slot
  // was released.
  GetMemoryAreaManager().DestroyArea("CAT_TEST_OTHER");
}

// Releasing with true empties the slot but leaves the blocks allocated, for an owner that clears
// the whole area itself. The slot keeps its name.
TEST_F(CatArchiveTest, KeepReleaseLeavesTheBytesToTheAreaOwner) {
  CatSlot* slot = pool.GetCat("KEEP");
  ASSERT_TRUE(Load(slot, AllSectionsCat()));
  const int blocks = AreaUsedBlocks(area);
  ASSERT_TRUE(CatRelease(slot, true));
  EXPECT_FALSE(CatIsLoaded(slot));
  EXPECT_EQ(AreaUsedBlocks(area), blocks);
  EXPECT_EQ(slot->slotKey, NameHash("KEEP"));
  // Stands for that owner and gives up the blocks left behind.
  GetMemoryAreaManager().ResetArea("CAT_TEST");
}

TEST_F(CatArchiveTest, PoolClaimsReleasesAndForgetsSlots) {
  CatSlot* s[4];
  const char* names[] = {"S0", "S1", "S2", "S3"};
  // GetCat claims a free slot for a name it does not know yet, so four names use up the pool.
  for (int i = 0; i < 4; ++i) ASSERT_NE(s[i] = pool.GetCat(names[i]), nullptr);
  EXPECT_EQ(pool.GetCat("S4"), nullptr);  // no free slot
  EXPECT_EQ(pool.GetCat(nullptr), nullptr);
  ASSERT_TRUE(Load(s[1], AllSectionsCat(), "one.cat"));
  EXPECT_TRUE(pool.IsCatLoaded("S1"));
  EXPECT_TRUE(pool.AnyCatLoaded());
  // The file key is the hash of the path given to the load and is separate from the slot's name.
  EXPECT_EQ(pool.FindCatByFileKey(NameHash("one.cat")), s[1]);
  EXPECT_TRUE(pool.BindAllCats());
  // Empties the slots but keeps their names, so "S1" leads to the same slot afterwards.
  pool.ReleaseCats();
  EXPECT_FALSE(pool.IsCatLoaded("S1"));
  EXPECT_EQ(pool.GetCat("S1"), s[1]);
  EXPECT_EQ(AreaUsedBlocks(area), 0);
  // Takes the slots away as well. GetCat would otherwise claim one for "S1", so null shows that
  // none are left. TearDown calls this a second time, which must do no harm.
  pool.ReleaseAll();
  EXPECT_EQ(pool.GetCat("S1"), nullptr);
  EXPECT_FALSE(pool.HasCat("S1"));
}

// These readers work on the raw image and its size, without a slot or an area. Misses give -1 for
// a row or type, 0 for an offset and null for data.
TEST_F(CatArchiveTest, RawReadersOfAWholeImage) {
  CatWriter w;
  w.Add(kCatModels, "", Data("vs"));
  w.Add(kCatModels, "", Data("ps"));
  w.Add(kCatParamTables, "", Data("x"));
  const Bytes image = w.Build();
  std::uint32_t size = 0;
  // The result is the row in the header: models are row 0 and parameter tables row 1. With no
  // names there is no third row.
  EXPECT_EQ(CatHeaderFindType(image.data(), image.size(), kCatParamTables), 1);
  EXPECT_EQ(CatHeaderFindType(image.data(), image.size(), kCatMotions), -1);
  EXPECT_EQ(CatHeaderTypeAt(image.data(), image.size(), 1), kCatParamTables);
  EXPECT_EQ(CatHeaderTypeAt(image.data(), image.size(), 2), -1);
  EXPECT_EQ(CatHeaderCountOf(image.data(), image.size(), kCatModels), 2u);
  EXPECT_EQ(CatHeaderOffsetOf(image.data(), image.size(), kCatMotions), 0u);
  EXPECT_EQ(CatHeaderFileCount(image.data(), image.size(), kCatModels), 2u);
  EXPECT_EQ(Text(GetSubBlock(image.data(), image.size(), 1, &size), size), "ps");
  // GetSubBlock counts within the model section, so index 2 is a miss and does not run on into the
  // parameter table.
  EXPECT_EQ(GetSubBlock(image.data(), image.size(), 2), nullptr);
  EXPECT_EQ(GetSubBlock(image.data(), 20, 0), nullptr);  // header cut short
  // Section readers take the start and size of one section, which the header readers supply.
  const auto* body = image.data() + CatHeaderOffsetOf(image.data(), image.size(), kCatModels);
  const std::size_t bodySize = CatHeaderSizeOf(image.data(), image.size(), kCatModels);
  EXPECT_EQ(CatSectionFileSize(body, bodySize, 0), 2);
  EXPECT_EQ(CatSectionFileName(body, bodySize, 0), nullptr);
  EXPECT_EQ(CatSectionFileCount(nullptr, 0), 0u);
}

// Malformed archives: refused with an error naming the file, nothing handed out,
// and every block taken for them returned.
TEST_F(CatArchiveTest, MalformedArchivesAreRefused) {
  const Bytes good = AllSectionsCat();
  std::uint32_t n = 0;
  // The section count is the word at offset 4. The helpers below need it because the header is
  // stored by columns.
  ReadU32At(good.data(), good.size(), 4, n);
  // After 12 bytes come n offsets, then n sizes, n types and n file counts. The type of row 1 is
  // thus at 12 + 4 * (2n + 1).
  auto col = [&](int c, int row) { return 12 + 4 * (c * n + row); };
  // Works on a copy, so a case has exactly one changed word.
  auto patched = [&](std::size_t at, std::uint32_t v) {
    Bytes b = good;
    PokeU32(b, at, v);
    return b;
  };
  // Takes a position relative to the start of the section, whose offset is read from column 0 of
  // the given row.
  auto sectionWord = [&](int row, std::size_t at, std::uint32_t v) {
    std::uint32_t offset = 0;
    ReadU32At(good.data(), good.size(), col(0, row), offset);
    return patched(offset + at, v);
  };
  const int nameRow = static_cast<int>(n) - 1;  // the name table comes last
  std::uint32_t nameSection = 0, nameFile = 0;
  ReadU32At(good.data(), good.size(), col(0, nameRow), nameSection);
  // Word 20 of a section is the offset of its first file, counted from the section's start. Here
  // that file is the table of names itself.
  ReadU32At(good.data(), good.size(), nameSection + 20, nameFile);
  Bytes unterminated = good;
  // The names start 16 bytes into the table. Filling the whole 16-byte field of the first one
  // leaves no room for its terminating zero.
  std::memset(&unterminated[nameSection + nameFile + 16], 'N', 16);

  // Each image breaks one rule. In the model section, word 4 is the file count, 3 in the good cat.
  // From 20 on come 3 data offsets, 3 sizes and 3 name offsets, so the first name offset is at 20
  // + 4 * 6. The 14 names exceed the 13 files by one. A name stride of 0x40000000 times 4 is
  // 0x100000000, which wraps to 0 in 32 bits, so a size check must not multiply in that width.
  const struct {
    const char* what;
    Bytes image;
  } cases[] = {
      {"more than 12 sections", patched(4, 13)},
      {"header beyond the file", Bytes(good.begin(), good.begin() + 40)},
      {"section beyond the file", patched(col(1, 0), 0x7fffffff)},
      {"section offset beyond the file", patched(col(0, 0), 0xfffffff0u)},
      {"unknown section type", patched(col(2, 0), 12)},
      {"section type twice", patched(col(2, 1), 0)},
      {"count larger than the section", patched(col(3, 0), 0x10000000)},
      {"section count differs from the header", sectionWord(0, 4, 2)},
      {"file data outside the section", sectionWord(0, 20, 0x00ffffff)},
      {"file name outside the section", sectionWord(0, 20 + 4 * 6, 0x00ffffff)},
      {"name table larger than the files", sectionWord(nameRow, 20, 0x00fffff0)},
      {"more names than files", patched(nameSection + nameFile, 14)},
      {"name stride overflow", patched(nameSection + nameFile + 8, 0x40000000)},
      {"unterminated name", unterminated},
  };
  for (const auto& c : cases) {
    ErrorProbe probe;
    // The name is the same in each round, so the slot of the round before is reused and must have
    // been left usable.
    CatSlot* slot = pool.GetCat("BAD");
    EXPECT_FALSE(Load(slot, c.image, "bad.cat")) << c.what;
    EXPECT_GE(probe.errors(), 1) << c.what;
    EXPECT_NE(probe.last().find("bad.cat"), std::string::npos) << c.what;
    // Releasing a slot whose load was refused must be possible; the result is not checked, as
    // there may be nothing to release.
    CatRelease(slot, false);
    EXPECT_EQ(AreaUsedBlocks(area), 0) << c.what;
  }
}

}  // namespace
