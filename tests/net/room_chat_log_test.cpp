// The room's chat log and talk bubbles without layouts: the log's scroll
// entries, what it keeps, how it pages and slides, and when a bubble shows a
// message again.
#include "net/room_chat_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/timer.h"
#include "gamedata/pad_layer.h"
#include "input/input.h"
#include "net/room_talk_window.h"

namespace {

TEST(ChatLogScrollTest, TheActiveEntryInterpolatesItsScroll) {
  CNetRoomUI_ChatLog log;
  EXPECT_EQ(log.GetScrollValue(), 0.0f);
  ChatScrollEntry& e = log.ScrollEntry(1);
  e = ChatScrollEntry{true, 10.0f, 50.0f, 5.0f, 20.0f};
  EXPECT_FLOAT_EQ(log.GetScrollValue(), 20.0f);
  e.elapsed = 20.0f;
  EXPECT_FLOAT_EQ(log.GetScrollValue(), 50.0f);
  // The first active entry plays.
  log.ScrollEntry(0) = ChatScrollEntry{true, 0.0f, -8.0f, 1.0f, 4.0f};
  EXPECT_FLOAT_EQ(log.GetScrollValue(), -2.0f);
  // An entry without duration stands at its end (no division by zero).
  log.ScrollEntry(0).duration = 0.0f;
  EXPECT_FLOAT_EQ(log.GetScrollValue(), -8.0f);
}

}  // namespace

