/*
 * Turns the online service's delayed answers into plain state that callers poll. A request hands
 * its call handle to a CallResult, whose handler later writes the outcome into members or into the
 * caller's lobby record. Leaderboard work needs a found board first; uploads and downloads are
 * then driven by repeating the same call until it reports an end. Achievements are read into a
 * table when the statistics arrive, and are queried and unlocked by index in that table.
 */
#include "net/online_wrapper.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "platform/online/online_service.h"

namespace net {

namespace {
constexpr const char* kTag = "net";
constexpr std::size_t kAchievementNameChars = 31;
}  // namespace

// ---------------------------------------------------------------- holders

CallResult::CallResult(online::Service& service, int id, Handler handler)
    : service_(service), id_(id), handler_(std::move(handler)) {}

// The registered lambda captures this, so a call still pending must be unregistered before the
// object goes.
CallResult::~CallResult() { Cancel(); }

void CallResult::Set(online::CallHandle handle) {
  Cancel();
  if (handle == 0) return;
  handle_ = handle;
  service_.RegisterCallResult(handle, id_, [this, handle](const void* data, bool io_failure) {
    // An answer for a handle that has since been replaced or cancelled is dropped here, should the
    // service still deliver it.
    if (handle_ != handle) return;
    // Cleared before the handler runs, so that the handler may start another call through Set;
    // clearing afterwards would wipe the new handle.
    handle_ = 0;
    handler_(data, io_failure);
  });
}

void CallResult::Cancel() {
  if (handle_ != 0) service_.UnregisterCallResult(handle_);
  handle_ = 0;
}

CallbackListener::CallbackListener(online::Service& service, int id, std::function<void(const void*)> handler)
    : service_(service), token_(service.AddCallback(id, std::move(handler))) {}

CallbackListener::~CallbackListener() { service_.RemoveCallback(token_); }

// ---------------------------------------------------------------- wrapper

OnlineWrapper::OnlineWrapper(online::Service& service)
    : service_(service),
      lobby_list_(service, online::kLobbyMatchListId, [this](const void* d, bool f) { OnLobbyMatchList(d, f); }),
      lobby_enter_(service, online::kLobbyEnterId, [this](const void* d, bool f) { OnLobbyEnter(d, f); }),
      lobby_created_(service, online::kLobbyCreatedId, [this](const void* d, bool f) { OnLobbyCreated(d, f); }),
      session_request_(service, online::kSessionRequestId, [this](const void* d) { OnSessionRequest(d); }),
      find_(service, online::kLeaderboardFindResultId, [this](const void* d, bool f) { OnFind(d, f); }),
      upload_(service, online::kLeaderboardScoreUploadedId, [this](const void* d, bool f) { OnUpload(d, f); }),
      download_(service, online::kLeaderboardScoresDownloadedId, [this](const void* d, bool f) { OnDownload(d, f); }),
      entries_(kDownloadEntries) {}

OnlineWrapper::~OnlineWrapper() = default;

// ---------------------------------------------------------------- lobby holder

void OnlineWrapper::lobby_create(current_lobby* record) {
  // The record is stored, not copied, so it must outlive the wait or be dropped with lobby_detach.
  // Creating and joining share this one pointer, and the latest request decides which record is
  // written.
  lobby_ = record;
  lobby_created_.Set(service_.CreateLobby(online::LobbyType::Public, online::kMaxLobbyMembers));
}

void OnlineWrapper::lobby_join(current_lobby* record, online::LobbyId lobby) {
  lobby_ = record;
  lobby_enter_.Set(service_.JoinLobby(lobby));
}

void OnlineWrapper::lobby_search() {
  // Only the flag is cleared; the ids and count of the former search stay until the answer
  // arrives, so they are to be read only once ready is 1.
  search_.ready = 0;
  lobby_list_.Set(service_.RequestLobbyList());
}

// A failed search ends as a finished one with no lobbies, so a caller waiting for ready doesn't
// wait forever. The reported count is clamped to the size of the ids array before it is filled.
void OnlineWrapper::OnLobbyMatchList(const void* data, bool io_failure) {
  const int reported = io_failure ? 0 : static_cast<const online::LobbyMatchList*>(data)->count;
  const int n = std::clamp(reported, 0, online::kMaxLobbyResults);
  for (int i = 0; i < n; ++i) search_.ids[i] = service_.GetLobbyByIndex(i);
  search_.count = n;
  search_.ready = 1;
}

void OnlineWrapper::OnLobbyCreated(const void* data, bool io_failure) {
  // After lobby_detach there is no record to write, and a late answer ends here.
  if (!lobby_) return;
  const auto& created = *static_cast<const online::LobbyCreated*>(data);
  if (!io_failure && created.result == online::kResultOk) {
    lobby_->result = 0;
    lobby_->lobby_id = created.lobby;
    // This flag and the kept pointer are what OnSessionRequest tests before it accepts peers, so
    // the record stays attached after a success.
    lobby_->in_lobby = 1;
  } else {
    lobby_->result = 1;
  }
}

void OnlineWrapper::OnLobbyEnter(const void* data, bool io_failure) {
  if (!lobby_) return;
  const auto& enter = *static_cast<const online::LobbyEnter*>(data);
  if (io_failure) {
    lobby_->result = 1;
    lobby_ = nullptr;
  } else if (enter.response == online::kLobbyEnterSuccess) {
    lobby_->result = 0;
    lobby_->lobby_id = enter.lobby;
    lobby_->in_lobby = 1;
  } else {
    // The lobby flow words its messages by these numbers; 11 reads as 10.
    lobby_->result = enter.response == 11 ? 10 : enter.response;
    lobby_ = nullptr;
  }
}

void OnlineWrapper::OnSessionRequest(const void* data) {
  // Only members of the lobby we are in may open a session; others are
  // neither accepted nor turned away.
  if (!lobby_ || !lobby_->in_lobby) return;
  const online::UserId remote = static_cast<const online::SessionRequest*>(data)->remote;
  // The members are asked for anew at each request, so a player who has just joined is found and
  // one who has left is not.
  const int members = service_.GetNumLobbyMembers(lobby_->lobby_id);
  for (int i = 0; i < members; ++i)
    if (service_.GetLobbyMemberByIndex(lobby_->lobby_id, i) == remote) {
      service_.AcceptP2PSessionWithUser(remote);
      return;
    }
}

// ---------------------------------------------------------------- leaderboard

void OnlineWrapper::leaderboard_reset() {
  // With the board at 0 and the pending find cancelled, no late answer can bring the old handle
  // back. The last upload's result is kept.
  board_ = 0;
  find_.Cancel();
  upload_.Cancel();
  download_.Cancel();
  download_pending_ = false;
  download_requested_ = false;
  upload_in_flight_ = false;
}

void OnlineWrapper::leaderboard_find() {
  // Repeated calls do nothing while a search runs or once the board is known. After a failed
  // search both tests pass again, so another call retries.
  if (find_.pending() || board_ != 0) return;
  find_.Set(service_.FindLeaderboard(kLeaderboardName));
}

void OnlineWrapper::OnFind(const void* data, bool io_failure) {
  const auto& result = *static_cast<const online::LeaderboardFindResult*>(data);
  if (io_failure || !result.found || result.board == 0) {
    LOG_WARN(kTag, "leaderboard \"%s\" not found", kLeaderboardName);
    return;
  }
  board_ = result.board;
}

// Meant to be called every frame. The first call sends the score and returns false, later ones
// return false while the answer is pending, and the first call after it returns true and rearms,
// so one more call would start a new upload. Score and details count only in the call that starts
// it.
bool OnlineWrapper::leaderboard_upload(int score, const int* details) {
  if (upload_in_flight_) {
    if (upload_.pending()) return false;
    upload_in_flight_ = false;
    return true;
  }
  // After leaderboard_abort an earlier upload may still be pending; a new one waits until that has
  // answered.
  if (board_ == 0 || upload_.pending()) return false;
  const online::CallHandle handle = service_.UploadLeaderboardScore(board_, online::UploadMethod::KeepBest, score,
                                                                    details, online::kLeaderboardDetailCount);
  // A call that did not start completes at once, as failed.
  upload_result_ = handle != 0 ? UploadResult::None : UploadResult::Failed;
  // A zero handle leaves nothing pending, so the next call returns true with the result Failed.
  upload_.Set(handle);
  upload_in_flight_ = true;
  return false;
}

// KeptBest means that the service took the upload but left the stored score as it was, which is
// not a failure.
void OnlineWrapper::OnUpload(const void* data, bool io_failure) {
  const auto& result = *static_cast<const online::LeaderboardScoreUploaded*>(data);
  if (io_failure || !result.success)
    upload_result_ = UploadResult::Failed;
  else
    upload_result_ = result.score_changed ? UploadResult::Stored : UploadResult::KeptBest;
  if (upload_result_ == UploadResult::Failed) LOG_WARN(kTag, "leaderboard upload of %d failed", result.score);
}

int OnlineWrapper::leaderboard_download(int start, int count, ranking_row* rows, int capacity) {
  // The range [start, start + count - 1], computed wide so that no count overflows it.
  const long long last = static_cast<long long>(start) + count - 1;
  // Start 1 and count 10 ask for ranks 1 to 10. Start 2147483647 with count 10 would end beyond an
  // int, so its end is held at 2147483647.
  return Download(online::DownloadKind::Global, start,
                  static_cast<int>(std::clamp<long long>(last, -0x7FFFFFFF, 0x7FFFFFFF)), rows, capacity);
}

int OnlineWrapper::leaderboard_download_around_user(int first, int last, ranking_row* rows, int capacity) {
  return Download(online::DownloadKind::AroundUser, first, last, rows, capacity);
}

// Works in two phases told apart by download_requested_. The first call with a board clears the
// entries, sends the request and returns 0; later calls return 0 until the answer is in, then one
// call copies the rows out and rearms. The range counts only in the call that sends the request,
// while rows and capacity count only in the one that copies.
int OnlineWrapper::Download(online::DownloadKind kind, int first, int last, ranking_row* rows, int capacity) {
  if (!download_requested_) {
    if (board_ != 0) {
      if (!download_.pending() && !download_pending_) {
        download_pending_ = true;
        // Cleared entries have user 0, which marks the end of the list when rows are copied out,
        // so nothing of an earlier download shows through.
        for (Entry& e : entries_) e = Entry{};
        download_.Set(service_.DownloadLeaderboardEntries(board_, kind, first, last));
        // If the call did not start, no answer will reset the flag. The next poll then finds only
        // cleared entries and returns kDownloadEmpty.
        if (!download_.pending()) download_pending_ = false;
      }
      download_requested_ = true;
    }
    return 0;
  }
  if (download_.pending()) return 0;
  int filled = 0;
  for (const Entry& e : entries_) {
    if (e.user == 0 || filled >= capacity || !rows) break;
    ranking_row& row = rows[filled++];
    row.valid = 1;
    row.user_id = e.user;
    row.global_rank = e.global_rank;
    row.score = e.score;
    // The caller's buffer must have room for all kLeaderboardDetailCount ints, since the whole
    // array is copied.
    if (row.details) std::memcpy(row.details, e.details, sizeof e.details);
  }
  download_requested_ = false;
  // 0 already means that the caller should poll again, so a finished download without rows needs a
  // value of its own.
  return filled > 0 ? filled : kDownloadEmpty;
}

// On a failure the entries stay cleared, so the poller sees the same kDownloadEmpty as for an
// empty range.
void OnlineWrapper::OnDownload(const void* data, bool io_failure) {
  const auto& result = *static_cast<const online::LeaderboardScoresDownloaded*>(data);
  if (!io_failure) {
    const int n = std::clamp(result.entry_count, 0, kDownloadEntries);
    for (int i = 0; i < n; ++i) {
      Entry& e = entries_[static_cast<std::size_t>(i)];
      online::LeaderboardEntry got{};
      // Stopping at the first unreadable entry keeps the filled ones contiguous, as the copy in
      // Download stops at the first user of 0.
      if (!service_.GetDownloadedLeaderboardEntry(result.entries, i, &got, e.details, online::kLeaderboardDetailCount))
        break;
      e.user = got.user;
      e.global_rank = got.global_rank;
      e.score = got.score;
    }
  }
  download_pending_ = false;
}

int OnlineWrapper::leaderboard_entry_count() { return board_ != 0 ? service_.GetLeaderboardEntryCount(board_) : 0; }

std::string OnlineWrapper::persona_name(std::uint64_t user) const { return service_.GetPersonaName(user); }

// Ends only the polling: calls already sent are not cancelled and the board stays known, unlike
// after leaderboard_reset.
void OnlineWrapper::leaderboard_abort() {
  download_requested_ = false;
  upload_in_flight_ = false;
}

void OnlineWrapper::stats_init() {
  // The listeners are made once and kept, so calling stats_init again doesn't register them twice.
  if (!stats_received_) {
    stats_received_ = std::make_unique<CallbackListener>(service_, online::kUserStatsReceivedId,
                                                         [this](const void* d) { OnStatsReceived(d); });
    // Nothing waits on a store's answer; the flags were set when unlocking.
    stats_stored_ = std::make_unique<CallbackListener>(service_, online::kUserStatsStoredId, [](const void*) {});
  }
  // A table read before a restart of the service may be stale: the answer builds it afresh.
  stats_reset();
  if (!service_.RequestCurrentStats()) {
    LOG_INFO(kTag, "statistics cannot be requested (signed out)");
    // No answer will come, so the wait is ended here with an empty table.
    stats_settled_ = true;
  }
}

void OnlineWrapper::stats_reset() {
  achievements_.clear();
  stats_settled_ = false;
}

void OnlineWrapper::OnStatsReceived(const void* data) {
  const auto& stats = *static_cast<const online::UserStatsReceived*>(data);
  // The callback carries a game id; statistics of another application must neither settle the wait
  // nor fill the table.
  if (stats.game_id != service_.GetAppId()) return;
  stats_settled_ = true;
  if (stats.result != online::kResultOk) {
    LOG_WARN(kTag, "statistics unavailable");
    return;
  }
  const int count = service_.GetNumAchievements();
  // Sized only when empty, so a further answer refreshes the existing rows in place.
  if (achievements_.empty() && count > 0) achievements_.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count && static_cast<std::size_t>(i) < achievements_.size(); ++i) {
    AchievementRow& row = achievements_[static_cast<std::size_t>(i)];
    const char* name = service_.GetAchievementName(i);
    bool achieved = false;
    // A row that can't be read is skipped, not removed, so that table indices keep matching the
    // service's.
    if (!name || !service_.GetAchievement(name, &achieved)) continue;
    row.name.assign(name, std::min(std::strlen(name), kAchievementNameChars));
    row.achieved = achieved;
  }
}

// An index out of range, or a table not yet loaded, reads as not achieved.
bool OnlineWrapper::is_achieved(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < achievements_.size() &&
         achievements_[static_cast<std::size_t>(index)].achieved;
}

void OnlineWrapper::unlock_achievement(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= achievements_.size()) return;
  AchievementRow& row = achievements_[static_cast<std::size_t>(index)];
  if (row.achieved) return;
  // Marked before the service is told, so a second unlock of the same index sends nothing. Without
  // a table the call has already returned above.
  row.achieved = true;
  service_.SetAchievement(row.name.c_str());
  service_.StoreStats();
}

OnlineWrapper& GameOnlineWrapper() {
  // Made after the service, so it is destroyed before it.
  online::Service& service = GameOnlineService();
  static OnlineWrapper wrapper(service);
  return wrapper;
}

}  // namespace net
