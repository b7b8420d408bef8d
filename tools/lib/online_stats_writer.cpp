/*
 * Replays a text source into a real statistics store and returns the resulting database file as
 * bytes. The store works on a file, so one is made in a scratch folder, filled line by line,
 * closed off by the end of a scope, read back and deleted. A board line sets the target for the
 * entries after it, which makes the order of lines matter.
 */
#include "lib/online_stats_writer.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "lib/demo_manifest.h"
#include "platform/online/stats_store.h"

namespace tools {

namespace {

// The line's words; a quoted word may hold blanks.
std::vector<std::string> Words(const std::string& line) {
  // A quote counts only at the start of a word: entry 1f 300 "A B" gives four words, while a quote
  // inside a word is kept as a plain character. "" gives an empty word.
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    if (line[i] == '"') {
      const std::size_t end = line.find('"', i + 1);
      if (end == std::string::npos) throw std::runtime_error("a quote is not closed");
      out.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      std::size_t end = i;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
      out.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return out;
}

}  // namespace

Bytes BuildOnlineStatsStore(const std::string& source, const std::string& scratch_folder) {
  namespace fs = std::filesystem;
  const fs::path path = fs::path(scratch_folder) / ("online_stats_" + std::to_string(getpid()) + ".db");
  // A file left under this name would bring its old boards into the new store.
  fs::remove(path);
  {
    // The store lives only inside this block, so it is destroyed before the file is read below.
    online::StatsStore store;
    if (!store.Open(path.string())) throw std::runtime_error("the statistics store could not be made");
    std::istringstream in(source);
    std::string line;
    std::int64_t board = 0;
    int number = 0;
    while (std::getline(in, line)) {
      // Blank and comment lines are counted too, so the number matches the source file.
      ++number;
      // The cut comes before the words are split, so a '#' inside quotes starts a comment as well.
      if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
      const std::vector<std::string> w = Words(line);
      if (w.empty()) continue;
      try {
        if (w[0] == "board" && w.size() == 2) {
          board = store.FindOrCreateBoard(w[1]);
          if (board <= 0) throw std::runtime_error("the board could not be made");
        } else if (w[0] == "entry" && w.size() == 4) {
          if (board <= 0) throw std::runtime_error("an entry before any board");
          // Read as hexadecimal with or without "0x": 1f is user 31.
          const online::UserId user = std::stoull(w[1], nullptr, 16);
          const int score = std::stoi(w[2]);
          // The source has no place for details, so each entry is stored with zeros.
          const int details[online::kLeaderboardDetailCount] = {};
          int rank_new = 0, rank_previous = 0;
          if (user == 0) throw std::runtime_error("user id 0");
          if (store.Upload(board, user, w[3], score, details, online::UploadMethod::ForceUpdate, &rank_new,
                           &rank_previous) == online::UploadOutcome::Failed)
            throw std::runtime_error("the entry could not be stored");
        } else {
          throw std::runtime_error("expected: board NAME | entry USER_ID SCORE PERSONA");
        }
      } catch (const std::exception& e) {
        throw std::runtime_error("line " + std::to_string(number) + ": " + e.what());
      }
    }
  }
  std::ifstream file(path, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Removed before the check for emptiness, so that the scratch file goes in both cases.
  fs::remove(path);
  if (bytes.empty()) throw std::runtime_error("the statistics store is empty");
  return bytes;
}

}  // namespace tools

void RegisterOnlineDemoGenerators() {
  RegisterDemoGenerator("online-stats", [](const std::string& name, const GeneratorCall& call) {
    if (call.args.size() != 1) throw std::runtime_error("online-stats needs: source");
    std::ifstream in(call.sourceDir + "/" + call.args[0]);
    if (!in) throw std::runtime_error("cannot read " + call.args[0]);
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::pair<std::string, Bytes>> out;
    out.emplace_back(name, tools::BuildOnlineStatsStore(source, std::filesystem::temp_directory_path().string()));
    return out;
  });
}
