/*
 * Latches the device's quit request in an atomic flag that stays set until the test reset.
 */
#include "system/quit_bridge.h"

#include <atomic>

#include "core/log.h"

namespace {
std::atomic<bool> g_quit{false};
}

void RequestQuitFromDevice() {
  LOG_ERROR("csystem", "the rendering device cannot continue; the program ends");
  g_quit = true;
}
bool WasQuitRequestedByDevice() { return g_quit; }
void ClearDeviceQuitRequestForTest() { g_quit = false; }
