// The stage's colour and fog sets: immediate and blended changes, the fog
// record the effect host receives and the "param" entry of a field pack.
#include "stage/field_environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "asset/cat_archive.h"
#include "base/log.h"
#include "core/memory_area.h"
#include "graphics/cvo3_ctrl.h"
#include "graphics/game_shader_constants.h"
#include "lib/cat_memory_load.h"
#include "lib/cat_writer.h"
#include "lib/field_data_writer.h"
#include "stage_fixture.h"

namespace {

// Chosen so that the fog fractions come out round. The range is 5100 - 100 = 5000, so the fog
// starts at (600 - 100) / 5000 = 0.1 and ends at (3100 - 100) / 5000 = 0.6. The second colour
// keeps its default.
FieldEnvParams Harbour() {
  FieldEnvParams p;
  p.fieldColor = ColorRGBA{0.8f, 0.9f, 1.0f, 1.0f};
  p.castColor = ColorRGBA{1.0f, 0.9f, 0.8f, 1.0f};
  p.fogColor = ColorRGBA{0.2f, 0.3f, 0.5f, 1.0f};
  p.nearDistance = 100;
  p.farDistance = 5100;
  p.fogStart = 600;
  p.fogEnd = 3100;
  return p;
}

// Returns the host's own record by reference, so each call reads what was last handed over.
const EffectFogParams& HostFog() { return GetVo3Ctrl()->fog(); }

TEST(FieldEnvironmentTest, StartsWithWhiteFogAndSetsAtOnce) {
  FieldEnvironment env;
  EXPECT_EQ(env.Current().fogColor.x, 1.0f);
  EXPECT_EQ(env.Current().farDistance, 10000.0f);
  EXPECT_EQ(env.Progress(), 1.0f);
  EXPECT_FLOAT_EQ(env.Fog().endFraction, 0.25f);

  env.Set(Harbour(), 0);
  EXPECT_EQ(env.Current().fieldColor.x, 0.8f);
  // Set with 0 frames writes the current values and hands the fog to the host, but a later timed
  // set still starts from this untouched target.
  EXPECT_EQ(env.To().fogColor.x, 1.0f) << "an immediate set leaves the blend's ends alone";
  EXPECT_FLOAT_EQ(env.Fog().startFraction, 0.1f);
  EXPECT_FLOAT_EQ(env.Fog().endFraction, 0.6f);
  // The host gets the distances as they are and the fog's start and end as fractions. The carried
  // value at index 2 is the fog colour's blue, 0.5.
  EXPECT_FLOAT_EQ(HostFog().near_plane, 100.0f);
  EXPECT_FLOAT_EQ(HostFog().pair[1], 0.6f);
  EXPECT_FLOAT_EQ(HostFog().carried[2], 0.5f);
}

TEST(FieldEnvironmentTest, TimedSetsBlendFromThePreviousTarget) {
  FieldEnvironment env;
  env.Set(Harbour(), 0);
  // The blend starts from the previous target (white fog), not from the
  // harbour values now current.
  FieldEnvParams dark;
  // Only the fog colour and far distance differ from the defaults, so every other value has the
  // same default at both ends of the blend.
  dark.fogColor = ColorRGBA{0, 0, 0, 1};
  dark.farDistance = 2000;
  env.Set(dark, 4);
  EXPECT_EQ(env.Progress(), 0.0f);
  EXPECT_EQ(env.Current().fieldColor.x, 0.8f) << "nothing moves before the first step";
  env.Step();
  env.Step();
  // Two of four steps make a progress of 0.5: the fog goes from 1 to 0 and stands at 0.5, the far
  // distance from 10000 to 2000 and stands at 6000.
  EXPECT_FLOAT_EQ(env.Current().fogColor.x, 0.5f);
  EXPECT_FLOAT_EQ(env.Current().farDistance, 6000.0f);
  // Both ends of the blend hold 1.0 here, so the first step leaves the harbour's 0.8 at once
  // instead of easing away from it.
  EXPECT_FLOAT_EQ(env.Current().fieldColor.x, 1.0f);
  EXPECT_FLOAT_EQ(HostFog().far_plane, 6000.0f);
  env.Step();
  env.Step();
  EXPECT_EQ(env.Progress(), 1.0f);
  EXPECT_FLOAT_EQ(env.Current().farDistance, 2000.0f);
  // A finished blend hands nothing over.
  GetVo3Ctrl()->SetFogParams(EffectFogParams{{9, 9, 9, 9}, 9, 9, {9, 9}});
  env.Step();
  // The nines written into the host act as a sentinel: a step that still handed the fog over would
  // replace them.
  EXPECT_EQ(HostFog().near_plane, 9.0f);
  // Between 0 and 1 frames: one step.
  env.Set(Harbour(), 0.5f);
  env.Step();
  // One step over half a frame would overshoot to 2, so the progress has to be held at exactly 1
  // for the target values to be reached.
  EXPECT_EQ(env.Progress(), 1.0f);
  EXPECT_FLOAT_EQ(env.Current().farDistance, 5100.0f);
  // The second colour is carried along.
  EXPECT_EQ(env.Current().secondColor.x, 1.0f);
}

TEST(FieldEnvironmentTest, FogFractionsStayFiniteWhenFarEqualsNear) {
  FieldEnvParams p;
  // The range is 0 here, and a plain division by far minus near would give infinity or NaN.
  p.nearDistance = p.farDistance = 500;
  const FieldFogRecord r = FieldEnvironment::FogOf(p);
  EXPECT_TRUE(std::isfinite(r.startFraction));
  EXPECT_TRUE(std::isfinite(r.endFraction));
}

class FieldPackEnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StageMemoryReady());
    ASSERT_TRUE(pool.MakeBuffDefault(1));
    area = GetMemoryAreaManager().GetArea("ENV_TEST");
  }
  void TearDown() override {
    // The pack was loaded into the area, so its slot is released before the area is destroyed.
    pool.ReleaseAll();
    GetMemoryAreaManager().DestroyArea("ENV_TEST");
  }
  CatSlot* Load(const Bytes* param) {
    CatWriter w;
    // An unrelated table keeps the pack valid and its table section filled when "param" is left
    // out.
    w.Add(kCatParamTables, "other", Bytes(80, 0));
    if (param) w.Add(kCatParamTables, "param", *param);
    image = w.Build();
    CatSlot* slot = pool.GetCat("FIELD");
    // A test loads several packs into the same named slot, so its former content is released
    // first.
    CatRelease(slot, false);
    EXPECT_TRUE(CatLoadFromMemory("field.cat", slot, area, image.data(), image.size()));
    return slot;
  }
  CCatAsset pool;
  MemoryArea* area = nullptr;
  Bytes image;
};

