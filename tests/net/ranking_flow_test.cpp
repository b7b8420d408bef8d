// The online ranking's leaderboard machines against the loopback service,
// with other players' entries put straight into the user's board: the page
// that holds the own rank, the keep-best upload, cancel and failure.
#include "net/ranking_flow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gamedata/text_tables.h"
#include "lib/gamedata_tables.h"
#include "net/lobby_wrapper.h"
#include "net/net_flow.h"
#include "net/net_members.h"
#include "net/net_signin.h"
#include "net/online_wrapper.h"
#include "platform/online/loopback_network.h"
#include "platform/online/online_registration.h"
#include "platform/online/online_service.h"
#include "support/temp_dir.h"

namespace {

// Steps the ranking's download, upload and page machines over an in-process service and checks
// results, rows, stored scores and the messages shown. Each case builds its own Rig, which seeds
// the board before the machines exist, then starts one operation and lets Finish or RunUntil step
// frames. A frame hands the pending button press to the machines, records newly shown text and
// clears the press. Tests that need a certain moment first run until a numbered machine state is
// reached, so those numbers must follow the machines in RankingFlow.
constexpr std::uint32_t kCancel = 0x200;
constexpr std::uint32_t kConfirm = 0x400;
// Must equal the user_id that Rig writes to config.ini; otherwise the seeded own score would
// belong to another player.
constexpr online::UserId kOwnId = 0x00A1000000000001ull;

// "NETWORKALL" occurrence n reads "msg<n>", so the windows tell which text
// they show.
class NetTexts {
 public:
  NetTexts() {
    std::vector<TextSource> texts;
    for (int i = 0; i < 10; ++i) texts.push_back({"NETWORKALL", "msg" + std::to_string(i)});
    block_ = BuildTextTable(texts);
    InitTextTables();
    EXPECT_TRUE(InstallTextTable(kTextSystem, block_.data(), static_cast<int>(block_.size())));
  }
  ~NetTexts() { ClearTextTables(); }

 private:
  std::vector<std::uint8_t> block_;
};

// A closed window reads as empty text, which Frame takes as nothing to record.
std::u16string Shown(const net::CNetMessageWindow& w) { return w.IsOpen() ? std::u16string(w.text()) : u""; }

// The game's side of the ranking on one loopback user, stepped as the net
// hooks and the ranking scene step it.
class Rig {
 public:
  // own_score below 0 leaves the player off the board, while 0 is a real entry. Seeding needs the
  // store, so it comes after Start; the net objects follow in dependency order, since each takes
  // references to those built before it.
  explicit Rig(int others, int own_score = -1) : network_(1) {
    const std::string folder = dir_.path() + "/user";
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Start gets the folder.
    std::ofstream(folder + "/config.ini") << "[online]\nuser_id=00a1000000000001\npersona_name=me\n";
    EXPECT_TRUE(service_.Start(folder, &network_));
    store_path_ = folder + "/savedata/online_stats.db";
    // Others score 1000, 990, ... from rank 1 down.
    for (int i = 0; i < others; ++i)
      Put(0x00C1000000000001ull + static_cast<online::UserId>(i), "player" + std::to_string(i + 1), 1000 - 10 * i);
    if (own_score >= 0) Put(kOwnId, "me", own_score);
    holder_ = std::make_unique<net::OnlineWrapper>(service_);
    lobby_ = std::make_unique<net::LobbyWrapper>(service_, *holder_);
    table_ = std::make_unique<net::NetMemberTable>(*lobby_);
    sign_in_ = std::make_unique<net::NetSignIn>(service_, *lobby_, &icon_);
    flow_ = std::make_unique<net::NetFlow>(*lobby_, *table_, *sign_in_, icon_);
    // The callback reads points when it is called, so a test can still set the field after the Rig
    // is built.
    ranking_ = std::make_unique<net::RankingFlow>(*holder_, *flow_, icon_, [this] { return points; });
    ranking_->Init();
  }
  ~Rig() {
    // Users go before what they refer to, the reverse of construction. holder_ follows with the
    // members, still ahead of service_.
    ranking_.reset();
    flow_.reset();
    sign_in_.reset();
    table_.reset();
    lobby_.reset();
  }

