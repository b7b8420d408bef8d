#include "base/log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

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

void LogWriteV(LogLevel level, const char* tag, const char* fmt, va_list args) {
  if (level == LogLevel::Error) g_errors.fetch_add(1, std::memory_order_relaxed);
  char text[1024];
  std::vsnprintf(text, sizeof text, fmt, args);
  std::lock_guard lock(g_mutex);
  if (static_cast<int>(level) >= g_level.load(std::memory_order_relaxed))
    std::fprintf(stderr, "[%s] %s: %s\n", LevelName(level), tag ? tag : "-", text);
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

unsigned LogErrorCount() { return g_errors.load(); }
void LogResetErrorCount() { g_errors.store(0); }
