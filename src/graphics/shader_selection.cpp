/*
 * Holds the shader variant and model tint for any thread to set or read. The variant is one
 * relaxed atomic, which orders no other data; the four-part tint is copied under a mutex, so no
 * reader gets a half-written colour.
 */
#include "graphics/shader_selection.h"

#include <atomic>
#include <mutex>

namespace {
std::atomic<int> g_variant{0};
std::mutex g_tint_mutex;
ColorRGBA g_tint{1.0f, 1.0f, 1.0f, 1.0f};
}  // namespace

void SetShaderVariant(int variant) { g_variant.store(variant, std::memory_order_relaxed); }
int GetShaderVariant() { return g_variant.load(std::memory_order_relaxed); }

void SetCurrentTint(const ColorRGBA& colour) {
  std::lock_guard<std::mutex> lock(g_tint_mutex);
  g_tint = colour;
}
ColorRGBA GetCurrentTint() {
  std::lock_guard<std::mutex> lock(g_tint_mutex);
  return g_tint;
}
