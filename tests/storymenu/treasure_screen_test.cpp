// The treasure screen on the demo UI archives and the real progress rules:
// the list's cursor and scrolling, what each treasure state shows, the claim
// that pays once, the navigator's idle line, the help line's buffer and the
// achievement of a complete collection.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gamedata/achievements.h"
#include "gamedata/equip_tables.h"
#include "gamedata/game_record.h"
#include "gamedata/inventory.h"
#include "gamedata/progress.h"
#include "story_menu_fixture.h"
#include "storymenu/treasure_rules.h"
#include "storymenu/treasure_screen.h"

namespace story_menu_test {
namespace {

std::string SetVar(int t) {
  char name[24];
  std::snprintf(name, sizeof name, "TreasureSet%02d", t);
  return name;
}
// MaterialVar(4, 2) gives "tr042". The records hold only hashes of these names, so the variables
// installed in SetUp must be spelled by the same two helpers.
std::string MaterialVar(int t, int m) {
  char name[24];
  std::snprintf(name, sizeof name, "tr%02d%d", t, m);
  return name;
}

// A Shift-JIS text of `n` two-byte characters.
std::string WideText(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\x82\xa0";
  return s;
}

// Fixture that gives each treasure its own claim variable, five material variables, a reward and
// the texts the screen shows. Tests reach a state with Find, then drive the screen frame by frame
// with Step and the helpers built on it.
class TreasureScreenTest : public StoryMenuTest {
 protected:
  void SetUp() override {
    StoryMenuTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so it has to be asked for
    // here before menu_ is used.
    if (HasFatalFailure()) return;
    MemoryAchievementTable::exists = true;
    std::string vars = Vars();
    for (int t = 0; t < CTreasureMainWin::kTreasures; ++t) {
      vars += "bit 1 " + SetVar(t) + " 0\n";
      for (int m = 0; m < 5; ++m) vars += "bit 1 " + MaterialVar(t, m) + " 0\n";
    }
    InstallVars(vars);
    std::vector<Bytes> records;
    for (int t = 0; t < CTreasureMainWin::kTreasures; ++t) {
      TreasureRecord r{};
      r.obtainedKey = NameHash(SetVar(t).c_str());
      for (int m = 0; m < 5; ++m) r.materialKeys[m] = NameHash(MaterialVar(t, m).c_str());
      // The amount differs for each treasure, 100 for treasure 0 and 200 for treasure 1, so the
      // money paid tells which one was claimed.
      r.credits = 100 * (t + 1);
      for (int& a : r.accessories) a = -1;
      for (int& c : r.costumeParts) c = -1;
      r.items[0] = {1, 30};  // past the kind's maximum
      std::vector<int32_t> words(sizeof r / 4);
      std::memcpy(words.data(), &r, sizeof r);
      records.push_back(EquipRecord(kEquipSets, words));
    }
    sets_ = BuildEquipBlock(kEquipSets, records);
    ASSERT_TRUE(BindEquipTableBlock(kEquipSets, sets_.data(), static_cast<int>(sets_.size())));
    // Rows under one key are told apart by their order: the first belongs to treasure 0, the
    // fifth, the overlong one, to treasure 4. The line shown is such a row followed by the
    // complete or incomplete ending.
    help_ = BuildTextTable({{"TREASURE_HELP_BOT", "first:"},
                            {"TREASURE_HELP_BOT", "second:"},
                            {"TREASURE_HELP_BOT", "third:"},
                            {"TREASURE_HELP_BOT", "fourth:"},
                            {"TREASURE_HELP_BOT", WideText(130)},
                            {"TREASURE_HELP_BOT_NONE", "unknown:"},
                            {"TREASURE_HELP_COMP", " complete"},
                            {"TREASURE_HELP_NONCOMP", " incomplete"}});
    ASSERT_TRUE(InstallTextTable(kTextHelp, help_.data(), static_cast<int>(help_.size())));
    // The three talk rows follow the treasure's state in order: incomplete, complete, claimed.
    treasureTexts_ = BuildTextTable({{"tre_none", "?????"},
                                     {"tre_talk", "not yet"},
                                     {"tre_talk", "complete"},
                                     {"tre_talk", "claimed"},
                                     {"tre00", "compass"}});
    ASSERT_TRUE(InstallTextTable(kTextTreasure, treasureTexts_.data(), static_cast<int>(treasureTexts_.size())));
    std::vector<TextSource> voice;
    for (int i = 0; i < 3; ++i) voice.push_back({"TREASURE_IN", "hello"});
    for (int i = 0; i < 3; ++i) voice.push_back({"TREASURE_COMP", "well done"});
    // The idle lines differ in their number, so a test can accept whichever is spoken by comparing
    // only the start, "idle ".
    for (int i = 0; i < 5; ++i) voice.push_back({"TREASURE_HOTI", "idle " + std::to_string(i)});
    voice_ = BuildTextTable(voice);
    ASSERT_TRUE(InstallTextTable(kTextVoice, voice_.data(), static_cast<int>(voice_.size())));
    // Borrowed from the base fixture's menu; nothing here deletes it.
    screen_ = &menu_->Treasure();
  }
  void TearDown() override {
    BindEquipTable(kEquipSets, nullptr, 0);
    StoryMenuTest::TearDown();
  }

