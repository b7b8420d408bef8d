/*
 * Keeps the flag in one atomic, so threads can share it without a lock.
 */
#include "gamedata/view_mode.h"

#include <atomic>

namespace {
std::atomic<bool> g_viewMode{false};
}  // namespace

void SetViewModeFlag() { g_viewMode = true; }
void ClearViewModeFlag() { g_viewMode = false; }
bool GetViewModeFlag() { return g_viewMode; }