  // ForceUpdate writes the score even if a better one is stored. A failed assertion returns only
  // from Put, so the calling constructor carries on.
  void Put(online::UserId user, const std::string& name, int score) {
    int details[online::kLeaderboardDetailCount] = {}, rank_new = 0, rank_previous = 0;
    online::StatsStore& store = service_.store();
    const auto board = store.FindOrCreateBoard(online::kRegisteredBoardName);
    ASSERT_NE(
        store.Upload(board, user, name, score, details, online::UploadMethod::ForceUpdate, &rank_new, &rank_previous),
        online::UploadOutcome::Failed);
  }
  // Finds the own rank, then reads just that one row. No entry, a failed read and an empty result
  // all give -1, which no seeded score can be.
  int StoredScore() {
    std::vector<online::StoredEntry> rows;
    online::StatsStore& store = service_.store();
    const auto board = store.FindOrCreateBoard(online::kRegisteredBoardName);
    const int rank = store.RankOf(board, kOwnId);
    if (rank == 0 || !store.ReadRange(board, rank, rank, 1, &rows) || rows.empty()) return -1;
    return rows[0].score;
  }

  // Network and callbacks run first, so the machines see this frame's answers. All three steps get
  // the same trigger, which is then cleared: a press lasts one frame. Text is recorded only when
  // it differs from the last entry, so a message shown for many frames is listed once.
  void Frame() {
    network_.Step();
    service_.RunCallbacks();
    flow_->Step(trigger);
    ranking_->Update(trigger);
    flow_->PostStep(trigger, 1.0f);
    const std::u16string text = Shown(flow_->message_window());
    if (!text.empty() && (messages.empty() || messages.back() != text)) messages.push_back(text);
    trigger = 0;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // The condition is tested before each frame and once more after the last, so one that already
  // holds costs no frame and one met by the final frame still counts.
  bool RunUntil(const std::function<bool()>& done, int limit = 300) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  // Runs until the machines are idle, closing a message that waits for a
  // button; the result.
  int Finish() {
    EXPECT_TRUE(RunUntil([&] {
      // The predicate runs just before Frame, so the press set here reaches the very next step.
      if (flow_->IsNetMessageOpen() && ranking_->upload_state() == 8) trigger = kConfirm;
      return ranking_->IsIdle();
    }));
    return ranking_->Result();
  }

  net::RankingFlow& ranking() { return *ranking_; }
  net::NetFlow& flow() { return *flow_; }
  const std::string& store_path() const { return store_path_; }

  int points = 0;
  std::uint32_t trigger = 0;
  std::vector<std::u16string> messages;

 private:
  NetTexts texts_;
  // Declared ahead of network_ and service_, so the folder outlives the service that keeps its
  // store there.
  ScopedTempDir dir_;
  online::LoopbackNetwork network_;
  online::Service service_;
  std::string store_path_;
  net::NetIconRequest icon_;
  std::unique_ptr<net::OnlineWrapper> holder_;
  std::unique_ptr<net::LobbyWrapper> lobby_;
  std::unique_ptr<net::NetMemberTable> table_;
  std::unique_ptr<net::NetSignIn> sign_in_;
  std::unique_ptr<net::NetFlow> flow_;
  std::unique_ptr<net::RankingFlow> ranking_;
};

// Pages hold ten rows and start at ranks 1, 11, 21. With 26 others the lowest score is 750, so an
// own score of 5 ranks 27: its page starts at 21 and has 7 rows.
TEST(RankingFlow, DownloadOpensThePageThatHoldsTheOwnRank) {
  const struct Case {
    const char* what;
    int others, own_score;
    int own_rank, first_rank, rows, total;
  } cases[] = {
      {"own rank 27 of 27", 26, 5, 27, 21, 7, 27},         {"no entry: page 1, rank 1", 25, -1, 1, 1, 10, 25},
      {"the best score", 25, 5000, 1, 1, 10, 26},          {"rank 10 ends the first page", 9, 0, 10, 1, 10, 10},
      {"rank 11 starts the second", 10, 0, 11, 11, 1, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(c.others, c.own_score);
    rig.ranking().StartDownload();
    EXPECT_EQ(rig.Finish(), net::kRankingResultSuccess);
    EXPECT_EQ(rig.ranking().OwnRank(), c.own_rank);
    EXPECT_EQ(rig.ranking().Total(), c.total);
    ASSERT_EQ(rig.ranking().RowCount(), c.rows);
    const net::RankingRowEntry* rows = rig.ranking().Rows();
    for (int i = 0; i < c.rows; ++i) EXPECT_EQ(rows[i].rank, c.first_rank + i) << i;
    // Others' names come from the board; the own row carries the own name.
    const int own_row = c.own_rank - c.first_rank;
    // For rank 27 on the page from 21, the own row is index 6. Without an entry there is no own
    // row to check.
    if (c.own_score >= 0) {
      EXPECT_STREQ(rows[own_row].name, "me");
    }
    // Row 0 is compared only when the own rank is on the first page but not at its top; in this
    // table that is the rank 10 case.
    if (c.first_rank == 1 && c.own_rank != 1) {
      EXPECT_STREQ(rows[0].name, "player1");
    }
    EXPECT_EQ(rig.messages, std::vector<std::u16string>{u"msg2"});
  }
}

// Both the machine's best_score and the board itself must hold the higher value: 700 stored
// against 300 points stays 700, and with no entry the 450 points are posted.
TEST(RankingFlow, UploadPostsTheBestKnownScore) {
  const struct Case {
    const char* what;
    int stored, points, expected;
  } cases[] = {
      {"below the stored best", 700, 300, 700},
      {"above it", 300, 700, 700},
      {"first score", -1, 450, 450},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(25, c.stored);
    rig.points = c.points;
    rig.ranking().ResetUpload();
    rig.ranking().StartUpload();
    EXPECT_EQ(rig.Finish(), net::kRankingResultSuccess);
    EXPECT_EQ(rig.ranking().best_score(), c.expected);
    EXPECT_EQ(rig.StoredScore(), c.expected);
    EXPECT_EQ(rig.messages, std::vector<std::u16string>{u"msg3"});
    EXPECT_FALSE(rig.flow().IsNetMessageOpen());
  }
}

TEST(RankingFlow, CancelDuringTheUploadShowsTheCancelMessageThenReadsCancelled) {
  // Cancel in each wait of the upload: the own entry, or the upload itself.
  for (const int wait_state : {11, 15}) {
    SCOPED_TRACE(wait_state);
    Rig rig(25);
    rig.points = 900;
    rig.ranking().StartUpload();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.ranking().upload_state() == wait_state; }));
    rig.trigger = kCancel;
    rig.Frame();
    // The progress message closes, then the cancel message waits for a button.
    ASSERT_TRUE(rig.RunUntil([&] { return Shown(rig.flow().message_window()) == u"msg4"; }));
    EXPECT_EQ(rig.ranking().Result(), net::kRankingResultNone) << "no result while the message shows";
    rig.Frames(5);
    EXPECT_TRUE(rig.flow().IsNetMessageOpen()) << "the cancel message waits for a button";
    EXPECT_EQ(rig.Finish(), net::kRankingResultCancelled);
    EXPECT_EQ(rig.messages, (std::vector<std::u16string>{u"msg3", u"msg4"}));
    // Checked only for the earlier wait: by state 15 the upload has been started, so the board's
    // content is left open.
    if (wait_state == 11) {
      EXPECT_EQ(rig.StoredScore(), -1) << "nothing was posted";
    }
  }
}

