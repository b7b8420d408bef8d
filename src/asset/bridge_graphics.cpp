/*
 * Hands out the addresses of two static integers as distinct target handles between init and
 * release, and null otherwise.
 */
#include "asset/bridge_graphics.h"

namespace assets_bridge {
namespace {
int g_resolveTarget = 0, g_aaTarget = 0;
bool g_targets = false;
}  // namespace

void SystemRenderTargetsInit() { g_targets = true; }
void SystemRenderTargetsRelease() { g_targets = false; }
void* GetResolveTarget() { return g_targets ? &g_resolveTarget : nullptr; }
void* GetAaTarget() { return g_targets ? &g_aaTarget : nullptr; }

}  // namespace assets_bridge
