#pragma once
// Keeps every message logged while it lives (any thread), so a test can ask
// whether a refusal or a warning was said, and at which level.
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "base/log.h"

class LogCapture {
 public:
  struct Line {
    LogLevel level;
    std::string tag;
    std::string text;
  };
  LogCapture() { LogSetHook(&Hook, this); }
  ~LogCapture() { LogSetHook(nullptr, nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // True when a message at `level` or above holds every one of the pieces.
  bool Has(LogLevel level, std::initializer_list<const char*> words) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Line& l : lines_) {
      if (l.level < level) continue;
      bool all = true;
      for (const char* p : words) all = all && l.text.find(p) != std::string::npos;
      if (all) return true;
    }
    return false;
  }
  int Count(LogLevel level) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const Line& l : lines_) n += l.level >= level;
    return n;
  }
  std::string All() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    for (const Line& l : lines_) out += "[" + l.tag + "] " + l.text + "\n";
    return out;
  }
  std::vector<Line> Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }

 private:
  static void Hook(LogLevel level, const char* tag, const char* message, void* user) {
    auto* self = static_cast<LogCapture*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->lines_.push_back({level, tag ? tag : "", message ? message : ""});
  }
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};
