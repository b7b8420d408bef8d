/*
 * Checks how the request for an adventure scene is kept as a kind and a name, and how story events
 * are turned into such requests. The request lives outside the fixture, so it is cleared before
 * and after each test. Event rows are installed as text, and an event's first number serves both
 * as the trigger it is selected by and as the kind it requests. Selecting an event or asking
 * whether it is available leaves the request alone; the request functions replace it only when the
 * event exists.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "adv/adv_events.h"
#include "adv/adv_player.h"
#include "gamedata/gamedata_fixture.h"

namespace {

class AdvSceneRequestTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    ClearAdvRequests();
  }
  void TearDown() override {
    ClearAdvRequests();
    GameDataTest::TearDown();
  }
};

TEST_F(AdvSceneRequestTest, NamesAreCutToThirtyOneCharactersAndTheRestZeroed) {
  const std::string longName(40, 'x');
  struct Case {
    const char* name;
    std::string stored;
  } const cases[] = {
      {"adv_s010", "adv_s010"},
      {"", ""},
      {nullptr, ""},
      {longName.c_str(), std::string(31, 'x')},
  };
  for (const Case& c : cases) {
    // The longer old name makes a short new one prove that the whole buffer is cleared, and not
    // just ended with one zero.
    SetAdvRequestName("yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy");  // leftovers must not show through
    RequestAdvScene(3, c.name);
    EXPECT_EQ(GetAdvRequestKind(), 3);
    EXPECT_EQ(std::string(GetAdvRequestName()), c.stored) << (c.name ? c.name : "(null)");
    // Starts at the terminator and goes to the end of the buffer, so a name of 31 characters still
    // has to leave room for its closing zero.
    for (int i = static_cast<int>(c.stored.size()); i < kAdvSceneNameSize; ++i)
      ASSERT_EQ(GetAdvRequestName()[i], '\0') << i;
  }
}

TEST_F(AdvSceneRequestTest, FinalSceneNeedsKindSevenAndTheExactName) {
  struct Case {
    int kind;
    const char* name;
    // The name is compared whole and with case: a longer name that begins the same way and one in
    // capitals both fail, as does the right name under kind 6.
    bool final;
  } const cases[] = {{7, "adv_s200", true}, {6, "adv_s200", false}, {7, "adv_s2000", false}, {7, "ADV_S200", false}};
  for (const Case& c : cases) {
    RequestAdvScene(c.kind, c.name);
    EXPECT_EQ(IsAdvRequestS200(), c.final) << c.kind << " " << c.name;
  }
}

TEST_F(AdvSceneRequestTest, EventsRequestTheirKindAndNameAndMissingOnesLeaveTheRequest) {
  InstallEvents(
      "adv_s010 2 0 0 1 1\n"
      "adv_m000 5 0 0 1 0\n"
      "adv_m010 5 0 0 0 0\n");
  // A request already in place shows that the three failing calls change neither its kind nor its
  // name.
  RequestAdvScene(9, "adv_g000");
  EXPECT_FALSE(RequestAdvEventByName("adv_nothing"));
  EXPECT_FALSE(RequestAdvEventByName(nullptr));
  EXPECT_FALSE(RequestAdvFromEvent(nullptr));
  EXPECT_EQ(GetAdvRequestKind(), 9);
  EXPECT_STREQ(GetAdvRequestName(), "adv_g000");

  EXPECT_TRUE(RequestAdvEventByName("adv_s010"));
  EXPECT_EQ(GetAdvRequestKind(), 2);
  EXPECT_STREQ(GetAdvRequestName(), "adv_s010");
  EXPECT_TRUE(RequestAdvM000());
  EXPECT_STREQ(GetAdvRequestName(), "adv_m000");
  EXPECT_EQ(GetAdvRequestKind(), 5);
  EXPECT_TRUE(RequestAdvM010());
  EXPECT_STREQ(GetAdvRequestName(), "adv_m010");
}

TEST_F(AdvSceneRequestTest, TriggerSelectionKeepsToTheTriggerAndItsRange) {
  // The row with trigger 40 exists, yet asking for 40 finds nothing: 31 is still accepted, while
  // 32 and above are outside the range whatever the table holds.
  InstallEvents(
      "ev_two 2 0 0 0 0\n"
      "ev_thirty_one 31 0 0 0 0\n"
      "ev_forty 40 0 0 0 0\n");
  struct Case {
    int trigger;
    const char* chosen;  // null: none
  } const cases[] = {
      {2, "ev_two"}, {31, "ev_thirty_one"}, {3, nullptr}, {-1, nullptr}, {32, nullptr}, {40, nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SelectEventByTrigger(c.trigger), c.chosen ? FindEvent(c.chosen) : nullptr) << c.trigger;
  // Selecting requests nothing.
  EXPECT_EQ(GetAdvRequestKind(), -1);
}

TEST_F(AdvSceneRequestTest, AvailabilityFollowsOnceFlagVariableAndConditions) {
  // An event's played flag is the variable that bears its name. The fourth number of a row makes
  // it play once, and a variable name with a comparison after the numbers is a condition that must
  // hold.
  InstallVars("int8 1 Gate 0\nbit 1 adv_m000 0\nbit 1 adv_m010 0\n");
  InstallEvents(
      "adv_m000 5 0 0 1 0\n"
      "adv_m010 5 0 0 0 0 Gate >=1\n");
  EXPECT_TRUE(IsAdvM000Available());
  EXPECT_FALSE(IsAdvM010Available());  // its condition fails
  SetGameVar("Gate", 1);
  EXPECT_TRUE(IsAdvM010Available());
  // Both events are now marked as played, but just the one with the play-once number drops out;
  // the other still depends on Gate alone.
  SetGameVar("adv_m000", 1);  // played once: gone
  SetGameVar("adv_m010", 1);  // not play-once: stays
  EXPECT_FALSE(IsAdvM000Available());
  EXPECT_TRUE(IsAdvM010Available());
  EXPECT_FALSE(IsAdvEventAvailable(nullptr));

  UninstallEventTable();  // a missing event is not available
  EXPECT_FALSE(IsAdvM000Available());
  EXPECT_FALSE(IsAdvM010Available());
}

}  // namespace
