/*
 * Formats each message into a fixed buffer, writes it to stderr if it reaches the threshold, and
 * passes it to the hook in any case. The threshold, error count and filter are atomics used
 * without the lock; the mutex covers the output and the hook with its user pointer.
 */
#include "base/log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/log_text.h"

namespace {

// Runs once, during static initialisation. An unset or unknown value gives Warn.
LogLevel LevelFromEnvironment() {
  const char* v = std::getenv("GAME_LOG");
  if (!v) return LogLevel::Warn;
  if (!std::strcmp(v, "debug")) return LogLevel::Debug;
  if (!std::strcmp(v, "info")) return LogLevel::Info;
  if (!std::strcmp(v, "error")) return LogLevel::Error;
  if (!std::strcmp(v, "off")) return LogLevel::Off;
  return LogLevel::Warn;
}

std::atomic<int> g_level{static_cast<int>(LevelFromEnvironment())};
std::atomic<unsigned> g_errors{0};
std::mutex g_mutex;  // keeps lines whole and the hook stable
LogHook g_hook = nullptr;
void* g_hook_user = nullptr;
std::atomic<LogTextFilter> g_filter{nullptr};

const char* LevelName(LogLevel l) {
  switch (l) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warn: return "warn";
    case LogLevel::Error: return "error";
    default: return "?";
  }
}

}  // namespace

// Errors are counted even when the threshold hides them. Text beyond 1023 bytes is cut off.
void LogWriteV(LogLevel level, const char* tag, const char* fmt, va_list args) {
  if (level == LogLevel::Error) g_errors.fetch_add(1, std::memory_order_relaxed);
  char text[1024];
  std::vsnprintf(text, sizeof text, fmt, args);
  const bool shown = static_cast<int>(level) >= g_level.load(std::memory_order_relaxed);
  // Converted outside the lock: the filter may log a failure of its own.
  char converted[3 * sizeof text];
  const char* line = text;
  const LogTextFilter filter = g_filter.load();
  if (shown && filter && !LogIsValidUtf8(text) && filter(text, converted, sizeof converted)) line = converted;
  std::lock_guard lock(g_mutex);
  if (shown) std::fprintf(stderr, "[%s] %s: %s\n", LevelName(level), tag ? tag : "-", line);
  // Called with the mutex held, so a hook must neither log nor call LogSetHook: the mutex is not
  // recursive.
  if (g_hook) g_hook(level, tag ? tag : "-", text, g_hook_user);
}

void LogWrite(LogLevel level, const char* tag, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  LogWriteV(level, tag, fmt, args);
  va_end(args);
}

void LogSetLevel(LogLevel level) { g_level.store(static_cast<int>(level)); }
LogLevel LogGetLevel() { return static_cast<LogLevel>(g_level.load()); }

void LogSetHook(LogHook hook, void* user) {
  std::lock_guard lock(g_mutex);
  g_hook = hook;
  g_hook_user = user;
}

void LogSetTextFilter(LogTextFilter filter) { g_filter.store(filter); }

bool LogIsValidUtf8(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    const unsigned char c = *p;
    int extra;
    unsigned min;
    if (c < 0x80) {
      ++p;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000;
    } else {
      return false;
    }
    // Keeps the lead byte's payload bits. For E3 81 82, extra is 2 and the mask 0x0F, giving 3;
    // the two following bytes make it 0xC1 and then 0x3042.
    unsigned code = c & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
      // The terminator fails this test too, so a sequence cut short at the end is refused without
      // reading past it.
      if ((p[i] & 0xC0) != 0x80) return false;
      code = code << 6 | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and values past the last code point are not UTF-8.
    if (code < min || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
    p += extra + 1;
  }
  return true;
}

unsigned LogErrorCount() { return g_errors.load(); }
void LogResetErrorCount() { g_errors.store(0); }
