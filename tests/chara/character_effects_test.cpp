// The effects and sounds of a running action on a body with real models and
// a live effect host (recording device, an effect set loaded from memory):
// timed and bone effects as the main motion passes their frames, the charge
// aura, the sound, voice-set and voice-choice events, and the lock-on kept
// from frame to frame.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <map>

#include "asset/cat_archive.h"
#include "asset/effect_sets.h"
#include "chara/state_fixture.h"
#include "core/memory_area.h"
#include "effect/fx_tree_fixture.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/cvo3_ctrl.h"
#include "graphics/effect_pool.h"
#include "graphics/field_effects.h"
#include "lib/cat_memory_load.h"
#include "lib/effect_set_writer.h"
#include "lib/fx_writer.h"
#include "system/recording_device.h"

namespace {

using namespace chara_test;

std::map<NameKey, Bytes>& Directory() {
  static std::map<NameKey, Bytes> sets;
  return sets;
}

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

struct Timed {
  std::int32_t window;
  float start, end;
  std::int32_t effect, condition;
};
struct Bone {
  std::int32_t window;
  float start, end;
  std::int32_t effect, attachMode, boneKey, attach;
  float offset[3], rotation[3], scale[3];
  std::int32_t parameter, condition[3];
};
static_assert(sizeof(Bone) == 80);
struct Sound {
  std::int32_t window;
  float start;
  std::int32_t raw[8];
  std::int32_t condition;
  float end;
  std::int32_t voices[4], grounds[4];
};
static_assert(sizeof(Sound) == 80);
struct VoiceSet {
  std::int32_t window;
  float frame;
  std::int32_t condition, priority, set;
};
struct VoiceChoice {
  std::int32_t window;
  float frame;
  std::int32_t condition, priority, options[4], voices[4];
};

Timed T(float start, float end, int effect) { return Timed{0, start, end, effect, 0}; }
Bone B(float start, float end, int effect) {
  return Bone{0, start, end, effect, -1, 0, 0, {}, {}, {1, 1, 1}, 0, {0, 0, 0}};
}
Sound S(float start, float end, int voice) {
  return Sound{0, start, {}, 0, end, {voice, -1, -1, -1}, {-1, -1, -1, -1}};
}

class CharacterEffects : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    SetRenderBackendForTest(gfx::BackendKind::Recording);
    SetBackBufferSize(960, 544);
    SetPresentFullScreen(0);
    CRecoverResourceManager::Instance().Clear();
    ASSERT_EQ(CreateRenderDevice(), 0);
    ResetFrameWords();
    InvalidateRenderStateCache();
    RegisterEffectSetHooks();
    EffectSetHooks hooks = GetEffectSetHooks();
    hooks.queue_load = LoadNow;
    SetEffectSetHooks(hooks);
    LoadFieldEffects();
    ASSERT_TRUE(GetVo3Ctrl()->initialised());
    tools::EffectSetContent act;
    // Room for every slot of the character's effect lists.
    for (int id : {5, 6, 7, 48, 49}) act.effects.push_back({id, false, 99, EndlessPoints()});
    Directory()[NameHash("act")] = tools::WriteEffectSet(act);
    BeginStageEffects();
    RequestStageEffectSets();
    LoadEnemyEffectSets();
    RegisterStageEffects();

