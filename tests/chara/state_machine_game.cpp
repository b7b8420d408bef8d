// The demo player character driven by a scripted list of brain commands in
// the running game: built from its resource set like the party's leader, with
// the action sound sheet and the common action effects loaded. Each command
// is followed by frames of the character's update; the states it goes
// through, the sounds and voices its action tables play, the effects they
// start on the effect host and the special's camera stream are checked
// against the demo tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "asset/cat_archive.h"
#include "asset/load_queue.h"
#include "chara/chara_resources.h"
#include "chara/party/story_playable.h"
#include "core/name_hash.h"
#include "core/scene.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/cvo3_ctrl.h"
#include "graphics/field_effects.h"
#include "graphics/model_object.h"
#include "graphics/model_setup.h"
#include "platform/input/scripted_input.h"
#include "sound/cue_sheets.h"
#include "sound/sound_engine.h"
#include "sound/sound_layer.h"
#include "stage/quest_flow.h"
#include "support/game_harness.h"
#include "chara/chara_game_start.h"

namespace {

// The player body with its sound operations recorded.
class RecordedPlayer : public CStoryPlayable {
 public:
  int PlaySound3D(int cue, int, const Vec4*, const Vec4*) override {
    sounds.push_back(cue);
    return -1;
  }
  int PlaySound3DAlt(int cue, int, const Vec4*, const Vec4*) override {
    tracked.push_back(cue);
    return -1;
  }
  bool PlayVoiceOfSet(int set, int priority) override {
    voiceSets.push_back({set, priority});
    return true;
  }
  bool PlayVoiceWithCaption(int cue, int priority, const char*) override {
    captions.push_back({cue, priority});
    return true;
  }
  // The scripted brain: its commands are issued where a brain issues them,
  // in the update's think step (the update clears the request bits first).
  void Think() override {
    CStoryPlayable::Think();
    if (script) script();
  }
  std::vector<int> sounds, tracked;
  std::vector<std::pair<int, int>> voiceSets, captions;
  std::function<void()> script;
};

CharaBuildRecord Leader() {
  CharaBuildRecord b{};
  b.key = static_cast<std::int32_t>(NameHash("n00"));
  b.last = kCharaSetPlayer;
  b.table2 = static_cast<std::int32_t>(NameHash("h0"));
  b.weapon = static_cast<std::int32_t>(NameHash("wp_n00"));
  return b;
}

TEST(StateMachineGame, ADemoCharacterFollowsItsScriptedCommands) {
  ScopedScriptedInput in;
  GameHarness game;
  ASSERT_TRUE(chara_game::StartAtTitleWithLoaderIdle(game));

  // The action sounds and the common action effects, as a quest loads them.
  ASSERT_TRUE(LoadActionSeCueSheet());
  BeginStageEffects();
  RequestStageEffectSets();
  LoadEnemyEffectSets();
  const int set = RequestCharaResources(Leader());
  ASSERT_GE(set, 0);
  ASSERT_TRUE(game.RunUntil("the sounds, effects and character loaded", [] { return LoaderIdle(); }));
  RegisterStageEffects();
  const int step = FindCueId("se005", ActionSeSlot());
  const int swish = FindCueId("se006", ActionSeSlot());
  const int item = FindCueId("se010", ActionSeSlot());
  ASSERT_GE(step, 0);
  ASSERT_GE(swish, 0);

  CharaResourceSet* resources = GetCharaSet(set);
  ASSERT_NE(resources, nullptr);
  const CatSlot* costume = resources->pool.GetCat("MAINMDL");
  ASSERT_TRUE(CatIsLoaded(costume));
  CKmd_Toon* model = CatFindModel(costume, "BODY", 0);
  CTexture* texture = CatFindTexture(costume, "BODY", 0);
  ASSERT_TRUE(model && texture);

  // The stage's camera manager is not up at the title: the test has its own.
  CameraManager camera;
  camera.Init();
  {
    RecordedPlayer chara;
    chara.Init();
    const std::int32_t variants[3] = {0, 0, 1};
    ASSERT_TRUE(chara.CreateModelSlots(3, nullptr, 0, variants));
    ModelSetup setup;
    InitModelSetup(&setup);
    setup.slot = chara.GetMainModelSlot();
    setup.model = model;
    setup.textures = texture;
    ASSERT_TRUE(chara.CreateModel(setup));
    chara.SetCharaData(&resources->data);
    chara.SetUp(0, nullptr, nullptr);
    chara.SetKind(0);
    chara.SetCameraManager(&camera);
    camera.SetFollowTarget(&chara, 0);
    chara.Spawn();
    chara.SetStance(1);

    auto frames = [&](int n, const std::function<void()>& each = {}) {
      chara.script = each;
      for (int i = 0; i < n; ++i) {
        chara.Update(1.0f);
        chara.UpdateModels(1.0f);
        chara.ApplyPoses();
      }
      chara.script = nullptr;
    };
    auto playing = [](int effect) { return GetVo3Ctrl()->IsEffectPlaying(effect); };
    std::vector<std::pair<int, int>> states;
    auto note = [&] { states.emplace_back(chara.GetState(), chara.GetSubState()); };

    // Standing: the idle's breath at frame 10.
    frames(14);
    note();
    EXPECT_GE(std::count(chara.sounds.begin(), chara.sounds.end(), step), 1);

    // Walking forward for 24 frames: its steps at 6 and 18 and the ring.
    chara.sounds.clear();
    const Vec4 ahead(0, 0, 1, 0);
    bool ring = false;
    frames(24, [&] {
      chara.RequestMove(ahead);
      ring = ring || playing(2);
    });
    note();
    EXPECT_GE(std::count(chara.sounds.begin(), chara.sounds.end(), step), 2);
    EXPECT_TRUE(ring) << "the walk's ring effect at frame 6";

    // The dash: the swish once, the sparks and the trail on the hips.
    chara.sounds.clear();
    EXPECT_TRUE(chara.RequestDash());
    frames(3);
    note();
    EXPECT_EQ(chara.sounds, (std::vector<int>{swish}));
    EXPECT_TRUE(playing(1)) << "sparks";
    EXPECT_TRUE(playing(60)) << "the trail";

    // The jump out of the dash: a kept sound and one of two voices.
    EXPECT_TRUE(chara.RequestJump());
    frames(3);
    note();
    EXPECT_EQ(chara.tracked, (std::vector<int>{swish}));
    ASSERT_EQ(chara.captions.size(), 1u);
    EXPECT_TRUE(chara.captions[0].first == FindCueId("se190", ActionSeSlot()) ||
                chara.captions[0].first == FindCueId("se191", ActionSeSlot()));
    EXPECT_FALSE(chara.RequestDash()) << "the jump's crouch allows nothing";

    // Back to neutral, then the guard with its voice set.
    chara.SetIdle();
    EXPECT_TRUE(chara.RequestStateTen(0));
    frames(3);
    note();
    EXPECT_EQ(chara.voiceSets, (std::vector<std::pair<int, int>>{{3, 10}}));

    // An item used from neutral.
    chara.SetIdle();
    chara.tracked.clear();
    EXPECT_TRUE(chara.RequestStateEleven(0));
    frames(4);
    note();
    EXPECT_EQ(chara.tracked, (std::vector<int>{item}));

    // A combo input starts the ground combo's first blow.
    chara.SetIdle();
    EXPECT_TRUE(chara.RequestAttack(0));
    frames(1);
    note();
    EXPECT_EQ(chara.GetActionNumber(), 131);

    EXPECT_EQ(states, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {4, 0}, {10, 0}, {11, 0}, {3, 0}}));

    // The special, forced under the alternate update, plays its camera motion.
    chara.SetAltUpdate(1);
    EXPECT_TRUE(chara.ForceState(8, 2));
    EXPECT_TRUE(camera.IsStreamMode());
    EXPECT_EQ(chara.GetCurrentCameraMotion(), resources->data.motionLookup.cameras[0]);
    chara.SetAltUpdate(0);
    SetStageUpdateMode(0);
    SetFocusCharacter(nullptr);
    camera.SetFollowTarget(nullptr, 0);

    chara.Despawn(0);
    chara.Release();
  }
  camera.Release();
  EndStageEffects();
  ReleaseCharaSet(set);
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
