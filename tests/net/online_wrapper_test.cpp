/*
 * Runs the online wrapper against a real service working in a temporary folder. A request is
 * started by calling the wrapper, and its answer arrives only when the service's callbacks are
 * pumped, so the tests alternate the two and check what is known before and after a pump.
 * Statistics and scores live in a store file under the profile folder, which lets a test restart a
 * user, add other players' rows or damage the file. The lobby tests put services on a loopback
 * network, which has to be stepped before the callbacks run. Several tests queue made-up answers
 * to show which ones the wrapper must ignore.
 */
#include "net/online_wrapper.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/online/loopback_network.h"
#include "platform/online/online_registration.h"
#include "platform/online/online_service.h"
#include "support/temp_dir.h"

namespace {

using net::OnlineWrapper;
using net::ranking_row;
using net::UploadResult;

// One user: a profile folder, its service and the wrapper over it.
struct User {
  explicit User(const std::string& folder) {
    service.Start(folder);
    wrapper = std::make_unique<OnlineWrapper>(service);
  }
  // Calls `poll` and pumps until it answers non-zero (at most a few passes:
  // the loopback answers on the next pump).
  int Poll(const std::function<int()>& poll) {
    // The first poll normally starts the request and answers 0, the pump brings the answer, and
    // the second poll returns it. Negative results such as `kDownloadEmpty` end the loop too, so 0
    // means that nothing was answered in eight passes.
    for (int pass = 0; pass < 8; ++pass) {
      if (const int result = poll()) return result;
      service.RunCallbacks();
    }
    return 0;
  }
  bool FindBoard() {
    wrapper->leaderboard_find();
    return Poll([&] { return wrapper->has_leaderboard() ? 1 : 0; }) == 1;
  }
  // The same call both starts the upload and reports its completion, so it is repeated with
  // unchanged arguments until it returns true. `None` stands for an upload that did not complete.
  // Without `details` the row gets zeros.
  UploadResult Upload(int score, const int* details = nullptr) {
    int none[online::kLeaderboardDetailCount] = {};
    if (Poll([&] { return wrapper->leaderboard_upload(score, details ? details : none) ? 1 : 0; }) != 1)
      return UploadResult::None;
    return wrapper->leaderboard_upload_result();
  }
  // Gives up quietly when no table arrives, so callers check `has_achievement_table` themselves.
  void InitStats() {
    wrapper->stats_init();
    Poll([&] { return wrapper->has_achievement_table() ? 1 : 0; });
  }
  // Another player's score put straight into this user's board.
  void AddOther(online::UserId user, int score) {
    // Writes to the store without going through the service, so no callback is queued and no pump
    // is needed. Each user has one row under `KeepBest`, so callers pass a different user id for
    // every row they want.
    int rank_new, rank_previous, details[online::kLeaderboardDetailCount] = {};
    const auto board = service.store().FindOrCreateBoard(online::kRegisteredBoardName);
    ASSERT_EQ(service.store().Upload(board, user, "other", score, details, online::UploadMethod::KeepBest, &rank_new,
                                     &rank_previous),
              online::UploadOutcome::Stored);
  }

  // Declared before the wrapper, which refers to it, so that the wrapper is destroyed while the
  // service still exists.
  online::Service service;
  std::unique_ptr<OnlineWrapper> wrapper;
};

// Sets or clears the file's immutable flag; false where the system refuses.
bool SetImmutable(const std::string& path, bool on) {
  // Read-only access is enough to change the flags, and it is the only way to clear them again: an
  // immutable file cannot be opened for writing, not even by root.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  // Changes one bit of the flags just read, so the file's other attributes survive.
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return ok;
}

}  // namespace