    data->action.store.assign(8, 0);
    data->action.refs.s1 = {{"se_a", 7}, {"se_b", 8}, {"silent", -1}};
    data->action.refs.s3 = {{"vo_a", 21}, {"vo_b", 22}};
    chara.SetStanceWord(1);
  }
  void TearDown() override {
    chara.StopAllCharacterEffects(1);
    EndStageEffects();
    UnloadFieldEffects();
    Directory().clear();
    RegisterEffectSetHooks();
    ReleaseRenderDevice();
    ClearRenderBackendForTest();
    CRecoverResourceManager::Instance().Clear();
    StateFixture::TearDown();
  }
  // Lays a list of action row `row`'s event record out in the action store.
  template <class T>
  void AddList(int row, int list, const std::vector<T>& entries) {
    ActionEventRecord& e = data->action.events[row];
    e.dataFlag = 1;
    e.lists[list].count = static_cast<std::int32_t>(entries.size());
    e.lists[list].entries.offset = static_cast<std::uint32_t>(data->action.store.size());
    const auto* b = reinterpret_cast<const std::uint8_t*>(entries.data());
    data->action.store.insert(data->action.store.end(), b, b + entries.size() * sizeof(T));
  }
  // Enters (state, sub) afresh and moves the main motion's clock.
  void Play(int state, int sub) {
    chara.ChangeState(state == 0 ? 4 : 0, 0, nullptr, -1, 0);
    chara.ChangeState(state, sub, nullptr, -1, 0);
  }
  void Frame(float previous, float current) {
    chara.SetFrames(previous, current);
    chara.UpdateMotionEffects();
    chara.RunMotionEvents();
  }
  static bool Alive(EffectHandle h) { return h != -1 && !GetVo3Ctrl()->IsFinished(h); }
  static int Spawned() { return EffectInstancePool::LiveCount(); }
};

TEST_F(CharacterEffects, TimedEffectsFollowTheirEndValues) {
  // Row 3 is walk forward, (1, 0).
  AddList<Timed>(3, kActionTimedEffectList, {T(2, 5, 5), T(2, -2, 6), T(2, -4, 7), T(2, -1, 5), T(20, 25, 99)});
  Play(1, 0);
  Frame(1, 2);
  EXPECT_EQ(chara.TimedCount(), 0) << "frame 2 is not passed before the motion reaches it";
  int before = Spawned();
  Frame(2, 3);
  EXPECT_EQ(Spawned() - before, 4);
  EXPECT_TRUE(Alive(chara.TimedEffect(0)));
  EXPECT_EQ(chara.TimedEffect(1), -1) << "a fire-and-forget effect holds no slot";
  EXPECT_EQ(chara.TimedEffect(2), -1) << "nor does a once-per-action effect";
  EXPECT_TRUE(Alive(chara.TimedEffect(3)));
  EXPECT_EQ(chara.TimedCount(), 2);
  Frame(5, 6);
  EXPECT_NE(chara.TimedEffect(0), -1) << "stopped only when end + 1 is passed";
  Frame(6, 7);
  EXPECT_EQ(chara.TimedEffect(0), -1);
  EXPECT_NE(chara.TimedEffect(3), -1) << "a negative end keeps it to the action's end";

  // The walk loops back: passing frame 0 ends the kept effect; then the
  // -2 effect fires again and the -4 one does not.
  Frame(0, 1);
  EXPECT_EQ(chara.TimedEffect(3), -1);
  EXPECT_EQ(chara.TimedCount(), 0);
  before = Spawned();
  Frame(2, 3);
  EXPECT_EQ(Spawned() - before, 3) << "the first, the -2 and the kept effect; not the -4";
  // Effect 99 is not in the set: its slot stays free.
  Frame(20, 21);
  EXPECT_EQ(chara.TimedEffect(4), -1);
}

TEST_F(CharacterEffects, RecordsPastTheSlotsAreIgnored) {
  std::vector<Timed> many(100, T(1, -1, 5));
  AddList<Timed>(3, kActionTimedEffectList, many);
  std::vector<Bone> bones(100, B(1, -1, 6));
  AddList<Bone>(3, kActionBoneEffectList, bones);
  Play(1, 0);
  Frame(0, 2);
  EXPECT_EQ(chara.TimedCount(), CCharacter::kTimedEffects);
  EXPECT_EQ(chara.BoneCount(), CCharacter::kTimedEffects);
}

