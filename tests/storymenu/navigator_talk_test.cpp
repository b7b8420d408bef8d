// The navigator's choice of lines (calendar, backstage announcement, scene
// buckets), its request queue with the bar delay, the voice it starts and
// silences, and the idle timer.
#include "storymenu/navigator_talk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/random.h"
#include "core/timer.h"
#include "gamedata/story_unlocks.h"
#include "input/input.h"
#include "input/mouse.h"
#include "input/mouse_view.h"
#include "lib/menu_rect_writer.h"
#include "ui/named_rect_table.h"

namespace {

const std::vector<std::string> kEveryday = {"n02sys002100", "n02sys002110", "n02sys002120", "n02sys002130",
                                            "n02sys002140", "n02sys002150", "n02sys002160", "n02sys002170",
                                            "n02sys002180", "n02sys002190"};

LocalDateTime Date(int month, int day) {
  return {2026, static_cast<std::uint16_t>(month), static_cast<std::uint16_t>(day), 12, 0, 0, 0};
}

TEST(NavigatorLines, CalendarGreetingAsATable) {
  struct Case {
    int month, day;
    const char* line;  // "" none, "*" one of the everyday lines
  };
  const Case cases[] = {
      {1, 1, "n02sys002200"},
      {1, 3, "n02sys002200"},
      {1, 4, ""},
      {1, 15, ""},
      {2, 9, ""},
      {2, 10, "n02sys002210"},
      {2, 14, "n02sys002210"},
      {2, 15, ""},
      {8, 1, "n02sys002220"},
      {8, 31, "n02sys002220"},
      {10, 1, ""},
      {10, 19, ""},
      {10, 20, "n02sys002230"},
      {10, 31, "n02sys002230"},
      {12, 1, "n02sys002240"},
      {12, 25, "n02sys002240"},
      {12, 26, ""},
      {3, 15, "*"},
      {7, 1, "*"},
      {9, 30, "*"},
      {11, 11, "*"},
  };
  for (const Case& c : cases) {
    for (std::uint32_t seed : {1u, 77u, 4000u}) {
      RandomGen rng;
      rng.Seed(seed);
      RandomGen expected = rng;
      const NavigatorLine line = PickGreetingLine(Date(c.month, c.day), 0, rng);
      SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.day));
      EXPECT_FALSE(line.withText) << "greetings by the date show no text";
      if (std::strcmp(c.line, "*") == 0)
        EXPECT_EQ(line.id, kEveryday[static_cast<std::size_t>(expected.RangeI(0, 9))]);
      else
        EXPECT_STREQ(line.id, c.line);
    }
  }
}

TEST(NavigatorLines, UnseenBackstageTalksAnnounceACharacterWithTextOnlyForTheNavigator) {
  bool sawNavigator = false, sawOther = false;
  for (std::uint32_t i = 0; i < 200; ++i) {
    const std::uint32_t seed = i * 0x9E3779B9u;
    RandomGen rng;
    rng.Seed(seed);
    RandomGen expected = rng;
    const int chara = expected.RangeI(0, 13);
    const int n = expected.RangeI(0, 2);
    char id[32];
    std::snprintf(id, sizeof id, "n%02dsys0050%d0", chara, n + 1);
    // The announcement wins over every date, August's fixed line included.
    const NavigatorLine line = PickGreetingLine(Date(8, 15), 3, rng);
    EXPECT_STREQ(line.id, id) << seed;
    EXPECT_EQ(line.withText, chara == 2) << id;
    (chara == 2 ? sawNavigator : sawOther) = true;
  }
  EXPECT_TRUE(sawNavigator && sawOther) << "the seeds reach both the navigator and another character";
  RandomGen rng;
  rng.Seed(5);
  EXPECT_STREQ(PickGreetingLine(Date(8, 15), 0, rng).id, "n02sys002220") << "no unseen talk: the date decides";
}

