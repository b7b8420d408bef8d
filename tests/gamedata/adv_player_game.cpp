// The reader's side of an adventure scene in the running game, with the pad:
// auto waiting for the voice, skip, skip-read on the lines read before only,
// the back-log pausing and resuming the voice, a hold and a pause of the demo
// scripts, and circle hiding the windows under the pulsing "ADV_MODE" label.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "adv/adv_player.h"
#include "adv/adv_scene.h"
#include "adv/adv_script.h"
#include "core/scene.h"
#include "core/task.h"
#include "gamedata/read_marks.h"
#include "gamedata/runtime_area.h"
#include "gamedata/system_record.h"
#include "platform/input/input_device.h"
#include "platform/input/scripted_input.h"
#include "sound/sound_engine.h"
#include "sound/sound_layer.h"
#include "support/game_harness.h"
#include "support/title_notice.h"

namespace {

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 360;

class AdvPlayerGame : public ::testing::Test {
 protected:
  // The tests that look at the picture draw with OpenGL at 640 by 360.
  virtual bool DrawsPictures() const { return false; }

  void SetUp() override {
    std::string error;
    ASSERT_TRUE(game_.UseDemoData(&error)) << error;
    if (DrawsPictures()) {
      game_.UseWindowDevice();
      game_.WriteConfig("[screen_param]\nscreen_size=0\nscreen_type=0\n");
      // The passes draw only where a test reads its picture.
      game_.SkipDrawing(true);
    }
    ClearAdvRequests();
    game_.StartAt(kSceneTitle);
    ASSERT_EQ(game_.Start(), 0);
    ASSERT_TRUE(RunToTitleMenu(game_));
    root_ = GetRootTask();
    ASSERT_NE(root_, nullptr);
    root_->ClearChildSignal();
  }
  void TearDown() override { EXPECT_EQ(game_.Finish(), 0); }

  void Begin(int kind, const char* name, bool reset = false) {
    RequestAdvScene(kind, name);
    ASSERT_NE(reset ? StartAdvTaskReset(root_) : StartAdvTask(root_), nullptr);
  }

  // Presses the pad's `button` for two passes and lets it go for two, from
  // this pass on.
  void Tap(unsigned button) {
    tapButton_ = button;
    tapPass_ = 0;
  }
  bool Tapping() const { return tapButton_ != 0; }
  // Taps `button` until `done` holds: one tap makes one press, so a toggle is
  // flipped once.
  void TapUntil(unsigned button, bool done) {
    if (!done && !Tapping()) Tap(button);
  }

  // Runs passes until `done`, `watch` before every pass (it may tap a key).
  ::testing::AssertionResult Until(const char* what, const std::function<bool()>& done,
                                   const std::function<void(int)>& watch = {}) {
    return game_.RunUntil(what, done, [&](int frame) {
      if (watch) watch(frame);
      Keys();
    });
  }
  // Runs the scene to its signal to the root, then until its task is gone.
  int UntilSignal(const std::function<void(int)>& watch = {}) {
    EXPECT_TRUE(Until(
        "the scene's signal", [&] { return root_->GetChildSignal() != 0; }, watch));
    ReleaseKeys();
    const int signal = root_->GetChildSignal();
    root_->ClearChildSignal();
    EXPECT_TRUE(game_.RunUntil("the scene task gone", [] { return !IsAdvScenePlaying(); }));
    return signal;
  }
  void ReleaseKeys() {
    tapButton_ = 0;
    Pad(0);
  }

  // A message is shown and its page is complete (revealed to its end, or
  // completed at once): the cursor waits for cross.
  static bool PageComplete() {
    AdvController& ctl = GetAdvController();
    // The page stays in state 0 after the back-log, until the next message.
    const int state = ctl.State();
    if (!IsAdvScenePlaying() || (state != 0 && state != 1 && state != 6) || !ctl.TextInProgress()) return false;
    CAdvTalkUi& talk = ctl.Windows().Talk();
    return talk.GetRevealTimer() < 0.0f && talk.Cursor().IsLoopMotion();
  }
  static bool VoicePlaying() { return IsSoundHandlePlaying(GetAdvVoiceHandle()); }

  ScopedScriptedInput in_;
  GameHarness game_;
  CTask* root_ = nullptr;

 private:
  void Keys() {
    if (!tapButton_) return;
    Pad(tapPass_ < 2 ? tapButton_ : 0);
    if (++tapPass_ == 4) tapButton_ = 0;
  }
  void Pad(unsigned buttons) {
    PadDeviceState pad;
    pad.buttons = static_cast<std::uint16_t>(buttons);
    pad.packet = ++packet_;
    in_->ConnectPad(pad);
  }

