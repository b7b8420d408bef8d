#include "ui/seams_gamedata.h"

#include <cstring>
#include <mutex>

#include "base/log.h"

namespace {
std::mutex g_mutex;
char g_text[512];
char g_shown[512];
}  // namespace

void NotifyWinSetText(const char* text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::strncpy(g_text, text ? text : "", sizeof g_text - 1);
}

// No window exists yet: the message goes to the log and the window counts as closed.
void NotifyWinOpen(int kind) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::memcpy(g_shown, g_text, sizeof g_shown);
  LOG_WARN("notify", "window %d: %s", kind, g_shown);
}

bool NotifyWinIsIdle() { return true; }

const char* NotifyWinLastText() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_shown;
}
