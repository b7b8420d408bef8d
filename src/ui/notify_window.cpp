#include "ui/notify_window.h"

#include <cstring>
#include <mutex>

#include "base/log.h"

namespace {
std::mutex g_mutex;
char g_text[512];
char g_shown[512];
int g_last_answer = -1;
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

int NotifyWinGetAnswer() { return g_last_answer; }
void NotifyWinAskNo(const char*) { g_last_answer = 0; }
void NotifyWinSetDefault(bool) {}
void NotifyWinDismiss() {}

void NotifyWinTick() {}
void NotifyWinDraw() {}
