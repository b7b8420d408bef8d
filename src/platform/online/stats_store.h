#pragma once
// The profile's local statistics store: achieved flags and leaderboards in one
// SQLite file. Every write is one transaction. A file that cannot be opened or
// is damaged (not a database, another layout, a failed integrity check, a
// record out of range, a name that is not UTF-8) is logged with its name and
// left untouched; the store then stays closed and every call answers
// "unavailable".
#include <cstdint>
#include <string>
#include <vector>

#include "platform/online/online_types.h"

struct sqlite3;
struct sqlite3_stmt;

namespace online {

struct StoredEntry {
  UserId user = 0;
  int rank = 0;  // 1 is the best score; ties go to the lower user id
  int score = 0;
  std::string persona;
  int details[kLeaderboardDetailCount] = {};
};

enum class UploadOutcome { Stored, KeptBest, Failed };

class StatsStore {
 public:
  StatsStore() = default;
  ~StatsStore();
  StatsStore(const StatsStore&) = delete;
  StatsStore& operator=(const StatsStore&) = delete;

  // Opens (or creates) the store; false when it is unavailable (logged).
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return db_ != nullptr; }
  const std::string& path() const { return path_; }

  // Achieved flags by API name; names not stored read as not achieved.
  // False when the store is unavailable or a stored record is refused.
  bool ReadAchieved(const std::vector<std::string>& names, std::vector<bool>* achieved);
  bool WriteAchieved(const std::vector<std::string>& names);

  // The board's id (> 0), made on first use; 0 when unavailable.
  std::int64_t FindOrCreateBoard(const std::string& name);
  // Keep-best (or forced) upload of the user's score with its details and persona name.
  UploadOutcome Upload(std::int64_t board, UserId user, const std::string& persona, int score,
                       const int (&details)[kLeaderboardDetailCount], UploadMethod method, int* rank_new,
                       int* rank_previous);
  int EntryCount(std::int64_t board);
  // Rank of the user's entry, 0 when it has none (or the store is unavailable).
  int RankOf(std::int64_t board, UserId user);
  // Entries of ranks [first, last] (clamped at 1 and at `max_entries`), best first.
  bool ReadRange(std::int64_t board, int first, int last, int max_entries, std::vector<StoredEntry>* out);
  // The latest persona name stored with any of the user's entries ("" when none).
  std::string PersonaOf(UserId user);

 private:
  bool Prepare(const char* sql, sqlite3_stmt** stmt);
  bool Exec(const char* sql);
  bool CheckLayout();
  void Refuse(const char* what);
  void RefuseData(const char* what);
  bool ReadEntryRow(sqlite3_stmt* stmt, StoredEntry* entry);

  sqlite3* db_ = nullptr;
  std::string path_;
};

}  // namespace online
