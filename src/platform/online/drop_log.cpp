/*
 * Rate-limits refusal lines through one map of senders. Drop writes a sender's first line and
 * afterwards only counts; Flush alone compares times and writes the counts, so they wait until a
 * caller runs it.
 */
#include "platform/online/drop_log.h"

#include "base/log.h"

namespace online {

namespace {
constexpr const char* kOtherSenders = "other senders";
}

void DropLog::Drop(const std::string& sender, const char* kind, Clock::time_point now) {
  ++total_;
  auto it = senders_.find(sender);
  if (it == senders_.end()) {
    if (senders_.size() >= kMaxSenders) {
      // Everyone past the limit shares an entry whose first line was already written.
      Sender& shared = senders_[kOtherSenders];
      // A new shared entry starts at the clock's epoch; left there, the next Flush would see its
      // interval long past and report a huge span.
      if (shared.waiting.empty() && shared.last_line == Clock::time_point{}) shared.last_line = now;
      ++shared.waiting[kind];
      return;
    }
    senders_[sender].last_line = now;
    LOG_WARN(tag_, "%sdropped %s from %s", prefix_, kind, sender.c_str());
    return;
  }
  ++it->second.waiting[kind];
}

void DropLog::Summarize(const std::string& name, Sender& sender, Clock::time_point now) {
  std::string counts;
  for (const auto& [kind, count] : sender.waiting) {
    if (!counts.empty()) counts += ", ";
    counts += std::to_string(count) + " x " + kind;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - sender.last_line).count();
  LOG_WARN(tag_, "%sdropped from %s in the last %.1f s: %s", prefix_, name.c_str(), static_cast<double>(ms) / 1000.0,
           counts.c_str());
  sender.waiting.clear();
  // Restarts the interval: refusals at 0, 0.2 and 0.5 s give one line at once, then "2 x kind"
  // from a Flush at 1 s.
  sender.last_line = now;
}

void DropLog::Flush(Clock::time_point now) {
  for (auto it = senders_.begin(); it != senders_.end();) {
    Sender& s = it->second;
    if (now - s.last_line < kInterval) {
      ++it;
    } else if (!s.waiting.empty()) {
      Summarize(it->first, s, now);
      ++it;
    } else {
      // A full interval without refusals frees the place, so this sender's next refusal counts as
      // a first one.
      it = senders_.erase(it);
    }
  }
}

}  // namespace online