  static void Find(int t, int n) {
    for (int m = 0; m < n; ++m) ObtainTreasure(t * kTreasuresPerSet + m);
  }
  // One frame of the screen as the story menu runs it.
  void Step(ButtonMask pressed = 0, ButtonMask repeat = 0) {
    // The poll comes before the buttons are set by hand, so that it cannot replace them. They are
    // cleared again after the update, which makes a press last exactly one frame.
    PollFrameInput(1.0f);
    GetPadState()->pressed = pressed;
    GetPadState()->repeat = repeat;
    screen_->Animate();
    screen_->Update(1.0f);
    GetPadState()->pressed = 0;
    GetPadState()->repeat = 0;
    GetNamedRectTable()->TrackPointer();
  }
  template <class Fn>
  bool StepUntil(Fn done, int limit = 300) {
    // The condition is tested before each step and once more after the last, so a condition that
    // already holds costs no frame and at most `limit` frames run.
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      Step();
    }
    return done();
  }
  CTreasureMainWin& Main() { return screen_->Main(); }
  // Open and wait until the list takes input.
  bool OpenSettled() {
    screen_->Open();
    return StepUntil([&] { return Main().IsSteady(); }) && Settle();
  }
  // Two frames without buttons let the settle counter run out after a move; a press sent earlier
  // would be ignored.
  bool Settle() {
    Step();
    Step();
    return Main().IsSteady();
  }
  // The list moves on the repeat mask, not on the pressed one that confirm and back use.
  void Move(ButtonMask button) {
    Step(0, button);
    Settle();
  }