TEST(CallResult, OnlyTheLatestCallIsAnswered) {
  ScopedTempDir dir;
  online::Service service;
  ASSERT_TRUE(service.Start(dir.path()));
  std::vector<online::BoardHandle> answered;
  // Records the board of every answer that gets through, so both the number of answers and whose
  // they were can be checked.
  net::CallResult holder(service, online::kLeaderboardFindResultId, [&](const void* data, bool) {
    answered.push_back(static_cast<const online::LeaderboardFindResult*>(data)->board);
  });

  // A second call before the first answered replaces it.
  const online::CallHandle first = service.FindLeaderboard(online::kRegisteredBoardName);
  holder.Set(first);
  // An unknown name is answered with board 0, which tells this call's answer apart from the first
  // one's.
  const online::CallHandle second = service.FindLeaderboard("no such board");
  holder.Set(second);
  EXPECT_FALSE(service.IsCallResultRegistered(first));
  service.RunCallbacks();
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_EQ(answered[0], 0u) << "the answer is the second call's (a board not found)";
  EXPECT_FALSE(holder.pending());

  // A zero handle registers nothing; a stale or foreign handle reaches nobody.
  holder.Set(0);
  EXPECT_FALSE(holder.pending());
  // Board 5 is made up. If either queued copy got through, the count below would rise to 2.
  const online::LeaderboardFindResult stale{5, true};
  service.QueueResult(online::kLeaderboardFindResultId, first, &stale, sizeof stale);
  service.QueueResult(online::kLeaderboardFindResultId, 0xDEAD, &stale, sizeof stale);
  service.RunCallbacks();
  EXPECT_EQ(answered.size(), 1u);

  // A handle answered with another result id is not this holder's answer.
  const online::CallHandle third = service.FindLeaderboard(online::kRegisteredBoardName);
  holder.Set(third);
  // The handle is the right one but the result id is not, so matching on the handle alone would
  // let a wrong payload type into the handler.
  service.QueueResult(online::kLeaderboardScoreUploadedId, third, &stale, sizeof stale);
  service.RunCallbacks();
  EXPECT_EQ(answered.size(), 2u) << "only the find result of that handle";
  EXPECT_NE(answered[1], 0u);
}

TEST(OnlineAchievements, OnlyThisApplicationsStatisticsBuildTheTable) {
  ScopedTempDir dir;
  User user(dir.path());
  user.wrapper->unlock_achievement(3);  // before the statistics arrived: not sent
  EXPECT_FALSE(user.wrapper->is_achieved(3));

  // The statistics holder exists (made while signed out), then a foreign
  // application's statistics arrive just before ours.
  user.service.Stop();
  user.wrapper->stats_init();
  ASSERT_TRUE(user.service.Start(dir.path()));
  std::vector<bool> table_after_each;
  // Added after `stats_init`, and expected to run after the wrapper's own handler, so each entry
  // shows the table as that result left it.
  user.service.AddCallback(online::kUserStatsReceivedId,
                           [&](const void*) { table_after_each.push_back(user.wrapper->has_achievement_table()); });
  // Result and user are valid and only the application id differs, so nothing else can be the
  // reason for ignoring it. Handle 0 below queues it as a plain callback, not as the answer to a
  // call.
  const online::UserStatsReceived foreign{online::kApplicationId + 1, online::kResultOk, user.service.GetUserId()};
  user.service.QueueResult(online::kUserStatsReceivedId, 0, &foreign, sizeof foreign);
  ASSERT_TRUE(user.service.RequestCurrentStats());
  user.service.RunCallbacks();
  // One entry per result in the order queued: still no table after the foreign statistics, then a
  // table after our own.
  EXPECT_EQ(table_after_each, (std::vector<bool>{false, true}));
}

TEST(OnlineAchievements, UnlockedOnceAndKeptAcrossRestarts) {
  ScopedTempDir dir;
  {
    // The block ends this user, and with it the service, before a second one starts on the same
    // folder.
    User user(dir.path());
    int stores = 0;
    user.service.AddCallback(online::kUserStatsStoredId, [&](const void*) { ++stores; });
    user.InitStats();
    ASSERT_TRUE(user.wrapper->has_achievement_table());
    EXPECT_FALSE(user.wrapper->is_achieved(5));
    user.wrapper->unlock_achievement(5);
    user.wrapper->unlock_achievement(5);
    // Past the table: nothing, and no crash.
    for (int index : {-1, online::kRegisteredAchievementCount, 1000}) {
      user.wrapper->unlock_achievement(index);
      EXPECT_FALSE(user.wrapper->is_achieved(index));
    }
    user.service.RunCallbacks();
    EXPECT_TRUE(user.wrapper->is_achieved(5));
    // Five unlock calls were made, two for index 5 and three out of range, and only the first may
    // reach the store.
    EXPECT_EQ(stores, 1) << "a second unlock sends nothing";
  }
  User again(dir.path());
  again.InitStats();
  ASSERT_TRUE(again.wrapper->has_achievement_table());
  // Checks the whole table, so an unlock saved under a wrong index would show as well.
  for (int i = 0; i < online::kRegisteredAchievementCount; ++i) EXPECT_EQ(again.wrapper->is_achieved(i), i == 5) << i;
}

