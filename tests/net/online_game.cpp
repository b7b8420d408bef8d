// The game's online service across start-up, the main loop and shutdown.
#include <gtest/gtest.h>

#include <string>

#include "platform/online/online_service.h"
#include "support/game_harness.h"

namespace {
// An id nobody else uses: a callback queued before a pass is delivered by that pass's pump.
constexpr int kProbeId = 9001;
}  // namespace

TEST(OnlineGame, StartupSignsInThePumpRunsEveryPassAndShutdownClosesTheStore) {
  GameHarness game;
  ASSERT_EQ(game.Start(), 0);
  online::Service& service = GameOnlineService();
  EXPECT_TRUE(service.LoggedOn());
  EXPECT_TRUE(service.store().IsOpen());
  EXPECT_NE(game.ReadFile("config.ini").find("user_id="), std::string::npos);

  int delivered = 0;
  const int token = service.AddCallback(kProbeId, [&](const void*) { ++delivered; });
  int queued = 0;
  game.RunFrames(20, [&](int) {
    EXPECT_EQ(delivered, queued) << "every earlier pass delivered its result";
    const int payload = queued++;
    service.QueueResult(kProbeId, 0, &payload, sizeof payload);
  });
  EXPECT_EQ(delivered, queued);
  service.RemoveCallback(token);

  EXPECT_EQ(game.Finish(), 0);
  EXPECT_FALSE(service.LoggedOn());
  EXPECT_FALSE(service.store().IsOpen());
}

TEST(OnlineGame, AnOfflineProfileStartsSignedOut) {
  GameHarness game;
  game.WriteConfig("[online]\nbackend=offline\n");
  ASSERT_EQ(game.Start(), 0) << "start-up goes on without the service";
  EXPECT_FALSE(GameOnlineService().LoggedOn());
  game.RunFrames(3);
  EXPECT_EQ(game.Finish(), 0);
}
