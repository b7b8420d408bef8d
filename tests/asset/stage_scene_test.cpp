// The stage settings header read from a scene pack loaded as the loader loads it.
#include <gtest/gtest.h>

#include "asset/cat_archive.h"
#include "base/log.h"
#include "core/memory_area.h"
#include "gamedata/play_state.h"
#include "gamedata/stage_settings.h"
#include "lib/cat_memory_load.h"
#include "lib/cat_writer.h"
#include "lib/database_writer.h"

namespace {

// Only the version and kind fields vary by call; the field number 3, the value -8 and the two data
// bytes are fixed, and the test checks them as constants.
StageSettingsSource Source(bool versioned, int version, int kind, const char* kindName) {
  StageSettingsSource s;
  s.versioned = versioned;
  s.version = version;
  s.kind = kind;
  s.kindName = kindName;
  s.fieldName = "fld_harbour";
  s.fieldNumber = 3;
  s.value = -8;
  s.fieldData = {0xF1, 0xF2};
  return s;
}

}  // namespace

TEST(StageSceneTest, ScenePackFillsTheHolderAndThePlayState) {
  ResetPlayState();
  CCatAsset pool;
  ASSERT_TRUE(pool.MakeBuffDefault(2));
  MemoryArea* area = GetMemoryAreaManager().GetArea("STAGE_TEST");
  // Both loads use the one "SCENE" slot, so it is released before being filled again. The load is
  // checked with EXPECT_TRUE because an ASSERT cannot be used in a lambda that returns a value.
  auto load = [&](const Bytes& field) {
    CatWriter w;
    w.Add(kCatParamTables, "FIELD", field);
    w.Add(kCatParamTables, "EVENT", Bytes{1, 2, 3, 4});
    const Bytes image = w.Build();
    CatSlot* slot = pool.GetCat("SCENE");
    CatRelease(slot, false);
    EXPECT_TRUE(CatLoadFromMemory("scene.cat", slot, area, image.data(), image.size()));
    return slot;
  };
  CatSlot* scene = load(BuildStageSettings(Source(true, 101, 3, "night")));

  StageSetupBlocks holder{};
  const int sentinel = 0;
  holder.blocks[1] = &sentinel;  // no "OBJECT": left as it was
  ASSERT_TRUE(ReadStageSettings(scene, &holder));
  EXPECT_EQ(GetStageSettingsVersion(), 101);
  EXPECT_EQ(GetStageKind(), 3);
  EXPECT_STREQ(GetStageExtraName(), "night");
  EXPECT_EQ(GetFieldKey(), NameHash("fld_harbour"));
  EXPECT_EQ(GetFieldNumber(), 3);
  EXPECT_EQ(GetStageValue(), -8);
  // The field block starts after the settings header: its first byte is 0xF1 and its size is 2,
  // the length of fieldData alone.
  EXPECT_EQ(static_cast<const uint8_t*>(holder.blocks[0])[0], 0xF1);
  EXPECT_EQ(holder.sizes[0], 2);
  // An entry the pack lacks is skipped, not cleared, so blocks[1] keeps the sentinel and blocks[2]
  // the null it was initialised with.
  EXPECT_EQ(holder.blocks[1], &sentinel);
  EXPECT_EQ(holder.blocks[2], nullptr);
  ASSERT_NE(holder.blocks[3], nullptr);
  EXPECT_EQ(static_cast<const uint8_t*>(holder.blocks[3])[3], 4);

  // A refused header leaves the play state and the field entry alone.
  Bytes bad = BuildStageSettings(Source(false, 0, 0, ""));
  bad[0] = 40;
  scene = load(bad);
  // 77 differs from the source's field number 3, so a write by the refused read would show.
  SetFieldNumber(77);
  StageSetupBlocks again{};
  const unsigned errors = LogErrorCount();
  EXPECT_FALSE(ReadStageSettings(scene, &again));
  EXPECT_EQ(LogErrorCount(), errors + 1);
  EXPECT_EQ(GetFieldNumber(), 77);
  EXPECT_EQ(again.blocks[0], nullptr);
  // A false result does not mean an untouched holder: the "EVENT" block is still filled in when
  // the field's header is refused.
  EXPECT_NE(again.blocks[3], nullptr);
  pool.ReleaseAll();
  GetMemoryAreaManager().DestroyArea("STAGE_TEST");
}