TEST(OnlineAchievements, UnavailableStoreMeansNoTableAndNoBoard) {
  ScopedTempDir dir;
  std::filesystem::create_directories(dir.path() + "/savedata");
  // Put in place before the service starts, so start-up meets a file that is not a store.
  dir.Write("savedata/online_stats.db", std::string(4096, '\x5A'));
  User user(dir.path());
  EXPECT_TRUE(user.service.LoggedOn()) << "the user still signs in";
  user.InitStats();
  EXPECT_FALSE(user.wrapper->has_achievement_table());
  EXPECT_FALSE(user.FindBoard());
  EXPECT_EQ(user.wrapper->leaderboard_entry_count(), 0);
  EXPECT_FALSE(user.wrapper->leaderboard_upload(1, nullptr)) << "without a board an upload stays pending";
  // The unreadable file must be left byte for byte as it was and not replaced by a fresh store.
  EXPECT_EQ(dir.Read("savedata/online_stats.db"), std::string(4096, '\x5A'));
}

TEST(OnlineLeaderboard, KeepBestUploadsAndDetailsRoundTrip) {
  ScopedTempDir dir;
  User user(dir.path());
  ASSERT_TRUE(user.FindBoard());
  int details[online::kLeaderboardDetailCount];
  // Gives -7, 993, 1993 and so on: all different and the first negative, so a shifted index or a
  // lost sign would show.
  for (int i = 0; i < online::kLeaderboardDetailCount; ++i) details[i] = i * 1000 - 7;
  EXPECT_EQ(user.Upload(500, details), UploadResult::Stored);
  // 300 is below the stored 500, so the upload completes but the row stays. The 800 after it
  // replaces the row, which is why three uploads leave one entry.
  EXPECT_EQ(user.Upload(300), UploadResult::KeptBest);
  EXPECT_EQ(user.Upload(800, details), UploadResult::Stored);
  EXPECT_EQ(user.wrapper->leaderboard_entry_count(), 1);

  ranking_row rows[10];
  int got[online::kLeaderboardDetailCount] = {};
  // The row only points at the detail array. The caller owns it and must keep it alive until the
  // download has completed.
  rows[0].details = got;
  ASSERT_EQ(user.Poll([&] { return user.wrapper->leaderboard_download(1, 10, rows, 10); }), 1);
  EXPECT_EQ(rows[0].valid, 1);
  EXPECT_EQ(rows[0].user_id, user.service.GetUserId());
  EXPECT_EQ(rows[0].global_rank, 1);
  EXPECT_EQ(rows[0].score, 800);
  for (int i = 0; i < online::kLeaderboardDetailCount; ++i) EXPECT_EQ(got[i], details[i]) << i;
}