TEST(NavigatorLines, SceneCommentsPickFromTheSceneBucket) {
  const char* kFirst[3][3] = {{"n02sys006320", "n02sys006350", "n02sys006380"},
                              {"n02sys006230", "n02sys006260", "n02sys006290"},
                              {"n02sys006140", "n02sys006170", "n02sys006200"}};
  struct Case {
    int scene, bucket;
  };
  const Case cases[] = {{0, 0}, {4, 0}, {5, 1}, {7, 1}, {8, 2}, {30, 2}};
  for (int progress = 0; progress < 3; ++progress) {
    for (const Case& c : cases) {
      for (std::uint32_t seed = 0; seed < 12; ++seed) {
        RandomGen rng;
        rng.Seed(seed);
        RandomGen expected = rng;
        const NavigatorLine line = PickProgressLine(progress, c.scene, rng);
        // The bucket's three lines are ten apart from its first.
        const int first = std::atoi(kFirst[progress][c.bucket] + 6);
        char want[16];
        std::snprintf(want, sizeof want, "n02sys%06d", first + 10 * expected.RangeI(0, 2));
        EXPECT_STREQ(line.id, want) << "progress " << progress + 1 << " scene " << c.scene;
        EXPECT_TRUE(line.withText);
      }
    }
    RandomGen rng;
    EXPECT_STREQ(PickProgressLine(progress, -1, rng).id, "") << "a scene below 0 plays nothing";
  }
}

// Requests through the talk itself; without a sound engine no cue sounds,
// the line started is read back.
class NavigatorRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTimeScale(1.0f);
    talk.Init();
  }
  void TearDown() override {
    talk.Release();
    SetCalendarClock(nullptr);
  }
  // Ticks until a line is served; the number of ticks, 0 when none was.
  int TicksToServe(int limit = 40) {
    for (int i = 1; i <= limit; ++i) {
      talk.Tick(1.0f, false);
      if (!talk.HasPendingRequest()) return i;
    }
    return 0;
  }
  NavigatorTalk talk;
};

TEST_F(NavigatorRequests, BarCommentsWaitTwelveFramesAndTheNewestRequestWins) {
  struct Case {
    int kind;
    int ticks;  // ticks until served
    const char* line;
  };
  const Case cases[] = {
      {1, 13, "n02sys002050"},
      {2, 13, "n02sys002060"},
      {3, 13, "n02sys002070"},
      {4, 13, "n02sys002080"},
      {5, 13, "n02sys002090"},
      {6, 13, ""},
      {7, 1, ""},
      {8, 1, ""},
  };
  for (const Case& c : cases) {
    talk.Request(c.kind, c.kind >= 8 ? 6 : -1);
    EXPECT_EQ(TicksToServe(), c.ticks) << c.kind;
    if (c.kind == 7 || c.kind == 8) {
      EXPECT_EQ(std::strlen(talk.LastLine()), 12u) << c.kind << " plays a line at once";
    } else {
      EXPECT_STREQ(talk.LastLine(), c.line) << c.kind;
    }
  }
  // The cursor runs over entries 0, 1 and 2 within the delay: only the
  // entry where it stops comments, twelve frames after it stopped.
  talk.Request(1, -1);
  for (int i = 0; i < 5; ++i) talk.Tick(1.0f, false);
  talk.Request(2, -1);
  for (int i = 0; i < 5; ++i) talk.Tick(1.0f, false);
  talk.Request(3, -1);
  EXPECT_EQ(TicksToServe(), 13);
  EXPECT_STREQ(talk.LastLine(), "n02sys002070");
  // An immediate tick skips the delay.
  talk.Request(4, -1);
  talk.Tick(1.0f, true);
  EXPECT_FALSE(talk.HasPendingRequest());
  EXPECT_STREQ(talk.LastLine(), "n02sys002080");
  // An unknown kind keeps the delay it finds and silences like entry 5.
  talk.Request(2, -1);
  talk.Tick(1.0f, false);
  talk.Request(42, -1);
  EXPECT_FLOAT_EQ(talk.Delay(), 11.0f);
  EXPECT_EQ(TicksToServe(), 12);
  EXPECT_STREQ(talk.LastLine(), "");
}

std::int64_t MidAugust() { return 1786795200; }  // 2026-08-15 12:00 UTC

TEST_F(NavigatorRequests, TheGreetingReadsTheCalendar) {
  ASSERT_EQ(CountUnseenBackstage(), 0);
  SetCalendarClock(MidAugust);
  talk.Request(0, -1);
  EXPECT_EQ(TicksToServe(), 1);
  EXPECT_STREQ(talk.LastLine(), "n02sys002220");
}

