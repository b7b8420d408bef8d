// Statistics store files from untrusted bytes: opened, then the achievement
// table and a board read. Inputs starting with 0 are a whole file; others are
// byte patches (offset low, offset high, value) over a valid store holding a
// board with entries, so damage deep inside real pages is reached too.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/log.h"
#include "platform/online/online_registration.h"
#include "platform/online/stats_store.h"

namespace {

// A memory file system where there is one: every run writes a whole file.
std::string TempPath() {
  const char* root = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(root) + "/fuzz_online_store_" + std::to_string(getpid()) + ".db";
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<std::uint8_t>(c));
    std::fclose(f);
  }
  return bytes;
}

const std::vector<std::uint8_t>& ValidStore() {
  static const std::vector<std::uint8_t> image = [] {
    const std::string path = TempPath();
    std::remove(path.c_str());
    {
      online::StatsStore store;
      store.Open(path);
      store.WriteAchieved({online::kRegisteredAchievements[0].api_name, online::kRegisteredAchievements[7].api_name});
      const std::int64_t board = store.FindOrCreateBoard(online::kRegisteredBoardName);
      int details[online::kLeaderboardDetailCount] = {1, 2, 3};
      int rank_new, rank_previous;
      for (int i = 1; i <= 40; ++i)
        store.Upload(board, static_cast<online::UserId>(i), "player", i * 37 % 101, details,
                     online::UploadMethod::KeepBest, &rank_new, &rank_previous);
    }
    std::vector<std::uint8_t> bytes = ReadFile(path);
    std::remove(path.c_str());
    return bytes;
  }();
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (LogSetLevel(LogLevel::Off), true);
  (void)quiet;
  if (size == 0) return 0;
  std::vector<std::uint8_t> file;
  if (data[0] == 0) {
    file.assign(data + 1, data + size);
  } else {
    file = ValidStore();
    for (std::size_t i = 1; i + 3 <= size && !file.empty(); i += 3)
      file[(data[i] | (data[i + 1] << 8)) % file.size()] = data[i + 2];
  }
  const std::string path = TempPath();
  if (!WriteFile(path, file)) return 0;
  {
    online::StatsStore store;
    if (store.Open(path)) {
      std::vector<std::string> names;
      for (const online::AchievementRegistration& a : online::kRegisteredAchievements) names.emplace_back(a.api_name);
      std::vector<bool> achieved;
      store.ReadAchieved(names, &achieved);
      const std::int64_t board = store.FindOrCreateBoard(online::kRegisteredBoardName);
      std::vector<online::StoredEntry> entries;
      store.ReadRange(board, 1, 100, 100, &entries);
      store.RankOf(board, 5);
      store.EntryCount(board);
    }
  }
  std::remove(path.c_str());
  std::remove((path + "-journal").c_str());
  return 0;
}