  Bytes sets_;
  std::vector<std::uint8_t> treasureTexts_, voice_;
  TreasureScreen* screen_ = nullptr;
};

TEST_F(TreasureScreenTest, EachStateShowsItsMotionHelpAndBalloon) {
  Find(0, 5);  // complete
  Find(1, 2);  // two materials found
  Find(3, 5);  // claimed
  // Marks the claim directly, without paying the reward or opening the popup.
  MarkTreasureSetRewarded(3);
  ASSERT_TRUE(OpenSettled());
  EXPECT_FALSE(screen_->IsClosed());
  struct Case {
    int cursor;
    int motion;
    const char* help;
    const char* talk;
  };
  const Case cases[] = {
      {0, CTreasureMainWin::kIdleComplete, "first: complete", nullptr},
      {1, CTreasureMainWin::kIdleIncomplete, "second: incomplete", "not yet"},
      {2, CTreasureMainWin::kIdleIncomplete, "unknown: incomplete", "not yet"},
      {3, CTreasureMainWin::kIdleObtained, "fourth: complete", "claimed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cursor);
    // The cursor carries over from row to row, so the cases must stay in list order, one step down
    // each. A null talk leaves the balloon unchecked.
    if (c.cursor > 0) Move(kButtonDown);
    ASSERT_EQ(Main().Cursor(), c.cursor);
    EXPECT_EQ(Main().GetCurrentMotion(), c.motion);
    EXPECT_STREQ(Main().HelpText(), c.help);
    if (c.talk) {
      EXPECT_STREQ(Main().Talk().GetText(), c.talk);
    }
  }
  // Back closes the window and then the screen.
  Step(kButtonCircle);
  EXPECT_FALSE(Main().IsOpen());
  EXPECT_TRUE(screen_->IsClosed());
}

TEST_F(TreasureScreenTest, CursorWrapsAndScrollsTheSevenRows) {
  ASSERT_TRUE(OpenSettled());
  struct Case {
    ButtonMask button;
    int times;
    int cursor, top;
  };
  const Case cases[] = {
      {kButtonUp, 1, 24, 18},  // above the first: the last, rows 18-24
      {kButtonDown, 1, 0, 0},  // below the last: the first, rows 0-6
      {kButtonDown, 6, 6, 0},  // the last visible row
      {kButtonDown, 1, 7, 1},  // one past it scrolls by one
      {kButtonUp, 2, 5, 1},    // back inside the window: no scroll
      {kButtonUp, 5, 0, 0},    // above the window's top scrolls up
  };
  for (const Case& c : cases) {
    // Each case continues from the cursor and top the one before left. With seven rows visible,
    // the wrap to 24 puts the top at 24 - 6 = 18.
    for (int i = 0; i < c.times; ++i) Move(c.button);
    EXPECT_EQ(Main().Cursor(), c.cursor);
    EXPECT_EQ(Main().Top(), c.top);
  }
  // A move waits for the settle counter: a second press in the next frame
  // is not taken.
  Step(0, kButtonDown);
  Step(0, kButtonDown);
  // The table ended on cursor 0, so 1 means that one press counted; 2 would mean both did.
  EXPECT_EQ(Main().Cursor(), 1);
}

TEST_F(TreasureScreenTest, AClaimPaysOnceAndTheRewardPopupClosesOnOk) {
  Find(0, 5);
  // One material short, so treasure 1 serves below as the incomplete one that confirm must not
  // claim.
  Find(1, 4);
  const int money = GetMoney();
  ASSERT_TRUE(OpenSettled());
  ASSERT_EQ(Main().GetCurrentMotion(), CTreasureMainWin::kIdleComplete);
  Step(kButtonCross);
  EXPECT_EQ(Main().SubStateNow(), CTreasureMainWin::kClaiming);
  EXPECT_FALSE(IsTreasureSetRewarded(0)) << "nothing is paid before the flash ends";
  ASSERT_TRUE(StepUntil([&] { return Main().Popup().IsOpen(); }));
  EXPECT_TRUE(IsTreasureSetRewarded(0));
  EXPECT_EQ(GetMoney(), money + 100);
  EXPECT_EQ(GetItemCount(1), GetItemCarryLimit(1)) << "items stop at the kind's maximum";
  EXPECT_EQ(Main().Popup().Treasure(), 0);
  // An open popup is not enough: the test waits for the OK button's motion 1 before it presses
  // confirm.
  ASSERT_TRUE(StepUntil([&] { return Main().Popup().OkButton().IsMotion(1); }));
  Step(kButtonCross);
  ASSERT_TRUE(StepUntil([&] { return Main().SubStateNow() == CTreasureMainWin::kBrowsing && Main().IsSteady(); }));
  EXPECT_FALSE(Main().Popup().IsOpen());
  EXPECT_EQ(Main().GetCurrentMotion(), CTreasureMainWin::kIdleObtained);
  // Confirm on the claimed treasure and on an incomplete one does nothing.
  Settle();
  Step(kButtonCross);
  Move(kButtonDown);
  Step(kButtonCross);
  // Sixty more frames give a claim started by mistake time to show in the state or the money.
  for (int i = 0; i < 60; ++i) Step();
  EXPECT_EQ(Main().SubStateNow(), CTreasureMainWin::kBrowsing);
  EXPECT_EQ(GetMoney(), money + 100);
  EXPECT_FALSE(IsTreasureSetRewarded(1));
}

TEST_F(TreasureScreenTest, TheNavigatorSpeaksAfterTenSecondsWithoutAMove) {
  ASSERT_TRUE(OpenSettled());
  // Ten seconds are 600 frames at 60 a second. 400 stay below that, and after the move restarts
  // the count the line needs the longer limit of 700, since the default 300 would end too soon.
  for (int i = 0; i < 400; ++i) Step();
  Move(kButtonDown);
  EXPECT_LT(Main().IdleFrames(), 10) << "a move restarts the count";
  EXPECT_STREQ(Main().Talk().GetText(), "not yet");
  ASSERT_TRUE(StepUntil([&] { return std::strncmp(Main().Talk().GetText(), "idle ", 5) == 0; }, 700));
  EXPECT_EQ(Main().IdleFrames(), 0);
}

TEST_F(TreasureScreenTest, ALongHelpLineIsCutOnACharacterInItsBuffer) {
  Find(4, 5);
  ASSERT_TRUE(OpenSettled());
  // Treasure 4's help row has 130 characters, 260 bytes. A 128th character would end at byte 256,
  // so the cut comes after 127 and the " complete" ending is lost too.
  for (int i = 0; i < 4; ++i) Move(kButtonDown);
  ASSERT_EQ(Main().Cursor(), 4);
  const std::string help = Main().HelpText();
  EXPECT_EQ(help, WideText(127)) << "127 whole characters fill 254 of the 255 bytes";
}

TEST_F(TreasureScreenTest, OpeningWithEveryTreasureCompleteUnlocksTheCollectionAchievement) {
  Find(0, 5);
  ASSERT_TRUE(OpenSettled());
  EXPECT_FALSE(MemoryAchievementTable::unlocked[2]);
  Step(kButtonCircle);
  for (int t = 1; t < CTreasureMainWin::kTreasures; ++t) Find(t, 5);
  ASSERT_TRUE(StepUntil([&] { return !Main().IsSteady(); }));
  // The achievement is checked when the screen opens, so it has to be opened again after the last
  // materials are found; no frame runs between this call and the check.
  screen_->Open();
  EXPECT_TRUE(MemoryAchievementTable::unlocked[2]) << "complete is enough; none was claimed";
}

}  // namespace
}  // namespace story_menu_test
