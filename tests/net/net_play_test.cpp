// Entering and leaving multiplayer with the game's own online objects (their
// service not started here, so the player is signed out).
#include "net/net_play.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "core/region.h"
#include "net/lobby_wrapper.h"
#include "net/net_flow.h"
#include "net/net_members.h"
#include "net/net_signin.h"

namespace {

// Runs two visits to multiplayer on the shared game-wide objects. The first goes through setup,
// attach and lobby start, then leaves marks in the member table, lobby events, flow and region 9.
// A second setup follows with no teardown between, so setup alone must clear them; teardown is
// checked last.
TEST(NetPlay, SetupTwiceStartsFromCleanTablesAndTeardownClearsRegion9) {
  net::NetFlow& flow = net::GameNetFlow();
  net::LobbyWrapper& lobby = net::GameLobbyWrapper();
  net::NetMemberTable& table = net::GameMemberTable();
  NetInitAtStartup();
  EXPECT_EQ(flow.multiplayer_state(), -1);

  NetPlaySetup();
  NetPlayAttach();
  BeginLobbyFlow();
  EXPECT_EQ(flow.multiplayer_state(), 0);
  EXPECT_TRUE(lobby.is_started());
  EXPECT_EQ(lobby.events().size(), 1u) << "lobby mode begun signed out posts its error";
  // Dirty every table the next visit must not see.
  table.SetOwnPhase(8);
  lobby.post_event(net::kEventKindMessage, net::kEventCodeDataRewriteBusy, 5);
  flow.CreateRoom();
  // Fetched once and reused after later setups and teardowns, so the checks need the region to
  // keep its address; a null base skips them.
  auto* region = static_cast<std::uint8_t*>(RegionBase(9));
  if (region) region[100] = 0xAB;

  NetPlaySetup();
  EXPECT_EQ(flow.multiplayer_state(), -1) << "left multiplayer in between";
  EXPECT_EQ(flow.state(), 0);
  EXPECT_EQ(flow.phase(), net::kFlowPhaseNone);
  EXPECT_EQ(flow.error(), net::kFlowErrorNone);
  EXPECT_TRUE(lobby.events().empty());
  // The cleared phase is 255, not 0, so the 8 set above must be gone.
  EXPECT_EQ(table.own_header().phase, 255);
  EXPECT_FALSE(table.IsRunning());
  EXPECT_TRUE(lobby.is_started());
  EXPECT_TRUE(lobby.in_lobby_mode());
  EXPECT_TRUE(flow.windows_enabled());
  // NetPlayAttach has not followed this second setup, so the call must return false.
  EXPECT_FALSE(net::GameNetSignIn().WrapperSignInBegin()) << "sign-in waits for the attach";
  if (region) {
    EXPECT_EQ(region[100], 0) << "region 9 starts clean";
  }

  NetPlayTeardown();
  EXPECT_FALSE(lobby.is_started());
  EXPECT_FALSE(lobby.in_lobby_mode());
  EXPECT_FALSE(flow.windows_enabled());
  if (region) {
    // Dirtied while online play is down, so one setup and teardown pair must bring the byte back
    // to 0.
    region[100] = 0xCD;
    NetPlaySetup();
    NetPlayTeardown();
    EXPECT_EQ(region[100], 0) << "region 9 holds nothing of online play between visits";
  }
}

}  // namespace
