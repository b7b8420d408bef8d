/*
 * Drives the online service, its profile and its stats store against real files in temporary
 * folders, using the service's own loopback backend instead of a remote one. Service tests follow
 * one path: Start with a folder, make requests that return handles or flags, then call
 * RunCallbacks to receive the answers. Store tests open a database directly, check ranking, and
 * then feed it altered copies of a good file to see them refused with their bytes unchanged. The
 * last test floods the packet queues, before and after a session is accepted, and counts what
 * remains.
 */
#include "platform/online/online_service.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "platform/online/loopback_network.h"
#include "platform/online/online_profile.h"
#include "platform/online/online_registration.h"
#include "platform/online/stats_store.h"
#include "platform/system/profile_ini.h"
#include "support/temp_dir.h"

namespace {

// Reads straight from config.ini, not through the service, so a test sees what Start really left
// on disk. A missing key gives an empty string, and a value over 127 bytes would be cut to fit the
// buffer.
std::string ReadOnlineKey(const std::string& folder, const char* key) {
  char text[128] = {};
  ProfileReadString("online", key, "", text, sizeof text, (folder + "/config.ini").c_str());
  return text;
}

// Counts error messages (the store names refused files this way).
struct ErrorLog {
  // The hook holds a pointer to this object, so the destructor must unhook before the object goes.
  // Declare it ahead of the store under test: it then hears Open fail and outlives the store's own
  // destructor.
  ErrorLog() { LogSetHook(&Hook, this); }
  ~ErrorLog() { LogSetHook(nullptr, nullptr); }
  static void Hook(LogLevel level, const char*, const char* message, void* user) {
    // The text is copied into a string so that it can be searched after the logging call has
    // returned.
    if (level == LogLevel::Error) static_cast<ErrorLog*>(user)->messages.emplace_back(message);
  }
  bool Mentions(const std::string& text) const {
    for (const std::string& m : messages)
      if (m.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> messages;
};

// Zero-filled details shared by the uploads below, which look at scores and ranks alone.
int NoDetails[online::kLeaderboardDetailCount] = {};

}  // namespace

// The two services run side by side on sibling folders, so equal ids would mean that the id does
// not belong to the folder.
TEST(OnlineProfile, MadeOnceAndKeptPerFolder) {
  ScopedTempDir dir;
  online::Service first, second;
  ASSERT_TRUE(first.Start(dir.path() + "/a"));
  ASSERT_TRUE(second.Start(dir.path() + "/b"));
  EXPECT_NE(first.GetUserId(), 0u);
  EXPECT_NE(first.GetUserId(), second.GetUserId()) << "two profiles are two users";
  EXPECT_EQ(first.GetPersonaName(first.GetUserId()), "Player");
  // ReadOnlineKey falls back to an empty string, so this passes only if Start wrote the default
  // backend into a folder that had no config.
  EXPECT_EQ(ReadOnlineKey(dir.path() + "/a", "backend"), "loopback");

  // Saved before Stop, because the second Start has to find the id again from the folder alone.
  const online::UserId id = first.GetUserId();
  first.Stop();
  ASSERT_TRUE(first.Start(dir.path() + "/a"));
  EXPECT_EQ(first.GetUserId(), id) << "the id is made once, then read back";
}

TEST(OnlineProfile, PersonaNamesAreCutWholeCharacters) {
  // 62 ASCII bytes, then a 3-byte character that would end past byte 63.
  const std::string name = std::string(62, 'a') + "\xE3\x81\x82" + "b";
  // The character would take bytes 63 to 65, so the cut falls back to 62 and leaves one byte of
  // the limit unused rather than keeping part of a character.
  EXPECT_EQ(online::TruncateUtf8(name, online::kMaxPersonaBytes), std::string(62, 'a'));
  // An exact fit is kept: three bytes within a limit of three. The z can follow the escape
  // directly because it is no hex digit, while the b above needs a literal of its own or it would
  // be read as part of the escape.
  EXPECT_EQ(online::TruncateUtf8("\xE3\x81\x82z", 3), "\xE3\x81\x82");
  EXPECT_EQ(online::TruncateUtf8("short", 63), "short");

  ScopedTempDir dir;
  // The same overlong name now comes in through the config file, which shows that the service
  // applies the cut to names it did not make itself.
  dir.Write("config.ini", "[online]\npersona_name=" + name + "\n");
  online::Service service;
  ASSERT_TRUE(service.Start(dir.path()));
  EXPECT_EQ(service.GetPersonaName(service.GetUserId()), std::string(62, 'a'));
}

TEST(OnlineService, BackendsThatCannotSignInLeaveTheUserSignedOut) {
  // One backend is a known name that stays signed out and the other is a name nobody implements;
  // both must end in the same state. The folder is new for each, so no profile or store carries
  // over.
  for (const char* backend : {"offline", "carrier-pigeon"}) {
    SCOPED_TRACE(backend);
    ScopedTempDir dir;
    dir.Write("config.ini", std::string("[online]\nbackend=") + backend + "\n");
    online::Service service;
    EXPECT_FALSE(service.Start(dir.path()));
    EXPECT_FALSE(service.LoggedOn());
    EXPECT_NE(service.GetUserId(), 0u) << "the profile still has its id";
    EXPECT_FALSE(service.RequestCurrentStats());
    // Zero is the handle for a call that was not started, so there is no result to wait for.
    EXPECT_EQ(service.FindLeaderboard(online::kRegisteredBoardName), 0u);
    EXPECT_EQ(service.DownloadLeaderboardEntries(1, online::DownloadKind::Global, 1, 10), 0u);
    EXPECT_FALSE(dir.Exists("savedata/online_stats.db")) << "a signed-out user opens no store";
  }
}

TEST(OnlineService, ResultsArriveOnlyFromThePump) {
  ScopedTempDir dir;
  online::Service service;
  ASSERT_TRUE(service.Start(dir.path()));
  std::vector<std::string> seen;
  // Two listeners on one id show that both are called, in the order they were added. The third
  // listens for stored stats, which nothing here triggers, so "stored" must stay out of the list.
  const int a = service.AddCallback(online::kUserStatsReceivedId, [&](const void*) { seen.push_back("a"); });
  service.AddCallback(online::kUserStatsReceivedId, [&](const void*) { seen.push_back("b"); });
  service.AddCallback(online::kUserStatsStoredId, [&](const void*) { seen.push_back("stored"); });
  const online::CallHandle find = service.FindLeaderboard(online::kRegisteredBoardName);
  ASSERT_NE(find, 0u);
  online::LeaderboardFindResult found{};
  // The call result is tied to this one handle, unlike the callbacks above. The struct is copied
  // out so that it can be checked after the pump returns.
  service.RegisterCallResult(find, online::kLeaderboardFindResultId, [&](const void* data, bool io_failure) {
    EXPECT_FALSE(io_failure);
    std::memcpy(&found, data, sizeof found);
    seen.push_back("find");
  });
  ASSERT_TRUE(service.RequestCurrentStats());
  EXPECT_TRUE(seen.empty()) << "nothing is answered inside a call";

  service.RunCallbacks();
  // Answers come in the order of the requests: the board search was made first, then the stats
  // request, whose single answer reaches a and then b.
  EXPECT_EQ(seen, (std::vector<std::string>{"find", "a", "b"}));
  EXPECT_TRUE(found.found);
  EXPECT_NE(found.board, 0u);
  EXPECT_FALSE(service.IsCallResultRegistered(find)) << "a call result is answered once";

  // A removed listener hears nothing more; a result for a handle nobody waits for is dropped.
  seen.clear();
  service.RemoveCallback(a);
  service.RequestCurrentStats();
  // Handle 999 was never registered, so this result has no receiver. The stats answer queued
  // before it must still reach b.
  const online::LeaderboardFindResult stray{7, true};
  service.QueueResult(online::kLeaderboardFindResultId, 999, &stray, sizeof stray);
  service.RunCallbacks();
  EXPECT_EQ(seen, (std::vector<std::string>{"b"}));
}

// Each row is one upload and the ranks expected right after it; a previous rank of 0 means the
// user had no entry. User 30 enters with 500, ties with user 10 and gets rank 3 behind the lower
// id. User 10 then sends 400, keeps 500 and stays at 2. User 30 sends 900 and moves from 3 to 1.
// User 20 repeats 700, which is not better, so it counts as KeptBest.
TEST(StatsStore, RanksByScoreWithKeepBestUploads) {
  ScopedTempDir dir;
  online::StatsStore store;
  ASSERT_TRUE(store.Open(dir.path() + "/stats.db"));
  const std::int64_t board = store.FindOrCreateBoard("board");
  ASSERT_GT(board, 0);
  EXPECT_EQ(store.FindOrCreateBoard("board"), board);
  int rank_new = 0, rank_previous = 0;
  struct Upload {
    online::UserId user;
    int score;
    online::UploadOutcome outcome;
    int rank_new, rank_previous;
  };
  const Upload uploads[] = {
      {10, 500, online::UploadOutcome::Stored, 1, 0},   {20, 700, online::UploadOutcome::Stored, 1, 0},
      {30, 500, online::UploadOutcome::Stored, 3, 0},  // ties go to the lower id
      {10, 400, online::UploadOutcome::KeptBest, 2, 2}, {30, 900, online::UploadOutcome::Stored, 1, 3},
      {20, 700, online::UploadOutcome::KeptBest, 2, 2},
  };
  for (const Upload& u : uploads) {
    // Labels a failure by its row: user 30 with score 900 shows as 30900.
    SCOPED_TRACE(u.user * 1000 + u.score);
    EXPECT_EQ(
        store.Upload(board, u.user, "p", u.score, NoDetails, online::UploadMethod::KeepBest, &rank_new, &rank_previous),
        u.outcome);
    EXPECT_EQ(rank_new, u.rank_new);
    EXPECT_EQ(rank_previous, u.rank_previous);
  }
  EXPECT_EQ(store.EntryCount(board), 3);
  std::vector<online::StoredEntry> entries;
  // The arguments after the board are the first rank, the last rank and the entry cap. A first
  // rank of 0 still begins at rank 1.
  ASSERT_TRUE(store.ReadRange(board, 0, 10, 100, &entries));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].user, 30u);
  EXPECT_EQ(entries[1].user, 20u);
  EXPECT_EQ(entries[2].user, 10u);
  EXPECT_EQ(entries[2].score, 500);
  EXPECT_EQ(entries[2].rank, 3);
  // Ranks 2 to 100 would match two entries, but the cap of 1 leaves rank 2 alone. The vector held
  // three entries before, so a size of 1 also shows that a read replaces its contents.
  ASSERT_TRUE(store.ReadRange(board, 2, 100, 1, &entries));
  ASSERT_EQ(entries.size(), 1u) << "the entry cap holds";
  EXPECT_EQ(entries[0].rank, 2);
}

