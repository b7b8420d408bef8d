#pragma once
// The game's side of the online service: the call-result and callback holders,
// the one leaderboard and the achievement table. One OnlineWrapper is the
// state of one user's service (tests hold several; the game one, through
// GameOnlineWrapper). Everything is request and poll: calls return at once,
// results arrive while the service pumps (online::Service::RunCallbacks), and
// the caller polls again on a later frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/online/online_types.h"

namespace online {
class Service;
}

namespace net {

// One pending call: setting a new handle forgets a still pending earlier one,
// so only the latest call's result reaches the handler; a zero handle (a call
// that did not start) registers nothing. The pending handle is forgotten just
// before the handler runs.
class CallResult {
 public:
  using Handler = std::function<void(const void* data, bool io_failure)>;
  CallResult(online::Service& service, int id, Handler handler);
  ~CallResult();
  CallResult(const CallResult&) = delete;
  CallResult& operator=(const CallResult&) = delete;

  void Set(online::CallHandle handle);
  void Cancel();
  bool pending() const { return handle_ != 0; }

 private:
  online::Service& service_;
  int id_;
  Handler handler_;
  online::CallHandle handle_ = 0;
};

// A callback listener, registered for its whole life.
class CallbackListener {
 public:
  CallbackListener(online::Service& service, int id, std::function<void(const void* data)> handler);
  ~CallbackListener();
  CallbackListener(const CallbackListener&) = delete;
  CallbackListener& operator=(const CallbackListener&) = delete;

 private:
  online::Service& service_;
  int token_;
};

// One row of a download for the ranking screens.
struct ranking_row {
  int valid = 0;
  std::uint64_t user_id = 0;
  int global_rank = 0;
  std::int64_t score = 0;
  int* details = nullptr;  // when set, receives the entry's 40 detail ints
};

// The lobby being created or joined, as the lobby flow polls it.
struct current_lobby {
  int result = -1;  // -1 waiting; 0 in the lobby; 1 failed; else the refusal (a LobbyEnterResponse)
  online::LobbyId lobby_id = 0;
  int in_lobby = 0;
};

// The last lobby search.
struct lobby_search_result {
  online::LobbyId ids[online::kMaxLobbyResults] = {};
  int count = 0;
  int ready = 0;
};

// What became of the last upload, kept so that a failed upload never reads as success.
enum class UploadResult { None, Stored, KeptBest, Failed };

constexpr const char* kLeaderboardName = "daved_Orivave";
constexpr int kDownloadEntries = 100;
constexpr int kDownloadEmpty = -100;

class OnlineWrapper {
 public:
  explicit OnlineWrapper(online::Service& service);
  ~OnlineWrapper();
  OnlineWrapper(const OnlineWrapper&) = delete;
  OnlineWrapper& operator=(const OnlineWrapper&) = delete;

  // Leaderboard. The board is looked up again each time the ranking opens.
  void leaderboard_reset();
  void leaderboard_find();
  bool has_leaderboard() const { return board_ != 0; }
  // True once the started upload has completed (see leaderboard_upload_result);
  // false while starting or waiting, and without a board.
  bool leaderboard_upload(int score, const int* details);
  UploadResult leaderboard_upload_result() const { return upload_result_; }
  // Rows filled (at most `capacity`); kDownloadEmpty when the range held no
  // entry; 0 while the download is pending or cannot start (no board).
  int leaderboard_download(int start, int count, ranking_row* rows, int capacity);
  // As above, the range [first, last] relative to the user's own rank.
  int leaderboard_download_around_user(int first, int last, ranking_row* rows, int capacity);
  int leaderboard_entry_count();
  void leaderboard_abort();
  // UTF-8 name of a user the board knows ("" when unknown).
  std::string persona_name(std::uint64_t user) const;

  // Lobbies: the holder points to the record of the lobby being created or
  // joined until the answer arrives (a refused join forgets it). Filters are
  // added on the service before a search.
  void lobby_create(current_lobby* record);
  void lobby_join(current_lobby* record, online::LobbyId lobby);
  void lobby_search();
  // Forgets the record: a later answer reaches nothing.
  void lobby_detach() { lobby_ = nullptr; }
  const lobby_search_result& search_result() const { return search_; }

  // Statistics and achievements. stats_init drops the table and asks for the
  // stored state again; the request is settled once it cannot be made (signed
  // out) or this application's statistics have answered, with a table or
  // without one (the store is unavailable).
  void stats_init();
  // Forgets the table (the service stops); stats_init asks again.
  void stats_reset();
  bool stats_settled() const { return stats_settled_; }
  bool has_achievement_table() const { return !achievements_.empty(); }
  bool is_achieved(int index) const;
  void unlock_achievement(int index);

 private:
  struct Entry {
    std::uint64_t user = 0;
    int global_rank = 0;
    int score = 0;
    int details[online::kLeaderboardDetailCount] = {};
  };
  struct AchievementRow {
    std::string name;  // at most 31 characters
    bool achieved = false;
  };

  int Download(online::DownloadKind kind, int first, int last, ranking_row* rows, int capacity);
  void OnFind(const void* data, bool io_failure);
  void OnUpload(const void* data, bool io_failure);
  void OnDownload(const void* data, bool io_failure);
  void OnStatsReceived(const void* data);
  void OnLobbyCreated(const void* data, bool io_failure);
  void OnLobbyEnter(const void* data, bool io_failure);
  void OnLobbyMatchList(const void* data, bool io_failure);
  void OnSessionRequest(const void* data);

  online::Service& service_;
  online::BoardHandle board_ = 0;
  // The lobby holder.
  current_lobby* lobby_ = nullptr;
  lobby_search_result search_;
  CallResult lobby_list_;
  CallResult lobby_enter_;
  CallResult lobby_created_;
  CallbackListener session_request_;
  // The leaderboard holder.
  CallResult find_;
  CallResult upload_;
  CallResult download_;
  std::vector<Entry> entries_;
  bool download_pending_ = false;  // the entry array waits for a download's result
  bool download_requested_ = false;
  bool upload_in_flight_ = false;
  UploadResult upload_result_ = UploadResult::None;

  // The statistics holder, made by stats_init.
  std::unique_ptr<CallbackListener> stats_received_;
  std::unique_ptr<CallbackListener> stats_stored_;
  std::vector<AchievementRow> achievements_;
  bool stats_settled_ = false;
};

// The game's wrapper over the game's service; it lives to the end of the program.
OnlineWrapper& GameOnlineWrapper();

}  // namespace net