TEST_F(FieldPackEnvTest, LoadApplyAndReset) {
  tools::FieldEnvSource src;
  src.fogColor = {0.2f, 0.3f, 0.5f, 1.0f};
  src.castColor = {0.5f, 0.5f, 0.5f, 1.0f};
  src.nearDistance = 0;
  src.farDistance = 4000;
  src.fogStart = 1000;
  src.fogEnd = 3000;
  const Bytes param = tools::WriteFieldEnvParams(src);
  // The written entry must have the size of the structure; the shorter entry further down is
  // turned down.
  ASSERT_EQ(param.size(), sizeof(FieldEnvParams));
  StageEnvLoad(Load(&param));
  FieldEnvironment& env = GetFieldEnvironment();
  EXPECT_FLOAT_EQ(env.Current().castColor.x, 0.5f);
  EXPECT_FLOAT_EQ(HostFog().pair[0], 0.25f) << "the effect host has it at load";
  StageEnvApply();
  const GameConstantSources g = GetGameConstantSources();
  EXPECT_FLOAT_EQ(g.fog_colour.z, 0.5f);
  // The range handed to the shader is the start and the length of the fog, not its end: 3000 -
  // 1000 = 2000.
  EXPECT_FLOAT_EQ(g.fog_range.x, 1000.0f);
  EXPECT_FLOAT_EQ(g.fog_range.y, 2000.0f);
  SetSceneColorToCasts();
  EXPECT_FLOAT_EQ(GetColorMultiplier().x, 0.5f);
  SetSceneColorToField();
  EXPECT_FLOAT_EQ(GetColorMultiplier().x, 1.0f);

  // Leaving the stage: the defaults after one drawn frame.
  StageEnvReset();
  StageEnvApply();
  // The stage's defaults have black fog, unlike a newly built environment, whose fog is white.
  EXPECT_EQ(env.Current().fogColor.x, 0.0f);
  EXPECT_EQ(env.Current().fogEnd, 2500.0f);

  // A pack without "param", or with a short one, gives the defaults.
  const LogLevel level = LogGetLevel();
  LogSetLevel(LogLevel::Off);
  const unsigned errors = LogErrorCount();
  // All zeros: had these bytes been taken as parameters, the far distance would read 0 and not
  // 10000.
  const Bytes shortParam(40, 0);
  StageEnvLoad(Load(&shortParam));
  // Errors are counted even while the log level is off.
  EXPECT_EQ(LogErrorCount(), errors + 1);
  LogSetLevel(level);
  StageEnvApply();
  EXPECT_EQ(env.Current().farDistance, 10000.0f);
  StageEnvLoad(Load(nullptr));
  StageEnvApply();
  EXPECT_EQ(env.Current().fogEnd, 2500.0f);
}

}  // namespace