TEST_F(CharacterEffects, BoneEffectsAcrossActionStarts) {
  AddList<Bone>(3, kActionBoneEffectList, {B(1, -3, 6), B(1, 4, 7), B(1, -4, 5)});
  Play(1, 0);
  Frame(1, 2);
  const EffectHandle kept = chara.BoneEffect(0), timed = chara.BoneEffect(1), once = chara.BoneEffect(2);
  ASSERT_TRUE(Alive(kept));
  ASSERT_TRUE(Alive(timed));
  ASSERT_TRUE(Alive(once));
  EXPECT_EQ(chara.BoneCount(), 3);
  Frame(2, 3);
  EXPECT_EQ(chara.BoneEffect(2), once) << "a -4 effect runs while its conditions hold";
  Frame(4, 6);
  EXPECT_EQ(chara.BoneEffect(1), -1) << "frame end + 1 passed";
  EXPECT_TRUE(Alive(timed)) << "stopped, it fades by itself";
  EXPECT_EQ(chara.BoneEffect(0), kept);

  // The walk restarted by number is the same action: the -3 effect runs on,
  // the others are stopped (they lived a frame: they fade).
  chara.PlayActionByIndex(3, 0);
  EXPECT_EQ(chara.BoneEffect(0), kept);
  EXPECT_EQ(chara.BoneEffect(2), -1);
  EXPECT_TRUE(Alive(once));
  EXPECT_EQ(chara.BoneCount(), 1);

  // Started in the very frame its action is replaced: killed, gone at once.
  Frame(1, 2);
  const EffectHandle fresh = chara.BoneEffect(1);
  ASSERT_TRUE(Alive(fresh));
  chara.ChangeState(0, 0, nullptr, -1, 0);
  EXPECT_EQ(chara.BoneCount(), 0);
  EXPECT_FALSE(Alive(fresh));
  EXPECT_EQ(chara.BoneEffect(0), -1) << "a new action ends the kept effect too";
  EXPECT_TRUE(Alive(kept)) << "stopped, not killed";
}

TEST_F(CharacterEffects, SpawnServicesOnTheEffectHost) {
  CVo3Ctrl* host = GetVo3Ctrl();
  const Vec4 at(5, 0, 5, 1);
  const EffectHandle free = chara.SpawnEffect(5, at, nullptr, nullptr);
  ASSERT_TRUE(Alive(free));
  EXPECT_EQ(host->GetEffectKey(free), 5);
  const EffectHandle model = chara.SpawnModelEffect(6, 1, 0);
  ASSERT_TRUE(Alive(model));
  EXPECT_EQ(host->GetEffectKey(model), 6);
  // Without a node it is placed at the character; the body model here has no
  // bones, so any node is missing.
  const EffectHandle onNode = chara.SpawnCastEffect(7, nullptr, 2, nullptr);
  ASSERT_TRUE(Alive(onNode));
  EXPECT_EQ(host->GetEffectKey(onNode), 7);
  const int before = Spawned();
  EXPECT_EQ(chara.SpawnCastEffect(7, nullptr, 2, "n1"), -1) << "a missing node spawns nothing";
  EXPECT_EQ(chara.SpawnEffect(-1, at, nullptr, nullptr), -1);
  EXPECT_EQ(chara.SpawnModelEffect(-3, 0, 0), -1);
  EXPECT_EQ(chara.SpawnEffect(99, at, nullptr, nullptr), -1) << "an effect the loaded sets lack";
  EXPECT_EQ(Spawned(), before);
  chara.StopEffect(free, 1);
  chara.StopEffect(model, 1);
  chara.StopEffect(onNode, 1);
  EXPECT_FALSE(Alive(free));
}

