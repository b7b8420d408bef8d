/*
 * Keeps achieved flags and score boards in one SQLite database and checks the records it loads
 * before handing them out. Open comes first: it opens the file and lets CheckLayout create or
 * verify the tables. From then on db_ is the shared state, and while it is null the calls answer
 * false, zero, Failed or an empty string. ReadAchieved and ReadRange close the store through
 * Refuse or RefuseData when a read fails or a record is malformed, whereas a failed write is
 * logged and leaves the store open. Upload takes the id that FindOrCreateBoard returns, and RankOf
 * and ReadRange must keep to the same order of entries.
 */
#include "platform/online/stats_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>

#include "base/log.h"
#include "platform/online/lan_wire.h"

namespace online {

namespace {

constexpr const char* kTag = "online";
constexpr int kLayoutVersion = 1;

// The layout, kept verbatim: SQLite stores each statement as given, so a file
// whose statements differ was not written by us (or was changed since).
struct SchemaObject {
  const char* name;
  const char* sql;
};
// Creation runs from top to bottom, so the index has to come after the table it covers. The texts
// are compared byte for byte, and even a changed space makes CheckLayout refuse existing stores.
// The index follows the sort order that ReadRange asks for.
constexpr SchemaObject kSchema[] = {
    {"achievements", "CREATE TABLE achievements(name TEXT PRIMARY KEY NOT NULL, achieved INTEGER NOT NULL)"},
    {"boards", "CREATE TABLE boards(id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL)"},
    {"entries",
     "CREATE TABLE entries(board INTEGER NOT NULL, user INTEGER NOT NULL, persona TEXT NOT NULL, "
     "score INTEGER NOT NULL, details BLOB NOT NULL, PRIMARY KEY(board, user))"},
    {"entries_rank", "CREATE INDEX entries_rank ON entries(board, score DESC, user)"},
};

// 40 details of 4 bytes make 160; ReadEntryRow refuses a blob of any other length.
constexpr int kDetailBytes = kLeaderboardDetailCount * 4;

// Finalizes a prepared statement however the scope is left.
class Statement {
 public:
  Statement() = default;
  ~Statement() { sqlite3_finalize(stmt_); }
  // A copy would finalize the same statement twice.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  // Meant for one Prepare per object: a second would overwrite the pointer, and the first
  // statement would never be finalized.
  sqlite3_stmt** out() { return &stmt_; }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// SQLite integers are signed 64-bit, so an id with its top bit set is stored as a negative number.
// FromColumn turns it back with no bit lost.
std::int64_t ToColumn(UserId user) { return static_cast<std::int64_t>(user); }
UserId FromColumn(std::int64_t value) { return static_cast<UserId>(value); }

// Stores each value lowest byte first, whatever the machine's own byte order, so 258 becomes 2, 1,
// 0, 0. The unsigned copy keeps the shifts well defined for negative values; -1 becomes four bytes
// of 255.
void PackDetails(const int (&details)[kLeaderboardDetailCount], unsigned char* out) {
  for (int i = 0; i < kLeaderboardDetailCount; ++i) {
    const auto v = static_cast<std::uint32_t>(details[i]);
    for (int b = 0; b < 4; ++b) out[i * 4 + b] = static_cast<unsigned char>(v >> (8 * b));
  }
}

// Reverses PackDetails. It reads all 160 bytes without a check, so the caller must have verified
// the blob's length.
void UnpackDetails(const unsigned char* in, int (&details)[kLeaderboardDetailCount]) {
  for (int i = 0; i < kLeaderboardDetailCount; ++i) {
    std::uint32_t v = 0;
    for (int b = 0; b < 4; ++b) v |= static_cast<std::uint32_t>(in[i * 4 + b]) << (8 * b);
    details[i] = static_cast<int>(v);
  }
}

}  // namespace

StatsStore::~StatsStore() { Close(); }

// Several callers get here through Refuse while a Statement of theirs is still alive.
// sqlite3_close_v2 allows that: the connection lingers until the last statement is finalized,
// where plain sqlite3_close would fail as busy. Calling this twice is harmless because db_ is
// cleared.
void StatsStore::Close() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

// Call this straight after the failing SQLite call, since the logged message is the connection's
// most recent one. It is read before Close because it belongs to the connection. With no handle at
// all, the reason is left out.
void StatsStore::Refuse(const char* what) {
  LOG_ERROR(kTag, "statistics store \"%s\": %s%s%s; statistics are unavailable", path_.c_str(), what, db_ ? ": " : "",
            db_ ? sqlite3_errmsg(db_) : "");
  Close();
}

// For a refusal whose reason is the data itself, not a failed call: SQLite's
// last message would be that of a step that worked.
void StatsStore::RefuseData(const char* what) {
  LOG_ERROR(kTag, "statistics store \"%s\": %s; statistics are unavailable", path_.c_str(), what);
  Close();
}

// On failure the statement stays null, which sqlite3_finalize accepts.
bool StatsStore::Prepare(const char* sql, sqlite3_stmt** stmt) {
  return db_ && sqlite3_prepare_v2(db_, sql, -1, stmt, nullptr) == SQLITE_OK;
}

bool StatsStore::Exec(const char* sql) { return db_ && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool StatsStore::Open(const std::string& path) {
  // Reopening drops the previous connection first, or its handle would be overwritten and leaked.
  Close();
  path_ = path;
  const int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // A failed open usually still yields a handle that holds the error and has to be closed; Refuse
  // does both.
  if (rc != SQLITE_OK) {
    Refuse("cannot be opened");
    return false;
  }
  // Damaged files must fail cleanly, never be "repaired" behind our back.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  // Waits up to 500 ms for a lock held by another connection instead of failing at once.
  sqlite3_busy_timeout(db_, 500);
  return CheckLayout();
}

// Decides between three cases: an empty database of version 0 is laid out, one with exactly our
// objects and version goes on to the integrity check, and anything else is refused without being
// changed.
bool StatsStore::CheckLayout() {
  int version = -1;
  {
    Statement st;
    // Opening does not yet read the file, so this first query is where a file that is no database
    // shows itself.
    if (!Prepare("PRAGMA user_version", st.out()) || sqlite3_step(st.get()) != SQLITE_ROW) {
      Refuse("not a statistics store");
      return false;
    }
    version = sqlite3_column_int(st.get(), 0);
  }
  std::set<std::string> seen;
  int objects = 0;
  {
    Statement st;
    if (!Prepare("SELECT name, sql FROM sqlite_master", st.out())) {
      Refuse("not a statistics store");
      return false;
    }
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
      // Counts SQLite's own indexes too, so that only a truly empty database passes for a new one;
      // seen holds just the objects matched against kSchema.
      ++objects;
      const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
      const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1));
      if (!name) {
        RefuseData("unnamed object in the layout");
        return false;
      }
      // Indexes SQLite makes for keys of its own carry no statement.
      if (!sql && std::strncmp(name, "sqlite_autoindex_", 17) == 0) continue;
      bool known = false;
      for (const SchemaObject& o : kSchema)
        if (std::strcmp(o.name, name) == 0 && sql && std::strcmp(o.sql, sql) == 0) known = true;
      if (!known) {
        RefuseData("unknown layout");
        return false;
      }
      seen.insert(name);
    }
    // The loop also ends on an error, and a list cut short must not be taken for the whole layout.
    if (rc != SQLITE_DONE) {
      Refuse("layout cannot be read");
      return false;
    }
  }
  if (objects == 0 && version == 0) {
    // A new store: lay it out in one transaction.
    bool ok = Exec("BEGIN IMMEDIATE");
    // The first failure skips the remaining steps. The version is part of the same transaction, so
    // a store is never left with tables but no version.
    for (const SchemaObject& o : kSchema) ok = ok && Exec(o.sql);
    ok = ok && Exec("PRAGMA user_version = 1") && Exec("COMMIT");
    if (!ok) {
      Exec("ROLLBACK");
      Refuse("cannot be laid out");
      return false;
    }
    return true;
  }
  // Each object found was known, so a lower count means that one is missing: a store without
  // entries_rank gives 3 of 4 and is refused. An empty database with a version other than 0 also
  // ends here.
  if (version != kLayoutVersion || seen.size() != std::size(kSchema)) {
    RefuseData("unknown layout version");
    return false;
  }
  // The full check: it also finds rows that their indexes do not match, which
  // the quick one lets through. The store is small, so this is cheap at open.
  Statement st;
  // Damage is reported as a row of text rather than as a failed step, so the verdict has to be
  // compared with "ok". The argument 1 stops the check at the first problem.
  if (!Prepare("PRAGMA integrity_check(1)", st.out()) || sqlite3_step(st.get()) != SQLITE_ROW) {
    Refuse("integrity check could not run");
    return false;
  }
  const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
  if (!verdict || std::strcmp(verdict, "ok") != 0) {
    const std::string what = std::string("integrity check failed (") + (verdict ? verdict : "no verdict") + ")";
    RefuseData(what.c_str());
    return false;
  }
  return true;
}