  unsigned tapButton_ = 0;
  int tapPass_ = 0;
  std::uint32_t packet_ = 0;
};

TEST_F(AdvPlayerGame, AutoAdvancesEachPageOnlyOnceItsVoiceHasEnded) {
  // The waiting scene: a line without a voice, then, after its holds, a line
  // whose voice lasts a few seconds.
  Begin(0, "S004");
  AdvController& ctl = GetAdvController();
  CAdvTalkUi& talk = ctl.Windows().Talk();
  int lastVoice = -1;  // the last pass the message voice was heard
  int advances = 0, shortestGap = 1 << 30, completed = -1;
  bool waitedOnVoice = false, countedDuringVoice = false, wasInProgress = false;
  float previousWait = 0.0f;
  bool previousVoice = false;
  const int signal = UntilSignal([&](int frame) {
    if (!IsAdvScenePlaying()) return;
    // R1 switches auto on. Cross completes each page early in its reveal, so
    // that the page is complete while its voice still plays; it never turns
    // a page.
    TapUntil(kPadRightShoulder, ctl.Auto());
    if (ctl.Auto() && ctl.TextInProgress() && !Tapping() && completed != ctl.ShownMessage() &&
        talk.GetRevealedCount() + 3 < talk.GetTotalCount()) {
      Tap(kPadA);
      completed = ctl.ShownMessage();
    }
    const bool voice = VoicePlaying();
    if (voice) lastVoice = frame;
    if (PageComplete() && voice) waitedOnVoice = true;
    // The wait for the next page does not run while the voice plays.
    if (voice && previousVoice && ctl.TextInProgress() && talk.GetAutoWait() > previousWait) countedDuringVoice = true;
    if (wasInProgress && !ctl.TextInProgress()) {
      ++advances;
      shortestGap = std::min(shortestGap, frame - lastVoice);
    }
    wasInProgress = ctl.TextInProgress();
    previousWait = talk.GetAutoWait();
    previousVoice = voice;
  });
  EXPECT_EQ(signal, 4);
  EXPECT_EQ(advances, 2) << "both messages advanced by themselves";
  EXPECT_TRUE(waitedOnVoice) << "a complete page waited for its voice";
  EXPECT_FALSE(countedDuringVoice);
  // Auto turns the page 30 frames after the voice; one frame may pass between
  // the voice's end and the pass that saw it.
  EXPECT_GE(shortestGap, 29);
}

TEST_F(AdvPlayerGame, SkipCompletesAndAdvancesEveryPageWithoutVoicesOrEffects) {
  Begin(6, "adv_s000");
  AdvController& ctl = GetAdvController();
  const int logBefore = GetBackLogCount();
  bool voiceHeard = false, effectStarted = false, indicator = false;
  int shown = 0, skippedPages = 0;
  bool wasInProgress = false, pageUnderSkip = false;
  const int signal = UntilSignal([&](int) {
    if (!IsAdvScenePlaying()) return;
    // Square switches skip on, as soon as the player takes input: the first
    // page may come before it.
    TapUntil(kPadX, ctl.Skip());
    if (ctl.TextInProgress() && !wasInProgress) {
      ++shown;
      pageUnderSkip = ctl.Skip();
      skippedPages += pageUnderSkip ? 1 : 0;
    }
    wasInProgress = ctl.TextInProgress();
    if (!ctl.Skip()) return;
    voiceHeard = voiceHeard || (pageUnderSkip && VoicePlaying());
    for (int i = 2; i <= 9; ++i) effectStarted = effectStarted || GetAdvScript().Requests().sounds[i].handle >= 0;
    indicator = indicator || ctl.Windows().ModeIndicator().IsInOrLoop();
  });
  EXPECT_EQ(signal, 4);
  EXPECT_EQ(shown, 2);
  EXPECT_GE(skippedPages, 1);
  EXPECT_EQ(GetBackLogCount() - logBefore, 2) << "both pages were read into the back-log";
  EXPECT_FALSE(voiceHeard) << "no message voice for a page shown under skip";
  EXPECT_FALSE(effectStarted) << "no effect under skip";
  EXPECT_TRUE(indicator) << "the skip indicator came with the windows";
}

TEST_F(AdvPlayerGame, SkipReadSkipsTheLinesReadBeforeAndStopsAtTheFirstNewOne) {
  const int row = FindReadMarkScript("adv_s000");
  ASSERT_GE(row, 0);
  ASSERT_FALSE(IsLineRead(row, 0));
  ASSERT_FALSE(IsLineRead(row, 1));

  // A replay read up to its second line, then left with START: the first line
  // is read, the second is not.
  Begin(6, "adv_s000", true);
  AdvController& ctl = GetAdvController();
  bool left = false;
  EXPECT_EQ(UntilSignal([&](int) {
              if (Tapping() || left) return;
              if (PageComplete() && ctl.ShownMessage() == 0) Tap(kPadA);
              if (PageComplete() && ctl.ShownMessage() == 1) {
                Tap(kPadStart);
                left = true;
              }
            }),
            4);
  EXPECT_TRUE(left);
  EXPECT_TRUE(IsLineRead(row, 0));
  EXPECT_FALSE(IsLineRead(row, 1));

  // Played again with skip-read on from the start (the mode the last scene
  // left, which a scene takes up): the read line goes by at once and silent,
  // the new one is revealed, voiced and waits.
  SetAdvModeByte(AdvWindowSet::kSkipReadByte, 1);
  Begin(6, "adv_s000");
  bool firstVoiced = false, firstWaited = false, secondRevealing = false, secondVoiced = false;
  ASSERT_TRUE(Until(
      "the second line's page complete", [] { return PageComplete() && GetAdvController().ShownMessage() == 1; },
      [&](int) {
        if (!IsAdvScenePlaying() || !ctl.TextInProgress()) return;
        CAdvTalkUi& talk = ctl.Windows().Talk();
        if (ctl.ShownMessage() == 0) {
          firstVoiced = firstVoiced || VoicePlaying();
          firstWaited = firstWaited || PageComplete();
        } else {
          secondRevealing = secondRevealing || (talk.GetRevealTimer() >= 0.0f && talk.GetRevealedCount() > 0);
          secondVoiced = secondVoiced || VoicePlaying();
        }
      }));
  EXPECT_TRUE(ctl.SkipRead());
  EXPECT_FALSE(firstVoiced);
  EXPECT_FALSE(firstWaited) << "the read line's page advanced as soon as it was complete";
  EXPECT_TRUE(secondRevealing) << "the new line is revealed character by character";
  EXPECT_TRUE(secondVoiced);
  // The new line waits for the reader: once its voice is over it stays well
  // past the 30 frames auto would have waited.
  ASSERT_TRUE(Until("the second line's voice over", [] { return !VoicePlaying(); }));
  ASSERT_TRUE(game_.RunFrames(60));
  EXPECT_TRUE(PageComplete());
  EXPECT_EQ(ctl.ShownMessage(), 1);
  EXPECT_EQ(UntilSignal([&](int) {
              if (!Tapping() && PageComplete()) Tap(kPadA);
            }),
            4);
  EXPECT_TRUE(IsLineRead(row, 1));
}

TEST_F(AdvPlayerGame, TheBackLogPausesTheVoiceAndTheRevealAndResumesThemWhenClosed) {
  // The waiting scene: its first page is read into the back-log; after the
  // holds its last line comes with a voice of a few seconds, which outlasts
  // the opening of the back-log on a slow machine.
  Begin(0, "S004");
  AdvController& ctl = GetAdvController();
  CAdvTalkUi& talk = ctl.Windows().Talk();
  ASSERT_TRUE(Until(
      "the last line voiced",
      [&] { return ctl.State() == 1 && ctl.ShownMessage() == 1 && VoicePlaying() && !ctl.VoiceStarting(); },
      [&](int) {
        if (!Tapping() && PageComplete() && ctl.ShownMessage() == 0) Tap(kPadA);
      }));
  ASSERT_GE(GetBackLogCount(), 1);
  const std::int32_t voice = GetAdvVoiceHandle()->voice;
  Tap(kPadY);
  ASSERT_TRUE(Until("the back-log opening", [&] { return ctl.State() == 14; }));
  EXPECT_EQ(GetVoiceState(voice), kVoicePaused);
  CAdvBackLogUi& log = ctl.Windows().BackLog();
  ASSERT_TRUE(Until("the back-log open", [&] { return log.GetState() == CAdvBackLogUi::kOpen && log.IsLoopMotion(); }));
  const int revealed = talk.GetRevealedCount();
  ASSERT_TRUE(game_.RunFrames(20));
  EXPECT_EQ(ctl.State(), 14);
  EXPECT_EQ(GetVoiceState(voice), kVoicePaused) << "the voice stays paused while the back-log is open";
  EXPECT_EQ(talk.GetRevealedCount(), revealed) << "the page is not revealed under the back-log";

  // Circle closes the back-log; the voice and the reveal go on.
  Tap(kPadB);
  ASSERT_TRUE(Until("the back-log closed", [&] { return ctl.State() != 14; }));
  EXPECT_EQ(GetVoiceState(voice), kVoicePlaying);
  EXPECT_EQ(ctl.ShownMessage(), 1);
  EXPECT_EQ(UntilSignal([&](int) {
              if (!Tapping() && PageComplete()) Tap(kPadA);
            }),
            4);
}

TEST_F(AdvPlayerGame, AHoldRunsOutOrWaitsForItsVoiceAndAPauseFreezesNineFrames) {
  // The waiting scene: a line, a hold the script outwaits, a hold ended by a
  // voice, a pause, a last line.
  Begin(0, "S004");
  AdvController& ctl = GetAdvController();
  std::vector<int> states;  // the player's state before each pass, from the first hold on
  bool voiceInHold = false, voiceAfterHold = false, messageInHold = false;
  const int signal = UntilSignal([&](int) {
    if (!IsAdvScenePlaying()) return;
    const int state = ctl.State();
    if (!states.empty() || state == 11) states.push_back(state);
    if (state == 12 && VoicePlaying()) voiceInHold = true;
    if (state == 13 && VoicePlaying()) voiceAfterHold = true;
    if (state >= 11 && state <= 13 && ctl.ShownMessage() != 0) messageInHold = true;
    if (!Tapping() && PageComplete()) Tap(kPadA);
  });
  EXPECT_EQ(signal, 4);

  // Runs of equal states.
  std::vector<std::pair<int, int>> runs;
  for (int s : states) {
    if (runs.empty() || runs.back().first != s) runs.emplace_back(s, 0);
    ++runs.back().second;
  }
  auto runsOf = [&runs](int state) {
    std::vector<int> lengths;
    for (const auto& [s, n] : runs)
      if (s == state) lengths.push_back(n);
    return lengths;
  };
  const std::vector<int> holds = runsOf(11);
  ASSERT_EQ(holds.size(), 2u);
  EXPECT_EQ(holds[0], 181) << "the first hold runs out";
  EXPECT_LT(holds[1], 5) << "the second hold ends with its voice";
  const std::vector<int> voiceWaits = runsOf(12);
  ASSERT_EQ(voiceWaits.size(), 2u);
  EXPECT_EQ(voiceWaits[0], 1) << "no voice to wait for";
  EXPECT_TRUE(voiceInHold) << "the hold waited while the voice played";
  EXPECT_FALSE(voiceAfterHold);
  EXPECT_FALSE(messageInHold);

  // The pause: nine frames in states 2 to 5, one of them in state 3.
  EXPECT_EQ(runsOf(2), std::vector<int>{1});
  EXPECT_EQ(runsOf(3), std::vector<int>{1});
  EXPECT_EQ(runsOf(4), std::vector<int>{6});
  EXPECT_EQ(runsOf(5), std::vector<int>{1});
}

TEST_F(AdvPlayerGame, QueuedChangesComeInTurnOrAllAtOnceFromTheLastWhenThePageTurns) {
  // Before each of its two lines the scene queues her ribbon (part set 2) at
  // 30 frames and her blush (part set 1) at 60.
  Begin(0, "S005");
  AdvController& ctl = GetAdvController();
  std::vector<int> firstPage;  // her slot's part set as it changes on the first page
  ASSERT_TRUE(Until(
      "both changes of the first page", [&] { return ctl.ShownMessage() == 0 && firstPage.size() >= 3; },
      [&](int) {
        if (!IsAdvScenePlaying() || ctl.ShownMessage() != 0 || !ctl.TextInProgress()) return;
        const int set = ctl.Slot(1).partSet;
        if (firstPage.empty() || firstPage.back() != set) firstPage.push_back(set);
      }));
  EXPECT_EQ(firstPage, (std::vector<int>{0, 2, 1})) << "the ribbon at 30 frames, then the blush at 60";

  // The second page is turned at once: both changes come at the turn, the last
  // queued first, so the first queued stays.
  bool changedOnPage = false;
  const int signal = UntilSignal([&](int) {
    if (!IsAdvScenePlaying() || !ctl.TextInProgress() || Tapping()) return;
    if (ctl.ShownMessage() == 0) {
      if (PageComplete()) Tap(kPadA);
      return;
    }
    changedOnPage = changedOnPage || ctl.Slot(1).partSet != 1;
    Tap(kPadA);  // completes the page, then turns it
  });
  EXPECT_EQ(signal, 4);
  EXPECT_FALSE(changedOnPage) << "the page was turned before any change was due";
  EXPECT_EQ(ctl.Slot(1).partSet, 2);
}

// The tests that read the presented frames.
class AdvPlayerPictureGame : public AdvPlayerGame {
 protected:
  bool DrawsPictures() const override { return true; }