TEST_F(CharacterEffects, TheChargeAura) {
  StateMachineWords& w = chara.EditStateMachineWords();
  w.requestedChargeLevel = 1;
  chara.UpdateMotionEffects();
  const EffectHandle aura = chara.Aura();
  ASSERT_TRUE(Alive(aura));
  EXPECT_EQ(chara.GetAuraKind(), 48);
  w.requestedChargeLevel = 2;
  chara.UpdateMotionEffects();
  EXPECT_EQ(chara.Aura(), aura) << "levels 1 and 2 share one aura";
  w.requestedChargeLevel = 3;
  chara.UpdateMotionEffects();
  EXPECT_NE(chara.Aura(), aura);
  EXPECT_EQ(chara.GetAuraKind(), 49);
  w.requestedChargeLevel = 0;
  chara.UpdateMotionEffects();
  EXPECT_EQ(chara.Aura(), -1);
  EXPECT_EQ(chara.GetAuraKind(), -1);
}

TEST_F(CharacterEffects, SoundEventsAtAMotionsEndFrame) {
  // A motion that stopped on its end frame passes that frame every frame.
  Play(1, 0);
  const float end = chara.GetModel(2, -1)->GetEndFrame();
  AddList<Sound>(3, kActionSoundList, {S(end, -4, 0), S(end, -2, 1), S(end, -3, 0), S(end, -1, 1)});
  Play(1, 0);
  for (int i = 0; i < 20; ++i) Frame(end, end);
  EXPECT_EQ(std::count(chara.sounds.begin(), chara.sounds.end(), 7), 1) << "-4 plays once";
  EXPECT_EQ(std::count(chara.sounds.begin(), chara.sounds.end(), 8), 20) << "-2 plays every frame";
  EXPECT_EQ(std::count(chara.tracked.begin(), chara.tracked.end(), 7), 1) << "-3 holds its slot";
  EXPECT_EQ(std::count(chara.tracked.begin(), chara.tracked.end(), 8), 15) << "the rest take slots until full";
  EXPECT_EQ(chara.VoiceCount(), 16);

  // Not on the end frame, a motion that does not advance passes nothing.
  chara.sounds.clear();
  Frame(end - 3, end - 3);
  EXPECT_TRUE(chara.sounds.empty());

  // The same action again keeps the -3 slot; a new action frees them all.
  chara.PlayActionByIndex(3, 0);
  EXPECT_EQ(chara.VoiceCount(), 1);
  EXPECT_EQ(chara.VoiceKeep(0), 1);
  EXPECT_EQ(chara.VoiceEvent(0), 2);
  chara.ChangeState(0, 0, nullptr, -1, 0);
  EXPECT_EQ(chara.VoiceCount(), 0);
}

TEST_F(CharacterEffects, SoundEventEndsAndTheirOnceMarks) {
  // Twenty once-per-action sounds: each plays once, the last ones too.
  std::vector<Sound> events(20, S(2, -4, 0));
  events.push_back(S(2, 5, 1));   // stopped at frame 5, slot kept
  events.push_back(S(2, -2, 2));  // no cue: nothing, no stop
  AddList<Sound>(3, kActionSoundList, events);
  Play(1, 0);
  Frame(1, 3);
  Frame(1, 3);
  EXPECT_EQ(std::count(chara.sounds.begin(), chara.sounds.end(), 7), 20);
  EXPECT_EQ(chara.tracked, (std::vector<int>{8, 8}));
  Frame(4, 6);
  EXPECT_EQ(chara.VoiceCount(), 2) << "a stopped sound keeps its slot until the next action";
  EXPECT_EQ(chara.VoiceEvent(0), 20);
  // The once marks last for the whole action, across its loops.
  chara.sounds.clear();
  chara.PlayActionByIndex(3, 0);
  Frame(1, 3);
  EXPECT_TRUE(chara.sounds.empty());
  chara.ChangeState(0, 0, nullptr, -1, 0);
  chara.ChangeState(1, 0, nullptr, -1, 0);
  Frame(1, 3);
  EXPECT_EQ(chara.sounds.size(), 20u);
}

