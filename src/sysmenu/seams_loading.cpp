/*
 * Keeps an atomic flag, shown by default, for the loading screen's second part; setting up the
 * parts does nothing.
 */
#include "sysmenu/seams_loading.h"

#include <atomic>

namespace {
std::atomic<bool> g_second_part{true};
}  // namespace

// No loading screen parts yet.
void SetupNowLoadingScreen() {}
void ShowLoadingSecondPart(bool on) { g_second_part.store(on, std::memory_order_relaxed); }
bool IsLoadingSecondPartShown() { return g_second_part.load(std::memory_order_relaxed); }
