// Adventure scenes of the demo data played in the running game from the
// title: a script ending with the ending command, a missing script or
// package; the prologue's background, portraits, expression and sounds; the
// speaker's mouth moving with the voice; a jingle holding the end; a random
// branch chained with the modes kept; START ending a replay after its fade.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include "adv/adv_player.h"
#include "adv/adv_scene.h"
#include "adv/adv_script.h"
#include "asset/cat_archive.h"
#include "asset/load_queue.h"
#include "flow/asset_groups.h"
#include "gamedata/game_vars.h"
#include "gamedata/text_tables.h"
#include "graphics/screen_fade.h"
#include "sound/sound_layer.h"
#include "core/scene.h"
#include "core/task.h"
#include "platform/input/input_device.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "portrait/facerig/facerig_anim.h"
#include "portrait/portrait_system.h"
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
  void TearDown() override {
    SetFaceClockSource(nullptr);
    EXPECT_EQ(game_.Finish(), 0);
  }

  // Plays the requested scene under the root, confirming two passes down and
  // two up while `confirm` holds; `watch` runs before every pass. The
  // scene's signal to its parent.
  int Play(
      bool reset, const std::function<bool()>& confirm = [] { return true; },
      const std::function<void(int)>& watch = {}) {
    CTask* scene = reset ? StartAdvTaskReset(root_) : StartAdvTask(root_);
    EXPECT_NE(scene, nullptr);
    int pass = 0;
    const bool ended = game_.RunUntil(
        "the scene's signal", [&] { return root_->GetChildSignal() != 0; },
        [&](int frame) {
          pass = confirm() ? pass + 1 : 0;
          in_->SetKey(kKeyK, (pass & 2) != 0);
          if (watch) watch(frame);
        });
    in_->SetKey(kKeyK, false);
    EXPECT_TRUE(ended);
    const int signal = root_->GetChildSignal();
    root_->ClearChildSignal();
    EXPECT_TRUE(game_.RunUntil("the scene task gone", [] { return !IsAdvScenePlaying(); }));
    return signal;
  }

  // The pad's buttons from the next pass on.
  void Pad(unsigned buttons) {
    PadDeviceState pad;
    pad.buttons = static_cast<std::uint16_t>(buttons);
    pad.packet = ++packet_;
    in_->ConnectPad(pad);
  }

  ScopedScriptedInput in_;
  GameHarness game_;
  CTask* root_ = nullptr;
  std::uint32_t packet_ = 0;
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

// The scene's player is running and the first message is on screen.
bool MessageShown() {
  return IsAdvScenePlaying() && GetAdvController().State() == 1 && GetAdvController().TextInProgress();
}

TEST_F(AdvSceneGame, ThePrologueShowsItsBackgroundPortraitsAndExpressionAndPlaysItsSounds) {
  RequestAdvScene(6, "adv_s000");
  AdvController& ctl = GetAdvController();
  bool checkedPictures = false, voiceHeard = false, musicHeard = false, ribbon = false;
  // How long the scene takes from its start to its first message, for the record.
  const auto started = std::chrono::steady_clock::now();
  double firstMessageMs = -1.0;
  const int signal = Play(
      false, [] { return MessageShown(); },
      [&](int) {
        if (!IsAdvScenePlaying() || ctl.PortraitCount() == 0) return;
        // Loaded before the first frame: two portraits, the harbour.
        if (!checkedPictures && MessageShown()) {
          checkedPictures = true;
          firstMessageMs =
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
          EXPECT_EQ(ctl.PortraitCount(), 2);
          EXPECT_EQ(ctl.BackgroundCount(), 1);
          EXPECT_GE(ctl.CurrentBackground(), 0) << "the harbour picture shown";
          const AdvPortrait& girl = ctl.Portrait(0);
          const AdvPortrait& kai = ctl.Portrait(1);
          EXPECT_EQ(girl.Model(), 1);
          EXPECT_EQ(kai.Model(), 2);
          EXPECT_TRUE(girl.HasModel());
          EXPECT_TRUE(kai.HasModel());
          EXPECT_TRUE(girl.Visible());
          EXPECT_TRUE(kai.Visible());
          EXPECT_EQ(girl.CurrentSlot(), 0);
          EXPECT_EQ(kai.CurrentSlot(), 1);
          EXPECT_EQ(girl.PartSetCount(), 4);
          EXPECT_EQ(girl.CurrentPartSet(), 0) << "the neutral face until her second line";
          EXPECT_TRUE(ctl.Slot(1).active);
          EXPECT_TRUE(ctl.Slot(2).active);
        }
        voiceHeard = voiceHeard || IsSoundHandlePlaying(GetAdvVoiceHandle());
        musicHeard = musicHeard || IsBgmPlaying();
        // Her ribbon goes on with the second message.
        ribbon = ribbon || (ctl.Portrait(0).CurrentPartSet() == 2 && ctl.Slot(1).partSet == 2);
      });
  EXPECT_EQ(signal, 4);
  EXPECT_TRUE(checkedPictures);
  RecordProperty("first_message_ms", std::to_string(static_cast<int>(firstMessageMs)));
  EXPECT_TRUE(voiceHeard) << "the message voices";
  EXPECT_TRUE(musicHeard) << "the scene's music";
  EXPECT_TRUE(ribbon) << "the expression with the ribbon";
  EXPECT_EQ(ctl.PortraitCount(), 0) << "the pictures go with the scene";
}

