// The balloons of an online quest without pictures: how they stack, slide
// and age, how a long or broken line widens and lengthens its balloon and
// pushes the older ones, and which colour and icon cell a balloon takes.
#include "net/chat_balloons.h"

#include <gtest/gtest.h>

#include <string>

#include "core/timer.h"
#include "gamedata/system_record.h"
#include "net/chat_support.h"

namespace {

// Drives a ChatBalloonSet one update at a time and reads back its rectangles, texture coordinates
// and row offsets, with no picture loaded. Most tests call Show directly; the last two go through
// the quest display, which passes its lines on to the same set. A balloon's slot is where it is
// stored and its row is where it stands on screen, so tests with several balloons find the slot by
// its text. With a frame step of 1, one Update is one frame of age.
class ChatBalloonsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFrameStep(1.0f);
    set.Init();
    set.Load(nullptr);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) set.Update();
  }
  // The slot showing `text`, -1 when none.
  int SlotOf(const char* text) const {
    for (int i = 0; i < ChatBalloonSet::kBalloons; ++i)
      if (set.balloon(i).active && set.balloon(i).text == text) return i;
    return -1;
  }
  ChatBalloonSet set;
};

TEST_F(ChatBalloonsTest, AFourthReplacesTheOldestAndTheNewestIsOnTop) {
  static const char* kText[4] = {"one", "two", "three", "four"};
  for (int i = 0; i < 4; ++i) {
    set.Show(16 + i, "name", kText[i], i);
    // Ten updates outlast the slide-in of six frames, so each balloon is at rest before the next
    // message arrives.
    Frames(10);
  }
  EXPECT_EQ(SlotOf("one"), -1) << "the oldest balloon took the fourth message";
  EXPECT_EQ(set.balloon(SlotOf("four")).row, 0);
  EXPECT_EQ(set.balloon(SlotOf("three")).row, 1);
  EXPECT_EQ(set.balloon(SlotOf("two")).row, 2);
  EXPECT_EQ(set.GetActiveCount(), 3);
  // The rows are 52 units apart, the slide-in done.
  EXPECT_FLOAT_EQ(set.balloon(SlotOf("three")).rect[ChatBalloon::kUpperBody].y0, 11.0f + 52.0f);
  EXPECT_FLOAT_EQ(set.balloon(SlotOf("four")).rect[ChatBalloon::kUpperBody].x0, 0.0f);
}

TEST_F(ChatBalloonsTest, SlidesInFromTheLeftStaysFiveSecondsAndSlidesOut) {
  set.Show(16, "name", "hi", 0);
  float x[7];
  for (int f = 0; f < 7; ++f) {
    set.Update();
    x[f] = set.balloon(0).rect[ChatBalloon::kLowerBody].x0;
  }
  // An update places the balloon before it ages it: the first one leaves it at -256, the fourth at
  // -128, and the seventh is the first at 0.
  for (int f = 0; f < 6; ++f) EXPECT_NEAR(x[f], -256.0f + 256.0f * f / 6.0f, 1e-3) << f;
  EXPECT_FLOAT_EQ(x[6], 0.0f);
  EXPECT_EQ(set.balloon(0).phase, 1);
  // Shown from the update that ended the slide: 300 frames, then 6 out.
  int updates = 7;
  while (set.balloon(0).phase == 1 && updates < 1000) {
    set.Update();
    ++updates;
  }
  // The update that ends the slide already counts as the first of the 300, so phase 1 is left on
  // update 305, not 306. The limit of 1000 in the loop keeps a balloon that never ages from
  // hanging the test.
  EXPECT_EQ(updates, 6 + 300 - 1);
  EXPECT_EQ(set.balloon(0).phase, 2);
  Frames(6);
  EXPECT_EQ(set.balloon(0).phase, -1);
  EXPECT_FALSE(set.balloon(0).active);
  Frames(1);
  EXPECT_EQ(set.GetActiveCount(), 0);
}