TEST(OnlineLeaderboard, GlobalAndAroundUserRanges) {
  ScopedTempDir dir;
  User user(dir.path());
  ASSERT_TRUE(user.FindBoard());
  // Scores 100, 200, ..., 2000 of twenty others; ours (1050) ranks 11th.
  for (int i = 1; i <= 20; ++i) user.AddOther(static_cast<online::UserId>(i), i * 100);
  ASSERT_EQ(user.Upload(1050), UploadResult::Stored);
  EXPECT_EQ(user.wrapper->leaderboard_entry_count(), 21);

  struct Case {
    const char* name;
    bool around_user;
    // For a global download `a` is the first rank and `b` the number of rows. Around the user they
    // are the first and last offset from the user's rank, both included.
    int a, b, capacity;
    int expected;  // rows or -100
    int first_rank;
    std::int64_t first_score;
  };
  // From rank 19 only 19, 20 and 21 exist, hence three rows starting at 300. Offsets -2 to 2
  // around rank 11 are ranks 9 to 13. Offsets -20 to 0 would begin at rank -9, are clamped to
  // ranks 1 to 11, and the capacity cuts those eleven to ten. Offsets 12 to 20 begin at rank 23,
  // past the last row.
  const Case cases[] = {
      {"top ten", false, 1, 10, 10, 10, 1, 2000},
      {"from rank 19", false, 19, 10, 10, 3, 19, 300},
      {"past the end", false, 22, 10, 10, net::kDownloadEmpty, 0, 0},
      {"capacity holds", false, 1, 100, 10, 10, 1, 2000},
      {"around the user", true, -2, 2, 10, 5, 9, 1200},
      {"around, clamped at rank 1", true, -20, 0, 10, 10, 1, 2000},
      {"around, past the end", true, 12, 20, 10, net::kDownloadEmpty, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ranking_row rows[10];
    const int n = user.Poll([&] {
      return c.around_user ? user.wrapper->leaderboard_download_around_user(c.a, c.b, rows, c.capacity)
                           : user.wrapper->leaderboard_download(c.a, c.b, rows, c.capacity);
    });
    ASSERT_EQ(n, c.expected);
    // An empty download fills no rows, so there is nothing further to compare.
    if (n < 0) continue;
    EXPECT_EQ(rows[0].global_rank, c.first_rank);
    EXPECT_EQ(rows[0].score, c.first_score);
    // The scores on this board all differ, so ranks must rise by exactly one and scores must
    // strictly fall.
    for (int i = 1; i < n; ++i) {
      EXPECT_EQ(rows[i].global_rank, rows[i - 1].global_rank + 1);
      EXPECT_LT(rows[i].score, rows[i - 1].score);
    }
  }
  // Around the user: the user's own row sits at its rank.
  ranking_row rows[10];
  ASSERT_EQ(user.Poll([&] { return user.wrapper->leaderboard_download_around_user(-2, 2, rows, 10); }), 5);
  // The range starts two above the user, so offset 0 is at index 2.
  EXPECT_EQ(rows[2].user_id, user.service.GetUserId());
  EXPECT_EQ(rows[2].global_rank, 11);
}

TEST(OnlineLeaderboard, UploadsIntoReadOnlyOrDamagedStoresReportFailed) {
  ScopedTempDir dir;
  const std::string store = dir.path() + "/savedata/online_stats.db";
  {
    // Damaged while the game runs: the board was found, then the file was overwritten.
    User user(dir.path());
    ASSERT_TRUE(user.FindBoard());
    ASSERT_EQ(user.Upload(10), UploadResult::Stored);
    // Garbage of the same length, so the file's size gives no hint of the damage.
    const std::string garbage(dir.Read("savedata/online_stats.db").size(), '\x33');
    dir.Write("savedata/online_stats.db", garbage);
    // 20 beats the stored 10, so on an intact store this would be `Stored`.
    EXPECT_EQ(user.Upload(20), UploadResult::Failed);
  }
  // The damaged file has to go, or the next user would find no usable store.
  std::filesystem::remove(store);
  {
    // Creates the board and a score while the file can still be written, and closes the store
    // before the flag is set.
    User user(dir.path());
    ASSERT_TRUE(user.FindBoard());
    ASSERT_EQ(user.Upload(10), UploadResult::Stored);
  }
  // The immutable flag is used because permission bits do not stop root. Setting it needs a file
  // system and privileges that allow it, and where they are missing the test ends here with the
  // damaged-store part already done.
  if (!SetImmutable(store, true)) GTEST_SKIP() << "this file system keeps no read-only flag for root";
  {
    User user(dir.path());
    // The board already exists, so finding it needs no write and still works.
    ASSERT_TRUE(user.FindBoard());
    EXPECT_EQ(user.Upload(20), UploadResult::Failed);
    ranking_row rows[1];
    ASSERT_EQ(user.Poll([&] { return user.wrapper->leaderboard_download(1, 1, rows, 1); }), 1);
    EXPECT_EQ(rows[0].score, 10) << "the failed upload changed nothing";
  }
  // An immutable file cannot be deleted, so the flag must be cleared before the temporary folder
  // is removed.
  EXPECT_TRUE(SetImmutable(store, false));
}

TEST(OnlineLeaderboard, ResetAndAbortForgetPendingWork) {
  ScopedTempDir dir;
  User user(dir.path());
  ASSERT_TRUE(user.FindBoard());
  ranking_row rows[1];
  EXPECT_EQ(user.wrapper->leaderboard_download(1, 1, rows, 1), 0) << "requested, pending";
  // Drops the pending download and the board handle together, so the board has to be found again
  // before anything else can start.
  user.wrapper->leaderboard_reset();
  EXPECT_FALSE(user.wrapper->has_leaderboard());
  user.service.RunCallbacks();  // the dropped download's answer reaches nobody
  EXPECT_EQ(user.wrapper->leaderboard_download(1, 1, rows, 1), 0) << "no board: nothing starts";
  EXPECT_EQ(user.wrapper->leaderboard_upload(5, nullptr), false);
  ASSERT_TRUE(user.FindBoard());
  // The board is empty, which also shows that the upload of 5 made without a board was never
  // stored.
  EXPECT_EQ(user.Poll([&] { return user.wrapper->leaderboard_download(1, 1, rows, 1); }), net::kDownloadEmpty);
}

TEST(OnlineLobbyHolder, CreateJoinSearchAndSessionRequests) {
  ScopedTempDir dir;
  online::LoopbackNetwork network;
  // Service 0 owns the lobby, 1 joins it, 2 stays a stranger and 3 searches.
  online::Service services[4];
  std::vector<std::unique_ptr<OnlineWrapper>> wrappers;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(services[i].Start(dir.path() + "/user" + std::to_string(i), &network));
    wrappers.push_back(std::make_unique<OnlineWrapper>(services[i]));
  }
  // The network moves first, so that what it carries is there when the services run their
  // callbacks.
  auto pump = [&] {
    network.Step();
    for (online::Service& s : services) s.RunCallbacks();
  };

  // A second create before the first answered: only the second record hears.
  net::current_lobby replaced, created;
  wrappers[0]->lobby_create(&replaced);
  wrappers[0]->lobby_create(&created);
  pump();
  // -1 is the value of a record that has had no answer, so the replaced one was left untouched.
  EXPECT_EQ(replaced.result, -1);
  EXPECT_EQ(replaced.in_lobby, 0);
  ASSERT_EQ(created.result, 0);
  EXPECT_EQ(created.in_lobby, 1);
  ASSERT_NE(created.lobby_id, 0u);

  // Joining: success, then refusals (their numbers kept, the record forgotten).
  services[0].SetLobbyJoinable(created.lobby_id, false);
  struct Case {
    const char* name;
    online::LobbyId lobby;
    bool joinable;
    int result;
  };
  // The order matters: the successful join comes last, so service 1 is a member when the session
  // requests below are made.
  const Case cases[] = {
      {"closed", created.lobby_id, false, online::kLobbyEnterNotAllowed},
      {"gone", 0x77, true, online::kLobbyEnterDoesNotExist},
      {"open", created.lobby_id, true, 0},
  };
  net::current_lobby joined;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services[0].SetLobbyJoinable(created.lobby_id, c.joinable);
    // Cleared for each case, so a result left by the previous join cannot pass for this one's.
    joined = {};
    wrappers[1]->lobby_join(&joined, c.lobby);
    pump();
    EXPECT_EQ(joined.result, c.result);
    EXPECT_EQ(joined.in_lobby, c.result == 0 ? 1 : 0);
  }
  EXPECT_EQ(joined.lobby_id, created.lobby_id);

  // Session requests: the member's is accepted, the stranger's is left waiting.
  for (int from : {1, 2}) {
    const int value = from;
    ASSERT_TRUE(
        services[from].SendP2PPacket(services[0].GetUserId(), &value, sizeof value, online::SendType::Reliable, 0));
  }
  pump();
  pump();
  int size = 0, value = 0;
  online::UserId sender = 0;
  // Two packets were sent to service 0 but only one can be read, and the sender shows that it is
  // the member's.
  ASSERT_TRUE(services[0].ReadP2PPacket(&value, sizeof value, &size, &sender, 0));
  EXPECT_EQ(sender, services[1].GetUserId());
  EXPECT_FALSE(services[0].IsP2PPacketAvailable(&size, 0)) << "the non-member's packet is not taken";

  // A search of 60 lobbies keeps 50.
  for (int i = 0; i < 60; ++i) services[2].CreateLobby(online::LobbyType::Public, 4);
  wrappers[3]->lobby_search();
  // The search is only under way here: its result becomes ready with the pump.
  EXPECT_EQ(wrappers[3]->search_result().ready, 0);
  pump();
  const net::lobby_search_result& found = wrappers[3]->search_result();
  EXPECT_EQ(found.ready, 1);
  ASSERT_EQ(found.count, online::kMaxLobbyResults);
  for (int i = 0; i < found.count; ++i) EXPECT_NE(found.ids[i], 0u) << i;
}

