// The scene player's serving of the twelve sound slots the script fills, with
// no sound data loaded (nothing is heard; what the slots keep is checked):
// which music is a jingle that holds the scene's end, and which slot voices
// wait to be spoken under the reading modes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "adv/adv_scene.h"
#include "adv/adv_script.h"

namespace {

struct SlotCase {
  const char* what;
  int slot;
  const char* name;
  int verb;
  bool skip;
  int verbAfter;
  const char* pendingVoice;
};

TEST(AdvSoundSlots, JinglesAndSlotVoices) {
  const SlotCase cases[] = {
      {"a jingle is stopped by its end", 0, "jin02", 0, false, 1, ""},
      {"any name beginning with jin", 1, "jin", 0, false, 1, ""},
      {"the opening jingle plays as music", 0, "jin01", 0, false, 0, ""},
      {"a longer name is a jingle", 0, "jin010", 0, false, 1, ""},
      {"the prefix is case sensitive", 0, "JIN02", 0, false, 0, ""},
      {"music", 1, "bgm001", 0, false, 0, ""},
      {"an effect named like a jingle", 2, "jin02", 0, false, 0, ""},
      {"a voice slot speaks", 10, "v_kai_001", 0, false, 0, "v_kai_001"},
      {"a voice slot under skip is silent", 11, "v_kai_001", 0, true, 0, ""},
      {"a stop leaves no voice to speak", 10, "v_kai_001", 1, false, 1, ""},
  };
  AdvController& ctl = GetAdvController();
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(c.what);
    AdvRequests& q = GetAdvScript().Requests();
    q.Init();
    ctl.SetSkip(c.skip);
    AdvSoundSlot& s = q.sounds[c.slot];
    std::strncpy(s.name, c.name, sizeof s.name - 1);
    s.verb = c.verb;
    s.dirty = 1;
    ctl.ServeSoundSlots();
    EXPECT_EQ(s.dirty, 0);
    EXPECT_EQ(s.verb, c.verbAfter);
    EXPECT_STREQ(ctl.PendingVoice(), c.pendingVoice);
    EXPECT_FALSE(ctl.ServeVoice()) << "nothing is heard without sound data";
  }
  ctl.SetSkip(false);
  GetAdvScript().Requests().Init();
}

// Fills a free slot of the group as a play command does: false when every
// slot of the group is taken.
bool Command(AdvSoundGroup group, const char* name) {
  AdvRequests& q = GetAdvScript().Requests();
  const int index = q.FindSoundSlot(group, "");
  if (index < 0) return false;
  AdvSoundSlot& s = q.sounds[index];
  std::strncpy(s.name, name, sizeof s.name - 1);
  s.verb = 0;
  s.handle = -1;
  s.dirty = 1;
  return true;
}

TEST(AdvSoundSlots, ServedSlotsWhoseSoundNeverStartedAreFreeAgain) {
  // Skipped effects and music (and, with no sound data, every sound) start
  // nothing; voice lines go to the message voice. A scene goes on far past
  // the group sizes (eight effects, two music and two voice slots).
  struct Case {
    const char* what;
    AdvSoundGroup group;
    bool skip;
  } cases[] = {{"skipped effects", AdvSoundGroup::kEffects, true},
               {"effects without a cue", AdvSoundGroup::kEffects, false},
               {"music", AdvSoundGroup::kMusic, false},
               {"voice lines", AdvSoundGroup::kVoice, false},
               {"skipped voice lines", AdvSoundGroup::kVoice, true}};
  AdvController& ctl = GetAdvController();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GetAdvScript().Requests().Init();
    ctl.SetSkip(c.skip);
    for (int line = 0; line < 20; ++line) {
      ASSERT_TRUE(Command(c.group, "se_gull")) << "line " << line;
      // One frame of the player: the slots filled are served, and what they
      // started is looked at the next frame.
      ctl.ServeSoundSlots();
      ctl.ServeVoice();
      ctl.ServeVoice();
    }
    EXPECT_EQ(GetAdvScript().Requests().CountDirtySounds(c.group), 0);
  }
  ctl.SetSkip(false);
  GetAdvScript().Requests().Init();
}

TEST(AdvSoundSlots, AVoiceSlotStaysWhileItsLineIsPendingAndAStopFindsIt) {
  AdvController& ctl = GetAdvController();
  AdvRequests& q = GetAdvScript().Requests();
  q.Init();
  ctl.SetSkip(false);
  ASSERT_TRUE(Command(AdvSoundGroup::kVoice, "v_kai_001"));
  ctl.ServeSoundSlots();
  EXPECT_STREQ(ctl.PendingVoice(), "v_kai_001");
  // Pending until the next frame starts it: the slot still holds its name,
  // so a stop command naming it finds it.
  EXPECT_EQ(q.FindSoundSlot(AdvSoundGroup::kVoice, "v_kai_001"), 10);
  ctl.ServeVoice();
  ctl.ServeVoice();
  EXPECT_EQ(q.FindSoundSlot(AdvSoundGroup::kVoice, "v_kai_001"), -1) << "its line has ended (no sound data)";
  q.Init();
}

}  // namespace
