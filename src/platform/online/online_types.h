#pragma once
// Our online service's own types. Every result of the service arrives through
// its pump (`online::Service::RunCallbacks`) as a callback (to every listener of
// its id) or a call result (to the one listener of the call's 64-bit handle).
#include <cstdint>

namespace online {

using UserId = std::uint64_t;
using CallHandle = std::uint64_t;  // 0: the call did not start
using BoardHandle = std::uint64_t;
using EntriesHandle = std::uint64_t;

// Result ids; the numbers are the ones the game's code was written against.
enum ResultId : int {
  kLobbyEnterId = 504,
  kLobbyMatchListId = 510,
  kLobbyCreatedId = 513,
  kUserStatsReceivedId = 1101,
  kUserStatsStoredId = 1102,
  kLeaderboardFindResultId = 1104,
  kLeaderboardScoresDownloadedId = 1105,
  kLeaderboardScoreUploadedId = 1106,
  kSessionRequestId = 1202,
};

enum ResultCode : int { kResultOk = 1, kResultFail = 2 };

enum class BackendKind { Offline, Loopback, Lan };

// Leaderboard upload: keep the better of the old and new score, or always replace.
enum class UploadMethod : int { None = 0, KeepBest = 1, ForceUpdate = 2 };
// Download ranges: ranks [start, end] of the board, or [user's rank + start, user's rank + end].
enum class DownloadKind : int { Global = 0, AroundUser = 1 };

constexpr int kLeaderboardDetailCount = 40;
constexpr int kMaxPersonaBytes = 63;  // UTF-8, without the terminator
// A download answers at most this many entries, however wide the range asked.
constexpr int kMaxDownloadEntries = 100;

struct UserStatsReceived {
  std::uint64_t game_id;  // the application id in the low 32 bits
  int result;             // kResultOk, or kResultFail when statistics are unavailable
  UserId user;
};

struct UserStatsStored {
  std::uint64_t game_id;
  int result;
};

struct LeaderboardFindResult {
  BoardHandle board;  // 0 when not found
  bool found;
};

struct LeaderboardScoreUploaded {
  bool success;  // false: nothing was written
  BoardHandle board;
  int score;
  bool score_changed;  // false with success: the stored score was better and kept
  int global_rank_new;
  int global_rank_previous;  // 0 when the user had no entry
};

struct LeaderboardScoresDownloaded {
  BoardHandle board;
  EntriesHandle entries;
  int entry_count;
};

struct LeaderboardEntry {
  UserId user;
  int global_rank;  // 1 is the best score
  int score;
  int detail_count;
};

}  // namespace online