// An abort forgets what the ranking waited for: the next upload and download
// start afresh instead of reporting the aborted ones.
TEST(OnlineLeaderboard, AfterAnAbortUploadsAndDownloadsStartAfresh) {
  ScopedTempDir dir;
  User user(dir.path());
  ASSERT_TRUE(user.FindBoard());
  for (int i = 1; i <= 3; ++i) user.AddOther(static_cast<online::UserId>(i), i * 100);
  const int none[online::kLeaderboardDetailCount] = {};
  ranking_row rows[3];
  // Neither request is pumped before the abort, so both are still waiting for their answers when
  // it comes.
  EXPECT_FALSE(user.wrapper->leaderboard_upload(50, none)) << "started";
  EXPECT_EQ(user.wrapper->leaderboard_download(1, 1, rows, 3), 0) << "started: rank 1 only";
  user.wrapper->leaderboard_abort();
  user.service.RunCallbacks();  // both answers arrive after the abort

  // Had the aborted upload's completion been kept, this call would return true at once and 250
  // would never be sent. The board is not searched for again, since an abort, unlike a reset,
  // keeps it.
  EXPECT_FALSE(user.wrapper->leaderboard_upload(250, none)) << "a new upload, not the aborted one's completion";
  EXPECT_EQ(user.Poll([&] { return user.wrapper->leaderboard_upload(250, none) ? 1 : 0; }), 1);
  // 250 is the user's best whether or not the aborted 50 reached the board, so `Stored` is
  // expected either way.
  EXPECT_EQ(user.wrapper->leaderboard_upload_result(), UploadResult::Stored);
  // Ranks 2 and 3 of 300, 250 (ours), 200 and 100: the new range, not the aborted rank 1.
  ASSERT_EQ(user.Poll([&] { return user.wrapper->leaderboard_download(2, 2, rows, 3); }), 2);
  EXPECT_EQ(rows[0].global_rank, 2);
  EXPECT_EQ(rows[0].score, 250);
  EXPECT_EQ(rows[0].user_id, user.service.GetUserId());
  EXPECT_EQ(rows[1].score, 200);
}

