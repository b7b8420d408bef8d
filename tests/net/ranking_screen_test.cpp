// The ranking list's browsing over a board of scripted rows, without its
// layouts (their motions count as ended): focus on the own rank, the cursor
// and page moves with their wrap-around, the rows shown and the scroll bar.
#include "net/ranking_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kUp = 0x4, kRight = 0x8, kDown = 0x10, kLeft = 0x20, kBack = 0x200;

// The page owner's part: a board of `total` rows, the page the list asks
// for handed over at once.
class Board {
 public:
  explicit Board(int total) : total_(total) {
    list.Init();
    Load(0);
  }
  ~Board() { list.Release(); }

  void Open(int focus_rank) {
    list.Open(total_, rows_);
    list.SetEntries(page_);
    list.SetFocusRank(focus_rank);
    Step(0, 0);
  }
  // One frame of input (repeat and trigger alike), then the page owner.
  void Step(std::uint32_t trigger, std::uint32_t repeat) {
    list.Browse(trigger, repeat);
    if (list.GetResult() == 2) {
      Load(list.FirstRankOfPage() - 1);
      list.SetCounts(total_, rows_);
      list.SetEntries(page_);
      list.ResumeBrowse();
    }
  }
  void Press(std::uint32_t key) {
    const bool repeats = key == kUp || key == kDown;
    Step(repeats ? 0 : key, repeats ? key : 0);
  }
  int FirstRankShown() const { return list.row_shown(0) ? list.entry(0).rank : 0; }

  net::RankingListWidget list;

 private:
  void Load(int start) {
    rows_ = std::clamp(total_ - start, 0, net::kRankingPageRows);
    for (int i = 0; i < net::kRankingPageRows; ++i) {
      page_[i] = net::RankingRowEntry{};
      if (i >= rows_) continue;
      page_[i].rank = start + i + 1;
      page_[i].score = 1000 - page_[i].rank;
      std::snprintf(page_[i].name, sizeof page_[i].name, "p%d", page_[i].rank);
    }
  }

  int total_;
  int rows_ = 0;
  net::RankingRowEntry page_[net::kRankingPageRows];
};

TEST(RankingList, FocusOpensTheOwnRanksPageOnItsRow) {
  const struct Case {
    int total, focus;
    int page_start, cursor;
  } cases[] = {
      {27, 27, 20, 6},                                   // the page from 21
      {25, 1, 0, 0},                                     // no own entry reads rank 1
      {25, 10, 0, 9},  {25, 11, 10, 0}, {25, 40, 0, 0},  // outside the board: the first page
      {0, 1, 0, 0},                                      // an empty board
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.total << " entries, rank " << c.focus);
    Board board(c.total);
    board.Open(c.focus);
    EXPECT_EQ(board.list.state(), net::RankingListWidget::kBrowse);
    EXPECT_EQ(board.list.page_start(), c.page_start);
    EXPECT_EQ(board.list.cursor_row(), c.cursor);
    if (c.total > 0) {
      EXPECT_EQ(board.FirstRankShown(), c.page_start + 1);
    }
  }
}

TEST(RankingList, CursorAndPageMovesWrapAndKeepTheRow) {
  struct Move {
    std::uint32_t key;
    int page_start, cursor;
  };
  const struct Case {
    const char* what;
    int total, focus;
    std::vector<Move> moves;
  } cases[] = {
      {"up from the first row wraps to the last page's last row, down from there to the first page",
       25,
       1,
       {{kUp, 20, 4}, {kDown, 0, 0}}},
      {"down past a page's last row opens the next on row 0, up goes back to its last row",
       25,
       10,
       {{kDown, 10, 0}, {kUp, 0, 9}, {kUp, 0, 8}}},
      {"left and right keep the row, clamped to the rows of the page",
       25,
       8,
       {{kRight, 10, 7}, {kRight, 20, 4}, {kRight, 0, 4}, {kLeft, 20, 4}, {kLeft, 10, 4}}},
      {"one page only: moves stay on it", 7, 3, {{kDown, 0, 3}, {kRight, 0, 3}, {kUp, 0, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(c.total);
    board.Open(c.focus);
    for (std::size_t i = 0; i < c.moves.size(); ++i) {
      const Move& m = c.moves[i];
      board.Press(m.key);
      EXPECT_EQ(board.list.page_start(), m.page_start) << "move " << i;
      EXPECT_EQ(board.list.cursor_row(), m.cursor) << "move " << i;
      EXPECT_EQ(board.FirstRankShown(), m.page_start + 1) << "move " << i;
      EXPECT_EQ(board.list.state(), net::RankingListWidget::kBrowse);
    }
  }
}

TEST(RankingList, RowsBeyondThePageAndTheScrollBar) {
  const struct Case {
    int total;
    bool scroll;
  } cases[] = {{10, false}, {11, true}, {25, true}, {3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    Board board(c.total);
    board.Open(1);
    EXPECT_EQ(board.list.scroll_bar_shown(), c.scroll);
    const int rows = std::min(c.total, 10);
    EXPECT_EQ(board.list.rows_on_page(), rows);
    for (int r = 0; r < net::kRankingPageRows; ++r) EXPECT_EQ(board.list.row_shown(r), r < rows) << r;
  }
  // The last page of 25: five rows, the rest carry nothing over.
  Board board(25);
  board.Open(25);
  EXPECT_EQ(board.list.rows_on_page(), 5);
  EXPECT_FALSE(board.list.row_shown(5));
  EXPECT_EQ(board.list.entry(5).rank, 0);
}

TEST(RankingList, BackClosesTheListWithResultOne) {
  Board board(25);
  board.Open(3);
  board.Press(kBack);
  EXPECT_EQ(board.list.state(), net::RankingListWidget::kClosing);
  EXPECT_EQ(board.list.GetResult(), 0);
  board.Step(0, 0);
  EXPECT_EQ(board.list.GetResult(), 1);
  EXPECT_EQ(board.list.state(), net::RankingListWidget::kClosed);
  EXPECT_FALSE(board.list.scroll_bar_shown());
}

}  // namespace
