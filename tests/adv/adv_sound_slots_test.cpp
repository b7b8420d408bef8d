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

}  // namespace