namespace {

void Add(CNetRoomUI_ChatLog& log, int n, int member = 0) {
  const std::string text = "line " + std::to_string(n);
  log.Add("name", text.c_str(), member, 1, n, 2, 60);
}

std::vector<std::string> PageTexts(const CNetRoomUI_ChatLog& log, int page) {
  int lines[CNetRoomUI_ChatLog::kLinesPerPage];
  std::vector<std::string> out;
  const int n = log.PageRecords(page, lines);
  for (int i = 0; i < n; ++i) out.push_back(log.record(lines[i]).text);
  return out;
}

TEST(RoomChatLog, TwelveMessagesOnThreePagesNewestFirst) {
  CNetRoomUI_ChatLog log;
  for (int n = 1; n <= 12; ++n) Add(log, n);
  EXPECT_EQ(log.count(), 12);
  EXPECT_EQ(log.page_count(), 3);
  EXPECT_EQ(PageTexts(log, 0), (std::vector<std::string>{"line 12", "line 11", "line 10", "line 9", "line 8"}));
  EXPECT_EQ(PageTexts(log, 1), (std::vector<std::string>{"line 7", "line 6", "line 5", "line 4", "line 3"}));
  EXPECT_EQ(PageTexts(log, 2), (std::vector<std::string>{"line 2", "line 1"}));
  EXPECT_EQ(log.page(), 0) << "adding does not move the page";
}

TEST(RoomChatLog, TheFortyFirstOverwritesTheOldest) {
  CNetRoomUI_ChatLog log;
  for (int n = 1; n <= 41; ++n) Add(log, n);
  EXPECT_EQ(log.count(), 40);
  EXPECT_EQ(log.page_count(), 8);
  EXPECT_EQ(log.newest(), 0);
  EXPECT_STREQ(log.record(0).text, "line 41");
  EXPECT_EQ(PageTexts(log, 0), (std::vector<std::string>{"line 41", "line 40", "line 39", "line 38", "line 37"}));
  EXPECT_EQ(PageTexts(log, 7), (std::vector<std::string>{"line 6", "line 5", "line 4", "line 3", "line 2"}));
}

TEST(RoomChatLog, NoSecondLineForAnyStoredMessage) {
  CNetRoomUI_ChatLog log;
  for (int n = 1; n <= 40; ++n) Add(log, n, n % 4);
  // The oldest of forty, minutes later: still stored, so not logged again.
  Add(log, 1, 1);
  EXPECT_EQ(log.count(), 40);
  EXPECT_STREQ(log.record(log.newest()).text, "line 40");
  // The same keys from another member are another message.
  Add(log, 1, 2);
  EXPECT_STREQ(log.record(log.newest()).text, "line 1");
  EXPECT_EQ(log.record(log.newest()).member, 2);
}

TEST(RoomChatLog, NamesAndTextsAreCutOnCharacterBoundaries) {
  const struct {
    std::string name, kept;
  } names[] = {
      {std::string(79, 'a'), std::string(79, 'a')},
      {std::string(80, 'a'), std::string(79, 'a')},
      {std::string(78, 'a') + "\xC3\xA9", std::string(78, 'a')},  // a two-byte character that would not fit
      {std::string(77, 'a') + "\xC3\xA9", std::string(77, 'a') + "\xC3\xA9"},
      {std::string(76, 'a') + "\xE3\x81\x82"
                              "b",
       std::string(76, 'a') + "\xE3\x81\x82"},
      {"\xFF\xFE"
       "ab",
       "\xFF\xFE"
       "ab"},  // not UTF-8: kept, the drawing widens it with replacements
  };
  for (const auto& c : names) {
    char out[CNetRoomUI_ChatLog::kNameBytes];
    CopyUtf8Cut(out, sizeof out, c.name.c_str());
    EXPECT_EQ(std::string(out), c.kept) << c.name.size();
  }
  char text[6];
  CopyCp932Cut(text, sizeof text, "ab\x82\xa0\x82\xa2");
  EXPECT_STREQ(text, "ab\x82\xa0") << "a double-byte character is not split";
}

TEST(RoomChatLog, SlidesIn286UnitsInSixFramesAndPagesWithTheButtons) {
  SetFrameStep(1.0f);
  CNetRoomUI_ChatLog log;
  log.Load(nullptr, "CHAT_LOG");
  for (int n = 1; n <= 12; ++n) Add(log, n);
  EXPECT_FALSE(log.IsOpen());
  log.Open();
  EXPECT_TRUE(log.IsOpen());
  std::vector<float> offsets;
  for (int f = 0; f < 8; ++f) {
    log.Animate();
    offsets.push_back(log.header_left() - 704.0f);
  }
  ASSERT_EQ(offsets.size(), 8u);
  for (int f = 0; f < 6; ++f) EXPECT_NEAR(offsets[static_cast<std::size_t>(f)], 286.0f * (6 - f) / 6.0f, 1e-3) << f;
  EXPECT_FLOAT_EQ(offsets[6], 0.0f);
  EXPECT_EQ(log.slide(), CNetRoomUI_ChatLog::kShown);
  EXPECT_NEAR(log.panel()[4].x, 1.0f, 1e-6) << "the darkest edge sits at the screen's edge";

  // Input starts once the panel is shown; up from the first page goes to the last.
  PadState* pad = GetPadState();
  *pad = PadState{};
  EXPECT_EQ(log.Input(), 0);
  EXPECT_EQ(log.input_state(), 1);
  const struct {
    ButtonMask repeat;
    int page;
  } steps[] = {{kButtonUp, 2}, {kButtonUp, 1}, {kButtonDown, 2}, {kButtonDown, 0}, {0, 0}};
  for (const auto& s : steps) {
    pad->repeat = s.repeat;
    log.Input();
    EXPECT_EQ(log.page(), s.page);
  }
  pad->repeat = 0;
  pad->pressed = kButtonSelect;
  log.Input();
  *pad = PadState{};
  EXPECT_EQ(log.slide(), CNetRoomUI_ChatLog::kSlidingOut);
  for (int f = 0; f < 6; ++f) log.Animate();
  EXPECT_FALSE(log.IsOpen());
  // Reopened, it keeps its records and its page.
  log.Open();
  EXPECT_EQ(log.count(), 12);
  EXPECT_EQ(log.page(), 0);
}

TEST(RoomTalkWindow, ABubbleShowsTenSecondsAndANewPhraseRestartsIt) {
  SetFrameStep(1.0f);
  CNetRoomUI_TalkWindow talk;
  talk.Init();
  talk.Show("p2", "hello", 2, 5, 7, 11, 60);
  EXPECT_STREQ(talk.shown(2).text, "hello");
  EXPECT_EQ(talk.shown(2).time, 600.0f);
  for (int f = 0; f < 300; ++f) talk.Update(1.0f);
  // The same message (serial 7) does not restart the time.
  talk.Show("p2", "hello", 2, 5, 7, 11, 60);
  EXPECT_EQ(talk.shown(2).time, 300.0f);
  // A new phrase replaces the text at once and restarts the ten seconds.
  talk.Show("p2", "bye", 2, 5, 8, 12, 60);
  EXPECT_STREQ(talk.shown(2).text, "bye");
  EXPECT_EQ(talk.shown(2).time, 600.0f);
  for (int f = 0; f < 599; ++f) talk.Update(1.0f);
  EXPECT_EQ(talk.shown(2).phrase, 12);
  talk.Update(1.0f);
  EXPECT_EQ(talk.shown(2).phrase, -1) << "gone after 600 frames";
  // Gone, the same message shows again.
  talk.Show("p2", "bye", 2, 5, 8, 12, 60);
  EXPECT_EQ(talk.shown(2).time, 600.0f);
  talk.HideAll();
  EXPECT_EQ(talk.shown(2).time, 0.0f);
  // Other bubbles are untouched, and slots outside the four are ignored.
  EXPECT_EQ(talk.shown(0).text, nullptr);
  talk.Show("x", "y", 4, 0, 0, 0, 60);
  talk.Show("x", "y", -1, 0, 0, 0, 60);
}

}  // namespace