TEST_F(ChatBalloonsTest, LongLinesWidenAndBrokenLinesLengthenAndPush) {
  const std::string forty(40, 'x'), thirty_five(35, 'x'), thirty_six(36, 'x');
  const std::string broken = std::string(10, 'x') + "\n" + std::string(44, 'y');
  // Only two breaks count. The rest, "c", the third break and 40 letters, is measured as one line
  // of 42, which is why it comes out one step wider than the plain 40.
  const std::string three_breaks = "a\nb\nc\n" + std::string(40, 'z');
  // 35 bytes fit. Beyond that the balloon grows by 13.77 for every two bytes or part of them: 36
  // gives one step, 40 gives three (41.31), and the 44 of the broken text give five. The widest
  // line decides. Each counted break adds 16.32 of height, up to 32.64.
  const struct {
    const std::string* text;
    float width, height;
  } cases[] = {{&forty, 41.31f, 0.0f},
               {&thirty_five, 0.0f, 0.0f},
               {&thirty_six, 13.77f, 0.0f},
               {&broken, 5 * 13.77f, 16.32f},
               {&three_breaks, 13.77f * 4, 32.64f}};
  for (const auto& c : cases) {
    set.Init();
    set.Load(nullptr);
    set.Show(16, "n", c.text->c_str(), 0);
    set.Update();
    EXPECT_NEAR(set.row(0).extra_width, c.width, 1e-3) << *c.text;
    EXPECT_NEAR(set.row(0).extra_height, c.height, 1e-3) << *c.text;
  }
  // A broken newest line pushes every older balloon down by its height.
  set.Init();
  set.Load(nullptr);
  set.Show(17, "a", "old", 1);
  set.Show(18, "b", "older? no, newer", 2);
  set.Show(19, "c", broken.c_str(), 3);
  set.Update();
  EXPECT_FLOAT_EQ(set.row(0).push, 0.0f);
  EXPECT_NEAR(set.row(1).push, 16.32f, 1e-4);
  // The middle balloon has a single line and adds nothing, so the last row is pushed by the same
  // 16.32 and not by twice that.
  EXPECT_NEAR(set.row(2).push, 16.32f, 1e-4);
}

TEST_F(ChatBalloonsTest, ColoursAndIconCells) {
  // The colour picks a cell in a 188 by 376 picture, with columns 62 apart and rows 25 apart: 3 is
  // column 0, row 3; 14 and 15 are column 1, rows 0 and 1; 16 and 19 are column 2, rows 0 and 3.
  // Icons lie in rows of 14, so 30 = 2 * 14 + 2 is column 2 of row 2.
  const struct {
    int colour, icon;
    float du, dv, iu, iv;
    bool has_icon;
  } cases[] = {
      {16, 0, 124.0f / 188, 0, 0, 0, true},  // chat, member 0
      {19, 13, 124.0f / 188, 3 * 25.0f / 376, 13.0f / 14, 0, true},
      {14, 14, 62.0f / 188, 0, 0, 1.0f / 3, true},
      {15, 27, 62.0f / 188, 25.0f / 376, 13.0f / 14, 1.0f / 3, true},
      {3, 30, 0, 3 * 25.0f / 376, 2.0f / 14, 2.0f / 3, true},
      {16, -1, 124.0f / 188, 0, 0, 0, false},  // no icon for a negative speaker
  };
  for (const auto& c : cases) {
    set.Init();
    set.Load(nullptr);
    set.Show(c.colour, "n", "t", c.icon);
    const ChatBalloon& b = set.balloon(0);
    EXPECT_EQ(b.icon, c.has_icon) << c.colour << " " << c.icon;
    EXPECT_NEAR(b.uv[ChatBalloon::kUpperBody].x0, 1.0f / 188 + c.du, 1e-6) << c.colour;
    EXPECT_NEAR(b.uv[ChatBalloon::kUpperEnd].y0, 23.0f / 376 + c.dv, 1e-6) << c.colour;
    EXPECT_NEAR(b.uv[ChatBalloon::kLowerBody].x0, 1.0f / 188, 1e-6) << "the lower strip keeps its place";
    if (c.has_icon) {
      EXPECT_NEAR(b.uv[ChatBalloon::kIcon].x0, c.iu, 1e-6) << c.icon;
      EXPECT_NEAR(b.uv[ChatBalloon::kIcon].y0, c.iv, 1e-6) << c.icon;
      EXPECT_NEAR(b.uv[ChatBalloon::kIcon].x1 - b.uv[ChatBalloon::kIcon].x0, 1.0f / 14, 1e-6);
    }
  }
}