TEST(StatsStore, DamagedOrForeignFilesAreRefusedAndLeftUntouched) {
  ScopedTempDir dir;
  {
    // A database of someone else's layout.
    online::StatsStore store;
    ASSERT_TRUE(store.Open(dir.path() + "/valid.db"));
  }
  // Read after the store's scope has ended, so that the file is closed and complete.
  std::string valid = dir.Read("valid.db");
  std::string foreign = valid;
  // Make "achievements" read "achievementz" in the stored layout: a layout we never wrote.
  const std::size_t at = foreign.find("achievements(");
  ASSERT_NE(at, std::string::npos);
  // Index 11 is the final s of the twelve-letter name. Swapping one byte for another keeps the
  // length, so the file is still a readable database and only its layout differs.
  foreign[at + 11] = 'z';
  // The first 100 bytes still begin like a valid database, but the rest is gone.
  std::string truncated = valid.substr(0, 100);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"text", "this is not a database at all, only some text that is long enough"},
      {"foreign", foreign},
      {"truncated", truncated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write(c.name, c.bytes);
    ErrorLog log;
    online::StatsStore store;
    EXPECT_FALSE(store.Open(dir.path() + "/" + c.name));
    EXPECT_FALSE(store.IsOpen());
    EXPECT_TRUE(log.Mentions(c.name)) << "the refusal names the file";
    std::vector<bool> achieved;
    EXPECT_FALSE(store.ReadAchieved({"ACHIEVEMENT_00"}, &achieved));
    EXPECT_EQ(store.FindOrCreateBoard("board"), 0);
    // Closing comes before the comparison, so that a write made as late as Close would show up
    // too. It also has to work on a store that never opened.
    store.Close();
    EXPECT_EQ(dir.Read(c.name), c.bytes) << "a refused store is left as it was";
  }
}

