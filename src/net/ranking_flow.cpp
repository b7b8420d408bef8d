/*
 * Runs the ranking's upload and its viewing as two state machines, each advanced by at most one
 * state per Update. Both open a message window, wait until it is open, repeat BoardStep until the
 * leaderboard operation is done, then close the window and go idle. They share one operation, one
 * done flag and one result, and the result is withheld until both are idle. Init must come first,
 * since it looks up the board on which every operation depends.
 */
#include "net/ranking_flow.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "gamedata/game_record.h"
#include "net/lobby_data.h"
#include "net/net_flow.h"
#include "net/net_play.h"
#include "net/net_signin.h"
#include "net/online_wrapper.h"

namespace net {

namespace {

// Icon kinds of the ranking's waits.
constexpr int kIconSigningIn = 0;
constexpr int kIconWaiting = 2;

// The numbers are not the running order. A first upload goes 1, 2, 9, 11, 10, 13, 14, 15, 3, 4, 16
// and back to 0; once the own entry is known, 11 is left out. A cancel in a waiting state leads to
// 5, then through 6 if the message is still open, and on to 7, 8 and 0.
enum UploadState : int {
  kUploadIdle = 0,
  kUploadShow = 1,
  kUploadWaitOpen = 2,
  kUploadClose = 3,
  kUploadWaitClosed = 4,
  kUploadCancelClose = 5,
  kUploadCancelWaitClosed = 6,
  kUploadCancelShow = 7,
  kUploadCancelWaitShown = 8,
  kUploadOwnKnown = 9,
  kUploadOwnAgain = 10,
  kUploadOwnWait = 11,
  kUploadOwnAgainWait = 12,
  kUploadReady = 13,
  kUploadRequest = 14,
  kUploadWait = 15,
  kUploadEnd = 16,
};

// Opening the list at the player's own position runs 1, 2, 5, 6, 3, 4, 0, and turning to a given
// page runs 1, 2, 7, 8, 3, 4, 0. The fork after 2 is taken from view_next_.
enum ViewState : int {
  kViewIdle = 0,
  kViewShow = 1,
  kViewWaitOpen = 2,
  kViewClose = 3,
  kViewWaitClosed = 4,
  kViewOwnStart = 5,
  kViewOwnWait = 6,
  kViewPageStart = 7,
  kViewPageWait = 8,
};

// The end state of OwnPositionStep, whose states 0 to 3 request the own entry, wait for it,
// request its page and wait for that.
constexpr int kOwnDone = 4;

}  // namespace

RankingFlow::RankingFlow(OnlineWrapper& wrapper, NetFlow& flow, NetIconRequest& icon, std::function<int()> points)
    : wrapper_(wrapper), flow_(flow), icon_(icon), points_(std::move(points)) {}

void RankingFlow::Init() {
  // The reset has to precede the find, which does nothing while a board is already known.
  wrapper_.leaderboard_reset();
  wrapper_.leaderboard_find();
  result_ = kRankingResultNone;
  upload_state_ = kUploadIdle;
  view_state_ = kViewIdle;
  own_state_ = kOwnDone;
  own_rank_ = own_score_ = best_ = total_ = 0;
  page_start_ = 1;
  operation_ = kOwnEntry;
  ready_ = false;
  // No operation is outstanding, so BoardStep returns at once until one is requested.
  done_ = true;
  list_count_ = 0;
  std::memset(rows_, 0, sizeof rows_);
  flow_.OpenNetWindows();
}

void RankingFlow::Release() {
  flow_.CloseNetWindows();
  wrapper_.leaderboard_reset();
}

// The board is forgotten as well, so no leaderboard operation can complete until Init looks it up
// again.
void RankingFlow::Abort() {
  icon_.Hide();
  wrapper_.leaderboard_reset();
}

// ready_ and best_ are kept, so the next upload skips the lookup of the own entry and still knows
// the best score.
void RankingFlow::ResetUpload() {
  result_ = kRankingResultNone;
  upload_state_ = kUploadIdle;
  view_state_ = kViewIdle;
  own_rank_ = 0;
  done_ = true;
}

void RankingFlow::StartUpload() {
  result_ = kRankingResultNone;
  upload_state_ = kUploadShow;
}

void RankingFlow::StartDownload() {
  icon_.Show(kIconWaiting);
  result_ = kRankingResultNone;
  list_count_ = 0;
  view_state_ = kViewShow;
  view_next_ = kViewOwnStart;
}

void RankingFlow::RequestPage(int first_rank) {
  icon_.Show(kIconSigningIn);
  // The page is set up here, before the message opens; BoardStep first acts on it in
  // kViewPageWait.
  RequestPageAt(first_rank);
  view_state_ = kViewShow;
  view_next_ = kViewPageStart;
  result_ = kRankingResultNone;
}

void RankingFlow::Update(std::uint32_t trigger) {
  UploadStep(trigger);
  ViewStep(trigger);
}

bool RankingFlow::IsIdle() const {
  return flow_.IsNetNoticeIdle() && upload_state_ == kUploadIdle && view_state_ == kViewIdle;
}

// result_ may be set early, for instance by a cancel whose windows are still closing; callers see
// it only when everything has ended.
int RankingFlow::Result() const { return IsIdle() ? result_ : kRankingResultNone; }

// ---------------------------------------------------------------- board

void RankingFlow::RequestOwnEntry() {
  operation_ = kOwnEntry;
  done_ = false;
}

void RankingFlow::RequestPageAt(int first_rank) {
  page_start_ = first_rank;
  operation_ = kPage;
  done_ = false;
}

void RankingFlow::RequestUploadOf(int score) {
  own_score_ = score;
  // The upload sends best_, not this score: with a best of 1200, a new score of 900 sends 1200
  // again.
  best_ = std::max(best_, score);
  operation_ = kUpload;
  done_ = false;
}

// Polls the requested operation without blocking and returns true once it has ended, whether or
// not it brought any rows. The request functions clear done_, and further calls after the end just
// return true.
bool RankingFlow::BoardStep() {
  if (done_) return true;
  switch (operation_) {
    case kOwnEntry: {
      ranking_row row;
      // The range 0 to 0 around the user is the user's own entry alone.
      const int got = wrapper_.leaderboard_download_around_user(0, 0, &row, 1);
      if (got == 0) return false;
      if (got == kDownloadEmpty) {
        // A player without an entry still browses the board from its top:
        // the rows shown are bounded by the total.
        own_rank_ = 0;
        total_ = wrapper_.leaderboard_entry_count();
      } else {
        own_rank_ = row.global_rank;
        own_score_ = static_cast<int>(std::clamp<std::int64_t>(row.score, INT32_MIN, INT32_MAX));
        total_ = wrapper_.leaderboard_entry_count();
        // With a total of 0 the board counts as empty, so the rank is dropped and the list opens
        // at its top.
        if (total_ == 0) own_rank_ = 0;
        best_ = std::max(best_, own_score_);
      }
      // Set for a player without an entry too, so an upload doesn't ask for the entry again.
      ready_ = true;
      done_ = true;
      return true;
    }
    case kPage: {
      ranking_row got_rows[kRankingPageRows];
      const int got = wrapper_.leaderboard_download(page_start_, kRankingPageRows, got_rows, kRankingPageRows);
      if (got == 0) return false;
      // An empty answer leaves the count at 0 while rows_ still holds the former page, so rows are
      // valid only below list_count_.
      list_count_ = 0;
      if (got != kDownloadEmpty) {
        for (int i = 0; i < got && i < kRankingPageRows; ++i) {
          RankingRowEntry& row = rows_[i];
          // Names come from other players: cut at a character boundary,
          // never past the record.
          CopyLobbyText(row.name, sizeof row.name, wrapper_.persona_name(got_rows[i].user_id));
          row.rank = got_rows[i].global_rank;
          // The service's score is 64 bits wide; a value outside the int range is held at its
          // nearest end instead of wrapping.
          row.score = static_cast<int>(std::clamp<std::int64_t>(got_rows[i].score, INT32_MIN, INT32_MAX));
          row.unused = 0;
        }
        list_count_ = std::min(got, kRankingPageRows);
      }
      done_ = true;
      return true;
    }
    case kUpload:
      if (!wrapper_.leaderboard_upload(best_, nullptr)) return false;
      done_ = true;
      return true;
    default: done_ = true; return true;
  }
}

// ---------------------------------------------------------------- upload

bool RankingFlow::UploadCancelled(std::uint32_t trigger) {
  if (!(trigger & kButtonCancel)) return false;
  result_ = kRankingResultCancelled;
  upload_state_ = kUploadCancelClose;
  icon_.Hide();
  wrapper_.leaderboard_abort();
  return true;
}

void RankingFlow::UploadStep(std::uint32_t trigger) {
  switch (upload_state_) {
    case kUploadShow:
      icon_.Show(kIconWaiting);
      flow_.ShowNetMessageFixed(kRankingTextUploading);
      upload_state_ = kUploadWaitOpen;
      break;
    case kUploadWaitOpen:
      if (flow_.IsNetMessageOpen()) upload_state_ = kUploadOwnKnown;
      break;
    case kUploadOwnKnown:
      if (ready_) {
        upload_state_ = kUploadOwnAgain;
      } else {
        RequestOwnEntry();
        upload_state_ = kUploadOwnWait;
      }
      break;
    case kUploadOwnWait:
      if (UploadCancelled(trigger)) break;
      if (BoardStep()) upload_state_ = kUploadOwnAgain;
      break;
    case kUploadOwnAgain:
      if (ready_) {
        upload_state_ = kUploadReady;
      } else {
        RequestOwnEntry();
        upload_state_ = kUploadOwnAgainWait;
      }
      break;
    case kUploadOwnAgainWait:
      if (UploadCancelled(trigger)) break;
      if (BoardStep()) upload_state_ = kUploadReady;
      break;
    case kUploadReady: upload_state_ = kUploadRequest; break;
    case kUploadRequest:
      // Without a points function the score is 0, and best_ decides what is sent.
      RequestUploadOf(points_ ? points_() : 0);
      upload_state_ = kUploadWait;
      break;
    case kUploadWait:
      if (UploadCancelled(trigger)) break;
      if (BoardStep()) upload_state_ = kUploadClose;
      break;
    case kUploadClose:
      flow_.CloseNetMessage();
      upload_state_ = kUploadWaitClosed;
      break;
    case kUploadWaitClosed:
      if (flow_.IsNetMessageClosed()) upload_state_ = kUploadEnd;
      break;
    case kUploadEnd:
      // A failed upload must not read as posted.
      result_ = wrapper_.leaderboard_upload_result() == UploadResult::Failed ? kRankingResultFailed
                                                                             : kRankingResultSuccess;
      upload_state_ = kUploadIdle;
      break;
    case kUploadCancelClose:
      // The message may already be closed, in which case the cancel notice can be shown at once;
      // otherwise the notice waits for the closing to finish.
      if (flow_.IsNetMessageClosed()) {
        upload_state_ = kUploadCancelShow;
      } else {
        flow_.CloseNetMessage();
        upload_state_ = kUploadCancelWaitClosed;
      }
      break;
    case kUploadCancelWaitClosed:
      if (flow_.IsNetMessageClosed()) upload_state_ = kUploadCancelShow;
      break;
    case kUploadCancelShow:
      flow_.ShowNetMessage(kRankingTextCancelled);
      upload_state_ = kUploadCancelWaitShown;
      break;
    case kUploadCancelWaitShown:
      // The flow stays busy until the cancel notice has closed, so Result gives nothing before
      // then.
      if (flow_.IsNetMessageClosed()) {
        result_ = kRankingResultCancelled;
        upload_state_ = kUploadIdle;
      }
      break;
    default: break;
  }
}

// ---------------------------------------------------------------- view

bool RankingFlow::OwnPositionStep(std::uint32_t trigger) {
  if (own_state_ == kOwnDone) return true;
  // An error the event window shows ends the wait.
  if (!flow_.IsNetNoticeIdle()) {
    own_state_ = kOwnDone;
    result_ = kRankingResultFailed;
    return true;
  }
  // Cancel counts only up to state 2; once the page is requested, the step runs to its end.
  if (own_state_ <= 2 && (trigger & kButtonCancel)) {
    result_ = kRankingResultCancelled;
    wrapper_.leaderboard_abort();
    // Drops the outstanding operation, so that a later BoardStep doesn't take it up again.
    done_ = true;
    own_state_ = kOwnDone;
    return true;
  }
  switch (own_state_) {
    case 0:
      RequestOwnEntry();
      own_state_ = 1;
      break;
    case 1:
      if (BoardStep()) own_state_ = 2;
      break;
    case 2:
      // Rounds the rank down to the first rank of its page. If a page had 10 rows, rank 37 would
      // give 36 / 10 * 10 + 1 = 31. A rank of 0, a player without an entry, starts at 1.
      RequestPageAt(own_rank_ > 0 ? (own_rank_ - 1) / kRankingPageRows * kRankingPageRows + 1 : 1);
      own_state_ = 3;
      break;
    case 3:
      if (BoardStep()) {
        result_ = kRankingResultSuccess;
        own_state_ = kOwnDone;
      }
      break;
    default: break;
  }
  return own_state_ == kOwnDone;
}

void RankingFlow::ViewStep(std::uint32_t trigger) {
  switch (view_state_) {
    case kViewShow:
      flow_.ShowNetMessageFixed(kRankingTextDownloading);
      view_state_ = kViewWaitOpen;
      break;
    case kViewWaitOpen:
      if (flow_.IsNetMessageOpen()) view_state_ = view_next_;
      break;
    case kViewOwnStart:
      own_state_ = 0;
      view_state_ = kViewOwnWait;
      break;
    case kViewOwnWait:
      // A cancel, an error and a success all end the step with true, so the message is closed in
      // each case; result_ tells them apart.
      if (OwnPositionStep(trigger)) view_state_ = kViewClose;
      break;
    // Nothing is requested here, as RequestPage has already done it.
    case kViewPageStart: view_state_ = kViewPageWait; break;
    case kViewPageWait:
      if (trigger & kButtonCancel) {
        result_ = kRankingResultCancelled;
        wrapper_.leaderboard_abort();
        done_ = true;
        view_state_ = kViewClose;
      } else if (BoardStep()) {
        result_ = kRankingResultSuccess;
        view_state_ = kViewClose;
      }
      break;
    case kViewClose:
      flow_.CloseNetMessage();
      view_state_ = kViewWaitClosed;
      break;
    case kViewWaitClosed:
      if (flow_.IsNetMessageClosed()) view_state_ = kViewIdle;
      break;
    default: break;
  }
}

RankingFlow& GameRankingFlow() {
  // Built on the first call, after the wrapper it refers to, so it is also destroyed before that
  // wrapper.
  static RankingFlow flow(GameOnlineWrapper(), GameNetFlow(), GameNetIcon(), [] { return GetMultiPoints(); });
  return flow;
}

}  // namespace net