TEST(RankingFlow, AFailedUploadReadsFailedAndBrowsingStillRuns) {
  Rig rig(25);
  rig.points = 900;
  rig.ranking().StartUpload();
  // Stops with the upload still ahead, so the own entry has already been read from an intact
  // store.
  ASSERT_TRUE(rig.RunUntil([&] { return rig.ranking().upload_state() == 14; }));
  // The store is damaged just before the upload reaches it.
  const std::string garbage(static_cast<std::size_t>(std::filesystem::file_size(rig.store_path())), '\x33');
  std::ofstream(rig.store_path(), std::ios::binary | std::ios::trunc) << garbage;
  EXPECT_EQ(rig.Finish(), net::kRankingResultFailed);
  rig.ranking().StartDownload();
  // The store stays damaged, so this asks only that the download ends with some result and leaves
  // the machines idle.
  EXPECT_NE(rig.Finish(), net::kRankingResultNone);
  EXPECT_TRUE(rig.ranking().IsIdle());
}

// The own score of 5 makes 26 entries, so the page from 21 holds 6 rows. Pages are requested out
// of order, ending with a step back to the first.
TEST(RankingFlow, PagesAndTheirCancel) {
  Rig rig(25, 5);
  rig.ranking().StartDownload();
  ASSERT_EQ(rig.Finish(), net::kRankingResultSuccess);
  const struct Case {
    int first;
    int first_rank, rows;
  } cases[] = {{11, 11, 10}, {21, 21, 6}, {1, 1, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    rig.ranking().RequestPage(c.first);
    EXPECT_EQ(rig.Finish(), net::kRankingResultSuccess);
    ASSERT_EQ(rig.ranking().RowCount(), c.rows);
    EXPECT_EQ(rig.ranking().Rows()[0].rank, c.first_rank);
  }
  rig.ranking().RequestPage(11);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.ranking().view_state() == 8; }));
  // RunUntil returns without stepping past state 8, so the first frame inside Finish delivers the
  // cancel while the page request is still in that state.
  rig.trigger = kCancel;
  EXPECT_EQ(rig.Finish(), net::kRankingResultCancelled);
}

}  // namespace
