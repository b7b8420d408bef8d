#pragma once
// The online ranking scene's screens: the question whether to post the
// player's ranking points, the upload, and the page of ten leaderboard rows
// the player browses (the list widget with its cursor, rank icons and scroll
// bar). The leaderboard work is the ranking flow's; these screens start it
// and read its results. The ranking scene reaches them through the hooks
// RankingScreenHooks gives.
#include <cstdint>

#include "net/ranking_flow.h"
#include "ui/easy_ui_3d.h"

struct CatSlot;
struct RankingSceneHooks;

namespace net {

class NetSignIn;

class RankingListWidget : public CEasyUIBase3D {
 public:
  enum State : int {
    kIdle = -1,
    kFocus = 0,
    kShowing = 1,
    kBrowse = 2,
    kPageChanged = 3,
    kClosing = 4,
    kClosed = 5,
  };
  enum Scroll : int { kKeep = 0, kUpInList = 1, kUpPastFirst = 2, kDownToNext = 3, kDownPastLast = 4 };
  // The scroll bar's length in UI units.
  static constexpr float kScrollLength = 305.0f;

  void Init() override;
  void Release() override;
  // The list "RANK_LIST", its cursor "RANK_CUR" and ten icons "RANK_ICON"
  // of the cat, and the parts the rows are drawn at.
  void LoadParts(const CatSlot* cat);
  // Rows of the page whose entry is empty show no rank mark.
  void AdjustParts(float t) override;

  void Open(int total, int rows);
  void SetCounts(int total, int rows);
  // Copies the page's rows (those on the page) from `rows`.
  void SetEntries(const RankingRowEntry* rows);
  void SetFocusRank(int rank) { focus_rank_ = rank; }
  // One frame of input: the pad's newly pressed and repeating buttons.
  void Browse(std::uint32_t trigger, std::uint32_t repeat);
  // 0 running, 2 the page changed, else the result once closed.
  int GetResult() const;
  void ResumeBrowse() {
    if (state_ == kPageChanged) state_ = kBrowse;
  }
  int FirstRankOfPage() const { return page_start_ + 1; }
  // Draw side, once a frame: animate the widgets, place the texts, icons,
  // cursor and scroll bar; then draw them.
  void Layout();
  void DrawRows();

  int state() const { return state_; }
  int page_start() const { return page_start_; }
  int cursor_row() const { return cursor_; }
  int rows_on_page() const { return rows_; }
  int total() const { return total_; }
  bool row_shown(int row) const { return row >= 0 && row < kRankingPageRows && shown_[row] != 0; }
  const RankingRowEntry& entry(int row) const { return entries_[row]; }
  bool scroll_bar_shown() const { return scroll_shown_; }

 private:
  int LastPageStart() const { return total_ > 0 ? (total_ - 1) / kRankingPageRows * kRankingPageRows : 0; }
  void HideEmptyRows();
  void BrowseInput(std::uint32_t trigger, std::uint32_t repeat);

  struct TextPlace {
    float x = 0.0f, y = 0.0f;
    float scale_x = 0.0f, scale_y = 0.0f;
  };

  std::uint8_t shown_[kRankingPageRows] = {};
  CEasyUIBase3D cursor_widget_;
  CEasyUIBase3D icons_[kRankingPageRows];
  int part_icon_[kRankingPageRows] = {};
  int part_rank_[kRankingPageRows] = {};
  int part_num_[kRankingPageRows] = {};
  int part_id_[kRankingPageRows] = {};
  int part_point_[kRankingPageRows] = {};
  int part_scroll_ = -1;
  TextPlace num_[kRankingPageRows], id_[kRankingPageRows], point_[kRankingPageRows];
  RankingRowEntry entries_[kRankingPageRows] = {};
  const RankingRowEntry* source_ = nullptr;
  int total_ = 0;
  int rows_ = 0;
  int page_start_ = 0;
  int cursor_ = 0;
  int state_ = kIdle;
  int result_ = 0;
  int focus_rank_ = 1;
  int scroll_ = kKeep;
  bool scroll_shown_ = false;
  bool loaded_ = false;
};

// The page: the downloads the list asks for and the list itself.
class RankingPage {
 public:
  enum State : int { kFirstDownload = 0, kPageDownload = 1, kFocus = 2, kBrowsing = 3, kLeaving = 4, kDone = 5 };

  explicit RankingPage(RankingFlow& flow) : flow_(flow) {}
  void Open();
  void Update(std::uint32_t trigger, std::uint32_t repeat);
  bool IsDone() const { return state_ == kDone; }
  int state() const { return state_; }
  RankingListWidget& list() { return list_; }

 private:
  RankingFlow& flow_;
  RankingListWidget list_;
  int state_ = kDone;
  int first_rank_ = 1;
};

// The scene's flow: the sign-in check, the question, the upload, browsing.
class RankingScreen {
 public:
  enum State : int { kSignIn = 0, kSignInWait = 1, kQuestion = 2, kUploading = 3, kBrowsing = 4, kFinished = 8 };

  RankingScreen(RankingFlow& flow, NetSignIn& sign_in) : flow_(flow), sign_in_(sign_in), page_(flow) {}
  // One frame of the flow (after the ranking flow's own step); the state.
  int Update(std::uint32_t trigger, std::uint32_t repeat);
  void Restart() { state_ = kSignIn; }
  int state() const { return state_; }
  RankingPage& page() { return page_; }

 private:
  RankingFlow& flow_;
  NetSignIn& sign_in_;
  RankingPage page_;
  int state_ = kSignIn;
};

RankingScreen& GameRankingScreen();
// The hooks the ranking scene runs the screens through.
const RankingSceneHooks* RankingScreenHooks();

}  // namespace net
