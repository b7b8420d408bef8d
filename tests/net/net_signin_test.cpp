// Entering online play: the sign-in machine run to its end signed in and
// signed out, the ranking's short check, and the net stopwatch on an injected
// wall clock.
#include "net/net_signin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/timer.h"
#include "net/lobby_wrapper.h"
#include "net/online_wrapper.h"
#include "platform/online/loopback_network.h"
#include "platform/online/online_service.h"
#include "support/temp_dir.h"

namespace {

// One user on a loopback network (signed in) or offline (signed out), with
// its wrapper and sign-in.
class User {
 public:
  explicit User(bool signed_in) : network_(1) {
    const std::string folder = dir_.path() + "/user";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/config.ini") << "[online]\nuser_id=00a1000000002000\npersona_name=solo\n"
                                          << (signed_in ? "" : "backend=offline\n");
    EXPECT_EQ(service_.Start(folder, &network_), signed_in);
    holder_ = std::make_unique<net::OnlineWrapper>(service_);
    lobby_ = std::make_unique<net::LobbyWrapper>(service_, *holder_);
    sign_in_ = std::make_unique<net::NetSignIn>(service_, *lobby_);
  }
  ~User() {
    sign_in_.reset();
    lobby_.reset();
  }
  net::NetSignIn& S() { return *sign_in_; }
  net::LobbyWrapper& L() { return *lobby_; }
  online::Service& Service() { return service_; }
  // Steps the start procedure until it is idle; the steps taken, -1 past the bound.
  int RunStart() {
    for (int i = 0; i < 100; ++i) {
      if (S().IsNetProcStartIdle()) return i;
      S().UpdateNetProcStart();
    }
    return -1;
  }

 private:
  ScopedTempDir dir_;
  online::LoopbackNetwork network_;
  online::Service service_;
  std::unique_ptr<net::OnlineWrapper> holder_;
  std::unique_ptr<net::LobbyWrapper> lobby_;
  std::unique_ptr<net::NetSignIn> sign_in_;
};

TEST(NetSignIn, SignedInRunsTheMachineToItsEnd) {
  User user(true);
  user.S().Attach();
  user.S().StartNetProcStart();
  EXPECT_FALSE(user.S().IsNetProcStartIdle());
  user.S().UpdateNetProcStart();
  EXPECT_TRUE(user.S().icon().shown) << "the status icon shows while signing in";
  EXPECT_EQ(user.S().icon().kind, 0);
  EXPECT_FALSE(user.S().IsNetProcStartIdle()) << "one step is not the end of the sign-in";
  EXPECT_GT(user.RunStart(), 3);
  EXPECT_TRUE(user.S().DidNetProcStartSucceed());
  EXPECT_TRUE(user.S().IsNetSignedIn());
  EXPECT_EQ(user.S().sign_in_result(), net::kSignInSignedIn);
  EXPECT_FALSE(user.S().icon().shown);
  EXPECT_TRUE(user.L().events().empty());

  // Leaving online play keeps the player signed in for the session: entering
  // again goes straight to the lobby. A new session forgets it.
  user.S().Teardown();
  EXPECT_TRUE(user.S().IsNetSignedIn());
  EXPECT_FALSE(user.S().WrapperSignInBegin()) << "teardown still forbids the wrapper's sign-in";
  user.S().ForgetSignIn();
  EXPECT_FALSE(user.S().IsNetSignedIn());
}

TEST(NetSignIn, AKeptSignInLapsesWhenTheServiceLogsOff) {
  User user(true);
  user.S().Attach();
  user.S().StartNetProcStart();
  ASSERT_GT(user.RunStart(), 0);
  user.S().Teardown();
  ASSERT_TRUE(user.S().IsNetSignedIn());
  user.Service().Stop();
  EXPECT_FALSE(user.S().IsNetSignedIn()) << "a second entry must sign in again once the log-on is gone";
}

TEST(NetSignIn, SignedOutPostsTheMessageAndWaitsForIt) {
  User user(false);
  user.S().Attach();
  user.S().StartNetProcStart();
  // The machine stops at the message: the procedure stays busy until the
  // message has been read away.
  for (int i = 0; i < 20; ++i) user.S().UpdateNetProcStart();
  EXPECT_FALSE(user.S().IsNetProcStartIdle());
  EXPECT_EQ(user.S().sign_in_result(), net::kSignInSignedOut);
  ASSERT_EQ(user.L().events().size(), 1u);
  EXPECT_EQ(user.L().events()[0].kind, net::kEventKindMessage);
  EXPECT_EQ(user.L().events()[0].code, net::kEventCodeNotSignedIn);
  EXPECT_FALSE(user.S().icon().shown);
  user.L().clear_events();
  EXPECT_GE(user.RunStart(), 1);
  EXPECT_FALSE(user.S().DidNetProcStartSucceed());
  EXPECT_FALSE(user.S().IsNetSignedIn());
}

TEST(NetSignIn, SignInOutsideOnlinePlayFails) {
  User user(true);
  // Never attached (or torn down since): the wrapper refuses the sign-in.
  user.S().StartNetProcStart();
  EXPECT_GE(user.RunStart(), 1);
  EXPECT_FALSE(user.S().DidNetProcStartSucceed());
  EXPECT_EQ(user.S().sign_in_result(), net::kSignInFailed);
  user.S().Attach();
  user.S().Teardown();
  EXPECT_FALSE(user.S().WrapperSignInBegin());
}

TEST(NetSignIn, RankingCheck) {
  const struct {
    bool signed_in;
    bool attached;
    int result;
  } cases[] = {
      {true, false, net::kSignInSignedIn},  // signed in: no wrapper sign-in needed
      {false, true, net::kSignInFailed},
      {false, false, net::kSignInFailed},
  };
  for (const auto& c : cases) {
    User user(c.signed_in);
    if (c.attached) user.S().Attach();
    user.S().StartRankingSignIn();
    EXPECT_EQ(user.S().GetRankingSignInResult(), net::kSignInNone);
    for (int i = 0; i < 10; ++i) user.S().UpdateRankingSignIn();
    EXPECT_EQ(user.S().GetRankingSignInResult(), c.result) << c.signed_in << c.attached;
  }
}

int64_t g_now = 0;

TEST(NetSignIn, TimeOutFollowsTheWallClock) {
  g_now = 1000;
  SetCalendarClock([]() -> int64_t { return g_now; });
  User user(true);
  EXPECT_FALSE(user.S().IsNetTimedOut()) << "no time-out before one is started";
  for (const int limit : {120, 50}) {
    g_now = 1000;
    user.S().StartNetTimeout(limit);
    g_now = 1000 + limit - 1;
    EXPECT_FALSE(user.S().IsNetTimedOut()) << limit;
    g_now = 1000 + limit;
    EXPECT_FALSE(user.S().IsNetTimedOut()) << limit;
    g_now = 1000 + limit + 1;
    EXPECT_TRUE(user.S().IsNetTimedOut()) << limit;
    EXPECT_TRUE(user.S().IsNetTimedOut()) << "stays timed out";
  }
  SetCalendarClock(nullptr);
}

}  // namespace