// The idle timer against real input: a 1920 x 1080 window and a rectangle
// file, so that pointer moves are seen as the menu sees them.
class NavigatorIdle : public NavigatorRequests {
 protected:
  void SetUp() override {
    NavigatorRequests::SetUp();
    PointerView view;
    view.clientWidth = view.backBufferWidth = view.displayModeWidth = 1920;
    view.clientHeight = view.backBufferHeight = view.displayModeHeight = 1080;
    OverridePointerView(&view);
    InputInit();
    MouseInit();
    std::map<int, std::vector<MenuRectEntry>> screens;
    MenuRectEntry s;
    s.name = "anything";
    s.rect = MenuRect{100, 100, 200, 100, 0, 0, {0, 0}};
    screens[2] = {s};
    bytes_ = WriteMenuRectFile(screens);
    words_.assign((bytes_.size() + 7) / 8, 0);
    std::memcpy(words_.data(), bytes_.data(), bytes_.size());
    GetNamedRectTable()->Init();
    ASSERT_TRUE(GetNamedRectTable()->Attach(words_.data(), bytes_.size(), "rects"));
    Frame(500, 500);
    Frame(500, 500);
  }
  void TearDown() override {
    SetInputSuspended(false);
    GetNamedRectTable()->Detach();
    InputShutdown();
    OverridePointerView(nullptr);
    NavigatorRequests::TearDown();
  }
  void Frame(int x, int y) {
    SetPointerPosition(x, y);
    PollFrameInput(1.0f);
    talk.UpdateIdle();
    GetNamedRectTable()->TrackPointer();
  }
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint64_t> words_;
};

TEST_F(NavigatorIdle, TwelveHundredIdleFramesChatAndAnyActivityRestartsTheCount) {
  talk.Init();
  for (int i = 0; i < 1199; ++i) Frame(500, 500);
  EXPECT_FALSE(talk.HasPendingRequest());
  EXPECT_FLOAT_EQ(talk.IdleTimer(), 1199.0f);
  Frame(500, 500);
  EXPECT_EQ(talk.requestKind, kNavigatorIdle);
  EXPECT_EQ(talk.RequestValue(), -1);
  EXPECT_FLOAT_EQ(talk.IdleTimer(), 0.0f) << "the next chat follows 1200 frames later";
  talk.Tick(1.0f, false);
  EXPECT_EQ(std::strlen(talk.LastLine()), 12u);

  for (int i = 0; i < 600; ++i) Frame(500, 500);
  EXPECT_FLOAT_EQ(talk.IdleTimer(), 600.0f);
  // The pointer merely moving keeps the timer at 0.
  for (int i = 0; i < 1300; ++i) {
    Frame(501 + i % 600, 500);
    ASSERT_FLOAT_EQ(talk.IdleTimer(), 0.0f) << i;
  }
  EXPECT_FALSE(talk.HasPendingRequest());
  // The move test looks two tracks back: the third frame at rest is idle.
  for (int i = 0; i < 3; ++i) Frame(540, 500);
  EXPECT_GT(talk.IdleTimer(), 0.0f) << "a resting pointer counts again";
  // Suspended input is no idle frame either.
  SetInputSuspended(true);
  talk.UpdateIdle();
  EXPECT_FLOAT_EQ(talk.IdleTimer(), 0.0f);
}

}  // namespace

// With the engine running: lines sound, a pending request silences them,
// entry 5 leaves the navigator silent.
#include "sound/sound_fixture.h"

namespace {

class NavigatorVoiceLines : public SoundTest {};

TEST_F(NavigatorVoiceLines, APendingRequestSilencesTheLineAndEntryFiveStaysSilent) {
  // Cues n02sys002000 .. n02sys002090 of two seconds each.
  Load(2, "VOICE", Sheet("n02sys0020%d0", 10, 2.0f));
  SetTimeScale(1.0f);
  NavigatorTalk talk;
  talk.Init();
  talk.Request(1, -1);
  talk.Tick(1.0f, true);
  EXPECT_STREQ(talk.LastLine(), "n02sys002050");
  EXPECT_TRUE(talk.IsVoicePlaying());
  talk.Request(6, -1);
  talk.Tick(1.0f, false);
  EXPECT_TRUE(talk.HasPendingRequest());
  EXPECT_FALSE(talk.IsVoicePlaying()) << "the tick with a pending request stops the voice";
  for (int i = 0; i < 13; ++i) talk.Tick(1.0f, false);
  EXPECT_FALSE(talk.HasPendingRequest());
  EXPECT_FALSE(talk.IsVoicePlaying());
  talk.Request(2, -1);
  talk.Tick(1.0f, true);
  EXPECT_TRUE(talk.IsVoicePlaying());
  talk.Release();
  EXPECT_FALSE(talk.IsVoicePlaying());
}

}  // namespace
