// A quest's stage scene pack in the running game: found by the quest's name in
// the demo data's stage group, loaded by the load thread, and its settings
// header read into the play state.
#include <gtest/gtest.h>

#include <string>

#include "asset/cat_archive.h"
#include "asset/load_queue.h"
#include "core/name_hash.h"
#include "core/scene.h"
#include "flow/asset_groups.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "gamedata/stage_settings.h"
#include "platform/input/scripted_input.h"
#include "support/game_harness.h"
#include "support/quest_party.h"

TEST(StageSceneGame, EachDemoQuestLoadsItsOwnStagePack) {
  ScopedScriptedInput in;
  GameHarness game;
  std::string error;
  ASSERT_TRUE(game.UseDemoData(&error)) << error;
  game.StartAt(kSceneTitle);
  ASSERT_EQ(game.Start(), 0);
  // The title's own loads must be over first, because an idle loader is part of what each row
  // waits for below.
  ASSERT_TRUE(game.RunUntil("the title with the load queue idle",
                            [] { return GetCurrentScene() == kSceneTitle && LoaderIdle(); }));

  // The values of data_src/stage/manifest.txt.
  const struct {
    // The extra name is null for kind 2 and then goes unchecked; act_s003 alone has kind 3, a
    // value of 5 and a name.
    const char* quest;
    const char* field;
    int number, value, version, kind;
    const char* extra;
  } packs[] = {
      {"act_s001", "fld_harbour", 1, 0, 101, 2, nullptr},
      {"act_s002", "fld_harbour", 1, 0, 101, 2, nullptr},
      {"act_s003", "fld_harbour", 1, 5, 101, 3, "bridge_night"},
      {"act_m000", "fld_harbour", 1, 0, 101, 2, nullptr},
  };
  for (const auto& p : packs) {
    SCOPED_TRACE(p.quest);
    const int index = FindQuestIndex(NameHash(p.quest));
    ASSERT_GE(index, 0);
    // LoadStageScene takes no argument: it works from the current quest index, so that must be set
    // first.
    SetQuestIndex(index);
    FormQuestParty(GetQuestIndex());
    ASSERT_TRUE(LoadStageScene());
    // LoadStageScene returns before the pack is in memory; the load thread does the rest, and the
    // settings are read only once the archive is loaded.
    ASSERT_TRUE(game.RunUntil("the stage pack", [] { return LoaderIdle() && CatIsLoaded(GetSceneCat()); }));
    StageSetupBlocks holder{};
    ASSERT_TRUE(ReadStageSettings(GetSceneCat(), &holder));
    EXPECT_EQ(GetFieldKey(), NameHash(p.field));
    EXPECT_EQ(GetFieldNumber(), p.number);
    EXPECT_EQ(GetStageValue(), p.value);
    EXPECT_EQ(GetStageSettingsVersion(), p.version);
    EXPECT_EQ(GetStageKind(), p.kind);
    if (p.extra) {
      EXPECT_STREQ(GetStageExtraName(), p.extra);
    }
    ReleaseStageScene();
    // Every row loads through GetSceneCat, so it must be empty again here or the next wait could
    // be satisfied by the old pack.
    EXPECT_FALSE(CatIsLoaded(GetSceneCat()));
  }
  SetQuestIndex(-1);
  EXPECT_FALSE(LoadStageScene()) << "no quest, no pack";
  EXPECT_EQ(game.Finish(), 0);
}