TEST_F(CharacterEffects, VoiceSetsComeBeforeVoiceChoices) {
  AddList<VoiceSet>(3, kActionVoiceSetList, {{0, 4, 0, 3, 9}});
  AddList<VoiceChoice>(3, kActionVoiceList,
                       {{0, 2, 0, 5, {-1, -1, -1, -1}, {0, 1, -1, -1}},
                        {0, 2, 0, 6, {1, -1, -1, -1}, {1, -1, -1, -1}},
                        {0, 6, 0, 7, {-1, 0, -1, -1}, {0, 1, -1, -1}}});
  Play(1, 0);
  Frame(1, 3);
  EXPECT_TRUE(chara.captions.empty()) << "an entry without options blocks the later ones";
  Frame(3, 5);
  EXPECT_EQ(chara.voiceSets, (std::vector<int>{903}));
  Frame(5, 7);
  EXPECT_EQ(chara.captions, (std::vector<int>{2207})) << "the only option: the second voice";
  chara.captions.clear();
  Frame(6, 6);
  EXPECT_TRUE(chara.captions.empty()) << "a motion that did not advance speaks no voice";
  // A voice-set event in the same frame silences the choices.
  chara.voiceSets.clear();
  Frame(3, 7);
  EXPECT_EQ(chara.voiceSets, (std::vector<int>{903}));
  EXPECT_TRUE(chara.captions.empty());
}

TEST_F(CharacterEffects, LockOnUpkeep) {
  StateTestCharacter target;
  target.Init();
  target.SetSpawned(1);
  target.SetHitPoints(50.0f);
  CameraManager camera;
  chara.SetCameraManager(&camera);
  chara.SetHitPoints(50.0f);
  chara.SetPosition(Vec4(0, 0, 0, 1));

  const struct {
    float distance;
    bool followed, kept;
  } cases[] = {{5000, true, true}, {5001, true, false}, {50000, false, true}};
  for (const auto& c : cases) {
    camera.SetFollowTarget(c.followed ? static_cast<CCast*>(&chara) : nullptr, 0);
    chara.SetLockOnTarget(&target, 0);
    target.SetPosition(Vec4(0, 0, c.distance, 1));
    chara.UpdateLockOn();
    EXPECT_EQ(chara.LockOnFlag() != 0, c.kept) << c.distance << (c.followed ? " followed" : "");
  }

  // Facing the target while strafing, not while steering an attack.
  camera.SetFollowTarget(&chara, 0);
  // The target has no target points: the point is the origin.
  chara.SetPosition(Vec4(-100, 0, 0, 1));
  target.SetPosition(Vec4(100, 0, 0, 1));
  chara.SetLockOnTarget(&target, 0);
  chara.ChangeState(1, 1, nullptr, -1, 0);
  chara.SetDesiredFacing(Vec4(0, 0, 0, 0));
  chara.UpdateLockOn();
  EXPECT_NEAR(chara.GetDesiredFacing().y, 3.14159265f / 2.0f, 1e-5f);
  chara.ChangeState(4, 2, nullptr, -1, 0);
  chara.SetDesiredFacing(Vec4(0, 0, 0, 0));
  chara.RequestMove(Vec4(0, 0, 1, 0));
  chara.SetDesiredFacing(Vec4(0, 1, 0, 0));
  chara.UpdateLockOn();
  EXPECT_FLOAT_EQ(chara.GetDesiredFacing().y, 1.0f);

  // The target's defeat releases the lock; so does the character's own.
  target.SetHitPoints(0.0f);
  chara.UpdateLockOn();
  EXPECT_EQ(chara.LockOnFlag(), 0);
  target.SetHitPoints(50.0f);
  chara.SetLockOnTarget(&target, 0);
  chara.SetMarker(4);
  chara.SetHitPoints(0.0f);
  chara.ClearRequests();
  chara.UpdateLockOn();
  EXPECT_EQ(chara.LockOnFlag(), 0);
  EXPECT_EQ(chara.LockOnTarget(), nullptr);
  EXPECT_EQ(chara.Marker(), -1);
  EXPECT_FALSE(chara.TestRequestBits(0x8)) << "not a release request";
  chara.SetCameraManager(nullptr);
  target.Release();
}

}  // namespace