// Rows damaged below what the quick check sees (a row its index does not
// match) and names that are not UTF-8 are refused, naming the file, and the
// refusal says why rather than SQLite's last message.
TEST(StatsStore, DamagedRowsAndNamesAreRefused) {
  ScopedTempDir dir;
  {
    online::StatsStore store;
    ASSERT_TRUE(store.Open(dir.path() + "/base.db"));
    const std::int64_t board = store.FindOrCreateBoard("board");
    int rank_new = 0, rank_previous = 0;
    // The score is picked for its bytes: 0x123456 needs three, which SQLite stores high byte
    // first, right after the name. That gives the patch below a unique run to find, "marker"
    // followed by 12 34 56.
    ASSERT_EQ(store.Upload(board, 10, "marker", 0x123456, NoDetails, online::UploadMethod::ForceUpdate, &rank_new,
                           &rank_previous),
              online::UploadOutcome::Stored);
    ASSERT_EQ(
        store.Upload(board, 20, "pl@yer", 5, NoDetails, online::UploadMethod::ForceUpdate, &rank_new, &rank_previous),
        online::UploadOutcome::Stored);
    // The @ here and in "pl@yer" is a one-byte marker, replaced below by a byte that breaks the
    // UTF-8 without changing any length.
    ASSERT_TRUE(store.WriteAchieved({"ACHIEVEMENT_0@"}));
  }
  const std::string base = dir.Read("base.db");
  // Each case changes bytes of the stored rows in place.
  const auto patched = [&](const std::string& from, const std::string& to) {
    std::string bytes = base;
    // EXPECT is used because gtest's ASSERT macros need a function returning void. Without a match
    // the loop is skipped and the bytes come back unchanged.
    std::size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    for (; at != std::string::npos; at = bytes.find(from, at + 1)) bytes.replace(at, from.size(), to);
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
    bool opens;  // the damage is only seen when the row is read
    const char* why;
  };
  // The first patch turns 0x123456 into 0x123457 in the row while the index keeps the old score,
  // so Open itself refuses. In the names, 0xFF never occurs in UTF-8 and 0xC3 begins a character
  // that has no second byte.
  const Case cases[] = {
      // The score beside the name, in the table row only: the rank index disagrees.
      {"unindexed", patched(std::string("marker\x12\x34\x56"), std::string("marker\x12\x34\x57")), false,
       "integrity check failed"},
      {"persona", patched("pl@yer", "pl\xFFyer"), true, "not UTF-8"},
      {"achievement", patched("ACHIEVEMENT_0@", "ACHIEVEMENT_0\xC3"), true, "not UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write(c.name, c.bytes);
    ErrorLog log;
    online::StatsStore store;
    EXPECT_EQ(store.Open(dir.path() + "/" + c.name), c.opens);
    if (c.opens) {
      std::vector<online::StoredEntry> entries;
      std::vector<bool> achieved;
      // One failing read is enough. The bad persona stops ReadRange, so ReadAchieved is not
      // called; with the bad achievement the range reads well and the second call fails.
      EXPECT_FALSE(store.ReadRange(1, 1, 10, 10, &entries) && store.ReadAchieved({"ACHIEVEMENT_00"}, &achieved));
    }
    // Holds for the cases that did open as well: a read that meets damage closes the store.
    EXPECT_FALSE(store.IsOpen());
    EXPECT_TRUE(log.Mentions(c.name)) << "the refusal names the file";
    EXPECT_TRUE(log.Mentions(c.why));
    // This is SQLite's text for a row being ready, the message that would be logged if its last
    // status were taken for the reason.
    EXPECT_FALSE(log.Mentions("another row available"));
    store.Close();
    EXPECT_EQ(dir.Read(c.name), c.bytes) << "a refused store is left as it was";
  }
}

// A channel nobody reads, and the packets of a peer not yet accepted, hold
// at most the queue's bound in packets and in bytes; the newest stay.
TEST(OnlineService, ReceiveQueuesAreBounded) {
  ScopedTempDir dir;
  // Declared before the service so that it is destroyed after it.
  online::LoopbackNetwork network;
  online::Service service;
  ASSERT_TRUE(service.Start(dir.path(), &network));
  struct Case {
    const char* name;
    std::size_t packet_bytes;
    std::size_t kept;
  };
  const Case cases[] = {
      {"small packets: the count bounds", 16, online::Service::kMaxQueuedPackets},
      {"full packets: the bytes bound", online::kMaxPacketBytes,
       online::Service::kMaxQueuedBytes / online::kMaxPacketBytes},
  };
  // Must be above both bounds, or nothing would be dropped, and below 65536 to fit the two-byte
  // packet number.
  constexpr int kFlood = 2000;
  online::UserId peer = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // First held for a session not yet accepted, then queued once it is.
    for (int accepted = 0; accepted < 2; ++accepted) {
      // A new peer for each run, so that no session or packet is left from the run before.
      ++peer;
      if (accepted) {
        ASSERT_TRUE(service.AcceptP2PSessionWithUser(peer));
      }
      for (int i = 0; i < kFlood; ++i) {
        std::vector<unsigned char> bytes(c.packet_bytes, 0);
        // Numbers the packet, low byte first: 1999 is stored as 207 and 7, and read back as 207 +
        // 7 * 256.
        bytes[0] = static_cast<unsigned char>(i & 0xFF);
        bytes[1] = static_cast<unsigned char>(i >> 8);
        service.DeliverPacket(peer, 2, std::move(bytes));
      }
      // Accepting late must hand the held packets over to the queue, with the same bound and the
      // same newest packet as in the other order.
      if (!accepted) {
        ASSERT_TRUE(service.AcceptP2PSessionWithUser(peer));
      }
      std::size_t count = 0;
      int size = 0, last = -1;
      std::vector<unsigned char> buffer(online::kMaxPacketBytes);
      online::UserId from = 0;
      while (service.ReadP2PPacket(buffer.data(), online::kMaxPacketBytes, &size, &from, 2)) {
        ++count;
        last = buffer[0] | (buffer[1] << 8);
      }
      EXPECT_EQ(count, c.kept) << "accepted first: " << accepted;
      EXPECT_EQ(last, kFlood - 1) << "the newest packet is kept";
    }
  }
  // Peers never accepted: only the latest few keep their packets.
  constexpr int kPeers = 100;
  // Each peer sends one small packet, so the limit met here is the number of held peers and not a
  // queue's size.
  for (int i = 0; i < kPeers; ++i) service.DeliverPacket(1000 + static_cast<online::UserId>(i), 1, {1, 2, 3});
  for (int i = 0; i < kPeers; ++i) service.AcceptP2PSessionWithUser(1000 + static_cast<online::UserId>(i));
  // The loop below reads with a null buffer of size 0. Such a read still takes the packet off the
  // queue, which is what ends the loop.
  std::vector<online::UserId> kept;
  online::UserId from = 0;
  int size = 0;
  while (service.ReadP2PPacket(nullptr, 0, &size, &from, 1)) kept.push_back(from);
  ASSERT_EQ(kept.size(), online::Service::kMaxHeldPeers);
  // Packets come out oldest first, so the front is the earliest peer that was kept: with a bound
  // of n, that is 1100 - n.
  EXPECT_EQ(kept.front(), 1000u + kPeers - online::Service::kMaxHeldPeers);
  service.Stop();
}