// Reads the whole table and matches it against the names asked for; stored names nobody asked for
// are skipped, though their records are checked as well. After a false return the flags may be
// partly filled and must not be used.
bool StatsStore::ReadAchieved(const std::vector<std::string>& names, std::vector<bool>* achieved) {
  achieved->assign(names.size(), false);
  Statement st;
  if (!Prepare("SELECT name, achieved FROM achievements", st.out())) {
    // A store that is already closed was reported before, so it is not logged again.
    if (db_) Refuse("achievements cannot be read");
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    // Types are checked first because SQLite lets a column hold values of another type, and
    // reading one as text would convert it.
    if (sqlite3_column_type(st.get(), 0) != SQLITE_TEXT || sqlite3_column_type(st.get(), 1) != SQLITE_INTEGER) {
      RefuseData("achievement record of the wrong type");
      return false;
    }
    const std::int64_t flag = sqlite3_column_int64(st.get(), 1);
    if (flag != 0 && flag != 1) {
      RefuseData("achievement flag out of range");
      return false;
    }
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
    const int length = sqlite3_column_bytes(st.get(), 0);
    if (!name || length < 0 || !lan::IsValidText(name, static_cast<std::size_t>(length))) {
      RefuseData("achievement name not UTF-8");
      return false;
    }
    // Lengths are compared too, since comparing with a C string stops at a NUL: a stored name of 3
    // bytes with a NUL after the first must not match a name of 1 byte. A name listed twice gets
    // its flag in both places.
    for (std::size_t i = 0; i < names.size(); ++i)
      if (name && names[i].size() == static_cast<std::size_t>(length) && names[i] == name) (*achieved)[i] = flag == 1;
  }
  if (rc != SQLITE_DONE) {
    Refuse("achievements cannot be read");
    return false;
  }
  return true;
}