TEST_F(ChatBalloonsTest, SubtitlesOnlyWithTheChatTextOption) {
  // The option is global, so its old value is put back at the end for the tests that follow.
  const int saved = GetShowChatText();
  SetShowChatText(0);
  set.ShowVoiceLine("p", "subtitle", 16);
  set.Update();
  EXPECT_EQ(set.GetActiveCount(), 0);
  set.Show(16, "p", "chat", 2);
  set.Update();
  EXPECT_EQ(set.GetActiveCount(), 1) << "chat shows whatever the option";
  SetShowChatText(1);
  // Here 16 is a character, while in Show above it is a colour. The count of 2 also shows that the
  // line refused earlier was dropped, not held back until the option came on.
  set.ShowVoiceLine("p", "subtitle", 16);
  set.Update();
  EXPECT_EQ(set.GetActiveCount(), 2);
  const ChatBalloon& b = set.balloon(SlotOf("subtitle"));
  // Character 16 speaks in the colour of its first form, 2.
  EXPECT_NEAR(b.uv[ChatBalloon::kUpperBody].y0, 23.0f / 376 + 2 * 25.0f / 376, 1e-6);
  EXPECT_NEAR(b.uv[ChatBalloon::kUpperBody].x0, 1.0f / 188, 1e-6);
  EXPECT_NEAR(b.uv[ChatBalloon::kIcon].x0, 2.0f / 14, 1e-6);
  SetShowChatText(saved);
}

TEST_F(ChatBalloonsTest, TheQuestDisplayShowsTheSpokenLineInTheMembersColour) {
  chat_test::InstallChatTexts();
  ActChat::CActUI_ChatMulti display;
  display.SetBalloons(&set);
  chat_test::SoundLog sound;
  ChatWindow window;
  // The manager is given the address of the window and later of the display. Both are declared
  // before it and so outlive it.
  ChatManager chat(nullptr, nullptr, &window);
  chat.SetSoundOps(chat_test::RecordingSoundOps(&sound));
  chat.SystemInit();
  chat.AttachQuestDisplay(&display);
  chat.QuestEnter(true);
  ASSERT_TRUE(chat.Receive(2, chat_test::Entry(1, 5, 9)));
  chat.Update();
  EXPECT_EQ(display.GetActiveCount(), 1);
  const ChatBalloon& b = set.balloon(0);
  EXPECT_STREQ(b.text, "v5_9");
  // Member 2 takes colour 16 + 2 = 18, which is column 2, row 2 of the colour picture.
  EXPECT_NEAR(b.uv[ChatBalloon::kUpperBody].x0, 1.0f / 188 + 124.0f / 188, 1e-6);
  EXPECT_NEAR(b.uv[ChatBalloon::kUpperBody].y0, 23.0f / 376 + 2 * 25.0f / 376, 1e-6);
  EXPECT_EQ(chat.hub().log, nullptr) << "a quest has no log";
}

TEST_F(ChatBalloonsTest, TheQuestDisplayShowsOnlyPhrasesOfTheTwentyEightSets) {
  chat_test::InstallChatTexts();
  ActChat::CActUI_ChatMulti display;
  display.SetBalloons(&set);
  const int saved = GetShowChatText();
  SetShowChatText(1);
  struct Case {
    int member, speaker, phrase;
    const char* text;  // null: nothing shown
  };
  // Accepted are members 0 to 3, speakers 0 to 27 and phrases 0 to 119; the cases stand on and
  // just past those limits. The spoken rows begin at 3360 = 28 * 120, and speaker 3 starts 3 * 120
  // = 360 further on.
  const Case cases[] = {
      {2, 3, 5, "v3_5"},  // row 3360 + 360 + 5
      {0, 27, 119, "v27_119"}, {1, -1, 5, nullptr}, {1, 28, 0, nullptr}, {1, 3, -1, nullptr},
      {1, 3, 120, nullptr},    {4, 3, 5, nullptr},  {-1, 3, 5, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speaker * 1000 + c.phrase);
    set.Init();
    display.Show("name", "ignored", c.member, c.speaker, 0, c.phrase, 60);
    set.Update();
    ASSERT_EQ(set.GetActiveCount(), c.text ? 1 : 0);
    if (c.text) {
      EXPECT_STREQ(set.balloon(0).text, c.text);
    }
    set.Init();
    // ShowLine takes no member, so a case refused only for its member would be shown here.
    if (c.member < 0 || c.member > 3) continue;
    display.ShowLine("name", "ignored", c.speaker, 0, c.phrase, 60);
    set.Update();
    EXPECT_EQ(set.GetActiveCount(), c.text ? 1 : 0);
  }
  SetShowChatText(saved);
}

}  // namespace