// The face clock of the mouth test: 16 ms a game pass, however slowly the
// passes come on a busy machine.
std::uint32_t g_faceClock = 0;
std::uint32_t PassClock() { return g_faceClock; }

TEST_F(AdvSceneGame, TheSpeakersMouthMovesWithTheVoiceLine) {
  g_faceClock = 1000;
  SetFaceClockSource(PassClock);
  RequestAdvScene(6, "adv_s000");
  AdvController& ctl = GetAdvController();
  // Each page is turned only once its voice has sounded and ended, so that
  // the lip sync runs through.
  bool heard = false, mouthMoved = false;
  int pass = 0, page = -1;
  CTask* scene = StartAdvTask(root_);
  ASSERT_NE(scene, nullptr);
  const bool ended = game_.RunUntil(
      "the scene's signal", [&] { return root_->GetChildSignal() != 0; },
      [&](int) {
        g_faceClock += 16;
        const bool playing = IsSoundHandlePlaying(GetAdvVoiceHandle());
        if (ctl.ShownMessage() != page) {
          page = ctl.ShownMessage();
          heard = false;
        }
        heard = heard || playing;
        pass = MessageShown() && heard && !playing ? pass + 1 : 0;
        in_->SetKey(kKeyK, (pass & 2) != 0);
        for (int p = 0; IsAdvScenePlaying() && p < ctl.PortraitCount(); ++p) {
          const FaceRigModel* model = ctl.Portrait(p).Holder().model;
          // The lip sync is bound as the line starts to sound.
          if (!model || !model->animState || FaceRigGetLipSyncMode(model) != kLipSpeaking) continue;
          for (float w : model->animState->lip.mouthWeight) mouthMoved = mouthMoved || w > 0.0f;
        }
      });
  in_->SetKey(kKeyK, false);
  EXPECT_TRUE(ended);
  EXPECT_EQ(root_->GetChildSignal(), 4);
  root_->ClearChildSignal();
  EXPECT_TRUE(game_.RunUntil("the scene task gone", [] { return !IsAdvScenePlaying(); }));
  EXPECT_TRUE(mouthMoved) << "the speaking portrait's mouth moved with its line";
}

