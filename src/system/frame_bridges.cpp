#include "system/frame_bridges.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<bool> g_fit{false};
std::atomic<int> g_client_w{960}, g_client_h{544};
}  // namespace

bool GetWindowFitFlag() { return g_fit; }
int GetWindowClientWidth() { return g_client_w; }
int GetWindowClientHeight() { return g_client_h; }
void SetWindowFitForBridge(bool fit, int client_width, int client_height) {
  g_fit = fit;
  g_client_w = client_width;
  g_client_h = client_height;
}

void PollFrameInput() {}

std::uint64_t BridgeMicroTime() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}
