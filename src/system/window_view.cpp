/*
 * Keeps the fit flag and client size last given to SetWindowView; all are 0 before the first call.
 */
#include "system/window_view.h"

namespace {
std::uint8_t g_fit = 0;
int g_client_width = 0;
int g_client_height = 0;
}  // namespace

void SetWindowView(std::uint8_t fit, int client_width, int client_height) {
  g_fit = fit;
  g_client_width = client_width;
  g_client_height = client_height;
}

std::uint8_t GetScreenFitFlag() { return g_fit; }
int GetClientWidth() { return g_client_width; }
int GetClientHeight() { return g_client_height; }