TEST_F(AdvSceneGame, ASceneLeavesTheLipSyncCatItFoundTheFaceClockAndTheOverlaysCrossFade) {
  // The face clock as the start-up starts it, then one scene's passes.
  g_faceClock = 50000;
  SetFaceClockSource(PassClock);
  FaceAnimClockStart();
  // The lip-sync cat loaded before the scene, as the story menu's navigator
  // loads it for her lines.
  ASSERT_TRUE(LoadLipSyncGroup());
  ASSERT_TRUE(game_.RunUntil(
      "the lip-sync cat loaded", [] { return LoaderIdle() && CatIsLoaded(GetLipSyncCat()); },
      [](int) { g_faceClock += 16; }));
  g_faceClock += 600000;  // ten minutes on the menu
  FaceAnimClockTick();
  const std::uint32_t before = FaceAnimClockTime();

  RequestAdvScene(6, "adv_s000");
  EXPECT_TRUE(IsCrossFadeDrawEnabled());
  // The scene draws the cross-fade under its windows: the system overlay
  // does not draw it again over them.
  int overlayDrawsIt = 0;
  // At the first message the back button (L) hides the windows: a pulsing
  // box with its label shows instead until a confirm brings them back.
  AdvController& ctl = GetAdvController();
  int back = 0;
  bool hiddenSeen = false;
  const int signal = Play(
      false, [&] { return MessageShown() && back > 8; },
      [&](int) {
        g_faceClock += 16;
        if (MessageShown() && IsCrossFadeDrawEnabled()) ++overlayDrawsIt;
        if (back > 0 || MessageShown()) ++back;
        in_->SetKey(kKeyL, back >= 1 && back <= 2);
        hiddenSeen = hiddenSeen || (IsAdvScenePlaying() && ctl.WindowsHidden());
      });
  in_->SetKey(kKeyL, false);
  EXPECT_EQ(signal, 4);
  EXPECT_EQ(overlayDrawsIt, 0);
  EXPECT_TRUE(hiddenSeen);
  const char* label = SystemTextByKey("ADV_MODE", 0);
  ASSERT_NE(label, nullptr) << "the hidden windows' label has its text";
  EXPECT_NE(label[0], '\0');
  EXPECT_TRUE(IsCrossFadeDrawEnabled()) << "back on once the scene is gone";
  EXPECT_TRUE(CatIsLoaded(GetLipSyncCat())) << "the navigator's cat stays for her";
  FaceAnimClockTick();
  // Faces animated before the scene stand still until the clock passes the
  // time of their last update: it may not have been turned back.
  EXPECT_GT(FaceAnimClockTime(), before);
  ReleaseLipSyncGroup();
  EXPECT_FALSE(CatIsLoaded(GetLipSyncCat()));
}

TEST_F(AdvSceneGame, ASceneWithManySkippedEffectsStillPlaysItsLastEffect) {
  // The storm: nine waves, each with its message, read with skip on (square,
  // the I key, at the first message); skip off again (square) once the waves
  // are past, and the gull of the last message calls.
  RequestAdvScene(0, "S006");
  AdvController& ctl = GetAdvController();
  int phase = 0, held = 0;
  bool wavesSkipped = true, gullHeard = false;
  int lastWaveMessage = -1;
  const int signal = Play(
      false, [&] { return phase == 2 && MessageShown(); },
      [&](int) {
        if (!IsAdvScenePlaying()) return;
        const int shown = ctl.ShownMessage();
        if (held == 0 && ((phase == 0 && MessageShown() && shown == 0) || (phase == 1 && shown >= 10))) held = 1;
        if (held > 0) {
          in_->SetKey(kKeyI, held <= 2);
          if (++held > 4) {
            held = 0;
            ++phase;
          }
        }
        if (shown >= 1 && shown <= 9) {
          wavesSkipped = wavesSkipped && ctl.Skip();
          lastWaveMessage = std::max(lastWaveMessage, shown);
        }
        const AdvSoundSlot* slots = GetAdvScript().Requests().sounds;
        for (int i = 2; i < 10; ++i)
          if (std::string(slots[i].name) == "se_gull" && slots[i].handle >= 0 && IsVoiceIndexActive(slots[i].handle))
            gullHeard = true;
      });
  in_->SetKey(kKeyI, false);
  EXPECT_EQ(signal, 4);
  EXPECT_EQ(phase, 2) << "skip went on and off again";
  EXPECT_EQ(lastWaveMessage, 9);
  EXPECT_TRUE(wavesSkipped) << "the nine waves were read with skip on";
  EXPECT_TRUE(gullHeard) << "the last effect plays after nine skipped ones";
}

