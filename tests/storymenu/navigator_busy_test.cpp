// The navigator's two busy tests and the story menu's join of them: the
// pending test reads the request word alone, the voice test asks the sound
// engine about the handle anew on every call.
#include <gtest/gtest.h>

#include "storymenu/story_menu.h"

namespace {

struct BusyCase {
  const char* what;
  int requestKind;
  SoundHandle voice;
  bool pending, playing;
};

TEST(NavigatorBusy, PendingAndVoiceTestsAsATable) {
  // Without a running engine no cue plays: a handle holding a voice is
  // finished as soon as its cue is not playing.
  const BusyCase cases[] = {
      {"fresh talk", -1, {-1, -1, 0}, false, false},
      {"request of kind 0", 0, {-1, -1, 0}, true, false},
      {"request of kind 10 waiting its delay", 10, {-1, -1, 0}, true, false},
      {"a line whose cue has stopped", -1, {3, 5, 0}, false, false},
      {"a reset handle with a request", 4, {-1, -1, 0}, true, false},
  };
  for (const BusyCase& c : cases) {
    NavigatorTalk talk;
    talk.Init();
    talk.requestKind = c.requestKind;
    talk.voice = c.voice;
    EXPECT_EQ(talk.HasPendingRequest(), c.pending) << c.what;
    EXPECT_EQ(talk.IsVoicePlaying(), c.playing) << c.what;
    // Both are constant: asking again changes nothing.
    EXPECT_EQ(talk.HasPendingRequest(), c.pending) << c.what;
    EXPECT_EQ(talk.requestKind, c.requestKind) << c.what;
  }
}

TEST(NavigatorBusy, InitClearsTheRequestAndTheHandle) {
  NavigatorTalk talk;
  talk.requestKind = 6;
  talk.voice = {7, 2, 1};
  talk.Init();
  EXPECT_EQ(talk.requestKind, -1);
  EXPECT_EQ(talk.voice.voice, -1);
  EXPECT_FALSE(talk.HasPendingRequest());
  EXPECT_FALSE(talk.IsVoicePlaying());
}

TEST(NavigatorBusy, TheMenuIsBusyWhileALineIsPending) {
  StoryMenu* menu = GetStoryMenu();
  menu->Reset();
  EXPECT_FALSE(menu->IsNavigatorBusy());
  menu->talk.requestKind = 2;
  EXPECT_TRUE(menu->IsNavigatorBusy());
  menu->talk.requestKind = -1;
  EXPECT_FALSE(menu->IsNavigatorBusy()) << "a talk window left open does not count";
}

}  // namespace

// With the engine running: the voice test follows the cue of the last line.
#include "sound/sound_fixture.h"

namespace {

class NavigatorVoice : public SoundTest {};

TEST_F(NavigatorVoice, VoiceTestFollowsTheLinesCue) {
  Load(2, "VOICE", Sheet("nav%02d", 3, 0.05f));
  NavigatorTalk talk;
  talk.Init();
  ASSERT_GE(PlayVoiceByName("nav01", &talk.voice), 0);
  EXPECT_TRUE(talk.IsVoicePlaying());
  EXPECT_FALSE(talk.HasPendingRequest()) << "while the line sounds only the voice test is true";
  // A line that cannot be played resets the handle at once.
  NavigatorTalk missing;
  missing.Init();
  EXPECT_LT(PlayVoiceByName("nav99", &missing.voice), 0);
  EXPECT_FALSE(missing.IsVoicePlaying());
  // Once the short cue has been mixed to its end the test turns false.
  for (int i = 0; i < 60 && talk.IsVoicePlaying(); ++i) {
    RenderRms(1.0f / 60.0f);
    SoundEngineUpdate();
  }
  EXPECT_FALSE(talk.IsVoicePlaying());
  // Silencing the line resets the handle.
  ASSERT_GE(PlayVoiceByName("nav02", &talk.voice), 0);
  StopSoundHandle(&talk.voice);
  EXPECT_FALSE(talk.IsVoicePlaying());
}

}  // namespace
