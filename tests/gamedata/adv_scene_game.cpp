// Adventure scenes of the demo data played in the running game from the
// title: a script ending with the ending command, a missing script or
// package.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "adv/adv_player.h"
#include "adv/adv_scene.h"
#include "core/scene.h"
#include "core/task.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "support/game_harness.h"
#include "support/title_notice.h"
#include "sysmenu/title_menu.h"

namespace {

class AdvSceneGame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(game_.UseDemoData(&error)) << error;
    game_.StartAt(kSceneTitle);
    ASSERT_EQ(game_.Start(), 0);
    ASSERT_TRUE(RunToTitleMenu(game_));
    root_ = GetRootTask();
    ASSERT_NE(root_, nullptr);
    root_->ClearChildSignal();
  }
  void TearDown() override { EXPECT_EQ(game_.Finish(), 0); }

  // Plays the requested scene under the root, confirming two passes down and
  // two up while `confirm` holds; the scene's signal to its parent.
  int Play(
      bool reset, const std::function<bool()>& confirm = [] { return true; }) {
    CTask* scene = reset ? StartAdvTaskReset(root_) : StartAdvTask(root_);
    EXPECT_NE(scene, nullptr);
    int pass = 0;
    const bool ended = game_.RunUntil(
        "the scene's signal", [&] { return root_->GetChildSignal() != 0; },
        [&](int) {
          pass = confirm() ? pass + 1 : 0;
          in_->SetKey(kKeyK, (pass & 2) != 0);
        });
    in_->SetKey(kKeyK, false);
    EXPECT_TRUE(ended);
    const int signal = root_->GetChildSignal();
    root_->ClearChildSignal();
    EXPECT_TRUE(game_.RunUntil("the scene task gone", [] { return !IsAdvScenePlaying(); }));
    return signal;
  }

  ScopedScriptedInput in_;
  GameHarness game_;
  CTask* root_ = nullptr;
};

TEST_F(AdvSceneGame, EndingCommandSignalsNineAndAMissingScriptFourAtOnce) {
  RequestAdvScene(0, "S003");
  EXPECT_EQ(Play(false), 9);

  RequestAdvScene(0, "no_such_script");
  EXPECT_EQ(Play(false, [] { return false; }), 4);
  // A kind without a package plays nothing either.
  RequestAdvScene(12, "S003");
  EXPECT_EQ(Play(false, [] { return false; }), 4);
}

}  // namespace