bool StatsStore::WriteAchieved(const std::vector<std::string>& names) {
  if (!db_) return false;
  // IMMEDIATE takes the write lock now, so a busy database is found before anything has changed.
  // All names are stored or none.
  if (!Exec("BEGIN IMMEDIATE")) {
    LOG_ERROR(kTag, "statistics store \"%s\": cannot write: %s", path_.c_str(), sqlite3_errmsg(db_));
    return false;
  }
  bool ok = true;
  {
    Statement st;
    ok = Prepare("INSERT INTO achievements(name, achieved) VALUES(?1, 1) ON CONFLICT(name) DO UPDATE SET achieved = 1",
                 st.out());
    for (std::size_t i = 0; ok && i < names.size(); ++i) {
      // A statement that has run must be reset before it accepts new bindings.
      sqlite3_reset(st.get());
      ok = sqlite3_bind_text(st.get(), 1, names[i].c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
           sqlite3_step(st.get()) == SQLITE_DONE;
    }
  }
  if (ok && Exec("COMMIT")) return true;
  // Logged before the rollback, because a later call that succeeds would replace SQLite's message.
  LOG_ERROR(kTag, "statistics store \"%s\": achievements not stored: %s", path_.c_str(), sqlite3_errmsg(db_));
  Exec("ROLLBACK");
  return false;
}

std::int64_t StatsStore::FindOrCreateBoard(const std::string& name) {
  if (!db_) return 0;
  {
    Statement st;
    if (Prepare("SELECT id FROM boards WHERE name = ?1", st.out()) &&
        sqlite3_bind_text(st.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
        sqlite3_step(st.get()) == SQLITE_ROW) {
      const std::int64_t id = sqlite3_column_int64(st.get(), 0);
      // Ids must be positive because 0 is the answer for failure, and Upload rejects anything
      // below 1.
      if (id > 0) return id;
      RefuseData("board id out of range");
      return 0;
    }
  }
  Statement st;
  if (Prepare("INSERT INTO boards(name) VALUES(?1)", st.out()) &&
      sqlite3_bind_text(st.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
      sqlite3_step(st.get()) == SQLITE_DONE)
    return sqlite3_last_insert_rowid(db_);
  LOG_ERROR(kTag, "statistics store \"%s\": board \"%s\" cannot be made: %s", path_.c_str(), name.c_str(),
            db_ ? sqlite3_errmsg(db_) : "closed");
  return 0;
}

// Counts the entries ahead of the user's and adds one. With scores 900, 700 and 700 for users 3, 5
// and 9, user 9 has two ahead and gets rank 3, while user 5 gets 2.
int StatsStore::RankOf(std::int64_t board, UserId user) {
  std::int64_t score = 0;
  {
    Statement st;
    if (!Prepare("SELECT score FROM entries WHERE board = ?1 AND user = ?2", st.out())) return 0;
    sqlite3_bind_int64(st.get(), 1, board);
    sqlite3_bind_int64(st.get(), 2, ToColumn(user));
    if (sqlite3_step(st.get()) != SQLITE_ROW) return 0;
    score = sqlite3_column_int64(st.get(), 0);
  }
  Statement st;
  if (!Prepare("SELECT COUNT(*) FROM entries WHERE board = ?1 AND (score > ?2 OR (score = ?2 AND user < ?3))",
               st.out()))
    return 0;
  sqlite3_bind_int64(st.get(), 1, board);
  sqlite3_bind_int64(st.get(), 2, score);
  sqlite3_bind_int64(st.get(), 3, ToColumn(user));
  if (sqlite3_step(st.get()) != SQLITE_ROW) return 0;
  const std::int64_t better = sqlite3_column_int64(st.get(), 0);
  return better < INT_MAX ? static_cast<int>(better) + 1 : 0;
}

// Reads the old score, decides and writes inside one transaction, so no other connection can
// change the entry in between. The persona must be UTF-8 of at most kMaxPersonaBytes, because
// ReadEntryRow closes the store over any other.
UploadOutcome StatsStore::Upload(std::int64_t board, UserId user, const std::string& persona, int score,
                                 const int (&details)[kLeaderboardDetailCount], UploadMethod method, int* rank_new,
                                 int* rank_previous) {
  *rank_new = *rank_previous = 0;
  if (!db_ || board <= 0 || user == 0) return UploadOutcome::Failed;
  if (!Exec("BEGIN IMMEDIATE")) {
    LOG_ERROR(kTag, "statistics store \"%s\": upload not stored: %s", path_.c_str(), sqlite3_errmsg(db_));
    return UploadOutcome::Failed;
  }
  bool ok = false, has_old = false;
  std::int64_t old_score = 0;
  {
    // The block finalizes this query before the write; left on its row, it would hold a read lock
    // even past COMMIT.
    Statement st;
    if (Prepare("SELECT score FROM entries WHERE board = ?1 AND user = ?2", st.out())) {
      sqlite3_bind_int64(st.get(), 1, board);
      sqlite3_bind_int64(st.get(), 2, ToColumn(user));
      const int rc = sqlite3_step(st.get());
      has_old = rc == SQLITE_ROW;
      if (has_old) old_score = sqlite3_column_int64(st.get(), 0);
      // No row is a valid answer, a first entry; any other code stops the upload.
      ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
    }
  }
  // Has to run before the write, which replaces the old score.
  if (ok && has_old) *rank_previous = RankOf(board, user);
  // An equal score is kept too: 500 uploaded over 500 leaves the old persona and details in place
  // and reports KeptBest.
  const bool keep = has_old && method == UploadMethod::KeepBest && old_score >= score;
  if (ok && !keep) {
    Statement st;
    unsigned char blob[kDetailBytes];
    PackDetails(details, blob);
    // The primary key is (board, user), so a second upload replaces the user's row instead of
    // adding one.
    ok = Prepare("INSERT OR REPLACE INTO entries(board, user, persona, score, details) VALUES(?1, ?2, ?3, ?4, ?5)",
                 st.out()) &&
         sqlite3_bind_int64(st.get(), 1, board) == SQLITE_OK &&
         sqlite3_bind_int64(st.get(), 2, ToColumn(user)) == SQLITE_OK &&
         sqlite3_bind_text(st.get(), 3, persona.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
         sqlite3_bind_int64(st.get(), 4, score) == SQLITE_OK &&
         sqlite3_bind_blob(st.get(), 5, blob, kDetailBytes, SQLITE_TRANSIENT) == SQLITE_OK &&
         sqlite3_step(st.get()) == SQLITE_DONE;
  }
  // A kept score commits as well, which ends the transaction. The new rank is read afterwards and
  // then equals the previous one, unless another connection wrote in between.
  if (ok && Exec("COMMIT")) {
    *rank_new = RankOf(board, user);
    return keep ? UploadOutcome::KeptBest : UploadOutcome::Stored;
  }
  LOG_ERROR(kTag, "statistics store \"%s\": upload not stored: %s", path_.c_str(), sqlite3_errmsg(db_));
  Exec("ROLLBACK");
  *rank_previous = 0;
  return UploadOutcome::Failed;
}

int StatsStore::EntryCount(std::int64_t board) {
  Statement st;
  if (!Prepare("SELECT COUNT(*) FROM entries WHERE board = ?1", st.out())) return 0;
  sqlite3_bind_int64(st.get(), 1, board);
  if (sqlite3_step(st.get()) != SQLITE_ROW) return 0;
  const std::int64_t n = sqlite3_column_int64(st.get(), 0);
  return n < 0 ? 0 : static_cast<int>(std::min<std::int64_t>(n, INT_MAX));
}

// Expects the columns in the order ReadRange selects them: user, persona, score, details.
// Everything is checked before the entry is filled in; its rank is left to the caller.
bool StatsStore::ReadEntryRow(sqlite3_stmt* stmt, StoredEntry* entry) {
  if (sqlite3_column_type(stmt, 0) != SQLITE_INTEGER || sqlite3_column_type(stmt, 1) != SQLITE_TEXT ||
      sqlite3_column_type(stmt, 2) != SQLITE_INTEGER || sqlite3_column_type(stmt, 3) != SQLITE_BLOB) {
    RefuseData("board entry of the wrong type");
    return false;
  }
  const std::int64_t score = sqlite3_column_int64(stmt, 2);
  const int persona_bytes = sqlite3_column_bytes(stmt, 1);
  const int detail_bytes = sqlite3_column_bytes(stmt, 3);
  const auto* persona = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
  const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, 3));
  // SQLite integers have 64 bits, so the score must be shown to fit an int before it is narrowed.
  if (sqlite3_column_int64(stmt, 0) == 0 || score < INT_MIN || score > INT_MAX || persona_bytes < 0 ||
      persona_bytes > kMaxPersonaBytes || !persona || detail_bytes != kDetailBytes || !blob) {
    RefuseData("board entry out of range");
    return false;
  }
  if (!lan::IsValidText(persona, static_cast<std::size_t>(persona_bytes))) {
    RefuseData("board entry's name not UTF-8");
    return false;
  }
  entry->user = FromColumn(sqlite3_column_int64(stmt, 0));
  entry->score = static_cast<int>(score);
  entry->persona.assign(persona, static_cast<std::size_t>(persona_bytes));
  UnpackDetails(blob, entry->details);
  return true;
}

bool StatsStore::ReadRange(std::int64_t board, int first, int last, int max_entries, std::vector<StoredEntry>* out) {
  out->clear();
  if (!db_) return false;
  first = std::max(first, 1);
  // An empty range is a success with no entries, not a failure.
  if (last < first || max_entries <= 0) return true;
  // Ranks 11 to 20 give LIMIT 10 OFFSET 10; ranks -3 to 5 are first clamped to 1 to 5 and give
  // LIMIT 5 OFFSET 0.
  const std::int64_t count = std::min<std::int64_t>(static_cast<std::int64_t>(last) - first + 1, max_entries);
  Statement st;
  if (!Prepare("SELECT user, persona, score, details FROM entries WHERE board = ?1 "
               "ORDER BY score DESC, user ASC LIMIT ?2 OFFSET ?3",
               st.out())) {
    Refuse("board cannot be read");
    return false;
  }
  sqlite3_bind_int64(st.get(), 1, board);
  sqlite3_bind_int64(st.get(), 2, count);
  sqlite3_bind_int64(st.get(), 3, first - 1);
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    StoredEntry e;
    if (!ReadEntryRow(st.get(), &e)) {
      // One bad record discards the rows already read, so callers never see part of a range.
      out->clear();
      return false;
    }
    // The rank comes from the position alone, which agrees with RankOf only while both use the
    // same order and tie rule.
    e.rank = first + static_cast<int>(out->size());
    out->push_back(std::move(e));
  }
  if (rc != SQLITE_DONE) {
    out->clear();
    Refuse("board cannot be read");
    return false;
  }
  return true;
}

std::string StatsStore::PersonaOf(UserId user) {
  Statement st;
  if (!Prepare("SELECT persona FROM entries WHERE user = ?1 LIMIT 1", st.out())) return {};
  sqlite3_bind_int64(st.get(), 1, ToColumn(user));
  // Unlike ReadEntryRow, a name that fails the checks here only gives an empty string and leaves
  // the store open.
  if (sqlite3_step(st.get()) != SQLITE_ROW || sqlite3_column_type(st.get(), 0) != SQLITE_TEXT) return {};
  const int bytes = sqlite3_column_bytes(st.get(), 0);
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
  if (!text || bytes < 0 || bytes > kMaxPersonaBytes || !lan::IsValidText(text, static_cast<std::size_t>(bytes)))
    return {};
  return std::string(text, static_cast<std::size_t>(bytes));
}

}  // namespace online
