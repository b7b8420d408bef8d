#pragma once
// Refused messages, counted per sender and kind, with a log that stays short
// under a flood: a sender's first refusal is logged at once, later ones are
// counted and logged together at most once a second per sender. Senders past
// a small number share one entry, so a flood from many addresses is bounded
// too.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace online {

class DropLog {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kMaxSenders = 32;
  static constexpr auto kInterval = std::chrono::seconds(1);

  // Lines go out with `tag`, each starting with `prefix`.
  DropLog(const char* tag, const char* prefix) : tag_(tag), prefix_(prefix) {}

  // One refused message of `kind` (what it was and why) from `sender`.
  void Drop(const std::string& sender, const char* kind, Clock::time_point now = Clock::now());
  // Logs the counts that have waited their interval and forgets quiet senders.
  void Flush(Clock::time_point now = Clock::now());
  // Refusals since this log was made.
  std::uint64_t total() const { return total_; }

 private:
  struct Sender {
    Clock::time_point last_line;
    std::map<std::string, std::uint64_t> waiting;  // kind -> count since the last line
  };
  void Summarize(const std::string& name, Sender& sender, Clock::time_point now);

  const char* tag_;
  const char* prefix_;
  std::map<std::string, Sender> senders_;
  std::uint64_t total_ = 0;
};

}  // namespace online
