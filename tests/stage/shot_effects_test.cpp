// Shot effects on the effect host (recording device, an effect set loaded from
// memory): the stage's focus mode hides every live shot effect and shows it
// again, while the shots keep moving.
#include <gtest/gtest.h>

#include <map>

#include "asset/cat_archive.h"
#include "asset/effect_sets.h"
#include "core/memory_area.h"
#include "effect/fx_tree_fixture.h"
#include "graphics/cvo3_ctrl.h"
#include "graphics/field_effects.h"
#include "lib/cat_memory_load.h"
#include "lib/effect_set_writer.h"
#include "lib/fx_writer.h"
#include "stage/shot.h"
#include "stage_fixture.h"
#include "system/recording_device.h"

namespace {

// Keyed by the hash of the set's name. SetUp puts the "act" set in before anything asks for it,
// and LoadNow reads from here. Being static, the map outlives a test, so TearDown empties it.
std::map<NameKey, Bytes>& Directory() {
  static std::map<NameKey, Bytes> sets;
  return sets;
}

// Loads and binds within the call, so a test needs no loader to run. False means only that the
// group is not in Directory(); a missing slot or a failed load still answers true, with nothing
// bound.
bool LoadNow(NameKey group, const char* cat_name, const char* area_name) {
  auto it = Directory().find(group);
  if (it == Directory().end()) return false;
  CatSlot* slot = GetEffectCatPool().GetCat(cat_name);
  MemoryArea* area = GetMemoryAreaManager().GetArea(area_name);
  if (!slot || !CatLoadFromMemory(cat_name, slot, area, it->second.data(), it->second.size())) return true;
  CatBind(slot);
  return true;
}

// An endless effect: one point-sprite node emitting every unit.
Bytes EndlessPoints() {
  fx_tree_fixture::Emission m;
  m.interval_endless = true;
  m.life = 30;
  fx_tools::Effect e;
  e.root.children.push_back(fx_tree_fixture::Node(4, m));
  return fx_tools::WriteEffectData(e);
}

class ShotEffectsTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StageMemoryReady());
    RecordingDeviceTest::SetUp();
    RegisterEffectSetHooks();
    // Copies the registered hooks and swaps queue_load alone, so the other hooks keep their normal
    // functions.
    EffectSetHooks hooks = GetEffectSetHooks();
    hooks.queue_load = LoadNow;
    SetEffectSetHooks(hooks);
    LoadFieldEffects();
    ASSERT_TRUE(GetVo3Ctrl()->initialised());
    tools::EffectSetContent act;
    act.effects = {{1, false, 3, EndlessPoints()}};
    Directory()[NameHash("act")] = tools::WriteEffectSet(act);
    BeginStageEffects();
    RequestStageEffectSets();
    LoadEnemyEffectSets();
    RegisterStageEffects();
    ASSERT_TRUE(ShotPoolAlloc());
  }
  // The map is cleared only after the effects are gone, and registering the hooks again takes
  // LoadNow back out.
  void TearDown() override {
    ShotPoolFree();
    EndStageEffects();
    UnloadFieldEffects();
    Directory().clear();
    RegisterEffectSetHooks();
    RecordingDeviceTest::TearDown();
  }
};

TEST_F(ShotEffectsTest, FocusModeHidesAndShowsShotEffects) {
  CCast owner;
  ShotParams p;
  p.effectKey = 1;
  p.position = Vec4{0, 100, 0, 1};
  p.direction = Vec4{1, 0, 0, 0};
  p.speed = 5;
  p.life = 100;
  // With no attack in flight the shots can be added with a null attack controller.
  p.attackInFlight = 0;
  ShotPoolAdd(&owner, nullptr, p, nullptr, 1.0f);
  p.position.z = 50;
  ShotPoolAdd(&owner, nullptr, p, nullptr, 1.0f);
  ShotRecord* pool = GetShotPool();
  // The handles are checked first because hidden() dereferences the slot it looks up.
  for (int i = 0; i < 2; ++i) ASSERT_GE(pool[i].effectHandle, 0) << i;
  auto hidden = [&](int i) { return (EffectInstancePool::GetSlot(pool[i].effectHandle)->flags & kEffectHidden) != 0; };
  ShotPoolHideEffects();
  EXPECT_TRUE(hidden(0));
  EXPECT_TRUE(hidden(1));
  // One frame at speed 5 along +x gives x = 5, and the moving shot's effect must stay hidden.
  ShotPoolUpdate(1.0f);
  EXPECT_FLOAT_EQ(pool[0].position.x, 5.0f) << "shots keep moving in focus mode";
  EXPECT_TRUE(hidden(0));
  ShotPoolShowEffects();
  EXPECT_FALSE(hidden(0));
  EXPECT_FALSE(hidden(1));
  // Frozen: nothing moves, the effects are only placed again.
  ShotPoolFrozenStep();
  // A normal update would have brought x to 10.
  EXPECT_FLOAT_EQ(pool[0].position.x, 5.0f);
  // The handle is back at -1 without a further update.
  ShotPoolEndOwner(&owner);
  EXPECT_EQ(pool[0].effectHandle, -1);
}

}  // namespace