TEST_F(AdvSceneGame, AJingleHoldsTheEndUntilItHasPlayed) {
  RequestAdvScene(3, "adv_s011");
  AdvController& ctl = GetAdvController();
  int heldFrames = 0;
  const int signal = Play(
      false, [] { return MessageShown(); },
      [&](int) {
        if (IsAdvScenePlaying() && GetAdvScript().IsAtEnd() && ctl.EndFade().IsIdle() && ctl.SoundsBusy()) ++heldFrames;
      });
  EXPECT_EQ(signal, 4);
  EXPECT_GT(heldFrames, 0) << "the faded-out scene waited for the jingle";
}

TEST_F(AdvSceneGame, ARandomBranchChainsIntoTheChosenScriptWithTheModesKept) {
  // The harbour scene ends in a branch to S002 or S003 (which ends with the
  // ending command). Auto is switched on at its first message with R1.
  RequestAdvScene(0, "S001");
  AdvController& ctl = GetAdvController();
  int autoPress = 0;  // passes R1 has been held; it is let go after two
  bool autoSet = false, autoAfterChain = false, restarted = false;
  int chainFrame = -1, secondStart = -1;
  const int signal = Play(
      false, [] { return true; },
      [&](int frame) {
        if (!IsAdvScenePlaying()) return;
        if (autoPress > 0 || MessageShown()) ++autoPress;
        Pad(autoPress >= 1 && autoPress <= 2 ? kPadRightShoulder : 0);
        if (autoPress == 4) autoSet = ctl.Auto();
        // The scene task takes the branch's script as the new request, then
        // starts it from its beginning.
        if (chainFrame < 0 && std::string(GetAdvRequestName()) != "S001") chainFrame = frame;
        if (chainFrame >= 0 && GetAdvScript().CurrentLine() < 0) restarted = true;
        if (restarted && secondStart < 0 && GetAdvScript().CurrentLine() >= 0) {
          secondStart = frame;
          autoAfterChain = ctl.Auto();
        }
      });
  Pad(0);
  EXPECT_TRUE(autoSet);
  const std::string chosen = GetAdvRequestName();
  EXPECT_TRUE(chosen == "S002" || chosen == "S003") << chosen;
  EXPECT_EQ(signal, chosen == "S003" ? 9 : 4);
  ASSERT_GE(chainFrame, 0);
  ASSERT_GE(secondStart, 0) << "the chosen script ran";
  EXPECT_GE(secondStart, chainFrame + 2) << "the chained script starts two frames after the branch at the earliest";
  EXPECT_TRUE(autoAfterChain) << "auto stays on across the chain";
}

TEST_F(AdvSceneGame, StartEndsAReplayAfterItsFadeAndIsIgnoredOtherwise) {
  // A replay: START fades the screen out, then the scene signals 4.
  RequestAdvScene(6, "adv_s000");
  int held = 0;  // passes START has been held; it is let go after two
  bool pressed = false, fadeSeen = false;
  int signal = Play(
      true, [] { return false; },
      [&](int) {
        if (held > 0 || MessageShown()) ++held;
        Pad(held >= 1 && held <= 2 ? kPadStart : 0);
        pressed = held > 0;
        if (pressed && IsScreenFadeRunning()) fadeSeen = true;
      });
  Pad(0);
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(fadeSeen) << "the screen faded out before the end";
  EXPECT_EQ(signal, 4);
  EXPECT_EQ(GetAdvController().PortraitCount(), 0);
  StartFadeInDefault();

  // An ordinary scene: START does nothing, the messages are advanced to the end.
  RequestAdvScene(6, "adv_s000");
  int spacePresses = 0;
  signal = Play(
      false, [] { return MessageShown(); },
      [&](int frame) {
        Pad((frame & 2) != 0 ? kPadStart : 0);
        spacePresses += (frame & 3) == 2 ? 1 : 0;
      });
  Pad(0);
  EXPECT_EQ(signal, 4);
  EXPECT_GT(spacePresses, 5);
  EXPECT_NE(GetGameVar("adv_s000"), 0) << "the scene opened by name is marked";
}

}  // namespace
