#pragma once
// The online ranking's side of the leaderboard: one board record and three
// small machines stepped once a frame by the ranking scene: the upload of the
// player's ranking points (keep-best), the download of the player's own entry
// followed by the page of ten that holds it, and the download of any other
// page. Each shows its progress in the net message window and lets the
// player cancel the waits; the screens poll IsIdle and Result.
#include <cstdint>
#include <functional>

namespace net {

class OnlineWrapper;
class NetFlow;
struct NetIconRequest;

constexpr int kRankingNameBytes = 80;
constexpr int kRankingPageRows = 10;

// One row of the page shown.
struct RankingRowEntry {
  char name[kRankingNameBytes];  // UTF-8, terminated
  std::int32_t rank;             // global rank, 1 the best
  std::int32_t score;
  std::int32_t unused;
};
static_assert(sizeof(RankingRowEntry) == 92, "a ranking row");

enum RankingResult : int {
  kRankingResultNone = 0,
  kRankingResultCancelled = 1,
  kRankingResultFailed = 3,
  kRankingResultSuccess = 5,
};

// "NETWORKALL" texts of the ranking.
enum RankingText : int {
  kRankingTextDownloading = 2,
  kRankingTextUploading = 3,
  kRankingTextCancelled = 4,
};

class RankingFlow {
 public:
  // `points` gives the score to post (the save data's ranking points).
  RankingFlow(OnlineWrapper& wrapper, NetFlow& flow, NetIconRequest& icon, std::function<int()> points);

  // Scene entry: the board looked up afresh, every machine idle, the net
  // windows opened. Release closes them; Abort leaves the windows alone.
  void Init();
  void Release();
  void Abort();

  void ResetUpload();
  void StartUpload();
  void StartDownload();
  void RequestPage(int first_rank);
  // One upload step, then one view step; `trigger` is the pad's newly
  // pressed buttons (cancel 0x200 ends a wait).
  void Update(std::uint32_t trigger);

  bool IsIdle() const;
  // 0 while a window is busy or a machine runs, else the last outcome.
  int Result() const;
  // The player's own rank, 1 when the player has none.
  int OwnRank() const { return own_rank_ != 0 ? own_rank_ : 1; }
  int Total() const { return total_; }
  int RowCount() const { return list_count_; }
  const RankingRowEntry* Rows() const { return rows_; }

  int upload_state() const { return upload_state_; }
  int view_state() const { return view_state_; }
  int best_score() const { return best_; }

 private:
  enum Operation : int { kOwnEntry = 0, kPage = 1, kUpload = 2 };

  void RequestOwnEntry();
  void RequestPageAt(int first_rank);
  void RequestUploadOf(int score);
  // True once the requested operation is done.
  bool BoardStep();
  bool UploadCancelled(std::uint32_t trigger);
  void UploadStep(std::uint32_t trigger);
  void ViewStep(std::uint32_t trigger);
  // The own entry, then the page that holds it; true once ended.
  bool OwnPositionStep(std::uint32_t trigger);

  OnlineWrapper& wrapper_;
  NetFlow& flow_;
  NetIconRequest& icon_;
  std::function<int()> points_;

  // The board.
  int own_rank_ = 0;
  int own_score_ = 0;
  int best_ = 0;
  int total_ = 0;
  int page_start_ = 1;
  int operation_ = kOwnEntry;
  bool ready_ = false;
  bool done_ = true;
  int list_count_ = 0;
  RankingRowEntry rows_[kRankingPageRows] = {};

  int result_ = kRankingResultNone;
  int upload_state_ = 0;
  int view_state_ = 0;
  int view_next_ = 0;
  int own_state_ = 0;
};

// The game's ranking over the game's wrapper and net flow.
RankingFlow& GameRankingFlow();

}  // namespace net
