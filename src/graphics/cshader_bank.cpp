#include "graphics/cshader_bank.h"

#include <atomic>

namespace {
std::atomic<int> g_variant{0};
std::atomic<int> g_alternate{0};
}  // namespace

void SetShaderVariant(int variant) { g_variant = variant; }
int GetShaderVariant() { return g_variant; }
void SetBlendSetSelect(int flag) { g_alternate = flag; }
int GetBlendSetSelect() { return g_alternate; }