// A creation the service refuses, or whose answer is lost, leaves the record
// failed and not in a lobby.
TEST(OnlineLobbyHolder, AFailedCreationLeavesTheRecordOutOfALobby) {
  ScopedTempDir dir;
  online::LoopbackNetwork network;
  online::Service service;
  ASSERT_TRUE(service.Start(dir.path(), &network));
  OnlineWrapper wrapper(service);
  const struct {
    const char* what;
    int result;
    bool io_failure;
  } cases[] = {{"refused", online::kResultFail, false}, {"lost", online::kResultOk, true}};
  for (const auto& c : cases) {
    // The service numbers its calls in order: the creation gets the handle
    // after this one, and the answer queued for it first is the one delivered.
    const online::CallHandle before = service.FindLeaderboard(online::kRegisteredBoardName);
    // The lost answer claims success and carries lobby 7, so the record must go by the failure
    // flag and not by the contents.
    const online::LobbyCreated answer{c.result,
                                      c.result == online::kResultOk ? online::LobbyId{7} : online::LobbyId{0}};
    service.QueueResult(online::kLobbyCreatedId, before + 1, &answer, sizeof answer, c.io_failure);
    net::current_lobby record;
    wrapper.lobby_create(&record);
    // The service's own answer to the creation has the same handle and comes after the queued one.
    // The holder has been answered by then, so it must not turn the record into a success.
    service.RunCallbacks();
    EXPECT_EQ(record.result, 1) << c.what;
    EXPECT_EQ(record.in_lobby, 0) << c.what;
    EXPECT_EQ(record.lobby_id, 0u) << c.what;
  }
}
