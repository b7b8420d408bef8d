#pragma once
// Helpers of the model, motion and camera tests: a log probe and byte edits.
#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "lib/byte_writer.h"

// Collects the error lines logged while it lives.
class LogLines {
 public:
  LogLines() { LogSetHook(&Hook, this); }
  ~LogLines() { LogSetHook(nullptr, nullptr); }
  const std::vector<std::string>& errors() const { return errors_; }
  bool Has(const std::string& a, const std::string& b) const {
    for (const auto& e : errors_)
      if (e.find(a) != std::string::npos && e.find(b) != std::string::npos) return true;
    return false;
  }
  std::string All() const {
    std::string s;
    for (const auto& e : errors_) s += e + "\n";
    return s;
  }

 private:
  static void Hook(LogLevel level, const char*, const char* message, void* user) {
    if (level == LogLevel::Error) static_cast<LogLines*>(user)->errors_.push_back(message);
  }
  std::vector<std::string> errors_;
};

template <class T>
T ReadAt(const Bytes& b, std::size_t at) {
  T v;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}
template <class T>
void WriteAt(Bytes& b, std::size_t at, const T& v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}