  // Mean brightness (0-255, the three channels) of a box of the frame.
  static double Brightness(const std::vector<std::uint32_t>& px, int x0, int y0, int x1, int y1) {
    double sum = 0.0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const std::uint32_t p = px[static_cast<std::size_t>(y) * kFrameWidth + x];
        sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
        ++n;
      }
    return n ? sum / (3.0 * n) : 0.0;
  }
};

TEST_F(AdvPlayerPictureGame, CircleHidesTheWindowsUnderAPulsingLabelAndTheSceneWaits) {
  Begin(6, "adv_s000");
  AdvController& ctl = GetAdvController();
  ASSERT_TRUE(Until("the first page complete", PageComplete));
  const int line = GetAdvScript().CurrentLine();
  Tap(kPadB);
  ASSERT_TRUE(Until("the windows hidden", [&] { return ctl.WindowsHidden() && !ctl.Windows().IsMessageShown(); }));

  // The label's box (704, 480, 256 by 32 of the 960 by 544 screen) over two
  // of its 150-frame pulses.
  const int x0 = 704 * kFrameWidth / 960, y0 = 480 * kFrameHeight / 544;
  const int x1 = kFrameWidth, y1 = 512 * kFrameHeight / 544;
  // Of those 300 frames, the 100th and the second pulse are read; the passes
  // draw from a few before each.
  constexpr int kFrames = 300;
  auto read = [](int i) { return i == 100 || (i >= 150 && i < kFrames); };
  auto drawn = [&](int i) {
    for (int j = i; j < i + GameHarness::kDrawnBeforePicture; ++j)
      if (read(j)) return true;
    return false;
  };
  std::vector<double> label(kFrames, -1.0);
  game_.SkipDrawing(!drawn(0));
  ASSERT_TRUE(game_.RunFrames(1));
  for (int i = 0; i < kFrames; ++i) {
    ASSERT_TRUE(game_.RunFrames(1));
    const bool readable = game_.DrawWhile(drawn(i + 1));
    if (!read(i)) continue;
    ASSERT_TRUE(readable) << "frame " << i;
    const std::vector<std::uint32_t> px = PresentedFrame();
    ASSERT_EQ(px.size(), static_cast<std::size_t>(kFrameWidth * kFrameHeight));
    label[i] = Brightness(px, x0, y0, x1, y1);
  }
  EXPECT_TRUE(ctl.WindowsHidden());
  EXPECT_EQ(GetAdvScript().CurrentLine(), line) << "the script waits while the windows are hidden";
  EXPECT_EQ(ctl.ShownMessage(), 0);
  // The second pulse, once the window has long closed: the box darkens under
  // the label and brightens again, and the pulse repeats after 150 frames.
  const auto second = label.begin() + 150;
  const auto [low, high] = std::minmax_element(second, label.end());
  EXPECT_GT(*high - *low, 10.0) << "the label pulses";
  EXPECT_GT(low - second, 10) << "the darkest frame lies inside the pulse";
  EXPECT_LT(low - second, 140);
  EXPECT_NEAR(label[100], label[250], 2.0) << "one pulse is 150 frames";

  // Circle shows the windows again; hidden once more, cross shows them
  // without turning the page.
  Tap(kPadB);
  ASSERT_TRUE(Until("the windows shown", [&] { return !ctl.WindowsHidden() && ctl.Windows().IsMessageShown(); }));
  ReleaseKeys();
  Tap(kPadB);
  ASSERT_TRUE(Until("the windows hidden again", [&] { return ctl.WindowsHidden(); }));
  ReleaseKeys();
  Tap(kPadA);
  ASSERT_TRUE(Until("the windows shown by cross", [&] { return !ctl.WindowsHidden(); }));
  EXPECT_EQ(ctl.ShownMessage(), 0);
  EXPECT_TRUE(ctl.TextInProgress()) << "the cross that showed the windows did not turn the page";
  EXPECT_EQ(UntilSignal([&](int) {
              if (!Tapping() && PageComplete()) Tap(kPadA);
            }),
            4);
}

}  // namespace
