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

// Lobbies: at most four members, at most 50 search results.
using LobbyId = std::uint64_t;
enum class LobbyType : int { Private = 0, FriendsOnly = 1, Public = 2, Invisible = 3 };
// How a lobby's value compares with a filter's value (lobby value OP filter value).
enum class LobbyComparison : int {
  EqualOrLess = -2,
  Less = -1,
  Equal = 0,
  Greater = 1,
  EqualOrGreater = 2,
  NotEqual = 3,
};
enum class LobbyDistance : int { Close = 0, Default = 1, Far = 2, Worldwide = 3 };
constexpr int kMaxLobbyMembers = 4;
constexpr int kMaxLobbyResults = 50;

// Packets: at most 1536 bytes on one of a few channels.
enum class SendType : int { Unreliable = 0, UnreliableNoDelay = 1, Reliable = 2, ReliableWithBuffering = 3 };
constexpr int kMaxPacketBytes = 1536;
constexpr int kPacketChannels = 4;

enum LobbyEnterResponse : int {
  kLobbyEnterSuccess = 1,
  kLobbyEnterDoesNotExist = 2,
  kLobbyEnterNotAllowed = 3,
  kLobbyEnterFull = 4,
  kLobbyEnterError = 5,
};

struct LobbyCreated {
  int result;  // kResultOk or kResultFail
  LobbyId lobby;
};

struct LobbyEnter {
  LobbyId lobby;
  int response;  // LobbyEnterResponse
};

struct LobbyMatchList {
  int count;  // lobbies found, at most kMaxLobbyResults
};

// A peer sent the first packet of a session this user has not accepted.
struct SessionRequest {
  UserId remote;
};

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
